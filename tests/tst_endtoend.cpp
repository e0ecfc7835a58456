// SPDX-License-Identifier: GPL-3.0-or-later
// A batch as a user runs it: real clips, the real encoder tool, the real window and its queue.
#include "dialoganswerer.h"
#include "mainwindow.h"
#include "mainwindowtestaccess.h"
#include "platform.h"
#include "progressbridge.h"
#include "testsupport.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList rowColours(QTableWidget *table)
{
    QStringList colours;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QColor colour = table->item(row, 0)->data(Qt::BackgroundRole).value<QColor>();
        bool same = true;
        for (int column = 1; column < 3; ++column)
            same = same && table->item(row, column)->data(Qt::BackgroundRole) == colour;
        colours << (!same                             ? QStringLiteral("mixed")
                    : colour == QColor(Qt::darkGreen) ? QStringLiteral("green")
                    : colour == QColor(Qt::red)       ? QStringLiteral("red")
                                                      : QStringLiteral("none"));
    }
    return colours;
}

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

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void batchWithBrokenFile();
};

void TestEndToEnd::initTestCase()
{
    // As start-up does, before any window exists.
    progressMessageId = platform::registerMessage("ProgressMessage");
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

    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(testsupport::programDir());
    const auto restoreDir = qScopeGuard([&previousDir] { QDir::setCurrent(previousDir); });

    MainWindow window;
    window.show();
    MainWindowTestAccess::setOutputFolder(window, outputFolder);
    MainWindowTestAccess::addFiles(window, {one, broken, two});
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tblFiles"));
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("prgrsConversion"));
    QCOMPARE(table->rowCount(), 3);
    const QVector<uint> durations = MainWindowTestAccess::durations(window);
    QCOMPARE(durations, (QVector<uint>{2, 3, 3}));

    // Connected after the window, so each report is seen with the bar it left.
    QList<Report> reports;
    ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
    connect(&thread, &ConversionThread::fileProgress, this, [&](int index, uint seconds) {
        reports << Report{index, seconds, bar->value()};
    });

    DialogAnswerer answerer;
    answerer.answers << QStringLiteral("New Conversion");
    QStringList coloursAtEnd;
    answerer.onDialog = [&](const SeenDialog &) { coloursAtEnd = rowColours(table); };

    auto *convert = window.findChild<QPushButton *>(QStringLiteral("btnConvert"));
    QVERIFY(convert->isEnabled());
    QTest::mouseClick(convert, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, 180000);
    QTRY_VERIFY(thread.isFinished());

    QCOMPARE(answerer.seen.first().text,
             QStringLiteral("Completed converting the selected files!\n"
                            "The following files failed to be converted:\nbroken.mkv\n"));
    QCOMPARE(coloursAtEnd, (QStringList{"green", "red", "green"}));

    const QStringList outputs = QDir(outputFolder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(outputs, (QStringList{"one.mp4", "two.mp4"}));
    for (const QString &name : outputs) {
        const QString description = describe(outputFolder + name);
        QVERIFY2(description.contains(QStringLiteral("format_name=mov,mp4")),
                 qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("codec_name=mpeg4")), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("codec_name=aac")), qPrintable(description));
    }

    // The tool posts as it goes; with clips this small its report comes as a file ends, and the
    // worker may have moved on by the time the queue is read, so the report lands in the next
    // file's band. Either way it must have set the bar by the band arithmetic.
    bool movedInBand = false;
    QStringList seen;
    for (const Report &report : std::as_const(reports)) {
        seen << QStringLiteral("%1:%2->%3").arg(report.index).arg(report.seconds).arg(report.bar);
        if (report.index < 0 || report.index >= durations.size() || report.seconds == 0)
            continue;
        const int expected =
            report.index * 100 + int(report.seconds * 100 / durations.at(report.index));
        if (report.bar == expected && expected <= (report.index + 1) * 100)
            movedInBand = true;
    }
    QVERIFY2(movedInBand, qPrintable(seen.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
