// SPDX-License-Identifier: GPL-3.0-or-later
// How a row of the file list shows where its file stands: colours that read in any theme, a
// mark drawn in the text's colour, and words for screen readers.
#pragma once

#include <Qt>

class QTableWidget;

// Where a row's first cell keeps why its file was not converted, for the words screen readers
// read with its state.
inline constexpr int rowReasonRole = Qt::UserRole + 1;

// Waiting: plain, as added (also after a stop, for the files it did not finish). Finished: its
// tool has ended, and its end is told once the files above it have ended.
enum class RowState { Waiting, Converting, Finished, Converted, Failed };

// Sets the row's colours, mark and words; a row waiting or at work keeps the theme's colours.
void showRowState(QTableWidget *table, int row, RowState state);
