// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's two commands and the quality mapping of its conversions.
#pragma once

#include <QString>

namespace encoder {

// Quality 0..99 runs from the smallest file to the best picture and sound. Both scales are
// geometric, so every step of the slider changes the size by about the same ratio:
//   video: mpeg4 -q:v round(31 * (2/31)^(q/99)), 31 at 0 down to 2 at 99 (8 at 50)
//   audio: aac -b:a round(64 * 5^(q/99)) kbit/s, 64k at 0 up to 320k at 99 (144k at 50)
constexpr int minQuality = 0;
constexpr int maxQuality = 99;
int videoQuantiser(int quality);
int audioBitrateKbps(int quality);

// "-i INPUT": prints the whole duration in seconds between two "$".
int runProbe(const QString &input);

// The argument template's conversion: an MP4 at output, "##success##" once it is in place.
int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality);

} // namespace encoder
