// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/media.h"

#include "encoder/commandline.h"
#include "encoder/engine.h"
#include "encoder/keptprobe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace encoder {

namespace {

double number(const QJsonValue &value)
{
    bool ok = false;
    const double result = value.toString().toDouble(&ok);
    return ok && result >= 0 ? result : -1;
}

double rate(const QString &fraction)
{
    const QStringList parts = fraction.split(QLatin1Char('/'));
    const double numerator = parts.value(0).toDouble();
    const double denominator = parts.size() > 1 ? parts.at(1).toDouble() : 1.0;
    return denominator > 0 && numerator > 0 ? numerator / denominator : 0;
}

const QStringList textSubtitleCodecs{QStringLiteral("subrip"),   QStringLiteral("srt"),
                                     QStringLiteral("ass"),      QStringLiteral("ssa"),
                                     QStringLiteral("mov_text"), QStringLiteral("webvtt"),
                                     QStringLiteral("text")};

} // namespace

const StreamInfo *MediaInfo::video() const
{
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
    double longest = -1;
    if (const StreamInfo *picture = video())
        longest = picture->duration;
    for (const StreamInfo &sound : audio())
        longest = qMax(longest, sound.duration);
    return longest > 0 ? longest : duration;
}

double MediaInfo::statedDuration() const
{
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
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (root.isEmpty())
        return info;
    info.readable = true;
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    info.formatName = format.value(QLatin1String("format_name")).toString();
    info.duration = number(format.value(QLatin1String("duration")));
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
        stream.frames = frames > 0 ? qint64(frames) : -1;
        stream.frameRate = rate(object.value(QLatin1String("avg_frame_rate")).toString());
        stream.title =
            object.value(QLatin1String("tags")).toObject().value(QLatin1String("title")).toString();
        // An MP4 or MOV trimmed without encoding again (as phone galleries trim) keeps every
        // frame it needs to decode, and an edit list says which of them play; the count states
        // them all. What plays is the stream's duration: a count that says more does not count.
        if (info.formatName.startsWith(QLatin1String("mov,")) && stream.frames > 0
            && stream.frameRate > 0 && stream.duration > 0
            && stream.frames / stream.frameRate > stream.duration + 2 / stream.frameRate)
            stream.frames = -1;
        info.streams << stream;
        if (info.duration < 0)
            info.duration = qMax(info.duration, stream.duration);
    }
    info.durationFromHeader = durationSource == "stream";
    return info;
}

MediaInfo probeMedia(const QString &ffprobe, const QString &input, QString *error, int timeoutMs,
                     ProbeFailure *failure, const std::function<bool()> &abandon,
                     ProbeAnswer *answer)
{
    QProcess process;
    process.setProgram(ffprobe);
    // Trace level for the one line that tells where the duration came from; the level prefix
    // lets the real errors be told from the rest.
    process.setArguments(
        words("-hide_banner -loglevel repeat+level+trace -show_entries") << QStringLiteral(
            "format=duration,format_name,start_time:stream=index,codec_type,"
            "codec_name,start_time,duration,nb_frames,"
            "avg_frame_rate:stream_tags=title:stream_disposition="
            "attached_pic,timed_thumbnails") << words("-of json -i") << enginePath(input));
    QByteArray output;
    QByteArray lastError;
    QByteArray lastOther;
    QByteArray durationSource;
    const RunResult result = runEngine(
        process,
        [&output](const QByteArray &line) {
            output += line;
            output += '\n';
        },
        [&](const QByteArray &line) {
            static const QByteArray marker = QByteArrayLiteral("(estimate from ");
            const qsizetype at = line.indexOf(marker);
            if (at >= 0 && line.contains("[trace] format:")) {
                const qsizetype from = at + marker.size();
                durationSource = line.mid(from, line.indexOf(')', from) - from);
            } else if (line.contains("[error] ") || line.contains("[fatal] ")) {
                lastError = QByteArray(line).replace("[error] ", "").replace("[fatal] ", "");
            } else if (!line.startsWith('[')) {
                lastOther = line; // a program that is not FFmpeg, explaining itself
            }
        },
        timeoutMs, abandon);
    const auto fail = [&](ProbeFailure why, const QString &text) {
        if (failure)
            *failure = why;
        if (error)
            *error = text;
        return MediaInfo();
    };
    if (result == RunResult::Stopped || result == RunResult::Abandoned)
        return fail(ProbeFailure::Stopped, QStringLiteral("stopped"));
    if (result == RunResult::TimedOut)
        return fail(ProbeFailure::TimedOut, QStringLiteral("the input could not be read"));
    if (result != RunResult::Finished || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return fail(ProbeFailure::Unreadable,
                    result == RunResult::FailedToStart
                        ? QStringLiteral("cannot start ") + ffprobe
                        : QString::fromUtf8(lastError.isEmpty() ? lastOther : lastError).trimmed());
    }
    const MediaInfo info = parseProbe(output, durationSource);
    if (!info.readable)
        return fail(ProbeFailure::Unreadable, QStringLiteral("the probe gave no answer"));
    if (answer)
        *answer = ProbeAnswer{output, durationSource};
    if (failure)
        *failure = ProbeFailure::None;
    if (error && !info.video() && !info.hasAudio())
        *error = QStringLiteral("neither picture nor sound");
    return info;
}

QList<double> keyframesBefore(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, int timeoutMs)
{
    QList<double> found(times.size(), -1.0);
    if (times.isEmpty())
        return found;
    // One interval per time: seek there (to the keyframe at or before it) and read one packet.
    QStringList intervals;
    for (const double time : times)
        intervals << QStringLiteral("%1%+#1").arg(time, 0, 'f', 6);
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -select_streams")
                         << QString::number(videoIndex) << QStringLiteral("-read_intervals")
                         << intervals.join(QLatin1Char(','))
                         << words("-show_entries packet=pts_time,flags -of csv=p=0 -i")
                         << enginePath(input));
    QList<QByteArray> lines;
    const RunResult result = runEngine(
        process, [&lines](const QByteArray &line) { lines << line; }, {}, timeoutMs);
    if (result != RunResult::Finished || process.exitCode() != 0 || lines.size() != times.size())
        return found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        bool ok = false;
        const double pts = fields.value(0).toDouble(&ok);
        if (ok && fields.value(1).startsWith('K'))
            found[i] = pts;
    }
    return found;
}

QList<double> keyframesAround(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, double window, int timeoutMs,
                              const std::function<bool()> &abandon)
{
    // The first two seconds give the file's first keyframe.
    QStringList intervals{QStringLiteral("%+2")};
    for (const double time : times)
        intervals << QStringLiteral("%1%%2")
                         .arg(qMax(0.0, time - window), 0, 'f', 6)
                         .arg(time + window, 0, 'f', 6);
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -skip_frame nokey -select_streams")
                         << QString::number(videoIndex) << QStringLiteral("-read_intervals")
                         << intervals.join(QLatin1Char(','))
                         << words("-show_entries frame=key_frame,best_effort_timestamp_time "
                                  "-of csv=p=0 -i")
                         << enginePath(input));
    QList<double> found;
    const RunResult result = runEngine(
        process,
        [&found](const QByteArray &line) {
            const QList<QByteArray> fields = line.split(',');
            bool ok = false;
            const double time = fields.value(1).toDouble(&ok);
            if (fields.value(0) == "1" && ok)
                found << time;
        },
        {}, timeoutMs, abandon);
    if (result != RunResult::Finished || process.exitCode() != 0)
        return {};
    return found;
}

qint64 countPackets(const QString &ffprobe, const QString &input, int videoIndex, int timeoutMs,
                    const std::function<bool()> &abandon)
{
    QProcess process;
    process.setProgram(ffprobe);
    process.setArguments(words("-v error -count_packets -select_streams")
                         << QString::number(videoIndex)
                         << words("-show_entries stream=nb_read_packets -of csv=p=0 -i")
                         << enginePath(input));
    qint64 count = -1;
    // Transport streams list the stream once more under its program: the first answer counts.
    const RunResult result = runEngine(
        process,
        [&count](const QByteArray &line) {
            bool ok = false;
            const qint64 number = line.split(',').value(0).trimmed().toLongLong(&ok);
            if (ok && count < 0)
                count = number;
        },
        {}, timeoutMs, abandon);
    if (result != RunResult::Finished || process.exitCode() != 0)
        return -1;
    return count;
}

} // namespace encoder
