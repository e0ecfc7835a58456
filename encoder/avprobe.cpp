// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/avprobe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <memory>

namespace encoder {

namespace {

// As ffprobe writes times: seconds with six decimals, as text.
QJsonValue seconds(int64_t value, AVRational base)
{
    // A missing time gives an undefined value, which setIf skips, so the key is left out of the
    // JSON rather than written as null or as a number.
    if (value == AV_NOPTS_VALUE)
        return {};
    // The time is converted from stream units to seconds and written as text; for example, 90000
    // in a base of 1/90000 gives "1.000000".
    return QString::number(double(value) * av_q2d(base), 'f', 6);
}

// Only a value that is neither undefined nor null is inserted, so times the file lacks are absent
// rather than empty.
void setIf(QJsonObject &object, const char *key, const QJsonValue &value)
{
    if (!value.isUndefined() && !value.isNull())
        object.insert(QLatin1String(key), value);
}

// The library returns null for a name it does not know; the key is then left out.
void setName(QJsonObject &object, const char *key, const char *name)
{
    if (name)
        object.insert(QLatin1String(key), QString::fromLatin1(name));
}

// Only the three known estimation methods are named; any other method gives an empty array.
QByteArray durationSource(AVFormatContext *context)
{
    switch (av_fmt_ctx_get_duration_estimation_method(context)) {
    case AVFMT_DURATION_FROM_PTS:
        return "pts";
    case AVFMT_DURATION_FROM_STREAM:
        return "stream";
    case AVFMT_DURATION_FROM_BITRATE:
        return "bit rate";
    }
    return {};
}

// The deleter for the unique_ptr. avformat_close_input takes a pointer to the pointer, so it is
// handed this local copy.
struct CloseInput
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

} // namespace

std::optional<ProbeAnswer> readWithLibraries(const QString &input)
{
    // Library logging is silenced for the whole process, so its messages do not mix into this
    // program's output.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *opened = nullptr;
    // "file:" so that a name is never taken for another protocol, as the tool's engines do.
    const QByteArray url = "file:" + QFile::encodeName(input);
    // On failure, avformat_open_input frees what it allocated and leaves the pointer null. The
    // unique_ptr therefore takes ownership only after a successful open.
    if (avformat_open_input(&opened, url.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // From here on, the input is closed on every return, including the failure just below.
    const std::unique_ptr<AVFormatContext, CloseInput> context(opened);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::nullopt;

    QJsonArray streams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        QJsonObject object;
        object.insert(QLatin1String("index"), int(i));
        setName(object, "codec_name", avcodec_get_name(codec->codec_id));
        setName(object, "codec_type", av_get_media_type_string(codec->codec_type));
        // Written as "num/den" even when unknown, e.g. "30000/1001", or "0/0" where the rate is
        // not known.
        object.insert(QLatin1String("avg_frame_rate"), QStringLiteral("%1/%2")
                                                           .arg(stream->avg_frame_rate.num)
                                                           .arg(stream->avg_frame_rate.den));
        setIf(object, "start_time", seconds(stream->start_time, stream->time_base));
        setIf(object, "duration", seconds(stream->duration, stream->time_base));
        // A count of 0 means the container does not know the number of frames, so the field is
        // left out.
        if (stream->nb_frames > 0)
            object.insert(QLatin1String("nb_frames"), QString::number(stream->nb_frames));
        // Untagged colours are left out, as ffprobe leaves them.
        if (codec->color_trc != AVCOL_TRC_UNSPECIFIED)
            setName(object, "color_transfer", av_color_transfer_name(codec->color_trc));
        if (codec->color_primaries != AVCOL_PRI_UNSPECIFIED)
            setName(object, "color_primaries", av_color_primaries_name(codec->color_primaries));
        if (codec->color_space != AVCOL_SPC_UNSPECIFIED)
            setName(object, "color_space", av_color_space_name(codec->color_space));
        // The disposition is always written, with both flags as 0 or 1.
        object.insert(
            QLatin1String("disposition"),
            QJsonObject{{QLatin1String("attached_pic"),
                         (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0},
                        {QLatin1String("timed_thumbnails"),
                         (stream->disposition & AV_DISPOSITION_TIMED_THUMBNAILS) ? 1 : 0}});
        if (const AVDictionaryEntry *title = av_dict_get(stream->metadata, "title", nullptr, 0))
            object.insert(QLatin1String("tags"),
                          QJsonObject{{QLatin1String("title"), QString::fromUtf8(title->value)}});
        streams.append(object);
    }
    QJsonObject format;
    setName(format, "format_name", context->iformat->name);
    // Container times are in AV_TIME_BASE units (microseconds): 2500000 gives "2.500000".
    setIf(format, "start_time", seconds(context->start_time, AV_TIME_BASE_Q));
    setIf(format, "duration", seconds(context->duration, AV_TIME_BASE_Q));

    const QJsonObject root{{QLatin1String("streams"), streams}, {QLatin1String("format"), format}};
    // Compact JSON, along with how the duration was estimated.
    return ProbeAnswer{QJsonDocument(root).toJson(QJsonDocument::Compact),
                       durationSource(context.get())};
}

} // namespace encoder
