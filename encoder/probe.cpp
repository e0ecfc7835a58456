// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/commands.h"
#include "encoder/engine.h"
#include "encoder/enginelookup.h"
#include "encoder/exitcode.h"
#include "encoder/ffprobe.h"
#include "encoder/keptprobe.h"
#include "encoder/media.h"
#include "encoder/stop.h"
#include "platform/toolcontract.h"

#include <cstdio>
#include <optional>

namespace encoder {

namespace {

// A probe on its own may take its time (a slow network share), but not for ever.
constexpr int probeTimeoutMs = 120000;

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
    const QByteArray answer = toolcontract::probeAnswer(*probedSeconds(info));
    std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
    return ExitOk;
}

} // namespace encoder
