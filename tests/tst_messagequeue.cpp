// SPDX-License-Identifier: GPL-3.0-or-later
// The message layer: registered ids, a process's queue and posting to it from another process.
#include "platform/platform.h"
#include "platform/toolcontract.h"
#include "tests/testsupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The bytes of one record as the queue expects them: magic, message id, wParam, lParam.
QByteArray record(quint32 magic, quint32 message, quint64 wParam, qint64 lParam)
{
    // The record is 24 bytes in this machine's byte order: 4 for magic, 4 for the id, 8 for wParam
    // and 8 for lParam, with no padding between them.
    QByteArray bytes;
    bytes.append(reinterpret_cast<const char *>(&magic), sizeof(magic));
    bytes.append(reinterpret_cast<const char *>(&message), sizeof(message));
    bytes.append(reinterpret_cast<const char *>(&wParam), sizeof(wParam));
    bytes.append(reinterpret_cast<const char *>(&lParam), sizeof(lParam));
    return bytes;
}

// The queue checks the first field of each record against this value, and the "wrong magic" row
// shows that a record with any other value is dropped.
constexpr quint32 recordMagic = 0x31564d51;

bool sendRaw(const QByteArray &bytes)
{
    // Zero-filling the address leaves a terminating NUL after the copied path. sendRaw goes
    // straight to this process's own queue socket, so it can deliver bytes that postMessageTo
    // would never build.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path =
        QFile::encodeName(platform::messageQueuePath(QCoreApplication::applicationPid()));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // A datagram socket turns each sendto into one message. That is why the "two records at once"
    // row arrives as a single 48-byte datagram, not as two records.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const ssize_t sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                                  reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::close(fd);
    // An empty buffer sends 0 bytes and still counts as success, so the "empty" row really reaches
    // the queue.
    return sent == bytes.size();
}

// Runs this test program again in one of its helper roles (see main) and returns its output.
QByteArray runHelper(const QStringList &arguments)
{
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(), arguments);
    // A timeout or a non-zero exit yields an empty result, which no caller expects, so the calling
    // test fails.
    if (!helper.waitForFinished(30000) || helper.exitCode() != 0) {
        qWarning("helper failed: %s", helper.readAllStandardError().constData());
        return {};
    }
    // Trimming drops the trailing newline from printf but keeps inner ones, which the
    // --queue-lifetime check splits on.
    return helper.readAllStandardOutput().trimmed();
}

// The helper roles, each a separate process.
int helperMain(int argc, char *argv[])
{
    // argv[1] exists because main only calls this when argc > 1. A known role with the wrong
    // argument count falls through and returns 2.
    const QByteArray role = argv[1];
    if (role == "--print-id" && argc == 3) {
        std::printf("%u\n", platform::registerMessage(argv[2]));
        return 0;
    }
    if (role == "--post" && argc == 4) {
        // toolPostsToItsParent expects this message to arrive in the test process that started the
        // helper.
        const bool posted =
            platform::postMessage(QByteArray(argv[2]).toUInt(), QByteArray(argv[3]).toULongLong());
        std::printf("%d\n", posted ? 1 : 0);
        return 0;
    }
    // The expected output is "1 600" and then "0". A first start with no application object must
    // fail, or the helper exits with 1.
    if (role == "--queue-lifetime") {
        QString path;
        // Without an application object there is nothing to remove the file at the end.
        if (platform::startMessageQueue())
            return 1;
        {
            // The block ends the application's lifetime before the final existence check.
            QCoreApplication app(argc, argv);
            if (!platform::startMessageQueue())
                return 1;
            // The path is kept outside the block so that the check after the application is gone
            // names the same file.
            path = platform::messageQueuePath(QCoreApplication::applicationPid());
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) != 0)
                return 1;
            // Masking with 07777 keeps the permission bits, setuid, setgid and sticky included. %o
            // prints them in octal, so owner read and write shows as 600.
            std::printf("%d %o\n", S_ISSOCK(info.st_mode) ? 1 : 0, info.st_mode & 07777);
        }
        std::printf("%d\n", QFile::exists(path) ? 1 : 0);
        return 0;
    }
    // runHelper treats this exit code as a failure.
    return 2;
}

} // namespace

// QTest runs the private slots in the order they are declared, and each test reads what the
// collector has gathered from the queue.
class TestMessageQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The event loop first runs so that messages left over from the previous test are delivered,
    // then they are cleared, so every test counts from zero.
    void init();

    void registeredIdsAgreeAcrossProcesses_data();
    void registeredIdsAgreeAcrossProcesses();
    void postedMessagesArriveInOrder();
    void toolPostsToItsParent();
    void malformedRecordsAreDropped_data();
    void malformedRecordsAreDropped();
    void queueIsOwnerOnlyAndRemovedWithApplication();
    void postingWithoutQueueFails();
    void abandonedQueuesRemovedAtStart();

private:
    testsupport::MessageCollector collector;
};

void TestMessageQueue::initTestCase()
{
    QVERIFY(platform::startMessageQueue());
    QCoreApplication::instance()->installNativeEventFilter(&collector);
}

void TestMessageQueue::cleanupTestCase()
{
    // In main the test object is destroyed before the application, so the filter must be removed
    // first.
    QCoreApplication::instance()->removeNativeEventFilter(&collector);
}

void TestMessageQueue::init()
{
    QCoreApplication::processEvents();
    collector.records.clear();
}

void TestMessageQueue::registeredIdsAgreeAcrossProcesses_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("the progress message") << QByteArrayLiteral("ProgressMessage");
    QTest::newRow("empty name") << QByteArray();
    // This row checks that a name with non-ASCII bytes reaches the helper's command line and still
    // registers to the same id.
    QTest::newRow("non-ASCII name") << QByteArrayLiteral("Fortschritt \xc3\xbc");
}

void TestMessageQueue::registeredIdsAgreeAcrossProcesses()
{
    QFETCH(QByteArray, name);
    const quint32 id = platform::registerMessage(name.constData());
    // On failure the id is printed in hex.
    QVERIFY2(id >= 0xC000 && id <= 0xFFFF, QByteArray::number(id, 16).constData());
    // Registering a name a second time returns the first id rather than a new one.
    QCOMPARE(platform::registerMessage(name.constData()), id);
    // The helper is a fresh process, and it prints the id in decimal to match QByteArray::number.
    QCOMPARE(runHelper({QStringLiteral("--print-id"), QString::fromUtf8(name)}),
             QByteArray::number(id));
}

void TestMessageQueue::postedMessagesArriveInOrder()
{
    const qint64 self = QCoreApplication::applicationPid();
    const quint32 id = platform::registerMessage(toolcontract::progressMessageName);
    QVERIFY(platform::postMessageTo(self, id, 1));
    // Leaving out lParam gives 0. This record checks that the largest wParam and a negative lParam
    // survive the trip.
    QVERIFY(platform::postMessageTo(self, id, std::numeric_limits<quint64>::max(), -7));
    // Delivery goes through the event loop, so the test waits, and the records must keep the order
    // in which they were posted.
    QTRY_COMPARE(collector.records.size(), 2);
    QCOMPARE(collector.records[0].message, id);
    QCOMPARE(collector.records[0].wParam, quint64(1));
    QCOMPARE(collector.records[0].lParam, qint64(0));
    QCOMPARE(collector.records[1].wParam, std::numeric_limits<quint64>::max());
    QCOMPARE(collector.records[1].lParam, qint64(-7));
}

void TestMessageQueue::toolPostsToItsParent()
{
    const quint32 id = platform::registerMessage(toolcontract::progressMessageName);
    // The helper prints 1 when postMessage succeeded.
    QCOMPARE(runHelper({QStringLiteral("--post"), QString::number(id), QStringLiteral("42")}),
             QByteArray("1"));
    QTRY_COMPARE(collector.records.size(), 1);
    QCOMPARE(collector.records[0].message, id);
    QCOMPARE(collector.records[0].wParam, quint64(42));
}

void TestMessageQueue::malformedRecordsAreDropped_data()
{
    // Data functions run before their test, so the id is registered here as well.
    const quint32 id = platform::registerMessage(toolcontract::progressMessageName);
    const QByteArray good = record(recordMagic, id, 5, 0);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // These rows hold 23, 25 and 48 bytes, against the 24 of a good record.
    QTest::newRow("one byte short") << good.chopped(1);
    QTest::newRow("one byte long") << good + '\0';
    QTest::newRow("two records at once") << good + good;
    QTest::newRow("wrong magic") << record(0x12345678, id, 5, 0);
    // The ids sit just outside 0xC000..0xFFFF, one below it and one above it.
    QTest::newRow("id below the registered range") << record(recordMagic, 0xBFFF, 5, 0);
    QTest::newRow("id above the registered range") << record(recordMagic, 0x10000, 5, 0);
}

void TestMessageQueue::malformedRecordsAreDropped()
{
    QFETCH(QByteArray, bytes);
    const quint32 id = platform::registerMessage(toolcontract::progressMessageName);
    QVERIFY(sendRaw(bytes));
    // A good record behind the bad one shows that the bad one was read and dropped.
    QVERIFY(sendRaw(record(recordMagic, id, 9, 3)));
    // If the bad datagram had been accepted, records[0] would hold wParam 5 instead of 9.
    QTRY_COMPARE(collector.records.size(), 1);
    QCOMPARE(collector.records[0].wParam, quint64(9));
    QCOMPARE(collector.records[0].lParam, qint64(3));
}

void TestMessageQueue::queueIsOwnerOnlyAndRemovedWithApplication()
{
    const QList<QByteArray> lines = runHelper({QStringLiteral("--queue-lifetime")}).split('\n');
    // The trimmed output must be exactly two lines.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QByteArray("1 600")); // a socket, read and write for the owner only
    QCOMPARE(lines[1], QByteArray("0"));     // gone with the application object
}

void TestMessageQueue::postingWithoutQueueFails()
{
    // A helper that has ended has no queue; its id may even be taken by another process by now,
    // which has none either.
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--print-id"), QStringLiteral("x")});
    QVERIFY(helper.waitForStarted(30000));
    // The pid is read while the process runs, because QProcess reports 0 once it has finished.
    const qint64 ended = helper.processId();
    QVERIFY(helper.waitForFinished(30000));
    // 0xC000 is a valid id, so the failure can only come from the missing queue.
    QVERIFY(!platform::postMessageTo(ended, 0xC000, 1));
    QVERIFY(!platform::postMessageTo(-1, 0xC000, 1));
}

// A killed process leaves its queue file; the next start of ours clears it, and only it.
void TestMessageQueue::abandonedQueuesRemovedAtStart()
{
    // Binding creates the socket file. Closing the descriptor leaves that file behind with nothing
    // listening, as a killed process would.
    const auto bound = [](const QString &path) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        return fd;
    };
    // Ids above the kernel's limit: no process of this machine can own them.
    const QString abandoned = platform::messageQueuePath(999999991);
    const QString listening = platform::messageQueuePath(999999992);
    // This file lives in the queue folder but does not carry a queue name, so the clearing must
    // leave it alone even though nothing listens on it.
    const QString unrelated = QFileInfo(abandoned).absolutePath() + "/other-999999991.queue";
    ::close(bound(abandoned));
    const int live = bound(listening);
    ::close(bound(unrelated));
    // The guard still closes the live socket and removes all three files when a QVERIFY returns
    // early.
    const auto cleanup = qScopeGuard([&] {
        ::close(live);
        for (const QString &path : {abandoned, listening, unrelated})
            QFile::remove(path);
    });
    QVERIFY(QFileInfo::exists(abandoned) && QFileInfo::exists(listening));

    // Output comes back only if the helper exited with 0. Its startMessageQueue is what clears
    // abandoned files.
    QVERIFY(!runHelper({QStringLiteral("--queue-lifetime")}).isEmpty());
    QVERIFY(!QFileInfo::exists(abandoned));
    // This file is kept because a socket is still bound to it.
    QVERIFY(QFileInfo::exists(listening));
    QVERIFY(QFileInfo::exists(unrelated));
    // Starting the helper's queue must not remove the queue this test process is using.
    QVERIFY(QFileInfo::exists(platform::messageQueuePath(QCoreApplication::applicationPid())));
}

int main(int argc, char *argv[])
{
    // Helper roles are chosen before any application object exists, so --queue-lifetime can check
    // a start without one.
    for (const char *role : {"--print-id", "--post", "--queue-lifetime"}) {
        if (argc > 1 && std::strcmp(argv[1], role) == 0)
            return helperMain(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestMessageQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagequeue.moc"
