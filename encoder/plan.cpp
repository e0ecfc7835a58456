// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/plan.h"

#include "encoder/reasons.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace encoder {

namespace {

constexpr double allowedShortfallSeconds = 1.0;
constexpr double allowedShortfallShare = 0.01;

} // namespace

QString stallReason(int stallMs)
{
    return Reasons::tr("no progress for %1 s").arg((stallMs + 999) / 1000);
}

double frameTime(const StreamInfo &video)
{
    return 1.0 / (video.frameRate > 0 ? video.frameRate : fallbackFrameRate);
}

bool endsEarly(double expectedSeconds, double convertedSeconds)
{
    return expectedSeconds > 0
           && convertedSeconds < expectedSeconds - allowedShortfallSeconds
                                     - allowedShortfallShare * expectedSeconds;
}

namespace {

bool isIndexed(const QString &formatName)
{
    return formatName.contains(QLatin1String("mp4"))
           || formatName.contains(QLatin1String("matroska"));
}

// The engine's names for the containers it seeks in by timestamps without a keyframe index.
bool isSeekable(const QString &formatName)
{
    static const QStringList names{QStringLiteral("avi"), QStringLiteral("asf"),
                                   QStringLiteral("flv"), QStringLiteral("mpeg"),
                                   QStringLiteral("mpegts")};
    return names.contains(formatName);
}

} // namespace

Cut cutFor(const MediaInfo &info)
{
    return isIndexed(info.formatName) ? Cut::Seek : Cut::Select;
}

double timelineOrigin(const MediaInfo &info, double firstFrame)
{
    const bool discontinuous =
        info.formatName == QLatin1String("mpeg") || info.formatName == QLatin1String("mpegts");
    return discontinuous ? firstFrame : info.start;
}

QString whyOnePass(const MediaInfo &info, int cores)
{
    const StreamInfo *video = info.video();
    if (!video)
        return QStringLiteral("no video");
    if (cores < 2)
        return QStringLiteral("one core");
    // Raw streams and the rest have no timestamps to find a part's frames by.
    if (!isIndexed(info.formatName) && !isSeekable(info.formatName))
        return QStringLiteral("no way to seek in %1").arg(info.formatName);
    if (info.duration < toolcontract::splitSeconds)
        return QStringLiteral("too short");
    if (video->start < 0)
        return QStringLiteral("no start time");
    // Seek: sound that starts more than half a frame away from the picture would come out of
    // step where the parts are joined; a few milliseconds of rounding in the container are no
    // matter. Select: the first part starts as a one pass does, whatever the gap; a large one
    // is left to the one pass all the same.
    const double tolerance = cutFor(info) == Cut::Seek ? frameTime(*video) / 2 : 1.0;
    for (const StreamInfo &sound : info.audio()) {
        if (sound.start < 0 || std::abs(sound.start - video->start) > tolerance)
            return QStringLiteral("picture and sound start apart");
    }
    return {};
}

QList<double> splitTargets(double duration, int cores)
{
    const int parts = qMin(cores, int(duration / minSecondsPerPart));
    QList<double> targets;
    for (int i = 1; i < parts; ++i)
        targets << duration * i / parts;
    return targets;
}

double lookAhead(double duration, int targetCount)
{
    return duration / (targetCount + 1) / 4;
}

QList<double> nearestKeyframes(const QList<double> &targets, const QList<double> &atOrBefore,
                               const QList<double> &aheadOrBefore)
{
    QList<double> nearest;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const double target = targets.at(i);
        double best = -1;
        for (const double candidate : {atOrBefore.value(i, -1), aheadOrBefore.value(i, -1)}) {
            if (candidate >= 0
                && (best < 0 || std::abs(candidate - target) < std::abs(best - target)))
                best = candidate;
        }
        nearest << best;
    }
    return nearest;
}

QList<Part> planParts(const QList<double> &keyframes, double duration)
{
    const double shortest = minSecondsPerPart / 2;
    QList<Part> parts;
    double start = 0;
    for (const double keyframe : keyframes) {
        if (keyframe < start + shortest || keyframe > duration - shortest)
            return {};
        parts << Part{start, keyframe};
        start = keyframe;
    }
    if (parts.isEmpty())
        return {};
    parts << Part{start, -1};
    return parts;
}

KeyframeSearch keyframeSearch(double duration, int cores)
{
    KeyframeSearch search;
    search.targets = splitTargets(duration, cores);
    search.window = lookAhead(duration, int(search.targets.size()));
    search.reach = 2 * search.window;
    return search;
}

QList<double> KeyframeSearch::searchTimes(double start, Cut cut) const
{
    QList<double> times;
    for (const double target : targets) {
        times << start + target;
        if (cut == Cut::Seek)
            times << start + target + window;
    }
    return times;
}

QList<Part> KeyframeSearch::parts(const QList<double> &found, double start, double duration,
                                  Cut cut) const
{
    if (cut == Cut::Seek) {
        QList<double> atOrBefore;
        QList<double> aheadOrBefore;
        for (qsizetype i = 0; i + 1 < found.size(); i += 2) {
            atOrBefore << (found.at(i) < 0 ? -1 : found.at(i) - start);
            aheadOrBefore << (found.at(i + 1) < 0 ? -1 : found.at(i + 1) - start);
        }
        QList<double> starts = nearestKeyframes(targets, atOrBefore, aheadOrBefore);
        // A part may start at the target itself: the engine's seek decodes from the keyframe
        // before and drops the frames before the target. Decoding is about half of a part's work,
        // so that costs less than parts as uneven as the nearest keyframe makes them, unless that
        // one lies less than half as far from the target; and the keyframe before must lie within
        // reach.
        constexpr double decodingShare = 0.5;
        for (qsizetype i = 0; i < starts.size() && i < atOrBefore.size(); ++i) {
            const double target = targets.at(i);
            const double before = atOrBefore.at(i);
            if (before >= 0 && target - before <= reach
                && std::abs(starts.at(i) - target) > decodingShare * (target - before))
                starts[i] = target;
        }
        return planParts(starts, duration);
    }
    const double shortest = minSecondsPerPart / 2;
    QList<Part> parts{Part{0, -1, 0}};
    double previousKeyframe = 0;
    for (const double target : targets) {
        double before = -1;
        double nearest = -1;
        for (const double time : found) {
            const double keyframe = time - start;
            if (keyframe <= target && target - keyframe <= window && keyframe > before)
                before = keyframe;
            if (std::abs(keyframe - target) <= reach
                && (nearest < 0 || std::abs(keyframe - target) < std::abs(nearest - target)))
                nearest = keyframe;
        }
        // At the target, decoded from the keyframe before; else at the nearest keyframe.
        const double at = before >= 0 ? target : nearest;
        const double decodeFrom = before >= 0 ? before : nearest;
        if (decodeFrom <= previousKeyframe || at < parts.last().start + shortest
            || at > duration - shortest)
            return {};
        parts.last().end = at;
        parts << Part{at, -1, decodeFrom};
        previousKeyframe = decodeFrom;
    }
    return parts.size() > 1 ? parts : QList<Part>();
}

Split findSplit(const KeyframeReader &reader, const MediaInfo &info, int cores)
{
    const Cut cut = cutFor(info);
    const KeyframeSearch search = keyframeSearch(info.duration, cores);
    const QList<double> times = search.searchTimes(info.start, cut);
    // A frame's time past the target is read too, for a keyframe at the target itself.
    QList<double> found = cut == Cut::Seek
                              ? reader.before(times)
                              : reader.around(times, search.window, frameTime(*info.video()));
    QList<Part> parts = search.parts(found, info.start, info.duration, cut);
    if (parts.isEmpty() && cut == Cut::Select) {
        found = reader.around(times, search.reach, search.reach);
        parts = search.parts(found, info.start, info.duration, cut);
    }
    // A Select search also finds the file's first keyframe; a Seek cut needs none.
    const double firstFrame = cut == Cut::Select && !found.isEmpty()
                                  ? *std::min_element(found.cbegin(), found.cend())
                                  : info.start;
    return Split{parts, firstFrame};
}

} // namespace encoder
