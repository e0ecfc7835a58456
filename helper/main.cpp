// SPDX-License-Identifier: GPL-3.0-or-later
// The adding helper, quorvel-probe FILE...: each file's duration, read with FFmpeg's own libraries
// in this one process, its answer kept for the conversion. Out of the window's process, so that
// a file that makes a demuxer crash takes down only this helper; apart from the tool, which
// starts a process a file and would pay for loading the libraries each time. With --session
// FILE, the questions of one conversion's plan, in one process. Its lines:
// platform/helpercontract.h.
#include "encoder/exitcode.h"
#include "encoder/keptprobe.h"
#include "encoder/media.h"
#include "encoder/stop.h"
#include "helper/libraryinput.h"
#include "platform/helpercontract.h"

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

QByteArray answerTo(encoder::LibraryInput &input, const QByteArray &line)
{
    const std::optional<helpercontract::KeyframeQuestion> question =
        helpercontract::parseQuestionLine(line);
    if (!question)
        return helpercontract::keyframesLine({});
    if (question->kind == helpercontract::KeyframeQuestion::Before)
        return helpercontract::keyframesLine(
            input.keyframesBefore(question->videoIndex, question->times));
    return helpercontract::keyframesLine(input.keyframesAround(
        question->videoIndex, question->times, question->before, question->after));
}

void write(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

int session(const QString &path)
{
    // Only plain files: the tool's own probe has a time limit for the rest.
    encoder::LibraryInput input(QFileInfo(path).isFile() ? path : QString());
    const std::optional<encoder::ProbeAnswer> answer = input.answer();
    write(helpercontract::streamsLine(
        answer ? std::optional<helpercontract::Streams>({answer->json, answer->durationSource})
               : std::nullopt));
    char question[65536];
    while (answer && std::fgets(question, sizeof question, stdin))
        write(answerTo(input, question));
    return encoder::ExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs << QFile::decodeName(argv[i]);
    QCoreApplication app(argc, argv);
    if (inputs.size() == 2 && inputs.first() == QLatin1String(helpercontract::sessionOption))
        return session(inputs.last());
    encoder::installStopHandlers();
    for (qsizetype i = 0; i < inputs.size() && !encoder::stopSignal(); ++i) {
        const std::optional<quint32> seconds = readAndKeep(inputs.at(i));
        write(helpercontract::answerLine(i, seconds));
    }
    return encoder::stopSignal() ? encoder::ExitSignal + encoder::stopSignal() : encoder::ExitOk;
}
