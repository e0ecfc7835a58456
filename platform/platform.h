// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system services Quorvel needs, behind one set of names.
#pragma once

#include "platform/toolcontract.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QProcess;

namespace platform {

// One message taken from a process's queue, as native event filters receive it.
struct Message
{
    quint32 message;
    quint64 wParam;
    qint64 lParam;
    // The process that sent it, as the kernel tells; 0 where it did not.
    qint64 sender = 0;
};

// The event type under which queued messages reach QAbstractNativeEventFilter.
QByteArray messageEventType();

// Registered ids lie in 0xC000..0xFFFF. The id is 0xC000 plus the 32-bit FNV-1a hash of the
// name's bytes modulo 0x4000, so every process gets the same id for the same name, run after run.
quint32 registerMessage(const char *name);

// The user's runtime folder (XDG_RUNTIME_DIR, which only the user can reach); empty when there is
// none.
QString runtimeFolder();

// Installs the program's translations for the user's language (translations/quorvel_LANG.qm in
// the running program's folder, which the program and its tool share); false where there are
// none, as under English and the C locale. Call once the application object exists.
bool installProgramTranslations();

// The queue of a process: a datagram socket, owner-only, in the user's runtime folder, named
// after the process id. A tool reaches the program that started it through its parent's id.
QString messageQueuePath(qint64 pid);

// Opens this process's queue for the calling thread (the GUI thread). Each well-formed record is
// handed to that thread's event dispatcher as a native event of messageEventType(), with the
// sending process's id from the kernel; records of the wrong size or shape are dropped. The queue
// is closed and its file removed when the application object is destroyed. Queue files that no
// process listens on any more (left by a process that was killed) are removed first. Returns false
// when the queue cannot be opened.
bool startMessageQueue();

// Posts a message to the queue of the process with the given id; false if nothing received it.
bool postMessageTo(qint64 pid, quint32 message, quint64 wParam, qint64 lParam = 0);

// Posts a message to the queue of the program that started this process.
bool postMessage(quint32 message, quint64 wParam, qint64 lParam = 0);

// True when both paths name the same existing file, through symbolic links and hard links alike.
bool isSameFile(const QString &first, const QString &second);

// Ends a started process: SIGTERM, then SIGKILL once graceMs have passed; returns when it is gone.
void endProcess(QProcess &process, int graceMs);

// Ties a process about to be started to this one's life: it gets deathSignal when this process
// dies (SIGTERM for a child that cleans up after itself, SIGKILL for one that holds nothing), and
// does not start at all should this process be gone already.
void endWithParent(QProcess &process, int deathSignal);

// A program's own tie to the process that started it: SIGTERM when that one dies.
void stopWithParent();

// Identity of the file at path, not following a final symbolic link, as
// toolcontract::FileIdentity writes it; empty when there is nothing there.
QByteArray fileIdentity(const QString &path);
// The same of the entry name in the folder open as the descriptor folder; invalid when there is
// nothing there (errno tells why).
toolcontract::FileIdentity fileIdentityAt(int folder, const QByteArray &name);

// SIGTERM, SIGINT and SIGHUP (a logout, a kill from outside) end the application's event loops
// with 128 plus the signal's number instead of ending the process at once, so that the program
// stops its run and cleans up on the way out. Needs the application object.
void exitOnStopSignals();
// The signal that ended the event loops that way, or 0.
int receivedStopSignal();
// The status the program ends with, given what its event loop returned: 128 plus that signal's
// number once one came, whatever a dialog it closed went on to do.
int exitStatus(int loopStatus);

} // namespace platform
