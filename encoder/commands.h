// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's two commands.
#pragma once

#include <QString>

namespace encoder {

// "-i INPUT": prints the whole duration in seconds between two "$".
int runProbe(const QString &input);

// The argument template's conversion: an MP4 at output, "##success##" once it is in place.
int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality);

} // namespace encoder
