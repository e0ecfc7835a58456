// SPDX-License-Identifier: GPL-3.0-or-later
// What ffprobe tells about an input, and reading its answer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace encoder {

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

// Reads ffprobe's JSON answer (-show_format -show_streams). durationSource is what ffprobe's
// trace says the duration was estimated from ("stream", "bit rate", "pts").
MediaInfo parseProbe(const QByteArray &json, const QByteArray &durationSource);

// Runs ffprobe on the input. abandon, as for runEngine, ends it early; a probe that takes longer
// than timeoutMs is ended too. Either way the answer is unreadable and error says why.
enum class ProbeFailure { None, Unreadable, TimedOut, Stopped };
// Given answer, ffprobe's own answer goes there too.
struct ProbeAnswer;
MediaInfo probeMedia(const QString &ffprobe, const QString &input, QString *error, int timeoutMs,
                     ProbeFailure *failure = nullptr, const std::function<bool()> &abandon = {},
                     ProbeAnswer *answer = nullptr);

// The presentation time (seconds) of the video keyframe at or before each of the given times,
// read by seeking, not by reading the whole file. An entry is negative where no keyframe was
// found there.
QList<double> keyframesBefore(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, int timeoutMs);

// The presentation times (seconds) of the video's keyframes within `window` of each of the given
// times, as the decoder sees them: only keyframes are decoded, and only around each time; the
// first keyframe of the file comes too. Empty when none was found or the search failed.
QList<double> keyframesAround(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, double window, int timeoutMs,
                              const std::function<bool()> &abandon = {});

// How many packets the video stream holds, read through to its end without decoding; negative
// when that could not be read.
qint64 countPackets(const QString &ffprobe, const QString &input, int videoIndex, int timeoutMs,
                    const std::function<bool()> &abandon = {});

} // namespace encoder
