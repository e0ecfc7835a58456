// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of a conversion: the quality scales, when an input counts as cut off, and how a
// video is split into parts that are encoded side by side.
#pragma once

#include "encoder/media.h"

#include <QList>

namespace encoder {

// Quality 0..99 runs from the smallest file to the best picture and sound. Both scales are
// geometric, so every step of the slider changes the size by about the same ratio:
//   video: mpeg4 -q:v round(31 * (2/31)^(q/99)), 31 at 0 down to 2 at 99 (8 at 50)
//   audio: aac -b:a round(64 * 5^(q/99)) kbit/s, 64k at 0 up to 320k at 99 (144k at 50)
constexpr int minQuality = 0;
constexpr int maxQuality = 99;
int videoQuantiser(int quality);
int audioBitrateKbps(int quality);

// True when the converted time falls clearly short of what the container states: by more than a
// second plus one per cent (the engine's last timestamps and the container's figure differ by a
// frame or two on healthy files).
bool endsEarly(double expectedSeconds, double convertedSeconds);

// Why an input is converted in one pass; empty when it may be split.
QString whyOnePass(const MediaInfo &info, int cores);

// Inputs shorter than this convert in one pass: starting more engines costs more than it saves.
constexpr double minSecondsPerPart = 8.0;

// Where to look for the keyframes the parts start at: evenly spread over the video, as many
// parts as cores, but none shorter than minSecondsPerPart. Empty for a single part.
QList<double> splitTargets(double duration, int cores);

// How far past each target the tool also looks for a keyframe: the one at or before the target
// may lie a whole group of pictures back, the next one only just after it.
double lookAhead(double duration, int targetCount);

// For each target, of the keyframes found at or before it and at or before target + lookAhead
// (negative where none was found), the one nearest the target; negative where neither exists.
QList<double> nearestKeyframes(const QList<double> &targets, const QList<double> &atOrBefore,
                               const QList<double> &aheadOrBefore);

// A part of the video, from one keyframe to the next chosen one (end negative: to the end).
struct Part
{
    double start = 0;
    double end = -1;
};

// The parts for the keyframes found at the split targets (negative where none was found). The
// keyframes must rise strictly and leave every part at least minSecondsPerPart / 2 long; else
// there is no safe split and the answer is empty.
QList<Part> planParts(const QList<double> &keyframes, double duration);

} // namespace encoder
