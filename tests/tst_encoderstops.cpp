// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder tool: Stops and faults: a signal, a dying or stalled engine, a full drive; nothing half-written is
// left, and the reason is the true one.
#include "tests/encodertoolfixture.h"

using namespace encodertest;

class TestEncoderStops : public EncoderToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { initFixture(); }

    void stopSignalLeavesNothing_data();
    void stopSignalLeavesNothing();
    void stopRemovesPartAtOnce();
    void outputFaultIsTheReason_data();
    void outputFaultIsTheReason();
    void stalledEngineIsEnded_data();
    void stalledEngineIsEnded();
    void engineDiesWithTool();
    void rejectingProbeEndsConversion();
    void progressReachesParentQueue();
};

void TestEncoderStops::stopSignalLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("probing"); // who probes for ever; else the engine encodes
    QTest::newRow("SIGTERM while encoding") << int(SIGTERM) << "";
    QTest::newRow("SIGINT while encoding") << int(SIGINT) << "";
    QTest::newRow("SIGHUP while encoding") << int(SIGHUP) << "";
    QTest::newRow("SIGTERM while ffprobe probes") << int(SIGTERM) << "ffprobe";
    QTest::newRow("SIGTERM while the helper probes") << int(SIGTERM) << "helper";
}

void TestEncoderStops::stopSignalLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(QString, probing);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));
    const QString pidFile = folder.filePath(probing.isEmpty() ? "engine.pid" : "probe.pid");
    // The helper beside a copy of the tool; ffprobe for a copy without one.
    QTemporaryDir programFolder;
    const QString program =
        probing.isEmpty()
            ? toolPath()
            : toolBeside(programFolder.path(),
                         probing == "helper" ? "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile)
                                                   + "'\nexec sleep 60\n"
                                             : QByteArray());

    QProcess tool;
    tool.setProcessEnvironment(
        probing.isEmpty() ? slowEngineEnvironment(pidFile)
                          : slowEngineEnvironment(slowEngine.filePath("unused.pid"), pidFile));
    tool.start(program,
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
    const qint64 engine = pidIn(pidFile);
    QVERIFY(isRunning(engine));

    ::kill(pid_t(tool.processId()), signal);
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 128 + signal);
    QVERIFY(!tool.readAllStandardOutput().contains(toolcontract::successMarker));
    QFile::remove(pidFile);
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mp4"});
    QVERIFY(!isRunning(engine)); // gone, not left a zombie: the tool reaped it
}

// An engine slow to stop must not keep the half-written file: it goes the moment the tool is told.
void TestEncoderStops::stopRemovesPartAtOnce()
{
    QTemporaryDir deaf;
    QVERIFY(writeScript(deaf.path(), QStringLiteral("ffmpeg"),
                        "#!/bin/sh\ntrap '' TERM\necho $$ > \"$QUORVEL_TEST_ENGINE_PID\"\n"
                        "exec sleep 60\n"));
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("clip.mkv"), folder.filePath("input.mkv")));
    const QString pidFile = deaf.filePath(QStringLiteral("engine.pid"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, deaf.path());
    environment.insert(QStringLiteral("QUORVEL_TEST_ENGINE_PID"), pidFile);

    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mkv"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
    const qint64 engine = pidIn(pidFile);
    QCOMPARE(folderContents(folder.path()).size(), 2); // the input and the hidden .part

    ::kill(pid_t(tool.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(folderContents(folder.path()), QStringList{"input.mkv"}, 1000);
    QCOMPARE(tool.state(), QProcess::Running); // still waiting for the deaf engine
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitCode(), 128 + SIGTERM);
    QVERIFY(!isRunning(engine));
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mkv"});
}

void TestEncoderStops::outputFaultIsTheReason_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");

    const QString full = "the output folder is full (No space left on device)";
    // FFmpeg itself ends with status 0 when the end of the file cannot be written.
    QTest::newRow("disk full, one pass") << "clip.mkv"
                                         << "full" << full;
    QTest::newRow("disk full, in parts") << "long.mkv"
                                         << "full" << full;
    QTest::newRow("output folder deleted") << "full.mp4"
                                           << "deleted"
                                           << "the output folder was deleted during the conversion";
    // The out-of-memory killer does this; the input is not to blame.
    QTest::newRow("engine killed")
        << "full.mp4"
        << "killed"
        << "the conversion was ended from outside, or the computer ran out of memory";
}

// A fault on the output's side, or of the engine, is told as such, never as an input that ends
// early.
void TestEncoderStops::outputFaultIsTheReason()
{
    QFETCH(QString, source);
    QFETCH(QString, fault);
    QFETCH(QString, reason);

    QTemporaryDir work;
    QByteArray errors;
    int exitCode = -1;
    if (fault == "full") {
        // A small file system of its own, in a mount namespace of its own.
        QStringList unshare{"-m"};
        if (::geteuid() != 0)
            unshare.prepend("-r");
        if (QProcess::execute("unshare", unshare + QStringList{"true"}) != 0)
            QSKIP("no mount namespace can be made here");
        const QString output = work.filePath("out");
        QVERIFY(QDir().mkdir(output));
        const QString listing = work.filePath("listing.txt");
        QProcess run;
        run.start("unshare",
                  unshare
                      + QStringList{"sh", "-c",
                                    "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99\n"
                                    "\"$2\" -i \"$3\" -vcodec mpeg4 -aq 50 -acodec aac -strict "
                                    "experimental -aq 50 \"$1/out.mp4\"\n"
                                    "status=$?\nls -A \"$1\" > \"$4\"\nexit $status\n",
                                    "sh", output, toolPath(), this->source(source), listing});
        QVERIFY(run.waitForFinished(120000));
        exitCode = run.exitCode();
        errors = run.readAllStandardError();
        QCOMPARE(readFile(listing), QByteArray()); // nothing left, not even a private folder
    } else {
        // The engine waits for the go, its pid file outside the folder that goes.
        QTemporaryDir engineFolder;
        const QString pidFile = engineFolder.filePath("engine.pid");
        QProcess tool;
        tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
        tool.start(toolPath(), conversionArguments(this->source(source), work.filePath("out.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, 20000);
        if (fault == "killed")
            QCOMPARE(::kill(pid_t(pidIn(pidFile)), SIGKILL), 0);
        else
            QVERIFY(QDir(work.path()).removeRecursively());
        letEngineGo(pidFile);
        QVERIFY(tool.waitForFinished(60000));
        exitCode = tool.exitCode();
        errors = tool.readAllStandardError();
    }
    QVERIFY2(exitCode == 1, errors.constData());
    QVERIFY2(errors.trimmed().endsWith("ffmpeg (quorvel encoder): " + reason.toUtf8()),
             errors.constData());
}

void TestEncoderStops::stalledEngineIsEnded_data()
{
    QTest::addColumn<bool>("fifoInput"); // else a clip, with an engine that never reports

    QTest::newRow("FIFO that nobody writes to") << true;
    QTest::newRow("engine that never makes progress") << false;
}

void TestEncoderStops::stalledEngineIsEnded()
{
    QFETCH(bool, fifoInput);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input.mkv"));
    if (fifoInput)
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    else
        QVERIFY(QFile::copy(source("clip.mkv"), input));
    QTemporaryDir stuck;
    QVERIFY(writeScript(stuck.path(), QStringLiteral("ffmpeg"), "#!/bin/sh\nexec sleep 60\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!fifoInput)
        testsupport::putFirstOnPath(environment, stuck.path());
    // A short limit, which the reason rounds up to the second, and a short grace for the engine
    // stuck where its SIGTERM does not reach (opening the FIFO).
    environment.insert(QStringLiteral("QUORVEL_STALL_LIMIT_MS"), QStringLiteral("400"));
    environment.insert(QStringLiteral("QUORVEL_ENGINE_GRACE_MS"), QStringLiteral("200"));
    const ToolRun run =
        runTool(conversionArguments(input, folder.filePath("out.mp4")), folder.path(), environment);

    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.out.contains(toolcontract::successMarker));
    QVERIFY2(run.err.trimmed().split('\n').last().startsWith(
                 "ffmpeg (quorvel encoder): no progress for 1 s"),
             run.err.constData());
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mkv"});
}

void TestEncoderStops::engineDiesWithTool()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));
    const QString pidFile = slowEngine.filePath(QStringLiteral("engine.pid"));
    QFile::remove(pidFile);

    QProcess tool;
    tool.setProcessEnvironment(slowEngineEnvironment(pidFile));
    tool.start(toolPath(),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 engine = file.readAll().trimmed().toLongLong();

    tool.kill();
    QVERIFY(tool.waitForFinished(20000));
    QVERIFY(testsupport::waitGone(engine));
    QVERIFY(!QFile::exists(folder.filePath("out.mp4")));
}

void TestEncoderStops::rejectingProbeEndsConversion()
{
    // The engine runs before the probe has answered; an input the probe turns down must not
    // keep it running to the end (here an engine that would never end).
    QTemporaryDir fakes;
    QVERIFY(
        writeScript(fakes.path(), QStringLiteral("ffprobe"),
                    "#!/bin/sh\necho 'Invalid data found when processing input' >&2\nexit 1\n"));
    QVERIFY(writeScript(fakes.path(), QStringLiteral("ffmpeg"), "#!/bin/sh\nexec sleep 60\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, fakes.path());
    QTemporaryDir folder;
    QVERIFY(QFile::copy(source("full.mp4"), folder.filePath("input.mp4")));

    QTemporaryDir programFolder;
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(toolBeside(programFolder.path()),
               conversionArguments(folder.filePath("input.mp4"), folder.filePath("out.mp4")));
    const bool ended = tool.waitForFinished(20000); // the engine alone would take 60 s
    if (!ended) {
        tool.kill(); // the engine dies with it
        tool.waitForFinished();
    }
    QVERIFY(ended);
    QCOMPARE(tool.exitCode(), 1);
    const QByteArray errors = tool.readAllStandardError();
    QVERIFY2(errors.contains("not a video file, or damaged (Invalid data found"),
             errors.constData());
    QVERIFY(!tool.readAllStandardOutput().contains(toolcontract::successMarker));
    QCOMPARE(folderContents(folder.path()), QStringList{"input.mp4"});
}

void TestEncoderStops::progressReachesParentQueue()
{
    // Every test before this one converted with no queue to post to.
    QVERIFY(platform::startMessageQueue());
    testsupport::MessageCollector collector;
    QCoreApplication::instance()->installNativeEventFilter(&collector);
    const quint32 progressId = platform::registerMessage(toolcontract::progressMessageName);

    QTemporaryDir folder;
    QProcess tool;
    // At the pace of playback, so that several seconds are reported.
    QProcessEnvironment environment = slowEngineEnvironment(slowEngine.filePath("engine.pid"));
    environment.insert(QStringLiteral("QUORVEL_TEST_REAL_TIME"), QStringLiteral("1"));
    tool.setProcessEnvironment(environment);
    tool.start(toolPath(), conversionArguments(source("clip.mkv"), folder.filePath("out.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 60000);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray(toolcontract::successMarker) + '\n');
    QTRY_VERIFY(!collector.records.isEmpty() && collector.records.last().wParam >= 2);
    QCoreApplication::instance()->removeNativeEventFilter(&collector);

    // Whole seconds of the 2 s clip, each at most once, in order.
    QVERIFY(collector.records.size() >= 2);
    quint64 previous = 0;
    for (const platform::Message &record : std::as_const(collector.records)) {
        QCOMPARE(record.message, progressId);
        QVERIFY(record.wParam > previous);
        QVERIFY(record.wParam <= 2);
        previous = record.wParam;
    }
}

QTEST_GUILESS_MAIN(TestEncoderStops)
#include "tst_encoderstops.moc"
