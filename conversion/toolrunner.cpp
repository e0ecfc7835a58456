// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/toolrunner.h"

#include "conversion/logging.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

Q_LOGGING_CATEGORY(lcConversion, "quorvel.conversion", QtWarningMsg)

namespace {

// The runner's texts, under a context of their own.
struct ToolRunner
{
    Q_DECLARE_TR_FUNCTIONS(ToolRunner)
};

// Only the last line of the tool's diagnostics matters; this bounds what is kept of a long run.
constexpr qsizetype errorKeptBytes = 8192;

// The tool's lines on standard error start with its name; the reason is what follows.
QString lastLine(const QByteArray &errors)
{
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    static const QString prefix = QString::fromLatin1(toolcontract::reasonPrefix);
    if (line.startsWith(prefix))
        line.remove(0, prefix.size());
    return line;
}

} // namespace

QString encoderToolPath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("ffmpeg"));
}

void prepareEncoderTool(QProcess &process, const QStringList &arguments,
                        const QByteArray &replaceable, int cores)
{
    process.setProgram(encoderToolPath());
    process.setArguments(arguments);
    platform::endWithParent(process, SIGTERM);
    if (replaceable.isEmpty() && cores <= 0)
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!replaceable.isEmpty())
        environment.insert(QString::fromLatin1(toolcontract::replaceableVariable),
                           QString::fromLatin1(replaceable));
    if (cores > 0)
        environment.insert(QString::fromLatin1(toolcontract::coresVariable),
                           QString::number(cores));
    process.setProcessEnvironment(environment);
}

void keepToolErrors(QByteArray *errors, const QByteArray &more)
{
    *errors += more;
    if (errors->size() > errorKeptBytes)
        *errors = errors->right(errorKeptBytes);
}

EncoderToolRun finishedRun(QProcess &process, const QByteArray &errors)
{
    EncoderToolRun run;
    run.output = toolcontract::outputText(process.readAllStandardOutput());
    run.reason = lastLine(errors);
    if (run.reason.isEmpty() && process.exitStatus() != QProcess::NormalExit)
        run.reason = ToolRunner::tr("the encoder tool crashed");
    else if (run.reason.isEmpty() && process.exitCode() != 0)
        run.reason =
            ToolRunner::tr("the encoder tool ended with status %1").arg(process.exitCode());
    return run;
}

int encoderToolGraceMs = toolcontract::toolStopGraceMs;

EncoderToolRun runEncoderTool(const QStringList &arguments, int timeoutMs)
{
    EncoderToolRun run;
    QProcess process;
    prepareEncoderTool(process, arguments);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        run.reason =
            ToolRunner::tr("the encoder tool could not be started: %1").arg(process.errorString());
        qCInfo(lcConversion, "%s: %s", qUtf8Printable(process.program()),
               qUtf8Printable(run.reason));
        return run;
    }
    // QProcess reads both pipes while it waits, so the tool never blocks on a full one.
    if (!process.waitForFinished(timeoutMs)) {
        platform::endProcess(process, encoderToolGraceMs);
        run.reason = ToolRunner::tr("the encoder tool did not end in time");
        return run;
    }
    QByteArray errors;
    keepToolErrors(&errors, process.readAllStandardError());
    return finishedRun(process, errors);
}

QString probeAnswer(const QString &path, int timeoutMs)
{
    // A tool that hangs is ended after the time limit and then yields no output.
    return runEncoderTool(toolcontract::probeArguments(path), timeoutMs).output;
}
