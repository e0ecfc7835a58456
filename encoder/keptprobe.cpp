// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/keptprobe.h"

#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace encoder {

namespace {

constexpr qint64 keptForSeconds = 24 * 60 * 60;
constexpr qint64 sweepEverySeconds = 60 * 60;

// The folder of kept answers, made owner-only; empty when there is none to be trusted.
QString answerFolder()
{
    const QString runtime = platform::runtimeFolder();
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/quorvel-probes");
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return folder;
}

// The file's name in the folder: its identity, which changes with its content.
QString answerName(const QString &input)
{
    struct stat info;
    if (::stat(QFile::encodeName(input).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return QStringLiteral("%1-%2-%3-%4.%5-%6.%7")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec))
        .arg(qint64(info.st_ctim.tv_sec))
        .arg(qint64(info.st_ctim.tv_nsec));
}

} // namespace

void keepProbeAnswer(const QString &input, const ProbeAnswer &answer)
{
    const QString name = answerName(input);
    const QString folder = name.isEmpty() ? QString() : answerFolder();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Old answers go, looked for at most once an hour: a batch of files added at once probes
    // each of them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFile stamp(dir.filePath(QStringLiteral(".swept")));
    if (!stamp.exists() || QFileInfo(stamp).lastModified() < now.addSecs(-sweepEverySeconds)) {
        if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            stamp.write("\n");
        stamp.close();
        for (const QFileInfo &old : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
            if (old.lastModified() < now.addSecs(-keptForSeconds))
                QFile::remove(old.filePath());
        }
    }
    // Written aside and renamed into place, so that a conversion reads a whole answer or none;
    // an answer is worth no wait for the disk.
    QTemporaryFile file(dir.filePath(QStringLiteral(".new-XXXXXX")));
    if (!file.open())
        return;
    file.setAutoRemove(false);
    const bool written =
        file.write(answer.durationSource + '\n' + answer.json) >= 0 && file.flush();
    file.close();
    if (!written
        || ::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(dir.filePath(name)).constData())
               != 0)
        QFile::remove(file.fileName());
}

std::optional<ProbeAnswer> keptProbeAnswer(const QString &input)
{
    const QString name = answerName(input);
    const QString folder = name.isEmpty() ? QString() : answerFolder();
    if (folder.isEmpty())
        return std::nullopt;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    const qsizetype end = content.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    return ProbeAnswer{content.mid(end + 1), content.left(end)};
}

} // namespace encoder
