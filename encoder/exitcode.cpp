// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/exitcode.h"

#include "platform/toolcontract.h"

#include <cstdio>

namespace encoder {

void printError(const QString &line)
{
    // The text is written as UTF-8 after the prefix; the flush puts it out before the tool goes on
    // or exits.
    std::fprintf(stderr, "%s%s\n", toolcontract::reasonPrefix, qUtf8Printable(line));
    std::fflush(stderr);
}

} // namespace encoder
