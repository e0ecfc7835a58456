// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: probes and converts video files with Debian's FFmpeg programs.
#include <cstdio>

int main()
{
    std::fputs("usage: ffmpeg -i INPUT\n", stderr);
    return 2;
}
