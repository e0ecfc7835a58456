#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (make, the compiler, CMake, Qt, FFmpeg, the test tools), builds Quorvel
# and runs the whole test suite. Exits with 0 only when every test passed.
set -eu
cd "$(dirname "$0")"
scripts/install-deps
exec make test
