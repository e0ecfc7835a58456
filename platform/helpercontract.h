// SPDX-License-Identifier: GPL-3.0-or-later
// The adding helper's protocol, written once for its three sides: the helper, the window that
// asks it for many files' durations, and the encoder tool that asks it a conversion's plan.
//
//   quorvel-probe FILE...: for the Kth file, in order, "K $SECONDS$", or "K -" where it cannot
//   tell (answerLine, parseAnswerLine).
//   quorvel-probe --session FILE: first "streams JSON SOURCE", ffprobe's answer and where its
//   duration came from, each in base64, or "streams -"; then, for each question on standard
//   input ("before INDEX TIME..." or "around INDEX BEFORE AFTER TIME..."), one line
//   "keyframes TIME..." (-1 where none was found). It ends with its standard input.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace helpercontract {

// Its file's name, beside the encoder tool.
inline constexpr char programName[] = "quorvel-probe";
// The helper beside the encoder tool at toolPath (the window's tool, or the running tool
// itself); empty where there is no executable one.
QString programBeside(const QString &toolPath);

// ---- Durations of many files ----
QByteArray answerLine(qsizetype index, std::optional<quint32> seconds);
struct Answer
{
    qsizetype index = -1;
    bool known = false; // false for "-"
    QString answer;     // the probe's answer as the tool gives it ("$12$")
};
// nullopt for a line of another shape.
std::optional<Answer> parseAnswerLine(const QByteArray &line);

// ---- A conversion's session ----
inline constexpr char sessionOption[] = "--session";

struct Streams
{
    QByteArray json;           // ffprobe's answer
    QByteArray durationSource; // where its duration came from
};
// For none, "streams -".
QByteArray streamsLine(const std::optional<Streams> &streams);
// The outer nullopt: a line of another shape; the inner: "streams -".
std::optional<std::optional<Streams>> parseStreamsLine(const QByteArray &line);

struct KeyframeQuestion
{
    enum Kind { Before, Around };
    Kind kind = Before;
    int videoIndex = 0;
    double before = 0; // Around only: the window searched around each time
    double after = 0;
    QList<double> times;
};
QByteArray questionLine(const KeyframeQuestion &question);
std::optional<KeyframeQuestion> parseQuestionLine(const QByteArray &line);

// Times as ffprobe prints them, six decimals; a negative one as "-1".
QByteArray keyframesLine(const QList<double> &times);
std::optional<QList<double>> parseKeyframesLine(const QByteArray &line);

} // namespace helpercontract
