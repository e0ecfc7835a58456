// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests: where the built program lives, fake tools and generated clips.
#pragma once

#include "platform/platform.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QTableWidget;

namespace testsupport {

// The program's folder of the build: quorvel, the encoder tool and help.html.
QString programDir();

// A temporary folder that is the working directory for as long as the object lives: the program
// runs "ffmpeg" from its working directory, so fake tools go here.
class WorkingFolder
{
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    bool isValid() const { return valid; }
    QString path() const { return folder.path(); }
    QString filePath(const QString &name) const { return folder.filePath(name); }

private:
    QTemporaryDir folder;
    QString previous;
    bool valid;
};

// A USB drive as users bring one: a small image of that kind ("exfat", "ntfs" or "fat") made and
// mounted through FUSE (exfat-fuse, ntfs-3g, fusefat), unmounted when the object goes. Invalid,
// with the reason, where FUSE, those programs or the rights to mount are missing.
class FuseDrive
{
public:
    explicit FuseDrive(const QString &kind);
    ~FuseDrive();
    FuseDrive(const FuseDrive &) = delete;
    FuseDrive &operator=(const FuseDrive &) = delete;

    bool isValid() const { return mounted; }
    QString whyNot() const { return why; }
    // The mounted drive's folder.
    QString path() const { return folder.filePath(QStringLiteral("drive")); }

private:
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

    QTemporaryDir folder;
    QString loopDevice;
    bool mounted = false;
    QString why;
};

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes an executable script into folder; returns its path, empty on failure.
QString writeScript(const QString &folder, const QString &name, const QByteArray &script);

// Writes an executable shell script named "ffmpeg" into folder; returns its path.
QString writeFakeTool(const QString &folder, const QByteArray &script);

// The script with lines put in after its first that answer the duration probe ("-i PATH") as the
// real tool would for a clip as many seconds long as the number the file at PATH holds.
QByteArray withFakeProbe(const QByteArray &script);

// A stand-in input for a tool made withFakeProbe: a file holding its duration in seconds.
bool writeFakeClip(const QString &path, uint seconds);

// Generates a small test clip with Debian's ffmpeg: seconds long, 64x48 (or the given size),
// with a sine tone unless withAudio is false. Extra arguments go before the output path.
// Returns false (with the engine's message as a test warning) when it could not be made.
bool makeClip(const QString &path, int seconds, bool withAudio = true,
              const QString &size = QStringLiteral("64x48"), const QStringList &extra = {});

// True while the process runs; one that is gone, or a zombie nobody reaped, does not.
bool isRunning(qint64 pid);

// Waits, spinning the event loop, until the process no longer runs; false after timeoutMs.
bool waitGone(qint64 pid, int timeoutMs = 15000);

// The children of a process, their children and so on, as they are now.
QList<qint64> descendants(qint64 pid);

// "green", "red" or "none" per row of the file table, by the cells' background; a row whose
// cells disagree is "mixed".
QStringList rowColours(const QTableWidget *table);

// Puts folder first on the environment's PATH, so that its fake programs are found first.
void putFirstOnPath(QProcessEnvironment &environment, const QString &folder);

// The first program of that name on PATH that is not one of ours.
QString systemProgram(const QString &name);

// Handles every event that is ready in this thread (posted events, sockets with data, timers
// that are due) until none is left: whatever already happened has then been acted on, so that a
// test can check that nothing more follows without a fixed wait.
void settle();

// Records the messages that a process's queue hands to the event dispatcher. Installed on the
// dispatcher; consumes them unless told to let them pass on.
class MessageCollector : public QAbstractNativeEventFilter
{
public:
    explicit MessageCollector(bool consume = true) : consume(consume) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != platform::messageEventType())
            return false;
        records.append(*static_cast<const platform::Message *>(message));
        return consume;
    }

    QList<platform::Message> records;

private:
    bool consume;
};

} // namespace testsupport
