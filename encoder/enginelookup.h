// SPDX-License-Identifier: GPL-3.0-or-later
// Finding Debian's FFmpeg programs on PATH, and never this tool in their place.
#pragma once

#include <QString>

namespace encoder {

// Set in an engine's environment; a copy of this tool that finds it knows it was run as engine.
inline constexpr char engineMarkerVariable[] = "QUORVEL_ENCODER_ENGINE";

// The first executable of that name on PATH that is not this tool: candidates in the tool's own
// folder, or that are the tool under another name (symbolic or hard link), are skipped. Empty
// when there is none.
QString findEngineProgram(const QString &name);

// True when this process was itself started as the engine by another copy of the tool; running
// on would start copies of the tool without end.
bool startedAsEngine();

} // namespace encoder
