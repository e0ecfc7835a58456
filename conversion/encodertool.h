// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The encoder tool: "ffmpeg" in the working directory, which start-up makes the program's folder.
// It is always started by its absolute path, never looked up on PATH.
QString encoderToolPath();

// Runs the encoder tool with the given arguments, waits for it to end and returns its standard
// output read as Latin-1 up to the first NUL. Without a time limit and stop test it waits for
// good. When stopRequested answers true, or timeoutMs (when not negative) passes, the tool is
// ended (SIGTERM, then SIGKILL after a short grace) and the result is empty.
QString runEncoderTool(const QStringList &arguments,
                       const std::function<bool()> &stopRequested = {}, int timeoutMs = -1);
