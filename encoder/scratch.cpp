// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/scratch.h"

#include "encoder/engine.h"
#include "encoder/reasons.h"
#include "encoder/stop.h"
#include "platform/platform.h"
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

// Every private folder is named so: the prefix and ten letters or digits. A folder is swept only
// when it holds the marker and nothing that the tool does not make: the user's own folder of a
// like name is never touched.
const QByteArray privatePrefix = QByteArrayLiteral(".quorvel-");
constexpr int privateNameLength = 10;
const QByteArray markerName = QByteArrayLiteral("quorvel-private-folder");

bool isPrivateFolderName(const QByteArray &name)
{
    if (!name.startsWith(privatePrefix) || name.size() != privatePrefix.size() + privateNameLength)
        return false;
    for (qsizetype i = privatePrefix.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// The names the tool gives the files it makes there.
bool isScratchFileName(const QByteArray &name)
{
    static const QList<QByteArray> fixed{markerName, "result.mp4", "sound.mp4", "parts.txt"};
    if (fixed.contains(name))
        return true;
    if (!name.startsWith("part") || !name.endsWith(".mp4") || name.size() <= 8)
        return false;
    for (qsizetype i = 4; i < name.size() - 4; ++i) {
        if (name.at(i) < '0' || name.at(i) > '9')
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

// True when the folder is one a tool of ours left: its marker there, and nothing but files of the
// names the tool gives.
bool holdsOnlyScratchFiles(int folder)
{
    DIR *entries = ::fdopendir(::openat(folder, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!entries)
        return false;
    bool marked = false;
    bool onlyOurs = true;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (!isScratchFileName(name)
            || ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode)) {
            onlyOurs = false;
            break;
        }
        marked = marked || name == markerName;
    }
    ::closedir(entries);
    return marked && onlyOurs;
}

// Removes the files in a folder that holdsOnlyScratchFiles.
void emptyFolder(int folder)
{
    DIR *entries = ::fdopendir(::openat(folder, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        if (isScratchFileName(QByteArray(entry->d_name)))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

QString nameText(const QByteArray &name)
{
    return QFile::decodeName(name);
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
        const QByteArray name = privatePrefix
                                + QByteArray::number(QRandomGenerator::system()->generate64(), 36)
                                      .rightJustified(privateNameLength, '0')
                                      .right(privateNameLength);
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
        // What it stands on: the folder opened by handle, the user's own, no symlink. Its mode
        // is made owner-only; a drive that keeps no modes (exFAT, NTFS, FAT: every folder shows
        // the same ones) is not shared with other users by its mount, and its folder stays as
        // the drive shows it.
        struct stat info;
        bool sound = opened >= 0 && ::fstat(opened, &info) == 0 && info.st_uid == ::geteuid();
        if (sound && (info.st_mode & 0777) != 0700) {
            ::fchmod(opened, 0700);
            sound = ::fstat(opened, &info) == 0 && info.st_uid == ::geteuid();
        }
        if (!sound) {
            error = QStringLiteral("the private folder was tampered with");
            if (opened >= 0)
                ::close(opened);
            // Only an empty folder goes; a symlink put in its place does not.
            ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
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
    // The marker tells a later tool's sweep that the folder is one of ours.
    path(QFile::decodeName(markerName));
    const int marker = ::openat(folder, markerName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0) {
        error = systemError();
        return;
    }
    ::close(marker);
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
        // Another user's, one whose tool still lives, or one that holds anything the tool did
        // not make: not ours to touch.
        if (::fstat(stale, &info) == 0 && info.st_uid == ::geteuid()
            && ::flock(stale, LOCK_EX | LOCK_NB) == 0 && isLinkedAs(parent, name, info)
            && holdsOnlyScratchFiles(stale)) {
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
    const toolcontract::FileIdentity there = platform::fileIdentityAt(parent, outputName);
    if (!there.isValid())
        return errno == ENOENT ? Target::Free : Target::Taken;
    struct stat info;
    // A folder is never replaced: the swap would work, but its removal would not.
    if (::fstatat(parent, outputName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || S_ISDIR(info.st_mode))
        return Target::Taken;
    const toolcontract::FileIdentity asked = toolcontract::FileIdentity::fromText(replaceable);
    if (there == asked)
        return Target::Replaceable;
    return there.isSameInode(asked) ? Target::Changed : Target::Taken;
}

QString ScratchFolder::keptReason(Target why) const
{
    const QString name = nameText(outputName);
    if (why == Target::Changed)
        return Reasons::tr("%1 changed after you were asked about it; it is kept")
            .arg(name);
    if (isOthers())
        return Reasons::tr("%1 belongs to another user; it is not replaced").arg(name);
    return Reasons::tr("%1 exists already; it is not replaced").arg(name);
}

bool ScratchFolder::isOthers() const
{
    struct stat info;
    return ::fstatat(parent, outputName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
           && info.st_uid != ::geteuid();
}

bool ScratchFolder::isGone() const
{
    struct stat info;
    return folder >= 0 && ::fstat(folder, &info) == 0 && info.st_nlink == 0;
}

ScratchFolder::Move ScratchFolder::moveToOutput(const QString &name, const QByteArray &replaceable)
{
    const QByteArray from = QFile::encodeName(name);
    const Target there = target(replaceable);
    switch (there) {
    case Target::Taken:
    case Target::Changed:
        error = keptReason(there);
        return Move::Exists;
    case Target::Free:
        break;
    case Target::Replaceable:
        if (::renameat2(folder, from.constData(), parent, outputName.constData(), RENAME_EXCHANGE)
            == 0) {
            // The old file now has the new one's name in this folder. Should something else have
            // taken the output's name since the look above, it goes back where it was.
            const toolcontract::FileIdentity old = platform::fileIdentityAt(folder, from);
            if (!old.isSameButRenamed(toolcontract::FileIdentity::fromText(replaceable))) {
                ::renameat2(folder, from.constData(), parent, outputName.constData(),
                            RENAME_EXCHANGE);
                error = keptReason(Target::Taken);
                return Move::Exists;
            }
            ::unlinkat(folder, from.constData(), 0);
            return Move::Done;
        }
        if (errno == ENOENT)
            break; // the old file went meanwhile: the name is free
        if ((errno == EPERM || errno == EACCES) && isOthers()) {
            // Another user's file in a shared folder: only its owner may replace it.
            error = keptReason(Target::Taken);
            return Move::Exists;
        }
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
    if (errno == EEXIST) {
        error = keptReason(Target::Taken);
        return Move::Exists;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = systemError();
        return Move::Failed;
    }
    // A file system without RENAME_NOREPLACE: a new link fails as well if the name is taken.
    if (::linkat(folder, from.constData(), parent, outputName.constData(), 0) == 0) {
        ::unlinkat(folder, from.constData(), 0);
        return Move::Done;
    }
    if (errno == EEXIST) {
        error = keptReason(Target::Taken);
        return Move::Exists;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = systemError();
        return Move::Failed;
    }
    return moveOverPlaceholder(from);
}

// Drives without either (exFAT and FAT through FUSE): the name is first taken by an empty file
// made only where nothing is, and the result renamed over that file, which is ours.
ScratchFolder::Move ScratchFolder::moveOverPlaceholder(const QByteArray &from)
{
    const int made = ::openat(parent, outputName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
        if (errno == EEXIST) {
            error = keptReason(Target::Taken);
            return Move::Exists;
        }
        error = systemError();
        return Move::Failed;
    }
    struct stat placeholder;
    const bool known = ::fstat(made, &placeholder) == 0;
    ::close(made);
    if (known)
        removePlaceholderOnStop(parent, outputName, placeholder.st_dev, placeholder.st_ino);
    // Still the empty file made above, and not stopped meanwhile: a signal's handler that came
    // before the line above did not know of it.
    const auto isPlaceholder = [&] {
        struct stat now;
        return known && ::fstatat(parent, outputName.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
               && now.st_dev == placeholder.st_dev && now.st_ino == placeholder.st_ino;
    };
    Move move = Move::Done;
    if (stopSignal() || !isPlaceholder()) {
        error = stopSignal() ? QStringLiteral("stopped") : keptReason(Target::Taken);
        move = stopSignal() ? Move::Failed : Move::Exists;
    } else if (::renameat(folder, from.constData(), parent, outputName.constData()) != 0) {
        error = systemError();
        move = Move::Failed;
    }
    removePlaceholderOnStop(-1, {}, 0, 0);
    if (move != Move::Done && isPlaceholder())
        ::unlinkat(parent, outputName.constData(), 0);
    return move;
}

} // namespace encoder
