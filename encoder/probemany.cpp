// SPDX-License-Identifier: GPL-3.0-or-later
// The adding helper, quorvel-probe FILE...: for each file, in order, a line "INDEX $SECONDS$",
// read with FFmpeg's own libraries in this one process, its answer kept for the conversion;
// "INDEX -" where they cannot tell, for the tool's own probe to try. Out of the window's process,
// so that a file that makes a demuxer crash takes down only this helper; apart from the tool,
// which starts a process a file and would pay for loading the libraries each time.
#include "encoder/avprobe.h"
#include "encoder/exitcode.h"
#include "encoder/keptprobe.h"
#include "encoder/media.h"
#include "encoder/stop.h"
#include "platform/toolcontract.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

std::optional<quint32> readAndKeep(const QString &input)
{
    // Only plain files: a FIFO or a device would wait for ever here; the tool's own probe has a
    // time limit for them.
    const QString identity = encoder::probeIdentity(input);
    if (identity.isEmpty() && !QFileInfo(input).isFile())
        return std::nullopt;
    const std::optional<encoder::ProbeAnswer> read = encoder::readWithLibraries(input);
    if (!read)
        return std::nullopt;
    const std::optional<quint32> seconds =
        encoder::probedSeconds(encoder::parseProbe(read->json, read->durationSource));
    if (seconds)
        encoder::keepProbeAnswer(input, identity, *read);
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs << QFile::decodeName(argv[i]);
    QCoreApplication app(argc, argv);
    encoder::installStopHandlers();
    for (qsizetype i = 0; i < inputs.size() && !encoder::stopSignal(); ++i) {
        const std::optional<quint32> seconds = readAndKeep(inputs.at(i));
        const QByteArray line =
            QByteArray::number(i) + ' '
            + (seconds ? toolcontract::probeAnswer(*seconds).trimmed() : QByteArray("-")) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return encoder::stopSignal() ? encoder::ExitSignal + encoder::stopSignal() : encoder::ExitOk;
}
