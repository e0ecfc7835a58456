// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/commands.h"
#include "encoder/avprobe.h"
#include "encoder/engine.h"
#include "encoder/enginelookup.h"
#include "encoder/exitcode.h"
#include "encoder/ffprobe.h"
#include "encoder/keptprobe.h"
#include "encoder/media.h"
#include "encoder/stop.h"
#include "platform/toolcontract.h"

#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace encoder {

namespace {

// A probe on its own may take its time (a slow network share), but not for ever.
constexpr int probeTimeoutMs = 120000;

// Whole seconds, as the program counts them: a short clip still lasts a second. None for a file
// with neither picture nor sound, or no duration.
std::optional<quint32> wholeSeconds(const MediaInfo &info)
{
    if (!info.readable || (!info.video() && !info.hasAudio()) || info.duration <= 0)
        return std::nullopt;
    const double seconds = qMax(1.0, std::floor(info.duration));
    return quint32(qMin(seconds, double(std::numeric_limits<quint32>::max())));
}

} // namespace

int runProbe(const QString &input)
{
    const QString ffprobe = findEngineProgram(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        printError(QStringLiteral("ffprobe not found on PATH; install Debian's ffmpeg package"));
        return ExitNoEngine;
    }
    const QString identity = probeIdentity(input);
    QString error;
    ProbeAnswer probed;
    const MediaInfo info = probeMedia(ffprobe, input, &error, probeTimeoutMs, nullptr, {}, &probed);
    if (stopSignal())
        return ExitSignal + stopSignal();
    if (!info.readable || (!info.video() && !info.hasAudio())) {
        printError(QStringLiteral("not a readable video: %1 (%2)").arg(input, error));
        return ExitFailed;
    }
    if (info.duration <= 0) {
        printError(QStringLiteral("no duration known: %1").arg(input));
        return ExitFailed;
    }
    // The conversion that usually follows need not probe again.
    keepProbeAnswer(input, identity, probed);
    const QByteArray answer = toolcontract::probeAnswer(*wholeSeconds(info));
    std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
    return ExitOk;
}

int runProbeMany(const QStringList &inputs)
{
    for (qsizetype i = 0; i < inputs.size() && !stopSignal(); ++i) {
        const QString &input = inputs.at(i);
        // Only plain files: a FIFO or a device would wait for ever here; the tool's own probe
        // has a time limit for them.
        const QString identity = probeIdentity(input);
        std::optional<quint32> seconds;
        if (!identity.isEmpty() || QFileInfo(input).isFile()) {
            if (const std::optional<ProbeAnswer> read = readWithLibraries(input)) {
                seconds = wholeSeconds(parseProbe(read->json, read->durationSource));
                if (seconds)
                    keepProbeAnswer(input, identity, *read);
            }
        }
        const QByteArray line =
            QByteArray::number(i) + ' '
            + (seconds ? toolcontract::probeAnswer(*seconds).trimmed() : QByteArray("-")) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return stopSignal() ? ExitSignal + stopSignal() : ExitOk;
}

} // namespace encoder
