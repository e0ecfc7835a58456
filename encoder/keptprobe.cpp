// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/keptprobe.h"

#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include <sys/stat.h>
#include <sys/vfs.h>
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

// Drives whose times are too coarse to tell a file rewritten within the same moment: FAT and
// exFAT, and whatever runs through FUSE (exFAT, FAT and NTFS drivers among them).
bool hasCoarseTimes(const QByteArray &path)
{
    constexpr decltype(statfs::f_type) fat = 0x4d44;
    constexpr decltype(statfs::f_type) exfat = 0x2011bab0;
    constexpr decltype(statfs::f_type) fuse = 0x65735546;
    struct statfs drive;
    return ::statfs(path.constData(), &drive) != 0 || drive.f_type == fat || drive.f_type == exfat
           || drive.f_type == fuse;
}

} // namespace

QString probeIdentity(const QString &input)
{
    const QByteArray path = QFile::encodeName(input);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || hasCoarseTimes(path))
        return {};
    // "v2": answers that hold the picture's colours; those kept before them are probed again.
    return QStringLiteral("v2-%1-%2-%3-%4.%5-%6.%7")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec))
        .arg(qint64(info.st_ctim.tv_sec))
        .arg(qint64(info.st_ctim.tv_nsec));
}

void keepProbeAnswer(const QString &input, const QString &identityBefore, const ProbeAnswer &answer)
{
    // A file replaced or rewritten while it was read (a slow network share) may have given the
    // answer of other content: nothing is kept.
    const QString name = probeIdentity(input);
    const QString folder = name.isEmpty() || name != identityBefore ? QString() : answerFolder();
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
    // Written aside and renamed into place, so that a conversion reads a whole answer or none.
    // A desktop session's runtime folder is in memory, where the commit's sync costs nothing.
    QSaveFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(answer.durationSource + '\n' + answer.json);
    file.commit();
}

std::optional<ProbeAnswer> keptProbeAnswer(const QString &input)
{
    const QString name = probeIdentity(input);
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
