// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace testsupport {

QString programDir()
{
    return QStringLiteral(QUORVEL_PROGRAM_DIR);
}

WorkingFolder::WorkingFolder()
    : previous(QDir::currentPath()), valid(folder.isValid() && QDir::setCurrent(folder.path()))
{}

WorkingFolder::~WorkingFolder()
{
    QDir::setCurrent(previous);
}

QString writeFakeTool(const QString &folder, const QByteArray &script)
{
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("ffmpeg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString systemProgram(const QString &name)
{
    const QString ours = QFileInfo(programDir()).canonicalFilePath();
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).absoluteFilePath(name));
        if (candidate.isExecutable() && candidate.isFile()
            && QFileInfo(candidate.absolutePath()).canonicalFilePath() != ours)
            return candidate.absoluteFilePath();
    }
    return {};
}

bool makeClip(const QString &path, int seconds, bool withAudio, const QString &size,
              const QStringList &extra)
{
    QStringList arguments{
        QStringLiteral("-nostdin"),
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1:rate=10:duration=%2").arg(size).arg(seconds)};
    if (withAudio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    arguments << extra << path;
    QProcess engine;
    engine.start(systemProgram(QStringLiteral("ffmpeg")), arguments);
    if (!engine.waitForFinished(120000) || engine.exitStatus() != QProcess::NormalExit
        || engine.exitCode() != 0) {
        qWarning("could not make clip %s: %s", qPrintable(path),
                 engine.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace testsupport
