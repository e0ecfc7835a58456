// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of a conversion: the quality scales, when an input counts as cut off, and how a
// video is split into parts that are encoded side by side.
#pragma once

#include "encoder/media.h"
#include "platform/toolcontract.h"

#include <QList>

#include <functional>

namespace encoder {

// The quality scales are the contract's: the window shows what the slider gives.
using toolcontract::audioBitrateKbps;
using toolcontract::maxQuality;
using toolcontract::minQuality;
using toolcontract::videoQuantiser;

// An engine, or all the parts together, whose converted time does not move for this long is
// stuck (a hung network mount, a FIFO nobody writes to) and is ended.
constexpr int defaultStallLimitMs = 60000;
// Why a conversion was ended for that, in the tool's words.
QString stallReason(int stallMs);

// A picture's frame rate where the input states none.
constexpr double fallbackFrameRate = 25.0;
// How long one frame of the stream lasts, in seconds.
double frameTime(const StreamInfo &video);

// True when the converted time falls clearly short of what the container states: by more than a
// second plus one per cent (the engine's last timestamps and the container's figure differ by a
// frame or two on healthy files).
bool endsEarly(double expectedSeconds, double convertedSeconds);

// How the parts of a split input are cut out of it. Seek: a container with a keyframe index (MP4,
// MOV, Matroska), where a seek lands on the part's own keyframe exactly. Select: the containers
// the engine seeks in without such an index (AVI, ASF/WMV, FLV, MPEG program and transport
// streams), where each part is decoded from a little before its keyframe and keeps exactly its
// own frames by their timestamps.
enum class Cut { Seek, Select };
Cut cutFor(const MediaInfo &info);

// Where a one pass starts the output's timeline, on the input's own: the file's start, or the
// first picture's time (firstFrame) in MPEG program and transport streams, whose timestamps the
// engine takes as discontinuous.
double timelineOrigin(const MediaInfo &info, double firstFrame);

// Why an input is converted in one pass; empty when it may be split.
QString whyOnePass(const MediaInfo &info, int cores);

// No part is shorter than this: starting more engines costs more than it saves. Inputs shorter
// than two parts, the contract's split threshold (by which the program runs such a file alone),
// convert in one pass.
constexpr double minSecondsPerPart = toolcontract::splitSeconds / 2.0;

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
    // Select: the keyframe at or before start from which the part is decoded.
    double decodeFrom = 0;
};

// The parts for the keyframes found at the split targets (negative where none was found). The
// keyframes must rise strictly and leave every part at least minSecondsPerPart / 2 long; else
// there is no safe split and the answer is empty.
QList<Part> planParts(const QList<double> &keyframes, double duration);

// The keyframe search for a split, from the targets to the parts. Times of the input's own
// timeline (the file's start time added) are "absolute"; the parts' are from the file's start.
struct KeyframeSearch
{
    QList<double> targets; // from the file's start
    double window = 0;     // how far past a target the search looks (a quarter of a part)
    // How far around a target the search looks (half a part), for inputs whose keyframes lie
    // further apart than the window, as Xvid's and x264's 10 s allow.
    double reach = 0;
    // Seek: for each target, the absolute times to look back from: the target and the target
    // plus the window. Select: the target alone, looked around within the reach.
    QList<double> searchTimes(double start, Cut cut) const;
    // The parts for what the search found. Seek: the keyframe at or before each search time
    // (negative: none); the parts start at the targets themselves, the engine decoding from the
    // keyframe before, where that lies within the reach; at the keyframe nearest the target
    // where that lies less than half as far from it. Select: every
    // keyframe found around the targets, in any order; the parts start at the targets
    // themselves, for parts of even length, and are decoded from the keyframe before, where it
    // lies within the window. Where none does, decoding from further back would cost more than
    // the split saves: the part starts at the keyframe nearest the target instead, within the
    // reach, uneven parts that still pay. Timestamps that jump or go back leave none there.
    QList<Part> parts(const QList<double> &found, double start, double duration, Cut cut) const;
};
KeyframeSearch keyframeSearch(double duration, int cores);

// Where the keyframes are, as ffprobe.h's searches answer: before(times) and around(times,
// before, after), asked of the helper's libraries or of ffprobe.
struct KeyframeReader
{
    std::function<QList<double>(const QList<double> &times)> before;
    std::function<QList<double>(const QList<double> &times, double before, double after)> around;
};

// The parts of a video worth splitting, where its keyframes allow (none: one pass), and the time
// of its first picture on its own timeline, which a Select cut needs.
struct Split
{
    QList<Part> parts;
    double firstFrame = 0;
};
// Select decodes every keyframe it looks at: first those within the window before each target,
// one of which most inputs have, and only where that finds nowhere to split, those within the
// whole reach on either side.
Split findSplit(const KeyframeReader &reader, const MediaInfo &info, int cores);

} // namespace encoder
