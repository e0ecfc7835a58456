// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/stop.h"

#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encoder {

namespace {

// Read by a signal handler and by several threads: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

std::atomic<int> receivedSignal{0};
// Written once a signal came, and never read: it stays readable for every wait.
int wakePipe[2] = {-1, -1};

// What the handler removes: the named files in the private folder, then the folder. A name is
// written before the count that publishes it, and the folder's name before its descriptor.
constexpr int maxScratchFiles = 64;
std::atomic<int> scratchFolder{-1};
std::atomic<int> scratchParent{-1};
char scratchName[NAME_MAX + 1];
char scratchFiles[maxScratchFiles][NAME_MAX + 1];
std::atomic<int> scratchFileCount{0};
std::atomic<int> scratchFileSlots{0}; // names claimed, some perhaps still being written

// The empty file that holds the output's name for a moment on drives that cannot rename without
// replacing: removed while it is still that file.
std::atomic<int> placeholderParent{-1};
std::atomic<unsigned long long> placeholderDevice{0};
std::atomic<unsigned long long> placeholderInode{0};
char placeholderName[NAME_MAX + 1];
static_assert(std::atomic<unsigned long long>::is_always_lock_free,
              "the handler needs lock-free atomics");

extern "C" void onStopSignal(int signo)
{
    receivedSignal.store(signo);
    if (wakePipe[1] >= 0) {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
        errno = savedErrno;
    }
    const int parent = placeholderParent.load();
    struct stat info;
    if (parent >= 0 && ::fstatat(parent, placeholderName, &info, AT_SYMLINK_NOFOLLOW) == 0
        && info.st_dev == placeholderDevice.load() && info.st_ino == placeholderInode.load())
        ::unlinkat(parent, placeholderName, 0);
    const int folder = scratchFolder.load();
    if (folder < 0)
        return;
    // All async-signal-safe.
    const int count = scratchFileCount.load();
    for (int i = 0; i < count; ++i)
        ::unlinkat(folder, scratchFiles[i], 0);
    ::unlinkat(scratchParent.load(), scratchName, AT_REMOVEDIR);
}

} // namespace

void installStopHandlers()
{
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed terminal or a logout: as SIGTERM.
    ::sigaction(SIGHUP, &action, nullptr);
    platform::stopWithParent();
}

int stopSignal()
{
    return receivedSignal.load();
}

int stopWakeDescriptor()
{
    return wakePipe[0];
}

void removeOnStop(int folder, int parent, const QByteArray &name)
{
    scratchFolder.store(-1);
    scratchFileCount.store(0);
    scratchFileSlots.store(0);
    if (folder < 0 || name.isEmpty() || size_t(name.size()) >= sizeof(scratchName))
        return;
    std::memcpy(scratchName, name.constData(), size_t(name.size()) + 1);
    scratchParent.store(parent);
    scratchFolder.store(folder);
}

void removePlaceholderOnStop(int parent, const QByteArray &name, unsigned long long device,
                             unsigned long long inode)
{
    placeholderParent.store(-1);
    if (parent < 0 || name.isEmpty() || size_t(name.size()) >= sizeof(placeholderName))
        return;
    std::memcpy(placeholderName, name.constData(), size_t(name.size()) + 1);
    placeholderDevice.store(device);
    placeholderInode.store(inode);
    placeholderParent.store(parent);
}

void noteScratchFile(const QByteArray &name)
{
    if (name.isEmpty() || size_t(name.size()) >= sizeof(scratchName))
        return;
    const int slot = scratchFileSlots.fetch_add(1);
    if (slot >= maxScratchFiles)
        return;
    std::memcpy(scratchFiles[slot], name.constData(), size_t(name.size()) + 1);
    // Published in slot order, so that the handler never reads a name half written.
    int expected = slot;
    while (!scratchFileCount.compare_exchange_weak(expected, slot + 1))
        expected = slot;
}

} // namespace encoder
