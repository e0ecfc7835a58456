// SPDX-License-Identifier: GPL-3.0-or-later
// Asking Debian's ffprobe about an input: its streams, where its keyframes are, how many packets
// its picture holds.
#pragma once

#include "encoder/media.h"

#include <QList>
#include <QString>

#include <functional>

namespace encoder {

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

// The presentation times (seconds) of the video's keyframes from `before` seconds before each of
// the given times to `after` seconds after it, as the decoder sees them: only keyframes are
// decoded, and only around each time; the first keyframe of the file comes too. Empty when none
// was found or the search failed.
QList<double> keyframesAround(const QString &ffprobe, const QString &input, int videoIndex,
                              const QList<double> &times, double before, double after,
                              int timeoutMs, const std::function<bool()> &abandon = {});

// How many packets the video stream holds, read through to its end without decoding; negative
// when that could not be read.
qint64 countPackets(const QString &ffprobe, const QString &input, int videoIndex, int timeoutMs,
                    const std::function<bool()> &abandon = {});

} // namespace encoder
