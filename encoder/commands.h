// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's two commands, and the adding helper's one.
#pragma once

#include <QString>
#include <QStringList>

namespace encoder {

// "-i INPUT": prints the whole duration in seconds between two "$".
int runProbe(const QString &input);

// quorvel-probe FILE...: for each file, in order, a line "INDEX $SECONDS$", read with FFmpeg's
// libraries in this one process, its answer kept for the conversion; "INDEX -" where they cannot
// tell, for the tool's own probe to try.
int runProbeMany(const QStringList &inputs);

// The argument template's conversion: an MP4 at output, "##success##" once it is in place.
int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality);

} // namespace encoder
