// SPDX-License-Identifier: GPL-3.0-or-later
// The form at any font and on any screen: controls grow to their text where a larger font needs
// it, and the window opens within the screen, the file list taking the room.
#pragma once

#include <QList>

class QAbstractItemView;
class QDialog;
class QLabel;
class QWidget;

// At the default font every control keeps the form's size; a larger font grows the ones whose
// text no longer fits to what they need.
void growToText(const QList<QWidget *> &controls);

// The form's size is where the window opens; it can be resized to fit any screen, and the banner
// keeps its middle, cut at the sides on a narrow window rather than holding it wide.
void fitToScreen(QWidget *window, QLabel *banner);

// On a window lower than the form (a small or scaled screen) the banner goes while the list would
// otherwise show fewer than rows rows, and comes back once there is room for both. Called with
// the window at the form's size.
void hideBannerForRows(QLabel *banner, QAbstractItemView *list, int rows);

// A dialog no larger than the room its screen has, so that its buttons stay on the screen.
void keepWithinScreen(QDialog *dialog);
