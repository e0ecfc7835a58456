// SPDX-License-Identifier: GPL-3.0-or-later
// The private folder the engines write in, inside the output folder, and the one move that puts
// the result in place.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace encoder {

class ScratchFolder
{
public:
    // Makes a hidden folder, owner-only, next to outputPath, and holds a lock on it while this
    // tool lives. The folders that tools of the same user left there when they were killed
    // outright (their lock free) are removed.
    explicit ScratchFolder(const QString &outputPath);
    // Removes what was made in it, and the folder.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return folder >= 0 && error.isEmpty(); }
    QString errorString() const { return error; }

    // Where an engine writes the named file. The path goes through this process's descriptor of
    // the folder, so no rename, link or symlink that others make in the output folder can send
    // the engine's writes elsewhere.
    QString path(const QString &name);
    // What every such path starts with.
    QString enginePrefix() const;

    // Moves the named file to the output's name: a rename within the folder, never a copy and
    // never through a symlink. Nothing already there is replaced (a symlink included), except the
    // one file whose identity (toolcontract::FileIdentity) is replaceable and unchanged: that one
    // is swapped for the new file in one step and then removed, so the name holds either of the
    // two at every moment. Exists and Failed leave the reason in errorString().
    enum class Move { Done, Exists, Failed };
    Move moveToOutput(const QString &name, const QByteArray &replaceable = {});

    // What is at the output's name now: nothing, the replaceable file, that file changed since
    // (the same inode with other content or times), or something else.
    enum class Target { Free, Replaceable, Changed, Taken };
    Target target(const QByteArray &replaceable) const;
    // Why what is at the output's name stays there, in the user's words.
    QString keptReason(Target why) const;

    // True once the folder has been removed from under the tool (the output folder deleted).
    bool isGone() const;

private:
    void sweepStaleFolders();
    Move moveOverPlaceholder(const QByteArray &from);
    // What is at the output's name belongs to another user.
    bool isOthers() const;

    int parent = -1;
    int folder = -1;
    QByteArray folderName;
    QByteArray outputName;
    QList<QByteArray> files;
    QString error;
};

} // namespace encoder
