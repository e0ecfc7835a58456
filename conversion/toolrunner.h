// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

// The encoder tool: "ffmpeg" in the working directory, which start-up makes the program's folder.
// It is always started by its absolute path, never looked up on PATH.
QString encoderToolPath();

// Sets up a process to run the encoder tool with the given arguments: by its absolute path, and
// sent SIGTERM should this program die while it runs. Beside the arguments, in its environment:
// the one file it may replace at the output name (toolcontract::fileIdentity), and how many
// cores it may use (0: it counts them itself).
void prepareEncoderTool(QProcess &process, const QStringList &arguments,
                        const QByteArray &replaceable = {}, int cores = 0);

// What one run of the encoder tool gave.
struct EncoderToolRun
{
    // Standard output, read as Latin-1 up to the first NUL; empty unless the tool finished.
    QString output;
    // Why it failed, in one line: the tool's last line on standard error without its prefix, or
    // what the runner saw.
    QString reason;
};

// Keeps the end of the tool's standard error, where its reason is.
void keepToolErrors(QByteArray *errors, const QByteArray &more);

// What a run of the tool that has finished gave: its output, and its reason from the end of its
// standard error (or what the runner saw).
EncoderToolRun finishedRun(QProcess &process, const QByteArray &errors);

// Runs the encoder tool with the given arguments and waits for it to end; with a time limit
// (timeoutMs not negative) it is ended once that has passed: SIGTERM, then SIGKILL only after a
// grace longer than the tool's own for its engines, so that it can clean up. The tool gets
// SIGTERM too should this program die while it runs.
EncoderToolRun runEncoderTool(const QStringList &arguments, int timeoutMs = -1);
// That grace: toolcontract::toolStopGraceMs; the tests shorten it.
extern int encoderToolGraceMs;

// Runs the duration probe for one file and waits for it: the tool's answer on standard output,
// empty when it did not answer within timeoutMs.
QString probeAnswer(const QString &path, int timeoutMs);
