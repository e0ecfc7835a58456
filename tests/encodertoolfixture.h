// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool's tests as the program meets it: build/bin/ffmpeg, with the adding helper
// beside it, over Debian's FFmpeg on small clips. What the test programs by concern share: the
// clips, made on first use, stand-in engines, and ways to run the tool and look at its files.
#pragma once

#include "platform/platform.h"
#include "platform/helpercontract.h"
#include "platform/toolcontract.h"
#include "tests/testsupport.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace encodertest {

using testsupport::readFile;

struct ToolRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline QString toolPath()
{
    return testsupport::programDir() + QStringLiteral("/ffmpeg");
}

inline ToolRun runTool(const QStringList &arguments, const QString &workingDirectory = {},
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory);
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(), arguments);
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
    }
    run.crashed = tool.exitStatus() != QProcess::NormalExit;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// The argument list the program builds from its template, one entry per token.
inline QStringList conversionArguments(const QString &input, const QString &output, int videoQuality = 50,
                                int audioQuality = 50)
{
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-vcodec"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-aq"),
            QString::number(videoQuality),
            QStringLiteral("-acodec"),
            QStringLiteral("aac"),
            QStringLiteral("-strict"),
            QStringLiteral("experimental"),
            QStringLiteral("-aq"),
            QString::number(audioQuality),
            output};
}

inline QStringList folderContents(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What ffprobe says about a file: its format and streams.
inline QJsonObject describe(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=format_name,duration:stream=codec_type,codec_name,"
                                "width,height,bit_rate,profile,has_b_frames,color_space"),
                 QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// When each stream of a file starts and how long it lasts.
inline QJsonObject describeTimes(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=start_time,duration"), QStringLiteral("-of"),
                 QStringLiteral("json"), QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// A file's tracks with their languages and names, and its own tags, one line each.
inline QStringList tracksAndTags(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {"-v", "error", "-show_entries",
                 "stream=codec_type,codec_name:stream_tags=language,handler_name:format_tags="
                 "title,creation_time",
                 "-of", "compact", QStringLiteral("file:") + path});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n');
}

// The file's top-level boxes in order ("ftyp", "moov", "mdat", ...).
inline QByteArrayList topLevelBoxes(const QString &path)
{
    QFile file(path);
    QByteArrayList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        boxes << header.mid(4, 4);
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

inline QJsonArray streamsOf(const QJsonObject &description)
{
    return description.value(QLatin1String("streams")).toArray();
}

inline QJsonObject streamOfType(const QJsonObject &description, const QString &type)
{
    for (const QJsonValue &stream : streamsOf(description)) {
        if (stream.toObject().value(QLatin1String("codec_type")).toString() == type)
            return stream.toObject();
    }
    return {};
}

inline qint64 bitRate(const QJsonObject &description, const QString &type)
{
    return streamOfType(description, type).value(QLatin1String("bit_rate")).toString().toLongLong();
}

using testsupport::isRunning;

// Cuts a copy of an MP4 whose index comes first: the header claims the whole duration.
inline bool writeCutCopy(const QString &from, const QString &to, double keptShareOfMedia)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    const qsizetype media = bytes.indexOf("mdat");
    if (media < 0)
        return false;
    QFile target(to);
    return target.open(QIODevice::WriteOnly)
           && target.write(
                  bytes.left(media + 16 + qsizetype((bytes.size() - media) * keptShareOfMedia)))
                  > 0;
}

// Runs Debian's ffmpeg to make a test input.
inline bool runEngineCommand(const QStringList &arguments)
{
    QProcess engine;
    engine.start(testsupport::systemProgram(QStringLiteral("ffmpeg")),
                 QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return engine.waitForFinished(120000) && engine.exitStatus() == QProcess::NormalExit
           && engine.exitCode() == 0;
}

// An executable shell script standing in for one of FFmpeg's programs.
inline bool writeScript(const QString &folder, const QString &name, const QByteArray &script)
{
    return !testsupport::writeScript(folder, name, script).isEmpty();
}

// A copy of the tool in folder, with the given stand-in for the helper beside it, or none, so
// that ffprobe answers every question.
inline QString toolBeside(const QString &folder, const QByteArray &helperScript = {})
{
    const QString copy = folder + QStringLiteral("/ffmpeg");
    bool ready = QFile::copy(toolPath(), copy);
    if (ready && !helperScript.isEmpty())
        ready = !testsupport::writeScript(folder, QLatin1String(helpercontract::programName),
                                          helperScript)
                     .isEmpty();
    if (!ready)
        qWarning("could not put a copy of the tool in %s", qPrintable(folder));
    return copy;
}

// The tool says which way it took, and why.
inline QProcessEnvironment verboseEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_ENCODER_VERBOSE"), QStringLiteral("1"));
    return environment;
}

inline qint64 pidIn(const QString &pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace encodertest

class EncoderToolFixture : public QObject
{
protected:
    // Called by each program's initTestCase: the tool and its helper are there, and the stand-in
    // engines are written.
    void initFixture();

    // The test input of that name, made on first use.
    QString source(const QString &name);
    bool makeSource(const QString &name);
    // An environment whose ffmpeg writes its id to enginePidFile and then waits for the test's
    // go (letEngineGo), so that the test can act while a conversion is under way.
    // With a probePidFile, ffprobe too is slow: it writes its id there and never answers.
    QProcessEnvironment slowEngineEnvironment(const QString &enginePidFile,
                                              const QString &probePidFile = {}) const;
    // The slow engine waits until the test lets it go on.
    QString goFile(const QString &enginePidFile) const;
    void letEngineGo(const QString &enginePidFile) const;

    // Converts a copy of full.mp4 in folder to out.mp4 with the slow engine; true once the
    // engine runs.
    bool startSlowConversion(QProcess &tool, const QTemporaryDir &folder, const QString &pidFile);

    QTemporaryDir sources;
    QTemporaryDir slowEngine;
    QTemporaryDir slowProbe;
};
