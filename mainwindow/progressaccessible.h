// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar as screen readers see it: its value in words ("File 5 of 27, about 3 min
// left", the bar's tool tip during a run) as well as its number.
#pragma once

// Installs the accessible interface for the window's progress bar (prgrsConversion); once is
// enough, and later calls do nothing. Before any widget is looked at by a screen reader, which
// keeps what it found first.
void installProgressAccessible();
