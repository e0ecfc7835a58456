// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/scratch.h"

#include "encoder/engine.h"
#include "encoder/stop.h"
#include "platform/toolcontract.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encoder {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Every private folder is named so: the prefix and up to ten letters or digits.
const QByteArray privatePrefix = QByteArrayLiteral(".quorvel-");

bool isPrivateFolderName(const QByteArray &name)
{
    if (!name.startsWith(privatePrefix) || name.size() == privatePrefix.size()
        || name.size() > privatePrefix.size() + 10)
        return false;
    for (qsizetype i = privatePrefix.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// True while the folder opened as `opened` is still the entry `name` of parent.
bool isLinkedAs(int parent, const QByteArray &name, const struct stat &opened)
{
    struct stat now;
    return ::fstatat(parent, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
           && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
}

// Removes the files in a folder; the engines make no folders there.
void emptyFolder(int folder)
{
    DIR *entries = ::fdopendir(::openat(folder, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries))
        ::unlinkat(folder, entry->d_name, 0); // "." and ".." refuse
    ::closedir(entries);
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
            privatePrefix
            + QByteArray::number(QRandomGenerator::system()->generate64(), 36).right(10);
        if (::mkdirat(parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error = systemError();
            return;
        }
        const int opened =
            ::openat(parent, name.constData(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        // Another tool's sweep may take a folder between its making and its lock: take another.
        if (opened < 0 && errno == ENOENT)
            continue;
        struct stat info;
        if (opened < 0 || ::fstat(opened, &info) != 0 || info.st_uid != ::geteuid()
            || (info.st_mode & 0777) != 0700) {
            error = QStringLiteral("the private folder was tampered with");
            if (opened >= 0)
                ::close(opened);
            return;
        }
        // Held while this tool lives: a later tool sweeps only the folders whose lock it can
        // take. Should a sweep have taken this one between its making and the lock, it is gone
        // or going: take another.
        if (::flock(opened, LOCK_EX | LOCK_NB) != 0 || !isLinkedAs(parent, name, info)) {
            ::close(opened);
            continue;
        }
        folder = opened;
        folderName = name;
    }
    if (folder < 0 && error.isEmpty())
        error = QStringLiteral("no free name for a private folder");
    if (folder < 0)
        return;
    removeOnStop(folder, parent, folderName);
    sweepStaleFolders();
}

void ScratchFolder::sweepStaleFolders()
{
    // Its own descriptor: closedir closes it.
    DIR *entries = ::fdopendir(::openat(parent, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == folderName || !isPrivateFolderName(name))
            continue;
        const int stale =
            ::openat(parent, name.constData(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        if (stale < 0)
            continue;
        struct stat info;
        // Another user's, or one whose tool still lives: not ours to touch.
        if (::fstat(stale, &info) == 0 && info.st_uid == ::geteuid()
            && ::flock(stale, LOCK_EX | LOCK_NB) == 0 && isLinkedAs(parent, name, info)) {
            emptyFolder(stale);
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        ::close(stale);
    }
    ::closedir(entries);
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
    return enginePrefix() + name;
}

QString ScratchFolder::enginePrefix() const
{
    return QStringLiteral("/proc/%1/fd/%2/").arg(::getpid()).arg(folder);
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
