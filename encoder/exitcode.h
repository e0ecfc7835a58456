// SPDX-License-Identifier: GPL-3.0-or-later
// How the tool ends: its exit codes, and the lines it writes to standard error.
#pragma once

#include <QString>

namespace encoder {

enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitNoEngine = 3,
    ExitSignal = 128 // plus the signal's number, as shells report it
};

// Prefixes every line the tool writes to standard error.
void printError(const QString &line);

} // namespace encoder
