#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (make, the compiler, CMake, Qt, FFmpeg), builds Quorvel and starts it.
set -eu
cd "$(dirname "$0")"
scripts/install-deps
exec make run
