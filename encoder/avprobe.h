// SPDX-License-Identifier: GPL-3.0-or-later
// A file's streams read in this process with FFmpeg's own libraries, for adding many files at
// once: the answer ffprobe would give (the same fields, in the same JSON shape), so that it can be
// kept for the conversion, at a millisecond or a few a file instead of a process each.
#pragma once

#include "encoder/keptprobe.h"

#include <QString>

#include <optional>

namespace encoder {

// ffprobe's answer to the tool's probe for that file; none where the libraries cannot read it.
std::optional<ProbeAnswer> readWithLibraries(const QString &input);

} // namespace encoder
