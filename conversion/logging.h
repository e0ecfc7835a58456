// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// What went wrong with the encoder tool: a tool that could not start, the reason of a failed
// file. Off by default; QT_LOGGING_RULES="quorvel.conversion.info=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcConversion)
