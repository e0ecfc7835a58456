// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/plan.h"

#include <QtGlobal>

#include <cmath>

namespace encoder {

namespace {

constexpr double allowedShortfallSeconds = 1.0;
constexpr double allowedShortfallShare = 0.01;

} // namespace

int videoQuantiser(int quality)
{
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(31.0 * std::pow(2.0 / 31.0, quality / double(maxQuality))));
}

int audioBitrateKbps(int quality)
{
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(64.0 * std::pow(5.0, quality / double(maxQuality))));
}

bool endsEarly(double expectedSeconds, double convertedSeconds)
{
    return expectedSeconds > 0
           && convertedSeconds < expectedSeconds - allowedShortfallSeconds
                                     - allowedShortfallShare * expectedSeconds;
}

QString whyOnePass(const MediaInfo &info, int cores)
{
    const StreamInfo *video = info.video();
    if (!video)
        return QStringLiteral("no video");
    if (cores < 2)
        return QStringLiteral("one core");
    // Containers with an index to seek by; streams without one (transport and program streams,
    // raw video) are read from the start.
    if (!info.formatName.contains(QLatin1String("mp4"))
        && !info.formatName.contains(QLatin1String("matroska")))
        return QStringLiteral("no keyframe index");
    if (info.duration < 2 * minSecondsPerPart)
        return QStringLiteral("too short");
    if (video->start < 0)
        return QStringLiteral("no start time");
    // Sound that starts more than half a frame away from the picture would come out of step
    // where the parts are joined; a few milliseconds of rounding in the container are no matter.
    const double tolerance = 0.5 / (video->frameRate > 0 ? video->frameRate : 25.0);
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

} // namespace encoder
