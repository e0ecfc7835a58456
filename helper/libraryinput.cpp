// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/libraryinput.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <memory>

namespace encoder {

namespace {

// As ffprobe writes times: seconds with six decimals, as text.
QJsonValue seconds(int64_t value, AVRational base)
{
    // AV_NOPTS_VALUE means the library knows no time; the undefined value returned makes setIf
    // leave the key out. Otherwise, for example, 90000 in a base of 1/90000 gives "1.000000".
    if (value == AV_NOPTS_VALUE)
        return {};
    return QString::number(double(value) * av_q2d(base), 'f', 6);
}

// Undefined and null values are both dropped, so an unknown time is missing from the object rather
// than written as null.
void setIf(QJsonObject &object, const char *key, const QJsonValue &value)
{
    if (!value.isUndefined() && !value.isNull())
        object.insert(QLatin1String(key), value);
}

// A null name, such as the media type string of an unknown type, leaves the key out.
void setName(QJsonObject &object, const char *key, const char *name)
{
    if (name)
        object.insert(QLatin1String(key), QString::fromLatin1(name));
}

// Names how the library estimated the duration; any method not listed here gives an empty array.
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

// Opened as the engines open it, its streams found; null where the libraries cannot read it.
AVFormatContext *openInput(const QString &input)
{
    // The level is process-wide, so the library stays silent for every later call in this process
    // too.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *context = nullptr;
    // "file:" so that a name is never taken for another protocol, as the tool's engines do.
    const QByteArray url = "file:" + QFile::encodeName(input);
    // On failure avformat_open_input frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&context, url.constData(), nullptr, nullptr) < 0)
        return nullptr;
    // Here the input is open, so it must be closed before null is returned.
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    return context;
}

// Every field of encoder/media.h's lists, as ffprobe writes it.
ProbeAnswer answerFor(AVFormatContext *context)
{
    QJsonArray streams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        QJsonObject object;
        object.insert(QLatin1String("index"), int(i));
        setName(object, "codec_name", avcodec_get_name(codec->codec_id));
        setName(object, "codec_type", av_get_media_type_string(codec->codec_type));
        // Written as "num/den" even when the rate is unknown (0/0), so the key is always present.
        object.insert(QLatin1String("avg_frame_rate"), QStringLiteral("%1/%2")
                                                           .arg(stream->avg_frame_rate.num)
                                                           .arg(stream->avg_frame_rate.den));
        setIf(object, "start_time", seconds(stream->start_time, stream->time_base));
        setIf(object, "duration", seconds(stream->duration, stream->time_base));
        // Zero means the container gives no count, so the key is left out.
        if (stream->nb_frames > 0)
            object.insert(QLatin1String("nb_frames"), QString::number(stream->nb_frames));
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            object.insert(QLatin1String("height"), codec->height);
            // A negative format is the library's "none", which has no name to look up.
            if (codec->format >= 0)
                setName(object, "pix_fmt",
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec->format)));
        }
        // Untagged colours are left out, as ffprobe leaves them.
        if (codec->color_trc != AVCOL_TRC_UNSPECIFIED)
            setName(object, "color_transfer", av_color_transfer_name(codec->color_trc));
        if (codec->color_primaries != AVCOL_PRI_UNSPECIFIED)
            setName(object, "color_primaries", av_color_primaries_name(codec->color_primaries));
        if (codec->color_space != AVCOL_SPC_UNSPECIFIED)
            setName(object, "color_space", av_color_space_name(codec->color_space));
        // The flags go out as 0 or 1, as ffprobe writes them.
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
    setIf(format, "start_time", seconds(context->start_time, AV_TIME_BASE_Q));
    setIf(format, "duration", seconds(context->duration, AV_TIME_BASE_Q));

    const QJsonObject root{{QLatin1String("streams"), streams}, {QLatin1String("format"), format}};
    // The compact JSON goes with the duration source, which has no field of its own in the JSON.
    return ProbeAnswer{QJsonDocument(root).toJson(QJsonDocument::Compact), durationSource(context)};
}

// The library's free functions take the pointer's address and null it; here they null the
// deleter's own copy.
struct FreePacket
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FreeFrame
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct FreeDecoder
{
    void operator()(AVCodecContext *decoder) const { avcodec_free_context(&decoder); }
};

// A time as ffprobe takes it from its -read_intervals text: microseconds.
int64_t microseconds(double seconds)
{
    // Rounds to the nearest microsecond; for example, 1.5 s gives 1500000.
    return int64_t(std::llround(seconds * AV_TIME_BASE));
}

// The decoder of the stream that sees keyframes alone, as ffprobe's -skip_frame nokey; null where
// there is none.
std::unique_ptr<AVCodecContext, FreeDecoder> keyframeDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    // Every early return below frees the context through FreeDecoder.
    std::unique_ptr<AVCodecContext, FreeDecoder> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    // The decoder drops every frame that is not a keyframe, so takeFrames sees keyframes only.
    decoder->skip_frame = AVDISCARD_NONKEY;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

} // namespace

// The input is closed by LibraryInput's destructor when this returns.
std::optional<ProbeAnswer> readWithLibraries(const QString &input)
{
    const LibraryInput opened(input);
    return opened.answer();
}

LibraryInput::LibraryInput(const QString &input) : path(input)
{
    open();
}

LibraryInput::~LibraryInput()
{
    close();
}

bool LibraryInput::open()
{
    // Closing first lets open be called again on a context already opened.
    close();
    context = openInput(path);
    // A fresh context has read nothing yet, so keyframesAround need not reopen it.
    readFrom = false;
    return context != nullptr;
}

void LibraryInput::close()
{
    // avformat_close_input nulls the context, so a second close does nothing.
    if (context)
        avformat_close_input(&context);
}

std::optional<ProbeAnswer> LibraryInput::answer() const
{
    if (!context)
        return std::nullopt;
    return answerFor(context);
}

QList<double> LibraryInput::keyframesBefore(int videoIndex, const QList<double> &times)
{
    // On any failure the whole answer is this list: one -1 for each time asked.
    const QList<double> none(times.size(), -1.0);
    if (!context || videoIndex < 0 || unsigned(videoIndex) >= context->nb_streams)
        return none;
    const AVRational base = context->streams[videoIndex]->time_base;
    const std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    QList<double> found;
    // Seek to each time (to the keyframe at or before it) and take the stream's first packet.
    for (const double time : times) {
        readFrom = true;
        // With stream -1 the target is in AV_TIME_BASE units, hence microseconds().
        if (avformat_seek_file(context, -1, -INT64_MAX, microseconds(time), INT64_MAX, 0) < 0)
            return none;
        bool read = false;
        // Packets of other streams are skipped until the first packet of the video stream.
        while (!read && av_read_frame(context, packet.get()) >= 0) {
            if (packet->stream_index == videoIndex) {
                read = true;
                // Seconds from the stream's base: pts 180000 at 1/90000 gives 2.0. A packet with
                // no time, or one that is not a keyframe, gives -1.
                found << (packet->pts != AV_NOPTS_VALUE && (packet->flags & AV_PKT_FLAG_KEY)
                              ? double(packet->pts) * av_q2d(base)
                              : -1.0);
            }
            av_packet_unref(packet.get());
        }
        // The file ended before any video packet came, so no time is trusted.
        if (!read)
            return none;
    }
    return found;
}

QList<double> LibraryInput::keyframesAround(int videoIndex, const QList<double> &times,
                                            double before, double after)
{
    // The first interval reads the file from its start, as a fresh open does.
    if (readFrom && !open())
        return {};
    // After a reopen the index is checked against the new context.
    if (!context || videoIndex < 0 || unsigned(videoIndex) >= context->nb_streams)
        return {};
    // Marks the context as read, so the next call reopens it.
    readFrom = true;
    const AVStream *stream = context->streams[videoIndex];
    const AVRational base = stream->time_base;
    const std::unique_ptr<AVCodecContext, FreeDecoder> decoder = keyframeDecoder(stream);
    const std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        return {};

    QList<double> found;
    // Drains every frame the decoder holds. Only keyframes with a best-effort time are kept, in
    // seconds, in the order they come; overlapping intervals can give a time twice.
    const auto takeFrames = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            if (frame->key_frame && frame->best_effort_timestamp != AV_NOPTS_VALUE)
                found << double(frame->best_effort_timestamp) * av_q2d(base);
            av_frame_unref(frame.get());
        }
    };
    // As ffprobe reads an interval: from a seek to its start (none for the first, which reads
    // the file's first two seconds), up to the first packet at or past its end, by the last
    // time the stream's packets gave.
    int64_t now = context->start_time;
    // Times are in microseconds. Without a seek, end is relative: the first video packet's time is
    // added to it.
    const auto readInterval = [&](bool seek, int64_t start, int64_t end) {
        if (seek && avformat_seek_file(context, -1, -INT64_MAX, start, INT64_MAX, 0) < 0)
            return false;
        // After a seek, end is already absolute; for the first interval it waits for a time to
        // add.
        bool hasEnd = seek;
        while (av_read_frame(context, packet.get()) >= 0) {
            if (packet->stream_index == videoIndex) {
                // A packet without a pts keeps the last known time, so the end test still has a
                // time to use.
                if (packet->pts != AV_NOPTS_VALUE)
                    now = av_rescale_q(packet->pts, base, AV_TIME_BASE_Q);
                if (!hasEnd && now != AV_NOPTS_VALUE) {
                    // Example: a first packet at 0.5 s makes the end 2000000 + 500000, so reading
                    // stops at 2.5 s.
                    end += now;
                    hasEnd = true;
                }
                if (hasEnd && now != AV_NOPTS_VALUE && now >= end) {
                    // The packet at or past the end is not decoded, and it is freed here because
                    // the break skips the loop's unref.
                    av_packet_unref(packet.get());
                    break;
                }
                if (avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                    takeFrames();
            }
            av_packet_unref(packet.get());
        }
        // A null packet drains the frames the decoder still holds. The flush then lets it take
        // packets again after the next seek; after a drain it refuses them otherwise.
        avcodec_send_packet(decoder.get(), nullptr);
        takeFrames();
        avcodec_flush_buffers(decoder.get());
        return true;
    };
    // Two seconds from the first video packet, as ffprobe reads the first interval.
    if (!readInterval(false, 0, 2 * AV_TIME_BASE))
        return {};
    for (const double time : times) {
        // Example: time 10 with before 3 and after 1 seeks to 7000000 and stops at 11000000. A
        // start below zero is raised to 0.
        if (!readInterval(true, microseconds(qMax(0.0, time - before)), microseconds(time + after)))
            return {};
    }
    return found;
}

} // namespace encoder
