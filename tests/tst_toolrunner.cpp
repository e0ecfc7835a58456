// SPDX-License-Identifier: GPL-3.0-or-later
// How the encoder tool is found, read and ended.
#include "conversion/logging.h"
#include "conversion/toolrunner.h"
#include "platform/toolcontract.h"
#include "tests/testsupport.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

// Each test function gets a fresh working folder from init, which cleanup removes. writeFakeTool
// puts a shell script there, and the tests expect runEncoderTool to run that script and hand back
// what it prints.
class TestToolRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void neverUsesPath();
    void output_data();
    void output();
    void timeLimitEndsHangingTool();
    void missingToolGivesReasonAndLog();

private:
    // Recreated by init for every test function, so a fake tool written by one test never reaches
    // the next.
    std::unique_ptr<testsupport::WorkingFolder> work;
};

void TestToolRunner::init()
{
    work = std::make_unique<testsupport::WorkingFolder>();
    QVERIFY(work->isValid());
}

void TestToolRunner::cleanup()
{
    work.reset();
}

// A script on PATH that prints a marker must never run. With no local tool the output is empty;
// once a local script exists, its output comes back.
void TestToolRunner::neverUsesPath()
{
    QTemporaryDir onPath;
    QVERIFY(onPath.isValid());
    QVERIFY(
        !testsupport::writeFakeTool(onPath.path(), "#!/bin/sh\necho '##success##'\n").isEmpty());
    const QByteArray previousPath = qgetenv("PATH");
    // Put first, so any search of PATH would find the marker script before anything else.
    qputenv("PATH", QFile::encodeName(onPath.path()) + ':' + previousPath);
    // Run before the local script exists: an empty output shows nothing from PATH was started.
    const QString withoutLocalTool = runEncoderTool({}).output;
    QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\necho local\n").isEmpty());
    const QString withLocalTool = runEncoderTool({}).output;
    qputenv("PATH", previousPath);

    // The path resolves to the working folder even while PATH holds the other script.
    QCOMPARE(encoderToolPath(), QDir(work->path()).absoluteFilePath("ffmpeg"));
    QCOMPARE(withoutLocalTool, QString());
    QCOMPARE(withLocalTool, QStringLiteral("local\n"));
}

void TestToolRunner::output_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The rows trace the decoding. ASCII passes as it is. Bytes after the first NUL are dropped,
    // so "abc\0def\0" gives "abc". Byte 0xE9 is read as Latin-1 "é". The 300003-byte row needs the
    // runner to keep reading while the tool writes, and the trailing "END" shows nothing was cut.
    QTest::newRow("plain") << QByteArray("$42$\n") << QStringLiteral("$42$\n");
    QTest::newRow("ends at the first NUL") << QByteArray("abc\0def\0", 8) << QStringLiteral("abc");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("café");
    const QByteArray large = QByteArray(300000, 'x') + "END";
    QTest::newRow("more than a pipe holds") << large << QString::fromLatin1(large);
}

void TestToolRunner::output()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFile file(work->filePath("out.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    // "noise" goes to stderr and the expected text leaves it out, so only standard output counts.
    QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\ncat out.bin\necho noise >&2\n")
                 .isEmpty());

    QCOMPARE(runEncoderTool({}).output, text);
}

// The script records its own pid, then exec keeps that pid for the sleep. Writing pid.tmp and
// renaming it makes pid.txt appear only when whole.
void TestToolRunner::timeLimitEndsHangingTool()
{
    // Deaf to SIGTERM, so only the kill after the grace ends it.
    QVERIFY(!testsupport::writeFakeTool(work->path(), "#!/bin/sh\n"
                                                      "trap '' TERM\n"
                                                      "printf partial\n"
                                                      "echo $$ > pid.tmp && mv pid.tmp pid.txt\n"
                                                      "exec sleep 600\n")
                 .isEmpty());
    // Checks the starting value, so the guard below restores exactly what other tests see.
    QCOMPARE(encoderToolGraceMs, toolcontract::toolStopGraceMs);
    encoderToolGraceMs = 300;
    // The scope guard restores the grace even when a later QVERIFY returns early.
    const auto restore = qScopeGuard([] { encoderToolGraceMs = toolcontract::toolStopGraceMs; });
    QElapsedTimer clock;
    clock.start();
    const QString text = runEncoderTool({}, 500).output;

    // "partial" was printed, yet a run ended by the 500 ms limit yields no text.
    QCOMPARE(text, QString());
    QVERIFY2(clock.elapsed() < 10000, "the hanging tool was not ended");
    QFile pidFile(work->filePath("pid.txt"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    // The sleep that exec left under the recorded pid is gone, so the kill reached it.
    QVERIFY(!testsupport::isRunning(pid));
}

// No script is written into this test's fresh folder, so starting the tool fails.
void TestToolRunner::missingToolGivesReasonAndLog()
{
    // Silent unless asked for.
    QVERIFY(!lcConversion().isInfoEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.conversion.info=true"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // The expected log line is the tool's path ending in "/ffmpeg" plus the reason; the test fails
    // at its end if that message never arrives.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression("/ffmpeg: the encoder tool could not be started: "));

    const EncoderToolRun run = runEncoderTool({});
    QCOMPARE(run.output, QString());
    QVERIFY2(run.reason.startsWith("the encoder tool could not be started: "),
             qPrintable(run.reason));
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
