// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar and the quality slider as screen readers see them: their values in words
// ("File 5 of 27, about 3 min left"; "Quality 64: video quantiser 6, sound 170 kb/s", their tool
// tips) as well as their numbers.
#pragma once

// Installs the accessible interfaces for the window's progress bar (prgrsConversion) and quality
// slider (sliderQuality); once is enough, and later calls do nothing. Before any widget is looked
// at by a screen reader, which keeps what it found first.
void installProgressAccessible();
