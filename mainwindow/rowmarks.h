// SPDX-License-Identifier: GPL-3.0-or-later
// How a row of the file list shows where its file stands: colours that read in any theme, a
// mark drawn in the text's colour, and words for screen readers.
#pragma once

class QTableWidget;

// Waiting: plain, as added (also after a stop, for the files it did not finish).
enum class RowState { Waiting, Converting, Converted, Failed };

// Sets the row's colours, mark and words; a row waiting or at work keeps the theme's colours.
void showRowState(QTableWidget *table, int row, RowState state);
