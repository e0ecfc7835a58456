// SPDX-License-Identifier: GPL-3.0-or-later
// What the program and its encoder tool agree on, written once for both sides: the progress
// message's name, the success marker, the probe's answer and the conversion's argument template.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace toolcontract {

// Posted by the tool with the whole seconds converted so far in wParam.
inline constexpr char progressMessageName[] = "ProgressMessage";

// Printed by the tool on standard output once the MP4 file is in place, and only then.
inline constexpr char successMarker[] = "##success##";

// Starts every line the tool writes on standard error; on failure the last such line is its
// reason, which the program shows.
inline constexpr char reasonPrefix[] = "ffmpeg (quorvel encoder): ";

// The tool's standard output as the program reads it: Latin-1, up to the first NUL.
QString outputText(const QByteArray &output);

// The conversion's argument template: one argument per blank-separated token; ">" stands for the
// input path, each "##" for the quality and "<" for the output path.
inline constexpr char argumentTemplate[] =
    R"(-i ">" -vcodec mpeg4 -aq ## -acodec aac -strict experimental -aq ## "<")";

// The template filled in: each path becomes one whole argument, never searched again.
QStringList conversionArguments(const QString &inputPath, int quality, const QString &outputPath);

// The tool's side: true when arguments have the template's shape; the placeholders' values are
// handed back as given (the qualities unchecked).
struct ConversionCall
{
    QString inputPath;
    QString videoQuality;
    QString audioQuality;
    QString outputPath;
};
bool matchConversion(const QStringList &arguments, ConversionCall *call);

// The duration probe: "-i INPUT".
QStringList probeArguments(const QString &inputPath);

// The probe's answer on standard output: the whole duration in seconds between two "$".
QByteArray probeAnswer(quint32 seconds);

// Reads the number between the first and the last "$" of the probe's output as a signed decimal
// (no "$" at all: the whole text; one "$": the text after it). Anything that is not such a number
// gives 0.
qlonglong parseProbeAnswer(const QString &output);

} // namespace toolcontract
