// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping on SIGTERM, SIGINT and SIGHUP: the flag the waiting loops look at, and the private
// folder that the signal's handler empties and removes at once, before the engines are ended.
#pragma once

#include <QByteArray>

namespace encoder {

// SIGTERM, SIGINT and SIGHUP raise a flag that the waiting loops look at. The tool also gets
// SIGTERM when the program that started it dies, so it never converts on for nobody.
void installStopHandlers();
// The signal that asked the tool to stop, or 0. Safe from any thread.
int stopSignal();
// Readable from the moment a stop signal came (never emptied), for waits to wake on; -1 before
// installStopHandlers.
int stopWakeDescriptor();

// The private folder that the handler removes: its descriptor, the descriptor of the folder that
// holds it, and its name there. A negative folder clears it. Called by the main thread only.
void removeOnStop(int folder, int parent, const QByteArray &name);
// The empty file that holds the output's name while the result is renamed over it: the handler
// removes it while it is still that file (device and inode). A negative parent clears it.
void removePlaceholderOnStop(int parent, const QByteArray &name, unsigned long long device,
                             unsigned long long inode);
// A file made in that folder; the handler removes it. Up to 64 names are kept. Safe from any
// thread: the engines' threads name their files too.
void noteScratchFile(const QByteArray &name);

} // namespace encoder
