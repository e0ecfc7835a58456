// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/helpercontract.h"

#include "platform/toolcontract.h"

#include <QDir>
#include <QFileInfo>

namespace helpercontract {

namespace {

QByteArray timeText(double time)
{
    // Six decimals, as ffprobe prints times: 2.5 becomes "2.500000"; any negative time, e.g. -0.3,
    // becomes "-1".
    return time < 0 ? QByteArray("-1") : QByteArray::number(time, 'f', 6);
}

QByteArray timesText(const QList<double> &times)
{
    // Each time is preceded by a space, so the result can follow a keyword directly: {1, -2} gives
    // " 1.000000 -1".
    QByteArray text;
    for (const double time : times)
        text += ' ' + timeText(time);
    return text;
}

// Every field from the given one a number; nullopt otherwise.
std::optional<QList<double>> numbers(const QList<QByteArray> &fields, qsizetype from)
{
    // A single field that is not a number rejects the whole line rather than skipping it; from
    // past the end gives an empty list.
    QList<double> values;
    for (qsizetype i = from; i < fields.size(); ++i) {
        bool ok = false;
        values << fields.at(i).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return values;
}

QList<QByteArray> fieldsOf(const QByteArray &line)
{
    // Split on single spaces after trimming the ends, so a doubled space inside yields an empty
    // field, which fails every number check.
    return line.trimmed().split(' ');
}

} // namespace

QString programBeside(const QString &toolPath)
{
    // The helper is looked for only in the folder that holds toolPath, by its fixed file name; a
    // directory or a non-executable file there counts as absent.
    const QFileInfo helper(QFileInfo(toolPath).dir().filePath(QLatin1String(programName)));
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

QByteArray answerLine(qsizetype index, std::optional<quint32> seconds)
{
    // The tool's answer is trimmed at both ends because the parser splits on spaces and wants
    // exactly two fields: index 3 and 12 seconds give "3 " followed by the trimmed answer, no
    // seconds gives "3 -".
    return QByteArray::number(index) + ' '
           + (seconds ? toolcontract::probeAnswer(*seconds).trimmed() : QByteArray("-")) + '\n';
}

std::optional<Answer> parseAnswerLine(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    bool ok = false;
    const qsizetype index = fields.value(0).toLongLong(&ok);
    // The index must be a whole number of 0 or more and the line exactly two fields, so "3 $12$"
    // parses to index 3, known, "$12$", while "3" or "-1 -" is rejected.
    if (!ok || index < 0 || fields.size() != 2)
        return std::nullopt;
    if (fields.at(1) == "-")
        return Answer{index, false, QString()};
    return Answer{index, true, QString::fromLatin1(fields.at(1))};
}

QByteArray streamsLine(const std::optional<Streams> &streams)
{
    if (!streams)
        return "streams -\n";
    // Base64 keeps the JSON's spaces and newlines out of the line, so it stays one line of three
    // space-separated fields.
    return "streams " + streams->json.toBase64() + ' ' + streams->durationSource.toBase64() + '\n';
}

std::optional<std::optional<Streams>> parseStreamsLine(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    if (fields.value(0) != "streams" || fields.size() < 2)
        return std::nullopt;
    // "streams -" alone gives an engaged outer optional holding an empty inner one: the helper
    // answered, but had no streams.
    if (fields.at(1) == "-")
        return std::optional<Streams>();
    if (fields.size() != 3 || fields.at(1).isEmpty())
        return std::nullopt;
    return std::optional<Streams>(
        Streams{QByteArray::fromBase64(fields.at(1)), QByteArray::fromBase64(fields.at(2))});
}

QByteArray questionLine(const KeyframeQuestion &question)
{
    QByteArray line = question.kind == KeyframeQuestion::Before ? "before " : "around ";
    line += QByteArray::number(question.videoIndex);
    if (question.kind == KeyframeQuestion::Around)
        line += ' ' + timeText(question.before) + ' ' + timeText(question.after);
    return line + timesText(question.times) + '\n';
}

std::optional<KeyframeQuestion> parseQuestionLine(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    KeyframeQuestion question;
    if (fields.value(0) == "before")
        question.kind = KeyframeQuestion::Before;
    else if (fields.value(0) == "around")
        question.kind = KeyframeQuestion::Around;
    else
        return std::nullopt;
    bool ok = false;
    question.videoIndex = fields.value(1).toInt(&ok);
    // Around carries two extra numbers before its times. For "around 0 1.5 2.5 10 20", the values
    // from field 2 are 1.5, 2.5, 10, 20; before is 1.5, after 2.5, and times are those from
    // position 2: 10 and 20. For "before 1 3", times start at position 0: just 3.
    const qsizetype timesFrom = question.kind == KeyframeQuestion::Around ? 4 : 2;
    // The size check ensures an Around line has at least before and after, so values holds the two
    // items read below.
    if (!ok || fields.size() < timesFrom)
        return std::nullopt;
    const std::optional<QList<double>> values = numbers(fields, 2);
    if (!values)
        return std::nullopt;
    if (question.kind == KeyframeQuestion::Around) {
        question.before = values->at(0);
        question.after = values->at(1);
    }
    question.times = values->mid(timesFrom - 2);
    return question;
}

QByteArray keyframesLine(const QList<double> &times)
{
    return "keyframes" + timesText(times) + '\n';
}

std::optional<QList<double>> parseKeyframesLine(const QByteArray &line)
{
    const QList<QByteArray> fields = fieldsOf(line);
    if (fields.value(0) != "keyframes")
        return std::nullopt;
    // A "keyframes" line with no times gives an empty list, not a failure.
    return numbers(fields, 1);
}

} // namespace helpercontract
