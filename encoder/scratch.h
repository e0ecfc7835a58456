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
    // Makes a hidden folder, owner-only, next to outputPath.
    explicit ScratchFolder(const QString &outputPath);
    // Removes what was made in it, and the folder.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return folder >= 0; }
    QString errorString() const { return error; }

    // Where an engine writes the named file. The path goes through this process's descriptor of
    // the folder, so no rename, link or symlink that others make in the output folder can send
    // the engine's writes elsewhere.
    QString path(const QString &name);

    // Moves the named file to the output's name: a rename within the folder, never a copy, never
    // over anything already there (a symlink included) and never through one.
    enum class Move { Done, Exists, Failed };
    Move moveToOutput(const QString &name);

private:
    int parent = -1;
    int folder = -1;
    QByteArray folderName;
    QByteArray outputName;
    QList<QByteArray> files;
    QString error;
};

} // namespace encoder
