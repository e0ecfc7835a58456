// SPDX-License-Identifier: GPL-3.0-or-later
// What ffprobe tells about an input, and reading its answer: pure, no process is run here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace encoder {

// The probe's fields, by ffprobe's names: asked of ffprobe (ffprobe.cpp), written from FFmpeg's
// libraries by the adding helper (helper/libraryinput.cpp) and read by parseProbe. A field added
// here must be written there too: tst_encoderfiles compares the two answers field by field.
inline constexpr char probeFormatFields[] = "duration,format_name,start_time";
inline constexpr char probeStreamFields[] =
    "index,codec_type,codec_name,start_time,duration,nb_frames,avg_frame_rate,height,pix_fmt,"
    "color_transfer,color_primaries,color_space";
inline constexpr char probeStreamTags[] = "title";
inline constexpr char probeStreamDispositions[] = "attached_pic,timed_thumbnails";
// They as ffprobe's -show_entries takes them.
inline QString probeEntries()
{
    return QStringLiteral("format=%1:stream=%2:stream_tags=%3:stream_disposition=%4")
        .arg(QLatin1String(probeFormatFields), QLatin1String(probeStreamFields),
             QLatin1String(probeStreamTags), QLatin1String(probeStreamDispositions));
}

struct StreamInfo
{
    int index = -1;
    QString type;         // "video", "audio", "subtitle", ...
    QString codec;        // codec_name
    bool cover = false;   // an attached picture or thumbnail, not a moving picture
    double start = -1;    // seconds; negative when unknown
    double duration = -1; // seconds; negative when unknown
    qint64 frames = -1;   // that play, as the container states them; negative when unknown
    double frameRate = 0; // average, frames a second; 0 when unknown
    QString title;        // the track's name, where it has one
    int height = 0;       // lines of the picture; 0 when unknown
    QString pixelFormat;  // as decoded ("yuv420p", "gbrp", "bgr0"); empty when unknown
    // The picture's colours as tagged (ffprobe's names: "arib-std-b67", "bt2020", "bt2020nc");
    // empty where untagged.
    QString transfer;
    QString primaries;
    QString matrix;
    // HDR: HLG or PQ (HDR10, HDR10+, and Dolby Vision profile 8 over either, through its base
    // layer). Players of MPEG-4 Part 2 show such a picture washed out unless it is tone mapped.
    bool isHdr() const;
    // Stored as RGB (screen recordings, lossless captures), not as YUV.
    bool isRgb() const;
};

struct MediaInfo
{
    bool readable = false;
    QString formatName;
    double duration = -1; // of the whole file, seconds; negative when unknown
    double start = 0;     // where the file's timeline starts, seconds
    // The duration comes from what the container states (rather than being read off the last
    // timestamps or guessed from the bit rate), so a file cut short still claims the whole length.
    bool durationFromHeader = false;
    QList<StreamInfo> streams;

    // The first video stream that is not cover art; null when there is none.
    const StreamInfo *video() const;
    QList<StreamInfo> audio() const;
    // Subtitle streams that MP4 can carry as text; picture subtitles are left out.
    QList<StreamInfo> textSubtitles() const;
    bool hasAudio() const { return !audio().isEmpty(); }
    // Of the streams a conversion keeps; the whole file's where they state none.
    double keptDuration() const;
    // How long the input says it is, where it says so: the container's stated duration, or the
    // picture's stated frame count at its frame rate, whichever is longer (a truncated AVI keeps
    // its header's frame count while its duration shrinks to what is left). Negative when the
    // container states nothing.
    double statedDuration() const;
};

// The duration as the program counts it, whole seconds (a short clip still lasts a second); none
// for a file with neither picture nor sound, or no duration.
std::optional<quint32> probedSeconds(const MediaInfo &info);

// Reads ffprobe's JSON answer (-show_format -show_streams). durationSource is what ffprobe's
// trace says the duration was estimated from ("stream", "bit rate", "pts").
MediaInfo parseProbe(const QByteArray &json, const QByteArray &durationSource);

} // namespace encoder
