// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/scratch.h"

#include "encoder/engine.h"
#include "platform/toolcontract.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encoder {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ScratchFolder::ScratchFolder(const QString &outputPath)
{
    const QFileInfo output(outputPath);
    outputName = QFile::encodeName(output.fileName());
    parent = ::open(QFile::encodeName(output.absolutePath()).constData(),
                    O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (parent < 0) {
        error = systemError();
        return;
    }
    // As mkdtemp does, but relative to the folder already opened, so that the folder cannot be
    // swapped for another between the two steps.
    for (int attempt = 0; attempt < 32 && folder < 0; ++attempt) {
        const QByteArray name =
            ".quorvel-"
            + QByteArray::number(QRandomGenerator::system()->generate64(), 36).right(10);
        if (::mkdirat(parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error = systemError();
            return;
        }
        folderName = name;
        folder =
            ::openat(parent, name.constData(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (folder < 0 || ::fstat(folder, &info) != 0 || info.st_uid != ::geteuid()
            || (info.st_mode & 0777) != 0700) {
            error = QStringLiteral("the private folder was tampered with");
            if (folder >= 0)
                ::close(folder);
            folder = -1;
            return;
        }
    }
    if (folder < 0 && error.isEmpty())
        error = QStringLiteral("no free name for a private folder");
    if (folder >= 0)
        removeOnStop(folder, parent, folderName);
}

ScratchFolder::~ScratchFolder()
{
    removeOnStop(-1, -1, {});
    if (folder >= 0) {
        for (const QByteArray &name : std::as_const(files))
            ::unlinkat(folder, name.constData(), 0);
        ::close(folder);
        ::unlinkat(parent, folderName.constData(), AT_REMOVEDIR);
    }
    if (parent >= 0)
        ::close(parent);
}

QString ScratchFolder::path(const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    if (!files.contains(encoded)) {
        files << encoded;
        noteScratchFile(encoded);
    }
    return QStringLiteral("/proc/%1/fd/%2/").arg(::getpid()).arg(folder) + name;
}

ScratchFolder::Target ScratchFolder::target(const QByteArray &replaceable) const
{
    struct stat info;
    if (::fstatat(parent, outputName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Target::Free : Target::Taken;
    // A folder is never replaced: the swap would work, but its removal would not.
    if (replaceable.isEmpty() || S_ISDIR(info.st_mode)
        || toolcontract::fileIdentity(quint64(info.st_dev), quint64(info.st_ino)) != replaceable)
        return Target::Taken;
    return Target::Replaceable;
}

bool ScratchFolder::isGone() const
{
    struct stat info;
    return folder >= 0 && ::fstat(folder, &info) == 0 && info.st_nlink == 0;
}

ScratchFolder::Move ScratchFolder::moveToOutput(const QString &name, const QByteArray &replaceable)
{
    const QByteArray from = QFile::encodeName(name);
    switch (target(replaceable)) {
    case Target::Taken:
        return Move::Exists;
    case Target::Free:
        break;
    case Target::Replaceable:
        if (::renameat2(folder, from.constData(), parent, outputName.constData(), RENAME_EXCHANGE)
            == 0) {
            // The old file now has the new one's name in this folder. Should something else have
            // taken the output's name since the look above, it goes back where it was.
            struct stat info;
            if (::fstatat(folder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
                || toolcontract::fileIdentity(quint64(info.st_dev), quint64(info.st_ino))
                       != replaceable) {
                ::renameat2(folder, from.constData(), parent, outputName.constData(),
                            RENAME_EXCHANGE);
                return Move::Exists;
            }
            ::unlinkat(folder, from.constData(), 0);
            return Move::Done;
        }
        if (errno == ENOENT)
            break; // the old file went meanwhile: the name is free
        if (errno != EINVAL && errno != ENOSYS) {
            error = systemError();
            return Move::Failed;
        }
        // A file system that cannot swap: a plain rename replaces in one step as well.
        if (::renameat(folder, from.constData(), parent, outputName.constData()) != 0) {
            error = systemError();
            return Move::Failed;
        }
        return Move::Done;
    }
    if (::renameat2(folder, from.constData(), parent, outputName.constData(), RENAME_NOREPLACE)
        == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::Exists;
    if (errno != EINVAL && errno != ENOSYS) {
        error = systemError();
        return Move::Failed;
    }
    // A file system without RENAME_NOREPLACE: a new link fails as well if the name is taken.
    if (::linkat(folder, from.constData(), parent, outputName.constData(), 0) != 0) {
        if (errno == EEXIST)
            return Move::Exists;
        error = systemError();
        return Move::Failed;
    }
    ::unlinkat(folder, from.constData(), 0);
    return Move::Done;
}

} // namespace encoder
