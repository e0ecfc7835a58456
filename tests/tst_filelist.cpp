// SPDX-License-Identifier: GPL-3.0-or-later
// The window's file list: adding with the duration probe, duplicates, sizes, removal and buttons.
#include "conversion/probebatch.h"
#include "conversion/toolrunner.h"
#include "mainwindow/mainwindow.h"
#include "platform/helpercontract.h"
#include "platform/toolcontract.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using Access = MainWindowTestAccess;

namespace {

const QString couldNot = QStringLiteral("Couldn't estimate duration");

// A probe of f<N>.avi reports N + 10 seconds, so every row has a duration of its own.
const QByteArray numberedTool = "#!/bin/sh\n"
                                "n=$(basename \"$2\" .avi)\n"
                                "printf '$%d$' $(( ${n#f} + 10 ))\n";

// The table and the three lists describe the same files in the same order.
bool listsParallel(MainWindow &window)
{
    QTableWidget *files = Access::ui(window).tblFiles;
    const QStringList &paths = Access::filePaths(window);
    const QStringList &names = Access::fileNames(window);
    const QVector<uint> &durations = Access::durations(window);
    if (files->rowCount() != paths.size() || names.size() != paths.size()
        || durations.size() != paths.size())
        return false;
    for (int row = 0; row < files->rowCount(); ++row) {
        if (!files->item(row, 0) || files->item(row, 0)->text() != names.at(row)
            || files->item(row, 0)->toolTip() != paths.at(row)
            || !paths.at(row).endsWith(QLatin1Char('/') + names.at(row)) || !files->item(row, 1)
            || !files->item(row, 2))
            return false;
    }
    return true;
}

} // namespace

class TestFileList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void probeOutput_data();
    void probeOutput();
    void probeTimeLimit();
    void probeWithRealTool();
    void helperHandsOver_data();
    void helperHandsOver();
    void cameraFolderDropped();
    void answersMayRunEvents();
    void addedRows();
    void badInput();
    void manyFiles();
    void duplicates();
    void manyDuplicatesStayOnScreen();
    void removeRows_data();
    void removeRows();
    void buttonRules();
    void addThroughDialog();
    void rowsKeepTheSelectionsOrder_data();
    void rowsKeepTheSelectionsOrder();
    void cancelHalfWay();
    void eventLoopRunsWhileAdding();
    void firstDialogFolder_data();
    void firstDialogFolder();

private:
    void useTool(const QByteArray &script);
    QString makeFile(const QString &name, qint64 size = 0);

    std::unique_ptr<testsupport::WorkingFolder> toolDir;
    std::unique_ptr<QTemporaryDir> filesDir;
};

void TestFileList::init()
{
    toolDir = std::make_unique<testsupport::WorkingFolder>();
    filesDir = std::make_unique<QTemporaryDir>();
    QVERIFY(toolDir->isValid() && filesDir->isValid());
}

void TestFileList::cleanup()
{
    toolDir.reset();
    filesDir.reset();
}

void TestFileList::rowsKeepTheSelectionsOrder_data()
{
    QTest::addColumn<QByteArray>("slowOne"); // what the probe of f2 does before it answers
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QList<uint>>("durations");

    // It waits for the other five to answer, at most a second where they cannot run beside it.
    QTest::newRow("an earlier file answers last")
        << QByteArray("i=0; while [ $(grep -c -- - probes.log) -lt 5 ] && [ $i -lt 100 ]; do "
                      "sleep 0.01; i=$((i+1)); done")
        << 30000 << QList<uint>{10, 11, 12, 13, 14, 15};
    // A hanging probe delays only its own row: the others go on being probed meanwhile.
    QTest::newRow("a probe that hangs")
        << QByteArray("exec sleep 60") << 1500 << QList<uint>{10, 11, 0, 13, 14, 15};
}

// Probes run side by side and end in any order; rows come in the order of the selection.
void TestFileList::rowsKeepTheSelectionsOrder()
{
    QFETCH(QByteArray, slowOne);
    QFETCH(int, limitMs);
    QFETCH(QList<uint>, durations);
    // Each probe notes its start and its end, so that the test sees how many ran at once.
    useTool("#!/bin/sh\nn=$(basename \"$2\" .avi)\necho + >> probes.log\n[ \"$n\" = f2 ] && "
            + slowOne + "\nprintf '$%d$' $(( ${n#f} + 10 ))\necho - >> probes.log\n");
    const int previousLimit = Access::probeTimeLimitMs();
    Access::probeTimeLimitMs() = limitMs;
    const auto restoreLimit =
        qScopeGuard([previousLimit] { Access::probeTimeLimitMs() = previousLimit; });
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << makeFile(QStringLiteral("f%1.avi").arg(i));

    MainWindow window;
    Access::addFiles(window, paths);

    QCOMPARE(Access::filePaths(window), paths);
    QVERIFY(listsParallel(window));
    QCOMPARE(QList<uint>(Access::durations(window).cbegin(), Access::durations(window).cend()),
             durations);
    int running = 0;
    int most = 0;
    for (const char mark : testsupport::readFile(toolDir->filePath(QStringLiteral("probes.log")))) {
        running += mark == '+' ? 1 : mark == '-' ? -1 : 0;
        most = qMax(most, running);
    }
    // The slow probe leaves time for the others to start beside it, wherever there are cores.
    QVERIFY2(most >= qMin(2, QThread::idealThreadCount()), "the probes ran one after another");
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
    QVERIFY(Access::ui(window).btnAddFile->isEnabled());
}

// Cancel ends the adding at once: the rows so far stay, and so do the duplicates met so far.
void TestFileList::cancelHalfWay()
{
    useTool("#!/bin/sh\nn=$(basename \"$2\" .avi)\n[ \"$n\" = f3 ] && exec sleep 60\n"
            "printf '$%d$' $(( ${n#f} + 10 ))\n");
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << makeFile(QStringLiteral("f%1.avi").arg(i));
    const QStringList selection{
        paths.at(0), paths.at(1), QStringLiteral("/other/F1.avi"), paths.at(2),
        paths.at(3), paths.at(4), QStringLiteral("/other/f4.avi"), paths.at(5)};

    MainWindow window;
    window.show();
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("OK");
    QString shownTitle;
    QString shownLabel;
    QElapsedTimer sinceCancel;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, this, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        // Cancelled once the rows before the hanging probe are in, however busy the machine.
        if (!progress || sinceCancel.isValid() || !progress->labelText().startsWith("3 of 6"))
            return;
        shownTitle = progress->windowTitle();
        shownLabel = progress->labelText();
        QVERIFY(!Access::ui(window).btnConvert->isEnabled());
        QVERIFY(!Access::ui(window).btnAddFile->isEnabled());
        sinceCancel.start();
        const QList<QPushButton *> buttons = progress->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Cancel"));
        buttons.first()->click();
    });
    canceller.start(20);
    Access::addFiles(window, selection);
    const qint64 afterCancel = sinceCancel.elapsed();

    QCOMPARE(shownTitle, QStringLiteral("Adding Files"));
    QCOMPARE(shownLabel, QStringLiteral("3 of 6 files added\nReading f3.avi"));
    QVERIFY2(afterCancel < 2000, "Cancel did not end the adding at once");
    QCOMPARE(Access::filePaths(window), paths.mid(0, 3));
    QVERIFY(listsParallel(window));
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().text,
             QStringLiteral("The folowing files already exist in the list and will not be "
                            "added:\nF1.avi"));
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
}

// The window stays alive while probes run: its event loop goes on.
void TestFileList::eventLoopRunsWhileAdding()
{
    useTool("#!/bin/sh\nsleep 0.5\nprintf '$5$'\n");
    MainWindow window;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    Access::addFiles(window,
                     {makeFile(QStringLiteral("a.avi")), makeFile(QStringLiteral("b.avi"))});
    QCOMPARE(Access::durations(window), (QVector<uint>{5, 5}));
    QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
}

void TestFileList::firstDialogFolder_data()
{
    QTest::addColumn<bool>("videosFolder");
    QTest::newRow("the videos folder") << true;
    QTest::newRow("home, without a videos folder") << false;
}

// The first add dialog of a session opens among the user's videos, the next where the last add
// happened; never in the program's own folder.
void TestFileList::firstDialogFolder()
{
    QFETCH(bool, videosFolder);
    useTool("#!/bin/sh\nprintf '$5$'\n");
    QTemporaryDir home;
    const QString videos = home.filePath(QStringLiteral("My Videos"));
    if (videosFolder)
        QVERIFY(QDir().mkpath(videos));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"" + videos.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", previousConfig);
        qputenv("HOME", previousHome);
    });
    const QString picked = makeFile(QStringLiteral("picked.avi"));

    MainWindow window;
    window.show();
    QStringList openedIn;
    DialogWatcher dialogs;
    dialogs.fileDialogs << [&](QFileDialog *dialog) {
        openedIn << dialog->directory().absolutePath();
        // As typed into the file name field and opened.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(picked);
        static_cast<QDialog *>(dialog)->QDialog::accept();
    } << [&](QFileDialog *dialog) {
        openedIn << dialog->directory().absolutePath();
        dialog->reject();
    };
    QTest::mouseClick(Access::ui(window).btnAddFile, Qt::LeftButton);
    QTest::mouseClick(Access::ui(window).btnAddFile, Qt::LeftButton);

    QCOMPARE(openedIn, (QStringList{videosFolder ? videos : QDir(home.path()).absolutePath(),
                                    QFileInfo(picked).absolutePath()}));
    QCOMPARE(Access::filePaths(window), QStringList{picked});
}

void TestFileList::useTool(const QByteArray &script)
{
    QVERIFY(!testsupport::writeFakeTool(toolDir->path(), script).isEmpty());
}

QString TestFileList::makeFile(const QString &name, qint64 size)
{
    const QString path = filesDir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qWarning("could not make %s", qPrintable(path));
    return path;
}

void TestFileList::probeOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("toolPresent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("seconds");

    QTest::newRow("between dollars")
        << QByteArray("Duration: $3725$ s\n") << true << QStringLiteral("1:2:5") << 3725u;
    QTest::newRow("under a minute")
        << QByteArray("$59$") << true << QStringLiteral("0:0:59") << 59u;
    QTest::newRow("over a day") << QByteArray("$90000$") << true << QStringLiteral("25:0:0")
                                << 90000u;
    QTest::newRow("blanks around the number")
        << QByteArray("$ 61\n$") << true << QStringLiteral("0:1:1") << 61u;
    QTest::newRow("first and last dollar") << QByteArray("$7$ and $8$") << true << couldNot << 0u;
    QTest::newRow("zero") << QByteArray("$0$") << true << couldNot << 0u;
    QTest::newRow("fraction") << QByteArray("$12.5$") << true << couldNot << 0u;
    QTest::newRow("no dollar, number alone")
        << QByteArray("42\n") << true << QStringLiteral("0:0:42") << 42u;
    QTest::newRow("one dollar, the text after it")
        << QByteArray("length$125") << true << QStringLiteral("0:2:5") << 125u;
    QTest::newRow("negative") << QByteArray("$-5$") << true << couldNot << 0u;
    QTest::newRow("too long to count") << QByteArray("$4294967296$") << true << couldNot << 0u;
    QTest::newRow("prints nothing") << QByteArray() << true << couldNot << 0u;
    QTest::newRow("cut at a NUL") << QByteArray("$30", 3).append('\0').append("0$") << true
                                  << QStringLiteral("0:0:30") << 30u;
    QTest::newRow("tool missing") << QByteArray() << false << couldNot << 0u;
}

void TestFileList::probeOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, toolPresent);
    QFETCH(QString, text);
    QFETCH(uint, seconds);

    QFile outputFile(toolDir->filePath(QStringLiteral("output")));
    QVERIFY(outputFile.open(QIODevice::WriteOnly));
    outputFile.write(output);
    outputFile.close();
    if (toolPresent)
        useTool("#!/bin/sh\ncat \"$(dirname \"$0\")/output\"\n");

    // The way Add takes: the probes side by side, their answers read by the window.
    MainWindow window;
    Access::addFiles(window, {makeFile(QStringLiteral("clip.avi"))});
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 1);
    QCOMPARE(Access::ui(window).tblFiles->item(0, 1)->text(), text);
    QCOMPARE(Access::durations(window), QVector<uint>{seconds});
}

void TestFileList::probeTimeLimit()
{
    QCOMPARE(Access::probeTimeLimitMs(), 30000);
    useTool("#!/bin/sh\nexec sleep 600\n");
    const int saved = Access::probeTimeLimitMs();
    Access::probeTimeLimitMs() = 300;
    const auto restore = qScopeGuard([saved] { Access::probeTimeLimitMs() = saved; });

    MainWindow window;
    QElapsedTimer clock;
    clock.start();
    Access::addFiles(window, {makeFile(QStringLiteral("hangs.avi"), 10)});
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 1);
    QCOMPARE(Access::ui(window).tblFiles->item(0, 1)->text(), couldNot);
    QCOMPARE(Access::durations(window), QVector<uint>{0});
    QCOMPARE(Access::ui(window).tblFiles->item(0, 2)->text(), QStringLiteral("10 B"));
}

void TestFileList::probeWithRealTool()
{
    const QString clip = filesDir->filePath(QStringLiteral("two seconds.mp4"));
    QVERIFY(testsupport::makeClip(clip, 2));
    QVERIFY(QDir::setCurrent(testsupport::programDir()));

    // Read by the adding helper; the text file by the tool's own probe after it.
    const QString text = filesDir->filePath(QStringLiteral("notes.avi"));
    QVERIFY(testsupport::writeFakeClip(text, 5));
    MainWindow window;
    Access::addFiles(window, {clip, text});
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 2);
    QCOMPARE(Access::ui(window).tblFiles->item(0, 1)->text(), QStringLiteral("0:0:2"));
    QCOMPARE(Access::durations(window), (QVector<uint>{2, 0}));
}

void TestFileList::helperHandsOver_data()
{
    QTest::addColumn<bool>("helper");         // there is one beside the tool
    QTest::addColumn<QStringList>("names");   // added, in this order
    QTest::addColumn<QList<uint>>("seconds"); // each row's
    QTest::addColumn<QStringList>("byTool");  // the files the tool's own probe was asked about

    // The stand-in helper answers a file with its first line, cannot tell "odd" files, crashes on
    // "crash" files and hangs on "hang" ones; the tool answers with the first line too.
    QTest::newRow("it reads them all") << true << QStringList{"a.avi", "b.avi", "c.avi"}
                                       << QList<uint>{10, 11, 12} << QStringList();
    QTest::newRow("one it cannot tell goes to the tool")
        << true << QStringList{"a.avi", "odd.avi", "c.avi"} << QList<uint>{10, 11, 12}
        << QStringList{"odd.avi"};
    QTest::newRow("a crash costs the file it was reading")
        << true << QStringList{"a.avi", "b.avi", "crash.avi", "d.avi", "e.avi"}
        << QList<uint>{10, 11, 12, 13, 14} << QStringList{"crash.avi"};
    // The tool would hang on it as long.
    QTest::newRow("one that hangs is given up")
        << true << QStringList{"a.avi", "hang.avi", "c.avi", "d.avi"} << QList<uint>{10, 0, 12, 13}
        << QStringList();
    QTest::newRow("without a helper, the tool reads each")
        << false << QStringList{"a.avi", "b.avi"} << QList<uint>{10, 11}
        << QStringList{"a.avi", "b.avi"};
}

// Adding reads many files in one helper process; what it cannot read, or was reading when it
// crashed, goes to the tool's own probe, and a file that hangs it costs only its own row.
void TestFileList::helperHandsOver()
{
    QFETCH(bool, helper);
    QFETCH(QStringList, names);
    QFETCH(QList<uint>, seconds);
    QFETCH(QStringList, byTool);
    useTool("#!/bin/sh\nbasename \"$2\" >> \"$(dirname \"$0\")/tool.log\"\n"
            "printf '$%s$' \"$(head -n 1 \"$2\")\"\n");
    if (helper)
        QVERIFY(!testsupport::writeScript(toolDir->path(),
                                          QLatin1String(helpercontract::programName),
                                          "#!/bin/sh\nk=0\nfor f; do\n  case \"$f\" in\n"
                                          "  *odd*) echo \"$k -\";;\n"
                                          "  *crash*) kill -SEGV $$;;\n"
                                          "  *hang*) exec sleep 60;;\n"
                                          "  *) echo \"$k \\$$(head -n 1 \"$f\")\\$\";;\n"
                                          "  esac\n  k=$((k + 1))\ndone\n")
                     .isEmpty());
    const int previousLimit = Access::probeTimeLimitMs();
    Access::probeTimeLimitMs() = 1000;
    const auto restoreLimit =
        qScopeGuard([previousLimit] { Access::probeTimeLimitMs() = previousLimit; });
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << filesDir->filePath(names.at(i));
        QVERIFY(testsupport::writeFakeClip(paths.last(), uint(10 + i)));
    }

    MainWindow window;
    Access::addFiles(window, paths);
    QCOMPARE(Access::fileNames(window), names);
    QCOMPARE(QList<uint>(Access::durations(window).cbegin(), Access::durations(window).cend()),
             seconds);
    QStringList asked = QString::fromUtf8(testsupport::readFile(toolDir->filePath("tool.log")))
                            .split('\n', Qt::SkipEmptyParts);
    asked.sort();
    QCOMPARE(asked, byTool);
}

// A camera folder dropped: thousands of clips read by the real helpers, several of which end
// while the Adding Files dialog is up and more are still to come. Every clip is added, in order,
// and no helper is read after it has gone, nor killed once it has answered.
void TestFileList::cameraFolderDropped()
{
    const QString clip = filesDir->filePath(QStringLiteral("clip.mp4"));
    QVERIFY(testsupport::makeClip(clip, 2, false));
    const QDir camera(filesDir->filePath(QStringLiteral("DCIM")));
    QVERIFY(camera.mkpath(QStringLiteral(".")));
    QStringList paths;
    for (int i = 0; i < 2500; ++i) {
        paths << camera.filePath(QStringLiteral("VID_%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
        // Hard links: the same clip under each name, as quick to read as thousands of clips.
        QCOMPARE(::link(QFile::encodeName(clip).constData(),
                        QFile::encodeName(paths.last()).constData()),
                 0);
    }
    QVERIFY(QDir::setCurrent(testsupport::programDir()));

    MainWindow window;
    window.show();
    bool dialogShown = false;
    QTimer looker;
    connect(&looker, &QTimer::timeout, this, [&dialogShown] {
        dialogShown =
            dialogShown || qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    });
    looker.start(20);
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    Access::addDroppedPaths(window, {camera.path()});

    QVERIFY(dialogShown);
    QCOMPARE(Access::filePaths(window), paths);
    QCOMPARE(Access::durations(window), QVector<uint>(paths.size(), 2));
    QVERIFY(listsParallel(window));
}

// A receiver of the probes' answers may run events meanwhile, as a modal dialog does: helpers
// that end then are neither read again nor lost, and every file is answered once.
void TestFileList::answersMayRunEvents()
{
    useTool("#!/bin/sh\nprintf '$10$'\n");
    QVERIFY(!testsupport::writeScript(toolDir->path(), QLatin1String(helpercontract::programName),
                                      "#!/bin/sh\nk=0\nout=\nfor f; do\n"
                                      "  out=\"$out$k \\$$(( k + 1 ))\\$\\n\"\n"
                                      "  k=$((k + 1))\ndone\nprintf \"$out\"\n")
                 .isEmpty());
    QStringList paths;
    for (int i = 0; i < 700; ++i)
        paths << filesDir->filePath(QStringLiteral("f%1.avi").arg(i));

    ProbeBatch probes(paths, 2, 5000);
    QList<int> answered;
    connect(&probes, &ProbeBatch::probed, this, [&answered](int index, const QString &answer) {
        answered << index;
        QVERIFY(!answer.isEmpty());
        // Long enough for the helper to have ended.
        if (answered.size() % 100 == 1)
            QTest::qWait(50);
    });
    QSignalSpy finished(&probes, &ProbeBatch::finished);
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    probes.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(answered.size(), paths.size());
    std::sort(answered.begin(), answered.end());
    QCOMPARE(std::unique(answered.begin(), answered.end()), answered.end());
}

void TestFileList::addedRows()
{
    // Each probe notes its arguments, tab-separated, as one line (one write, as probes run side
    // by side), so that the probes' command lines can be checked.
    useTool("#!/bin/sh\n"
            "(IFS='\t'; printf '%s\\n' \"$*\") >> \"$(dirname \"$0\")/arguments\"\n"
            "printf 'Duration: $3725$\\n'\n");
    const QString first = makeFile(QStringLiteral("first clip.avi"), 1536);
    const QString quoted = makeFile(QStringLiteral("back\\slash \"quoted\" $x.MKV"), 100);
    // A sparse file: 5 GiB on paper, nothing on disk.
    const QString huge = makeFile(QStringLiteral("huge.mp4"), qint64(5) * 1024 * 1024 * 1024);
    QCOMPARE(QFileInfo(huge).size(), qint64(5) * 1024 * 1024 * 1024);

    MainWindow window;
    QVERIFY(!Access::ui(window).btnConvert->isEnabled());
    DialogWatcher dialogs;
    Access::addFiles(window, {first, quoted, huge});

    QVERIFY(dialogs.seen.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    QTableWidget *files = Access::ui(window).tblFiles;
    QCOMPARE(files->rowCount(), 3);
    QVERIFY(listsParallel(window));
    QCOMPARE(Access::filePaths(window), (QStringList{first, quoted, huge}));
    QCOMPARE(
        Access::fileNames(window),
        (QStringList{QStringLiteral("first clip.avi"),
                     QStringLiteral("back\\slash \"quoted\" $x.MKV"), QStringLiteral("huge.mp4")}));
    QCOMPARE(Access::durations(window), (QVector<uint>{3725, 3725, 3725}));
    QCOMPARE(files->item(0, 1)->text(), QStringLiteral("1:2:5"));
    QCOMPARE(files->item(0, 2)->text(), QStringLiteral("1.50 KB"));
    QCOMPARE(files->item(1, 2)->text(), QStringLiteral("100 B"));
    QCOMPARE(files->item(2, 2)->text(), QStringLiteral("5120.00 MB"));
    for (int row = 0; row < 3; ++row) {
        QVERIFY(!files->item(row, 0)->data(Qt::TextAlignmentRole).isValid());
        QCOMPARE(files->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(files->item(row, 2)->textAlignment(), int(Qt::AlignCenter));
    }
    QVERIFY(Access::ui(window).btnConvert->isEnabled());

    // Every probe got its path whole, after "-i".
    QFile arguments(toolDir->filePath(QStringLiteral("arguments")));
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QStringList calls = QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts);
    calls.sort();
    QStringList expected;
    for (const QString &path : {first, quoted, huge})
        expected << QStringLiteral("-i\t") + path;
    expected.sort();
    QCOMPARE(calls, expected);
}

void TestFileList::badInput()
{
    useTool("#!/bin/sh\nexit 1\n");
    const QString vanished = filesDir->filePath(QStringLiteral("vanished.avi"));
    const QString empty = makeFile(QStringLiteral("empty.avi"));
    const QString notVideo = makeFile(QStringLiteral("notes.txt"), 12);
    const QString unreadable = makeFile(QStringLiteral("locked.mp4"), 2048);
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::Permissions()));

    MainWindow window;
    Access::addFiles(window, {vanished, empty, notVideo, unreadable});

    QTableWidget *files = Access::ui(window).tblFiles;
    QCOMPARE(files->rowCount(), 4);
    QVERIFY(listsParallel(window));
    QCOMPARE(Access::durations(window), (QVector<uint>{0, 0, 0, 0}));
    const QStringList sizes{QStringLiteral("0 B"), QStringLiteral("0 B"), QStringLiteral("12 B"),
                            QStringLiteral("0.00 MB")};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(files->item(row, 1)->text(), couldNot);
        QCOMPARE(files->item(row, 2)->text(), sizes.at(row));
    }
}

void TestFileList::manyFiles()
{
    useTool(numberedTool);
    QStringList paths;
    for (int i = 0; i < 300; ++i)
        paths.append(filesDir->filePath(QStringLiteral("f%1.avi").arg(i)));
    // The same names again from another folder are all turned away.
    const QStringList again = {QStringLiteral("/elsewhere/F7.avi"),
                               QStringLiteral("/elsewhere/f299.AVI")};

    MainWindow window;
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("OK");
    Access::addFiles(window, paths + again);

    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 300);
    QVERIFY(listsParallel(window));
    QCOMPARE(Access::filePaths(window), paths);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(Access::durations(window).at(i), uint(i + 10));
    QCOMPARE(dialogs.seen.size(), 1);
    QVERIFY(dialogs.seen.first().text.endsWith(QStringLiteral(":\nF7.avi\nf299.AVI")));
}

void TestFileList::duplicates()
{
    useTool("#!/bin/sh\nprintf '$1$'\n");
    MainWindow window;
    DialogWatcher dialogs;
    Access::addFiles(window, {QStringLiteral("/videos/movie.avi")});
    QVERIFY(dialogs.seen.isEmpty());
    dialogs.answers << QStringLiteral("OK");
    // The user reads the warning for a while: the adding's progress, long over, must not come
    // up over it.
    QByteArray onTop;
    dialogs.onDialog = [&onTop](const SeenDialog &) {
        // Longer than the adding dialog's own delay of 500 ms.
        QTest::qWait(700);
        onTop = QApplication::activeModalWidget()->metaObject()->className();
    };

    Access::addFiles(window, {QStringLiteral("/other/Movie.AVI"), QStringLiteral("/videos/new.mp4"),
                              QStringLiteral("/videos/movie.avi"), QStringLiteral("/x/NEW.MP4"),
                              QStringLiteral("/videos/last.mkv")});

    QCOMPARE(Access::fileNames(window),
             (QStringList{QStringLiteral("movie.avi"), QStringLiteral("new.mp4"),
                          QStringLiteral("last.mkv")}));
    QVERIFY(listsParallel(window));
    QCOMPARE(dialogs.seen.size(), 1);
    const SeenDialog &box = dialogs.seen.first();
    QCOMPARE(box.title, QStringLiteral("Duplicate Files"));
    QCOMPARE(box.text,
             QStringLiteral("The folowing files already exist in the list and will not be "
                            "added:\nMovie.AVI\nmovie.avi\nNEW.MP4"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(onTop, QByteArray("QMessageBox"));
}

// Sixty names already listed: the warning names ten and counts the rest, its details hold them
// all, and it stays within the screen.
void TestFileList::manyDuplicatesStayOnScreen()
{
    useTool("#!/bin/sh\nprintf '$1$'\n");
    QStringList paths;
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        names << QStringLiteral("clip%1.avi").arg(i, 2, 10, QLatin1Char('0'));
        paths << QStringLiteral("/videos/") + names.last();
    }
    MainWindow window;
    Access::addFiles(window, paths);
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("OK");
    Access::addFiles(window, paths);

    QCOMPARE(Access::fileNames(window), names);
    QCOMPARE(dialogs.seen.size(), 1);
    const SeenDialog &warning = dialogs.seen.first();
    QCOMPARE(warning.text,
             QStringLiteral("The folowing files already exist in the list and will not be added:\n")
                 + names.mid(0, 10).join('\n') + QStringLiteral("\nand 50 more"));
    QCOMPARE(warning.details, names.join('\n'));
    QVERIFY2(warning.height > 0 && warning.height <= warning.screenHeight,
             qPrintable(QStringLiteral("%1 px on a screen of %2")
                            .arg(warning.height)
                            .arg(warning.screenHeight)));
}

void TestFileList::removeRows_data()
{
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of each selected cell, in order
    QTest::addColumn<bool>("byMouse");

    const QList<QPoint> bothRows{{0, 1}, {1, 1}, {2, 1}, {0, 3}, {1, 3}, {2, 3}};
    QTest::newRow("whole rows, top first") << bothRows << false;
    QTest::newRow("whole rows, bottom first")
        << QList<QPoint>{{2, 3}, {1, 3}, {0, 3}, {0, 1}, {1, 1}, {2, 1}} << false;
    QTest::newRow("one cell each, other columns") << QList<QPoint>{{2, 3}, {1, 1}} << false;
    QTest::newRow("a row and a cell") << QList<QPoint>{{0, 3}, {1, 3}, {2, 3}, {2, 1}} << false;
    QTest::newRow("ctrl-clicks, bottom first") << QList<QPoint>{{2, 3}, {0, 1}} << true;
}

void TestFileList::removeRows()
{
    QFETCH(QList<QPoint>, cells);
    QFETCH(bool, byMouse);

    useTool(numberedTool);
    MainWindow window;
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths.append(filesDir->filePath(QStringLiteral("f%1.avi").arg(i)));
    Access::addFiles(window, paths);
    QTableWidget *files = Access::ui(window).tblFiles;

    if (byMouse) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QPoint &cell : std::as_const(cells)) {
            const QRect rect = files->visualItemRect(files->item(cell.y(), cell.x()));
            QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              rect.center());
        }
    } else {
        for (const QPoint &cell : std::as_const(cells))
            files->selectionModel()->select(files->model()->index(cell.y(), cell.x()),
                                            QItemSelectionModel::Select);
    }
    QVERIFY(Access::ui(window).btnRemoveFile->isEnabled());

    QTest::mouseClick(Access::ui(window).btnRemoveFile, Qt::LeftButton);

    QVERIFY(listsParallel(window));
    QCOMPARE(Access::filePaths(window), (QStringList{paths[0], paths[2], paths[4]}));
    QCOMPARE(Access::durations(window), (QVector<uint>{10, 12, 14}));
    QCOMPARE(files->item(1, 1)->text(), QStringLiteral("0:0:12"));
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
}

void TestFileList::buttonRules()
{
    useTool("#!/bin/sh\nprintf '$5$'\n");
    MainWindow window;
    QTableWidget *files = Access::ui(window).tblFiles;
    QPushButton *remove = Access::ui(window).btnRemoveFile;
    QPushButton *convert = Access::ui(window).btnConvert;
    QVERIFY(!remove->isEnabled() && !convert->isEnabled());

    // Remove with nothing selected on an empty list changes nothing.
    QMetaObject::invokeMethod(&window, "on_btnRemoveFile_clicked");
    QVERIFY(!convert->isEnabled());

    Access::addFiles(window, {QStringLiteral("/v/a.avi"), QStringLiteral("/v/b.avi")});
    QVERIFY(convert->isEnabled());
    QVERIFY(!remove->isEnabled());

    // Remove with nothing selected removes nothing.
    QMetaObject::invokeMethod(&window, "on_btnRemoveFile_clicked");
    QCOMPARE(files->rowCount(), 2);

    files->selectRow(1);
    QVERIFY(remove->isEnabled());
    files->clearSelection();
    QVERIFY(!remove->isEnabled());

    // Editing a cell leaves the lists alone and applies the Convert rule again.
    convert->setEnabled(false);
    files->item(0, 0)->setText(QStringLiteral("renamed.avi"));
    QVERIFY(convert->isEnabled());
    QCOMPARE(Access::fileNames(window),
             (QStringList{QStringLiteral("a.avi"), QStringLiteral("b.avi")}));
    QCOMPARE(Access::filePaths(window).first(), QStringLiteral("/v/a.avi"));

    // The user cannot type over a cell: the row would show a file that the batch does not take.
    const QString duration = files->item(0, 1)->text();
    files->setFocus();
    const QRect cell = files->visualItemRect(files->item(0, 1));
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(files, Qt::Key_F2);
    QTest::keyClicks(files, QStringLiteral("9:9:9"));
    QVERIFY(!files->findChild<QLineEdit *>());
    QCOMPARE(files->item(0, 1)->text(), duration);

    files->selectAll();
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(files->rowCount(), 0);
    QVERIFY(listsParallel(window));
    QVERIFY(!convert->isEnabled());
    QVERIFY(!remove->isEnabled());
}

void TestFileList::addThroughDialog()
{
    useTool("#!/bin/sh\nprintf '$65$'\n");
    const QString folder = filesDir->filePath(QStringLiteral("clips"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : {QStringLiteral("Clip One.Avi"), QStringLiteral("SECOND.MKV"),
                                QStringLiteral("third.webm"), QStringLiteral("notes.txt")}) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    MainWindow window;
    QStringList filters;
    QStringList listedUnderVideo;
    bool typed = false;
    // A user types the folder, then the chosen names, pressing Enter each time.
    DialogWatcher dialogs;
    dialogs.fileDialogs << [&](QFileDialog *dialog) {
        const auto close = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        filters = dialog->nameFilters();
        auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!lineEdit || !model)
            return;

        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            return;
        // Keys go where the keyboard sends them: to the completer's list while it is open.
        const auto pressReturn = [lineEdit] {
            QWidget *popup = QApplication::activePopupWidget();
            QTest::keyClick(popup ? popup : lineEdit, Qt::Key_Return);
        };

        lineEdit->setFocus();
        QTest::keyClicks(lineEdit, folder);
        pressReturn();
        if (!QTest::qWaitFor([&] { return dialog->directory().absolutePath() == folder; }))
            return;
        // The video filter is in force and lets upper-case extensions through.
        const QModelIndex root = model->index(folder);
        if (!QTest::qWaitFor([&] { return model->rowCount(root) >= 3; }))
            return;
        QTest::qWait(200);
        for (int row = 0; row < model->rowCount(root); ++row)
            listedUnderVideo.append(model->index(row, 0, root).data().toString());

        QTest::keyClicks(lineEdit, QStringLiteral("\"SECOND.MKV\" \"Clip One.Avi\""));
        pressReturn();
        typed = true;
    };

    QTest::mouseClick(Access::ui(window).btnAddFile, Qt::LeftButton);

    QVERIFY(typed);
    QCOMPARE(filters,
             (QStringList{QStringLiteral("All Video Files (*.3g2 *.3gp *.asf *.asx *.avi *.flv "
                                         "*.mov *.mp4 *.mpg *.rv *.rm *.rmvb *.vob *.wmv *.mkv "
                                         "*.webm *.m4v *.ts *.mts *.m2ts *.ogv)"),
                          QStringLiteral("All Files (*)")}));
    listedUnderVideo.sort();
    QCOMPARE(listedUnderVideo,
             (QStringList{QStringLiteral("Clip One.Avi"), QStringLiteral("SECOND.MKV"),
                          QStringLiteral("third.webm")}));
    QCOMPARE(Access::filePaths(window), (QStringList{QDir(folder).filePath("SECOND.MKV"),
                                                     QDir(folder).filePath("Clip One.Avi")}));
    QVERIFY(listsParallel(window));
    QCOMPARE(Access::ui(window).tblFiles->item(1, 1)->text(), QStringLiteral("0:1:5"));
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
