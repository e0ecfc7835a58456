// SPDX-License-Identifier: GPL-3.0-or-later
// The adding helper: reads many files' durations in one process, out of the window's, so that a
// file that makes a demuxer crash takes down only this helper.
#include "encoder/commands.h"
#include "encoder/stop.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char *argv[])
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs << QFile::decodeName(argv[i]);
    QCoreApplication app(argc, argv);
    encoder::installStopHandlers();
    return encoder::runProbeMany(inputs);
}
