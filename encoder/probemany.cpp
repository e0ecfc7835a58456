// SPDX-License-Identifier: GPL-3.0-or-later
// The adding helper, quorvel-probe FILE...: for each file, in order, a line "INDEX $SECONDS$",
// read with FFmpeg's own libraries in this one process, its answer kept for the conversion;
// "INDEX -" where they cannot tell, for the tool's own probe to try. Out of the window's process,
// so that a file that makes a demuxer crash takes down only this helper; apart from the tool,
// which starts a process a file and would pay for loading the libraries each time.
//
// quorvel-probe --session FILE: the questions of one conversion's plan, in one process. First a
// line "streams JSON SOURCE" (ffprobe's answer and where its duration came from, each in base64)
// or "streams -"; then, for each line on standard input, "before INDEX TIME..." or "around INDEX
// BEFORE AFTER TIME...", a line "keyframes TIME...". It ends with its standard input.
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

QList<double> numbers(const QList<QByteArray> &fields, qsizetype from)
{
    QList<double> values;
    for (qsizetype i = from; i < fields.size(); ++i)
        values << fields.at(i).toDouble();
    return values;
}

QByteArray answerTo(encoder::LibraryInput &input, const QByteArray &question)
{
    const QList<QByteArray> fields = question.trimmed().split(' ');
    const int index = fields.value(1).toInt();
    QList<double> found;
    if (fields.value(0) == "before")
        found = input.keyframesBefore(index, numbers(fields, 2));
    else if (fields.value(0) == "around")
        found = input.keyframesAround(index, numbers(fields, 4), fields.value(2).toDouble(),
                                      fields.value(3).toDouble());
    QByteArray line("keyframes");
    // As ffprobe prints times: six decimals.
    for (const double time : std::as_const(found))
        line += ' ' + (time < 0 ? QByteArray("-1") : QByteArray::number(time, 'f', 6));
    return line + '\n';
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
    write(answer ? "streams " + answer->json.toBase64() + ' ' + answer->durationSource.toBase64()
                       + '\n'
                 : QByteArray("streams -\n"));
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
    if (inputs.size() == 2 && inputs.first() == QLatin1String("--session"))
        return session(inputs.last());
    encoder::installStopHandlers();
    for (qsizetype i = 0; i < inputs.size() && !encoder::stopSignal(); ++i) {
        const std::optional<quint32> seconds = readAndKeep(inputs.at(i));
        const QByteArray line = toolcontract::helperAnswerLine(i, seconds);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return encoder::stopSignal() ? encoder::ExitSignal + encoder::stopSignal() : encoder::ExitOk;
}
