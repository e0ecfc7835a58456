// SPDX-License-Identifier: GPL-3.0-or-later
// A batch as a user runs it: real clips, the real encoder tool, the real window and its queue.
#include "app/progressbridge.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {

using testsupport::rowColours;

// What Debian's ffprobe makes of a file: its container and its streams' codecs.
QString describe(const QString &path)
{
    QProcess probe;
    probe.start(testsupport::systemProgram(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=format_name:stream=codec_name"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1"), path});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

struct Report
{
    int index;
    uint seconds;
    int bar;
};

// The window as the program runs it, in the program's folder with the real tool: shown, with
// the given inputs added and converting into outputFolder.
struct RealWindow
{
    RealWindow(const QString &outputFolder, const QStringList &inputs)
    {
        QDir::setCurrent(testsupport::programDir());
        window.show();
        MainWindowTestAccess::setOutputFolder(window, outputFolder);
        MainWindowTestAccess::addFiles(window, inputs);
    }
    ~RealWindow() { QDir::setCurrent(previousDir); }
    RealWindow(const RealWindow &) = delete;
    RealWindow &operator=(const RealWindow &) = delete;

    const QString previousDir = QDir::currentPath();
    MainWindow window;
};

// Stands in for the program in a process of its own, so that a test can kill it: converts one
// file through the real tool, answering "Overwrite", and ends when the run ends.
int batchHelper(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    platform::exitOnStopSignals();
    QDir::setCurrent(testsupport::programDir());
    const QString input = QFile::decodeName(argv[2]);
    const QStringList paths{input};
    const QStringList names{QFileInfo(input).fileName()};
    ConversionThread thread;
    thread.inputPaths = &paths;
    thread.inputNames = &names;
    thread.outputDir = QFile::decodeName(argv[3]);
    QObject::connect(
        &thread, &ConversionThread::fileExists, &app, [&thread] { thread.overwrite = true; },
        Qt::BlockingQueuedConnection);
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);
    thread.start();
    return app.exec();
}

// Stands in for the program with its window: converts one file through the real tool, the
// power-off box checked or not, and writes the title of each dialog that opens to a file.
int windowHelper(int argc, char *argv[])
{
    QApplication app(argc, argv);
    platform::exitOnStopSignals();
    QDir::setCurrent(testsupport::programDir());
    MainWindow window;
    window.show();
    MainWindowTestAccess::setOutputFolder(window, QFile::decodeName(argv[3]));
    MainWindowTestAccess::addFiles(window, {QFile::decodeName(argv[2])});
    MainWindowTestAccess::ui(window).chckShutdown->setChecked(std::strcmp(argv[4], "1") == 0);
    const QString titles = QFile::decodeName(argv[5]);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&titles] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            QFile file(titles);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(dialog->windowTitle().toUtf8());
        }
    });
    watch.start(50);
    QTimer::singleShot(0, &window,
                       [&window] { MainWindowTestAccess::ui(window).btnConvert->click(); });
    return platform::exitStatus(app.exec());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchWithBrokenFile();
    void stalledFileFailsAndBatchGoesOn();
    void outputChangedWhileAsked();
    void programEndsMidFile_data();
    void programEndsMidFile();
    void signalOverDialog_data();
    void signalOverDialog();
    void stopLeavesNothing();
};

void TestEndToEnd::initTestCase()
{
    // As start-up does, before any window exists.
    progressMessageId = platform::registerMessage(toolcontract::progressMessageName);
    QVERIFY(platform::startMessageQueue());
    QVERIFY(!testsupport::systemProgram(QStringLiteral("ffprobe")).isEmpty());
}

void TestEndToEnd::batchWithBrokenFile()
{
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString one = dir.filePath(QStringLiteral("in/one.avi"));
    const QString broken = dir.filePath(QStringLiteral("in/broken.mkv"));
    const QString two = dir.filePath(QStringLiteral("in/two.mkv"));
    QVERIFY(testsupport::makeClip(one, 2));
    QVERIFY(testsupport::makeClip(broken, 3));
    QVERIFY(testsupport::makeClip(two, 3));
    // The header still promises three seconds; most of the frames are gone.
    QFile brokenFile(broken);
    QVERIFY(brokenFile.resize(brokenFile.size() / 3));
    const QString outputFolder = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');

    RealWindow real(outputFolder, {one, broken, two});
    MainWindow &window = real.window;
    auto *table = MainWindowTestAccess::ui(window).tblFiles;
    auto *bar = MainWindowTestAccess::ui(window).prgrsConversion;
    QCOMPARE(table->rowCount(), 3);
    const QVector<uint> durations = MainWindowTestAccess::durations(window);
    QCOMPARE(durations, (QVector<uint>{2, 3, 3}));

    // Connected after the window, so each report is seen with the bar it left.
    QList<Report> reports;
    ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
    connect(&thread, &ConversionThread::fileProgress, this, [&](int index, uint seconds) {
        reports << Report{index, seconds, bar->value()};
    });

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    QStringList coloursAtEnd;
    QString brokenTip;
    dialogs.onDialog = [&](const SeenDialog &) {
        coloursAtEnd = rowColours(table);
        brokenTip = table->item(1, 2)->toolTip();
    };

    auto *convert = MainWindowTestAccess::ui(window).btnConvert;
    QVERIFY(convert->isEnabled());
    QTest::mouseClick(convert, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 180000);
    QTRY_VERIFY(thread.isFinished());

    QCOMPARE(dialogs.seen.first().text,
             QStringLiteral("2 converted, 1 failed.\nCompleted converting the selected files!\n"
                            "The following files failed to be converted:\nbroken.mkv\n"));
    QCOMPARE(coloursAtEnd, (QStringList{"green", "red", "green"}));
    QVERIFY2(brokenTip.startsWith(QStringLiteral("the file ends after ")), qPrintable(brokenTip));

    const QStringList outputs =
        QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(outputs, (QStringList{"one.mp4", "two.mp4"}));
    for (const QString &name : outputs) {
        const QString description = describe(outputFolder + name);
        QVERIFY2(description.contains(QStringLiteral("format_name=mov,mp4")),
                 qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("codec_name=mpeg4")), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("codec_name=aac")), qPrintable(description));
    }

    // The tools post as they go, and each report goes to the file whose tool sent it, whichever
    // files run at the time; the bar, the sum of the files' shares, only moves forward.
    QStringList seen;
    int previous = 0;
    for (const Report &report : std::as_const(reports)) {
        seen << QStringLiteral("%1:%2->%3").arg(report.index).arg(report.seconds).arg(report.bar);
        QVERIFY2(report.index >= 0 && report.index < durations.size()
                     && report.seconds <= durations.at(report.index) + 1,
                 qPrintable(seen.join(QLatin1Char(' '))));
        QVERIFY2(report.bar >= previous, qPrintable(seen.join(QLatin1Char(' '))));
        previous = report.bar;
    }
    QVERIFY2(!reports.isEmpty(), "no report reached the bar");
}

// The user agrees to replace the file as it was when asked: rewritten while the question was
// open, it stays, and the row says why.
void TestEndToEnd::outputChangedWhileAsked()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    const QString input = dir.filePath(QStringLiteral("a.mkv"));
    QVERIFY(testsupport::makeClip(input, 2));
    const QString outputFolder = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    const QString output = outputFolder + QStringLiteral("a.mp4");
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    RealWindow real(outputFolder, {input});
    auto *table = MainWindowTestAccess::ui(real.window).tblFiles;
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Overwrite") << QStringLiteral("New Conversion");
    QStringList coloursAtEnd;
    QString tip;
    dialogs.onDialog = [&](const SeenDialog &dialog) {
        if (dialog.title == QLatin1String("File Exists")) {
            QFile same(output); // the same inode, other content
            if (same.open(QIODevice::ReadWrite))
                same.write("new");
        } else {
            coloursAtEnd = rowColours(table);
            tip = table->item(0, 2)->toolTip();
        }
    };
    QTest::mouseClick(MainWindowTestAccess::ui(real.window).btnConvert, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 60000);

    QCOMPARE(coloursAtEnd, QStringList{"red"});
    QCOMPARE(tip, QStringLiteral("a.mp4 changed after you were asked about it; it is kept"));
    QCOMPARE(testsupport::readFile(output), QByteArray("new"));
    QCOMPARE(QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.mp4"});
}

// A FIFO that nobody writes to hangs FFmpeg; the tool ends it, and the next file converts.
void TestEndToEnd::stalledFileFailsAndBatchGoesOn()
{
    // A short limit, which the reason rounds up to the second, and a short grace for the engine
    // stuck opening the FIFO, where its SIGTERM does not reach.
    qputenv("QUORVEL_STALL_LIMIT_MS", "400");
    qputenv("QUORVEL_ENGINE_GRACE_MS", "200");
    const auto restoreLimit = qScopeGuard([] {
        qunsetenv("QUORVEL_STALL_LIMIT_MS");
        qunsetenv("QUORVEL_ENGINE_GRACE_MS");
    });
    const int probeLimit = MainWindowTestAccess::probeTimeLimitMs();
    MainWindowTestAccess::probeTimeLimitMs() = 1000;
    const auto restoreProbeLimit =
        qScopeGuard([probeLimit] { MainWindowTestAccess::probeTimeLimitMs() = probeLimit; });

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("stuck.avi"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString clip = dir.filePath(QStringLiteral("clip.mkv"));
    QVERIFY(testsupport::makeClip(clip, 1));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString outputFolder = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');

    RealWindow real(outputFolder, {fifo, clip});
    MainWindow &window = real.window;
    auto *table = MainWindowTestAccess::ui(window).tblFiles;
    QCOMPARE(table->rowCount(), 2);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    QStringList coloursAtEnd;
    QString stuckTip;
    dialogs.onDialog = [&](const SeenDialog &) {
        coloursAtEnd = rowColours(table);
        stuckTip = table->item(0, 1)->toolTip();
    };
    QTest::mouseClick(MainWindowTestAccess::ui(window).btnConvert, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 60000);

    QCOMPARE(coloursAtEnd, (QStringList{"red", "green"}));
    QVERIFY2(stuckTip.startsWith(QStringLiteral("no progress for 1 s")), qPrintable(stuckTip));
    QCOMPARE(QDir(outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("clip.mp4")});
}

void TestEndToEnd::programEndsMidFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("outputExists"); // and the helper answers "Overwrite"

    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGTERM while overwriting") << int(SIGTERM) << true;
    // A battery that dies does the same: the old file must still be at its name.
    QTest::newRow("SIGKILL while overwriting") << int(SIGKILL) << true;
}

// However the program ends, its tool and engines end with it and leave no half-written file; an
// output being replaced is still the old file, at its own name.
void TestEndToEnd::programEndsMidFile()
{
    QFETCH(int, signal);
    QFETCH(bool, outputExists);

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mkv"));
    QVERIFY(testsupport::makeClip(clip, 20));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    if (outputExists) {
        QFile old(out + QStringLiteral("/clip.mp4"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the user's old file");
    }
    // An engine that reads at the pace of playback, so that the kill comes mid-file.
    QVERIFY(!testsupport::writeFakeTool(
                 dir.path(), "#!/bin/sh\nexec '"
                                 + QFile::encodeName(testsupport::systemProgram("ffmpeg"))
                                 + "' -re \"$@\"\n")
                 .isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, dir.path());

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--batch"), clip, out + QLatin1Char('/')});
    QVERIFY(program.waitForStarted());
    const auto hidden = [&out] {
        return QDir(out)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^\\."));
    };
    const auto oldFile = [&out] {
        QFile old(out + QStringLiteral("/clip.mp4"));
        return old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray("<missing>");
    };
    // The tool and its engine, and its private folder being written in.
    const auto beingWritten = [&out, &hidden] {
        const QStringList folders = hidden();
        if (folders.size() != 1)
            return false;
        const QFileInfoList files =
            QDir(out + QLatin1Char('/') + folders.first()).entryInfoList(QDir::Files);
        return std::any_of(files.cbegin(), files.cend(), [](const QFileInfo &file) {
            return file.fileName().endsWith(QLatin1String(".mp4")) && file.size() > 0;
        });
    };
    QList<qint64> started;
    QTRY_VERIFY_WITH_TIMEOUT((started = testsupport::descendants(program.processId())).size() >= 2
                                 && beingWritten(),
                             20000);
    started = testsupport::descendants(program.processId());
    if (outputExists)
        QCOMPARE(oldFile(), QByteArray("the user's old file"));

    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    if (signal == SIGTERM) {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
    }
    for (const qint64 pid : std::as_const(started))
        QVERIFY(testsupport::waitGone(pid));
    QTRY_COMPARE_WITH_TIMEOUT(hidden(), QStringList(), 5000);
    if (outputExists) {
        QCOMPARE(oldFile(), QByteArray("the user's old file"));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("clip.mp4")});
    } else {
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

void TestEndToEnd::signalOverDialog_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("powerOff");
    QTest::addColumn<QString>("dialog"); // how its title starts

    for (const int signal : {SIGTERM, SIGHUP}) {
        const QByteArray name = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        QTest::newRow(name + " over the completion dialog")
            << signal << false << QStringLiteral("Conversion Completed!");
        QTest::newRow(name + " over the power-off countdown")
            << signal << true << QStringLiteral("Power off in ");
    }
}

// A logout or a kill while a dialog waits ends the program with 128 plus the signal, not with
// the status of a button nobody pressed; a countdown so ended powers nothing off.
void TestEndToEnd::signalOverDialog()
{
    QFETCH(int, signal);
    QFETCH(bool, powerOff);
    QFETCH(QString, dialog);

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mkv"));
    QVERIFY(testsupport::makeClip(clip, 1));
    const QString titles = dir.filePath(QStringLiteral("dialog.txt"));
    const QString calls = dir.filePath(QStringLiteral("systemctl.txt"));
    QVERIFY(
        !testsupport::writeScript(dir.path(), QStringLiteral("systemctl"),
                                  "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(calls) + "'\n")
             .isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    testsupport::putFirstOnPath(environment, dir.path());

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--window"), clip, dir.path() + QLatin1Char('/'),
                   QLatin1String(powerOff ? "1" : "0"), titles});
    QVERIFY(program.waitForStarted());
    const auto cleanup = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(testsupport::readFile(titles)).startsWith(dialog),
                             60000);

    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal);
    QVERIFY(!QFile::exists(calls));
}

// Stop during a run with the real tool: its tools and engines end at once, no half-written file
// stays, and the list comes back as it was, ready to run again.
void TestEndToEnd::stopLeavesNothing()
{
    QTemporaryDir dir;
    const QStringList clips{dir.filePath(QStringLiteral("one.mkv")),
                            dir.filePath(QStringLiteral("two.mkv"))};
    // Too short to be split, so that they are converted side by side.
    for (const QString &clip : clips)
        QVERIFY(testsupport::makeClip(clip, 8));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    RealWindow real(out + QLatin1Char('/'), clips);
    MainWindow &window = real.window;
    auto *convert = MainWindowTestAccess::ui(window).btnConvert;

    // Engines that read at the pace of playback, so that the stop comes mid-file.
    const QString slow = dir.filePath(QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(slow));
    QVERIFY(!testsupport::writeFakeTool(
                 slow, "#!/bin/sh\nexec '" + QFile::encodeName(testsupport::systemProgram("ffmpeg"))
                           + "' -re \"$@\"\n")
                 .isEmpty());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(slow) + ':' + path);
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    const auto written = [&out] {
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Stop");
    QTest::mouseClick(convert, Qt::LeftButton);
    // A private folder for each file being converted, side by side where there are two cores.
    const int sideBySide = qMin(2, QThread::idealThreadCount());
    QTRY_VERIFY_WITH_TIMEOUT(written().size() == sideBySide, 20000);
    // Each tool and its engine.
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::descendants(QCoreApplication::applicationPid()).size() >= 2 * sideBySide,
        20000);
    const QList<qint64> started = testsupport::descendants(QCoreApplication::applicationPid());

    QTest::mouseClick(convert, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!MainWindowTestAccess::runActive(window), 20000);
    for (const qint64 pid : started)
        QVERIFY(testsupport::waitGone(pid));
    QCOMPARE(written(), QStringList());
    QCOMPARE(rowColours(MainWindowTestAccess::ui(window).tblFiles), (QStringList{"none", "none"}));
    QCOMPARE(MainWindowTestAccess::filePaths(window), clips);
    QVERIFY(convert->isEnabled());
    QCOMPARE(dialogs.seen.size(), 1);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--batch") == 0)
        return batchHelper(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "--window") == 0)
        return windowHelper(argc, argv);
    QApplication app(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endtoend.moc"
