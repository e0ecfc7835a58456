// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include "platform/toolcontract.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// What travels through the socket. The magic number tells our records from stray datagrams.
struct Record
{
    // Fixed-width fields, 4 + 4 + 8 + 8 bytes with each 8-byte field on an 8-byte offset, so the
    // layout needs no padding.
    quint32 magic;
    quint32 message;
    quint64 wParam;
    qint64 lParam;
};
// drain() accepts only datagrams of exactly this size, so sender and receiver must agree on it.
static_assert(sizeof(Record) == 24, "records have one size in every process");
constexpr quint32 recordMagic = 0x31564d51; // "QMV1"

bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // The path must fit with a terminating zero left over; the memset supplies that zero. An empty
    // path, as when there is no runtime folder, fails here too.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// Owns the bound socket and its file; as a child of the application object it is destroyed with
// it, which closes the socket and removes the file.
class MessageQueue : public QObject
{
public:
    MessageQueue(int fd, const QString &path, QObject *parent)
        : QObject(parent), fd(fd), path(path), notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier, &QSocketNotifier::activated, this, &MessageQueue::drain);
    }

    ~MessageQueue() override
    {
        ::close(fd);
        QFile::remove(path);
    }

private:
    // Reads every datagram waiting, since the notifier fires once for a readable socket; the loop
    // ends when recvmsg fails, as it does with EAGAIN once the queue is empty, and retries after
    // EINTR.
    void drain()
    {
        for (;;) {
            Record record;
            // One byte more than a record, so that a longer datagram is seen as such.
            char buffer[sizeof(Record) + 1];
            iovec data{buffer, sizeof(buffer)};
            // Room for one credentials message, which the kernel attaches to each datagram because
            // SO_PASSCRED is set on the socket.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            msghdr header = {};
            header.msg_iov = &data;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof(control);
            const ssize_t received = ::recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // A 40-byte datagram arrives cut to the buffer's 25 bytes and is dropped, like a
            // 20-byte one; only exactly 24 bytes pass.
            if (size_t(received) != sizeof(Record))
                continue;
            std::memcpy(&record, buffer, sizeof(Record));
            // The message must carry the magic number and lie in the range registerMessage()
            // produces.
            if (record.magic != recordMagic || record.message < 0xC000 || record.message > 0xFFFF)
                continue;
            Message message{record.message, record.wParam, record.lParam, 0};
            for (cmsghdr *part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
                if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS) {
                    ucred sender;
                    std::memcpy(&sender, CMSG_DATA(part), sizeof(sender));
                    message.sender = sender.pid;
                }
            }
            // Hands the message to the native event filters installed on the dispatcher; their
            // result is not used.
            qintptr result = 0;
            if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->filterNativeEvent(messageEventType(), &message, &result);
        }
    }

    int fd;
    QString path;
    QSocketNotifier notifier;
};

} // namespace

QByteArray messageEventType()
{
    return QByteArrayLiteral("quorvel_message");
}

quint32 registerMessage(const char *name)
{
    quint32 hash = 2166136261u;
    for (const char *p = name; *p; ++p) {
        hash ^= quint8(*p);
        hash *= 16777619u;
    }
    // The hash modulo 0x4000 lies in 0..0x3FFF, so adding 0xC000 gives 0xC000..0xFFFF, the range
    // drain() accepts.
    return 0xC000 + hash % 0x4000;
}

QString runtimeFolder()
{
    // Looked up once: the folder does not move, and Qt warns afresh on every look-up when
    // XDG_RUNTIME_DIR is unset, which a tool posting every second would repeat endlessly.
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder;
}

bool installProgramTranslations()
{
    // Parented to the application so it lives as long as the translation is installed; deleted
    // here when loading or installing fails.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("quorvel"), QStringLiteral("_"),
                         QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

QString messageQueuePath(qint64 pid)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    // Empty without a runtime folder, which socketAddress() then rejects, so starting and posting
    // fail.
    return folder + QStringLiteral("/quorvel-%1.queue").arg(pid);
}

namespace {

// A queue file whose socket nobody has bound any more refuses connections: its process is gone.
void removeAbandonedQueues(const QString &ownPath)
{
    const QFileInfo own(ownPath);
    const QDir folder = own.absoluteDir();
    // Sockets are not regular files; QDir lists them only with the System filter.
    const QStringList names = folder.entryList({QStringLiteral("quorvel-*.queue")}, QDir::System);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        sockaddr_un address;
        // The program's own queue is skipped by path, as is a name too long for a socket address.
        if (path == ownPath || !socketAddress(path, &address))
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Without a socket to test with, the sweep stops and the remaining files stay.
        if (fd < 0)
            return;
        // Only ECONNREFUSED marks a file as abandoned: a live queue accepts the connect, and any
        // other failure, such as a permission error, leaves the file alone.
        const bool abandoned =
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            && errno == ECONNREFUSED;
        ::close(fd);
        if (abandoned)
            ::unlink(address.sun_path);
    }
}

} // namespace

bool startMessageQueue()
{
    // The queue lives and dies with the application object, and its notifier needs the loop.
    if (!QCoreApplication::instance())
        return false;
    const QString path = messageQueuePath(QCoreApplication::applicationPid());
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return false;
    // Non-blocking, and drain() also passes MSG_DONTWAIT, so reading an empty queue never stalls
    // the GUI thread.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A file of that name can only be left over from an earlier process with our id.
    ::unlink(address.sun_path);
    // The kernel then tells each datagram's sender, which nobody can forge.
    const int on = 1;
    // Credentials are switched on before bind so no datagram arrives without them; chmod after
    // bind makes the file owner-only. On any failure the file bind may have made is removed.
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        ::unlink(address.sun_path);
        return false;
    }
    new MessageQueue(fd, path, QCoreApplication::instance());
    // Run after binding, so the program's own live file is never mistaken for an abandoned one.
    removeAbandonedQueues(path);
    return true;
}

bool postMessageTo(qint64 pid, quint32 message, quint64 wParam, qint64 lParam)
{
    sockaddr_un address;
    if (!socketAddress(messageQueuePath(pid), &address))
        return false;
    // An unbound socket per post; the receiver learns the sender from the kernel's credentials,
    // not from an address.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const Record record{recordMagic, message, wParam, lParam};
    ssize_t sent;
    do {
        // MSG_DONTWAIT makes a full queue fail at once rather than block; MSG_NOSIGNAL avoids a
        // SIGPIPE.
        sent = ::sendto(fd, &record, sizeof(record), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr *>(&address), sizeof(address));
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    // True only when all 24 bytes went; a missing queue file or one nobody binds makes sendto
    // fail, giving false.
    return sent == sizeof(record);
}

bool postMessage(quint32 message, quint64 wParam, qint64 lParam)
{
    return postMessageTo(::getppid(), message, wParam, lParam);
}

void endWithParent(QProcess &process, int deathSignal)
{
    // Taken in this process before the fork, so the child can compare it with its own parent id.
    const pid_t parent = ::getpid();
    // The modifier runs in the child between fork and exec; exiting with 127 there means the
    // program is never run.
    process.setChildProcessModifier([parent, deathSignal] {
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

namespace {

// A self-pipe: the handler only writes a byte, and the notifier reads it back in the event loop,
// where Qt may be used.
int stopSignalPipe[2] = {-1, -1};
// The first signal to arrive is kept; later ones repeat the exit with that same status.
int stopSignalReceived = 0;

extern "C" void onProgramStopSignal(int signo)
{
    // write() is async-signal-safe but may change errno, which the interrupted code could be
    // reading.
    const int savedErrno = errno;
    const char byte = char(signo);
    [[maybe_unused]] const ssize_t written = ::write(stopSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void exitOnStopSignals()
{
    // Does nothing without an application object or once the pipe exists, so the handlers are
    // installed once.
    if (!QCoreApplication::instance() || stopSignalPipe[0] >= 0)
        return;
    // Non-blocking, so a full pipe makes the handler's write fail instead of hanging inside the
    // signal.
    if (::pipe2(stopSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(stopSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        if (::read(stopSignalPipe[0], &byte, 1) == 1) {
            if (stopSignalReceived == 0)
                stopSignalReceived = byte;
            // SIGTERM (15) ends the loops with 143, SIGINT (2) with 130, SIGHUP (1) with 129.
            QCoreApplication::exit(128 + stopSignalReceived);
        }
    });
    struct sigaction action = {};
    action.sa_handler = onProgramStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signo, &action, nullptr);
}

int receivedStopSignal()
{
    return stopSignalReceived;
}

int exitStatus(int loopStatus)
{
    // Once a stop signal came, its status wins whatever the loop returned: after SIGINT, 130 even
    // if the loop returned 0.
    return stopSignalReceived != 0 ? 128 + stopSignalReceived : loopStatus;
}

bool isSameFile(const QString &first, const QString &second)
{
    const auto native = [](const QString &path) {
        // Paths are converted with the local file-name encoding, as the system sees them.
        return std::filesystem::path(QFile::encodeName(path).toStdString());
    };
    std::error_code error;
    // The error_code form does not throw: a missing file or any failure gives false.
    return std::filesystem::equivalent(native(first), native(second), error);
}

void endProcess(QProcess &process, int graceMs)
{
    // On Unix terminate() sends SIGTERM and kill() SIGKILL; the last wait has no time limit.
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

void stopWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

toolcontract::FileIdentity fileIdentityAt(int folder, const QByteArray &name)
{
    struct statx info;
    // The final symbolic link is examined itself; STATX_BTIME is asked for, but a filesystem may
    // not supply it.
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &info)
        != 0)
        return {};
    const auto nanoseconds = [](const struct statx_timestamp &time) {
        // Nanoseconds since the epoch: 2 seconds and 5 nanoseconds give 2000000005.
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    toolcontract::FileIdentity identity;
    // Joins statx's separate major and minor numbers into one device number.
    identity.device = quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.inode = info.stx_ino;
    identity.size = qint64(info.stx_size);
    identity.modified = nanoseconds(info.stx_mtime);
    identity.changed = nanoseconds(info.stx_ctime);
    // -1 marks a birth time the filesystem did not supply.
    identity.born = (info.stx_mask & STATX_BTIME) ? nanoseconds(info.stx_btime) : -1;
    return identity;
}

QByteArray fileIdentity(const QString &path)
{
    // AT_FDCWD resolves a relative path against the current folder.
    const toolcontract::FileIdentity identity = fileIdentityAt(AT_FDCWD, QFile::encodeName(path));
    return identity.isValid() ? identity.text() : QByteArray();
}

} // namespace platform
