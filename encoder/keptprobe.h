// SPDX-License-Identifier: GPL-3.0-or-later
// A probe's answer kept for the conversion that follows it. The program probes each file as the
// user adds it; the conversion of the same, unchanged file then starts without a probe of its
// own: starting ffprobe alone costs about 80 ms of CPU time, as much as converting half a second
// of 720p, and on one core that is time taken from the conversion.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace encoder {

struct ProbeAnswer
{
    QByteArray json;           // ffprobe's answer
    QByteArray durationSource; // where it says the duration came from
};

// Kept in the user's runtime folder, which only the user can reach, under the file's identity
// (device, inode, size, modification and change times), so that a file changed or replaced since
// is probed again. Answers older than a day go as new ones are kept. Without a runtime folder,
// nothing is kept.
//
// The identity, taken before the probe reads the file; empty where an answer must not be kept
// (no such file, or a drive whose times are too coarse to tell a change).
QString probeIdentity(const QString &input);
// Kept only where the file still has the identity it had before it was probed.
void keepProbeAnswer(const QString &input, const QString &identityBefore,
                     const ProbeAnswer &answer);
std::optional<ProbeAnswer> keptProbeAnswer(const QString &input);

} // namespace encoder
