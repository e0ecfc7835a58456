// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace encoder {

namespace {

// The probe gives these numbers as strings; a missing field, text such as "N/A" or a negative
// value all give -1, and "12.5" gives 12.5.
double number(const QJsonValue &value)
{
    bool ok = false;
    const double result = value.toString().toDouble(&ok);
    return ok && result >= 0 ? result : -1;
}

// "30000/1001" gives about 29.97 and "25", with no slash, gives 25; "0/0" or anything not positive
// gives 0, which means unknown.
double rate(const QString &fraction)
{
    const QStringList parts = fraction.split(QLatin1Char('/'));
    const double numerator = parts.value(0).toDouble();
    const double denominator = parts.size() > 1 ? parts.at(1).toDouble() : 1.0;
    return denominator > 0 && numerator > 0 ? numerator / denominator : 0;
}

// The codec names that textSubtitles keeps as text an MP4 can carry.
const QStringList textSubtitleCodecs{QStringLiteral("subrip"),   QStringLiteral("srt"),
                                     QStringLiteral("ass"),      QStringLiteral("ssa"),
                                     QStringLiteral("mov_text"), QStringLiteral("webvtt"),
                                     QStringLiteral("text")};

} // namespace

// Needs a readable file with a moving picture or any sound and a positive duration; seconds are
// floored, at least 1 and at most quint32's largest: 0.4 s gives 1 and 59.9 s gives 59.
std::optional<quint32> probedSeconds(const MediaInfo &info)
{
    if (!info.readable || (!info.video() && !info.hasAudio()) || info.duration <= 0)
        return std::nullopt;
    const double seconds = qMax(1.0, std::floor(info.duration));
    return quint32(qMin(seconds, double(std::numeric_limits<quint32>::max())));
}

bool StreamInfo::isHdr() const
{
    return transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67");
}

bool StreamInfo::isRgb() const
{
    static const QStringList rgbFormats{
        QStringLiteral("gbr"),  QStringLiteral("rgb"),  QStringLiteral("bgr"),
        QStringLiteral("argb"), QStringLiteral("abgr"), QStringLiteral("0rgb"),
        QStringLiteral("0bgr"), QStringLiteral("x2rgb"), QStringLiteral("x2bgr"),
        QStringLiteral("pal8")};
    // A "gbr" matrix counts as RGB whatever the pixel format; otherwise a prefix decides, so
    // "gbrp10le" and "bgr0" count and "yuv420p" does not.
    if (matrix == QLatin1String("gbr"))
        return true;
    for (const QString &prefix : rgbFormats) {
        if (pixelFormat.startsWith(prefix))
            return true;
    }
    return false;
}

const StreamInfo *MediaInfo::video() const
{
    // The pointer points into streams and holds only while this MediaInfo lives unchanged.
    for (const StreamInfo &stream : streams) {
        if (stream.type == QLatin1String("video") && !stream.cover)
            return &stream;
    }
    return nullptr;
}

QList<StreamInfo> MediaInfo::audio() const
{
    QList<StreamInfo> result;
    for (const StreamInfo &stream : streams) {
        if (stream.type == QLatin1String("audio"))
            result << stream;
    }
    return result;
}

QList<StreamInfo> MediaInfo::textSubtitles() const
{
    QList<StreamInfo> result;
    for (const StreamInfo &stream : streams) {
        if (stream.type == QLatin1String("subtitle") && textSubtitleCodecs.contains(stream.codec))
            result << stream;
    }
    return result;
}

double MediaInfo::keptDuration() const
{
    // The longest known duration of the main picture and every sound stream: picture 10 s and
    // sound 10.2 s give 10.2; with none known, the file's duration is used.
    double longest = -1;
    if (const StreamInfo *picture = video())
        longest = picture->duration;
    for (const StreamInfo &sound : audio())
        longest = qMax(longest, sound.duration);
    return longest > 0 ? longest : duration;
}

double MediaInfo::statedDuration() const
{
    // A header duration of 40 s and 1500 frames at 25 fps give 60 s, the longer of the two.
    double stated = durationFromHeader ? keptDuration() : -1;
    if (const StreamInfo *picture = video()) {
        if (picture->frames > 0 && picture->frameRate > 0)
            stated = qMax(stated, picture->frames / picture->frameRate);
    }
    return stated;
}

MediaInfo parseProbe(const QByteArray &json, const QByteArray &durationSource)
{
    MediaInfo info;
    // JSON that is not an object, or an empty one, leaves readable false.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (root.isEmpty())
        return info;
    info.readable = true;
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    info.formatName = format.value(QLatin1String("format_name")).toString();
    info.duration = number(format.value(QLatin1String("duration")));
    // An unknown start time counts as 0.
    info.start = qMax(0.0, number(format.value(QLatin1String("start_time"))));
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject object = value.toObject();
        const QJsonObject disposition = object.value(QLatin1String("disposition")).toObject();
        StreamInfo stream;
        stream.index = object.value(QLatin1String("index")).toInt(-1);
        stream.type = object.value(QLatin1String("codec_type")).toString();
        stream.codec = object.value(QLatin1String("codec_name")).toString();
        stream.cover = disposition.value(QLatin1String("attached_pic")).toInt() != 0
                       || disposition.value(QLatin1String("timed_thumbnails")).toInt() != 0;
        stream.start = number(object.value(QLatin1String("start_time")));
        stream.duration = number(object.value(QLatin1String("duration")));
        const double frames = number(object.value(QLatin1String("nb_frames")));
        // A count that is missing or 0 becomes -1, and a fractional one is truncated.
        stream.frames = frames > 0 ? qint64(frames) : -1;
        stream.frameRate = rate(object.value(QLatin1String("avg_frame_rate")).toString());
        stream.title =
            object.value(QLatin1String("tags")).toObject().value(QLatin1String("title")).toString();
        stream.height = object.value(QLatin1String("height")).toInt();
        stream.pixelFormat = object.value(QLatin1String("pix_fmt")).toString();
        stream.transfer = object.value(QLatin1String("color_transfer")).toString();
        stream.primaries = object.value(QLatin1String("color_primaries")).toString();
        stream.matrix = object.value(QLatin1String("color_space")).toString();
        // An MP4 or MOV trimmed without encoding again (as phone galleries trim) keeps every
        // frame it needs to decode, and an edit list says which of them play; the count states
        // them all. What plays is the stream's duration: a count that says more does not count.
        if (info.formatName.startsWith(QLatin1String("mov,")) && stream.frames > 0
            && stream.frameRate > 0 && stream.duration > 0
            && stream.frames / stream.frameRate > stream.duration + 2 / stream.frameRate)
            stream.frames = -1;
        // Where the file states no duration, the first stream whose duration is known gives it:
        // once it is 0 or more, later streams are no longer looked at.
        info.streams << stream;
        if (info.duration < 0)
            info.duration = qMax(info.duration, stream.duration);
    }
    // Only the exact source "stream" marks the duration as the container's own.
    info.durationFromHeader = durationSource == "stream";
    return info;
}

} // namespace encoder
