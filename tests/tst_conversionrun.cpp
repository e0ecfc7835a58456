// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion run as the window drives it: the bar, the questions, the completion and closing.
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/runfolder.h"
#include "tests/testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/types.h>

using Access = MainWindowTestAccess;

using testsupport::addRow;
using testsupport::readFile;
using testsupport::RunFolder;
using testsupport::startRun;

namespace {

QStringList rowColours(MainWindow &window)
{
    return testsupport::rowColours(Access::ui(window).tblFiles);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

const QString completionTitle = QStringLiteral("Conversion Completed!");
const QString completedText = QStringLiteral("Completed converting the selected files!");
const QStringList completionButtons{QStringLiteral("Open Output Folder"),
                                    QStringLiteral("New Conversion"), QStringLiteral("Exit")};

// The contrast of two colours as the Web Content Accessibility Guidelines reckon it.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
               + 0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The opaque colours of an icon's pixels: what its shape is drawn in.
QSet<QRgb> inkOf(const QIcon &icon)
{
    QSet<QRgb> ink;
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255)
                ink << image.pixel(x, y);
        }
    }
    return ink;
}

} // namespace

class TestConversionRun : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's file manager.
    void openUrl(const QUrl &url) { openedUrls << url; }

public:
    QList<QUrl> openedUrls;

private slots:
    void manyFailuresStayOnScreen();
    void deleteKeyRemovesSelectedRows();
    void progressBar_data();
    void progressBar();
    void progressNeverRunsBackwards();
    void completionMessage_data();
    void completionMessage();
    void exitEndsEventLoopWithZero();
    void runThenNewConversion();
    void existingOutputsIgnoredThenOverwritten();
    void existingOutputWithShutdownChecked();
    void fileFinishesWhileAsked();
    void closeDuringRun_data();
    void closeDuringRun();
    void stopKeepsTheList_data();
    void stopKeepsTheList();
    void oneAnswerForEveryExistingOutput_data();
    void oneAnswerForEveryExistingOutput();
    void closeWhenIdle();
    void closeQuestionEndsWithRun();
    void convertBetweenQueuedCompletions();
    void outputFolderReachesWorkerExactly_data();
    void outputFolderReachesWorkerExactly();
    void failedRowsTellWhy();
    void destroyedWhileQuestionPending();
    void finishedRowsRead_data();
    void finishedRowsRead();
    void runningRowMarkedAndInView();
    void failureBelowAStoppedFileStaysRed();
    void batchMessagesOpenOverTheWindow();
    void windowTextsInTheWindowsContext();
};

// Forty failed files: the dialog names ten and counts the rest, stays within the screen, and its
// details hold every name with its reason.
void TestConversionRun::manyFailuresStayOnScreen()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.useIn(window);
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        names << QStringLiteral("bad%1.avi").arg(i, 2, 10, QLatin1Char('0'));
        addRow(window, folder.input(names.last()), 10);
    }
    addRow(window, folder.input(QStringLiteral("good.avi")), 10);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 60000);

    const SeenDialog &dialog = dialogs.seen.first();
    QCOMPARE(dialog.text, "1 converted, 40 failed.\n" + completedText
                              + "\nThe following files failed to be converted:\n"
                              + names.mid(0, 10).join('\n') + "\nand 30 more\n");
    QCOMPARE(dialog.buttons, completionButtons);
    QStringList details;
    for (const QString &name : std::as_const(names))
        details << name + ": the encoder tool ended with status 1";
    QCOMPARE(dialog.details, details.join('\n'));
    QVERIFY2(
        dialog.height > 0 && dialog.height <= dialog.screenHeight,
        qPrintable(
            QStringLiteral("%1 px on a screen of %2").arg(dialog.height).arg(dialog.screenHeight)));
}

// Delete removes the selected rows, as Remove Selected does, and nothing while a run is on.
void TestConversionRun::deleteKeyRemovesSelectedRows()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("slow.avi")), 10);
    addRow(window, folder.input(QStringLiteral("c.avi")), 10);
    auto *table = Access::ui(window).tblFiles;
    table->setFocus();
    table->item(0, 0)->setSelected(true);
    table->item(2, 1)->setSelected(true);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(Access::fileNames(window), QStringList{"slow.avi"});
    QCOMPARE(table->rowCount(), 1);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(table->rowCount(), 1);
    folder.go();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
}

void TestConversionRun::progressBar_data()
{
    QTest::addColumn<QVector<uint>>("durations");
    QTest::addColumn<bool>("completion");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<int>("expected");

    // The bar starts at 7 of n x 100, so that an ignored report shows as 7.
    const QVector<uint> one{100};
    const QVector<uint> three{100, 200, 300};
    QTest::newRow("below the bar: never backwards") << one << false << 0 << 0u << 7;
    QTest::newRow("one file, 50 s") << one << false << 0 << 50u << 50;
    QTest::newRow("one file, 100 s") << one << false << 0 << 100u << 100;
    // Files may run side by side: each has a share of 100, and the bar shows their sum.
    QTest::newRow("file 1 of three, 100 of 200 s") << three << false << 1 << 100u << 50;
    QTest::newRow("completion of file 1 of three") << three << true << 1 << 0u << 100;
    QTest::newRow("past its length: one file's share") << three << false << 0 << 150u << 100;
    QTest::newRow("past the last file's length") << three << false << 2 << 450u << 100;
    QTest::newRow("truncated, not rounded") << QVector<uint>{3} << false << 0 << 2u << 66;
    QTest::newRow("duration 0: no share") << QVector<uint>{100, 0} << false << 1 << 40u << 7;
    QTest::newRow("index past the list") << one << false << 1 << 10u << 7;
    QTest::newRow("negative index") << one << false << -1 << 10u << 7;
    QTest::newRow("largest report") << QVector<uint>{1} << false << 0 << 4294967295u << 100;
}

void TestConversionRun::progressBar()
{
    QFETCH(QVector<uint>, durations);
    QFETCH(bool, completion);
    QFETCH(int, index);
    QFETCH(uint, seconds);
    QFETCH(int, expected);

    RunFolder folder;
    MainWindow window;
    for (int i = 0; i < durations.size(); ++i)
        addRow(window, folder.input(QStringLiteral("clip%1.avi").arg(i)), durations.at(i));
    auto *bar = Access::ui(window).prgrsConversion;
    bar->setMaximum(int(durations.size()) * 100);
    bar->setValue(7);

    ConversionThread &thread = Access::conversionThread(window);
    if (completion)
        emit thread.fileCompleted(index, true);
    else
        emit thread.fileProgress(index, seconds);
    QCOMPARE(bar->value(), expected);
}

// A tool that changes its way mid-file (parts, then one pass) reports from 0 again; a report
// that comes after its file has ended is late. Neither moves the bar back.
void TestConversionRun::progressNeverRunsBackwards()
{
    RunFolder folder;
    MainWindow window;
    addRow(window, folder.input(QStringLiteral("a.avi")), 100);
    addRow(window, folder.input(QStringLiteral("b.avi")), 100);
    auto *bar = Access::ui(window).prgrsConversion;
    bar->setMaximum(200);
    bar->setValue(0);
    ConversionThread &thread = Access::conversionThread(window);
    QList<int> values;
    for (const uint seconds : {40u, 60u, 0u, 30u, 70u}) {
        emit thread.fileProgress(0, seconds);
        values << bar->value();
    }
    emit thread.fileCompleted(0, true);
    emit thread.fileProgress(0, 90);
    values << bar->value();
    emit thread.fileProgress(1, 10);
    values << bar->value();
    QCOMPARE(values, (QList<int>{40, 60, 60, 60, 70, 100, 110}));
}

void TestConversionRun::completionMessage_data()
{
    QTest::addColumn<QList<bool>>("outcomes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("sizes"); // the informative text's second line

    // Where files failed, the counts come first and the icon is a warning. Each input holds 3
    // bytes, each output 10.
    const QString failedHeader = QStringLiteral("\nThe following files failed to be converted:\n");
    QTest::newRow("all converted")
        << QList<bool>{true, true, true} << completedText << QStringList{"green", "green", "green"}
        << QMessageBox::Information << "Total size: 9 B before, 30 B after.";
    QTest::newRow("two failed, in order")
        << QList<bool>{false, true, false}
        << "1 converted, 2 failed.\n" + completedText + failedHeader + "a.avi\nc.avi\n"
        << QStringList{"red", "green", "red"} << QMessageBox::Warning
        << "Total size: 3 B before, 10 B after.";
    QTest::newRow("all failed") << QList<bool>{false, false, false}
                                << "None of the 3 files could be converted.\n" + completedText
                                       + failedHeader + "a.avi\nb.avi\nc.avi\n"
                                << QStringList{"red", "red", "red"} << QMessageBox::Warning
                                << QString();
}

// The slot alone, fed the worker's signals; a real run follows in runThenNewConversion.
void TestConversionRun::completionMessage()
{
    QFETCH(QList<bool>, outcomes);
    QFETCH(QString, message);
    QFETCH(QStringList, colours);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, sizes);

    RunFolder folder;
    MainWindow window;
    window.show();
    folder.useIn(window);
    const QStringList names{"a.avi", "b.avi", "c.avi"};
    for (const QString &name : names)
        addRow(window, folder.input(name), 10);
    for (int i = 0; i < outcomes.size(); ++i) {
        if (outcomes.at(i))
            writeFile(folder.output(QString(names.at(i)).replace(".avi", ".mp4")), "converted\n");
    }
    auto *bar = Access::ui(window).prgrsConversion;
    bar->setMaximum(300);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    QStringList coloursAtDialog;
    QStringList statesAtDialog; // what the name cell says without colour
    int barAtDialog = -1;
    // Open Output Folder shows the folder and leaves the message for the answer.
    openedUrls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    const auto unsetHandler =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    bool openLeftItOpen = false;
    dialogs.onDialog = [&](const SeenDialog &) {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Open Output Folder"))
                button->click();
        }
        openLeftItOpen = box->isVisible();
        coloursAtDialog = rowColours(window);
        barAtDialog = bar->value();
        for (int row = 0; row < 3; ++row) {
            const QTableWidgetItem *item = Access::ui(window).tblFiles->item(row, 0);
            statesAtDialog << (item->icon().isNull()
                                   ? QStringLiteral("no icon")
                                   : item->data(Qt::AccessibleDescriptionRole).toString());
        }
    };

    ConversionThread &thread = Access::conversionThread(window);
    for (int i = 0; i < outcomes.size(); ++i)
        emit thread.fileCompleted(i, outcomes.at(i));

    QCOMPARE(dialogs.seen.size(), 1);
    const SeenDialog &dialog = dialogs.seen.first();
    QCOMPARE(dialog.title, completionTitle);
    QCOMPARE(dialog.text, message);
    QCOMPARE(dialog.buttons, completionButtons);
    QCOMPARE(dialog.defaultButton, QStringLiteral("New Conversion"));
    QCOMPARE(dialog.icon, icon);
    QVERIFY(openLeftItOpen);
    QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder.outputFolderText())});
    // Where the files are, and what they weigh now.
    QStringList informative{"Output folder: " + folder.outputFolderText()};
    if (!sizes.isEmpty())
        informative << sizes;
    QCOMPARE(dialog.informative, informative.join('\n'));
    QCOMPARE(coloursAtDialog, colours);
    QStringList states;
    for (const QString &colour : std::as_const(colours))
        states << (colour == QLatin1String("green") ? QStringLiteral("converted")
                                                    : QStringLiteral("failed"));
    QCOMPARE(statesAtDialog, states);
    QCOMPARE(barAtDialog, 300);
    // Kept for the message only, until the next run starts.
    QStringList failed;
    for (int i = 0; i < outcomes.size(); ++i) {
        if (!outcomes.at(i))
            failed << names.at(i);
    }
    QCOMPARE(Access::failedFiles(window), failed);
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 0);
}

// main() returns what the event loop returns; "Exit" must make that 0.
void TestConversionRun::exitEndsEventLoopWithZero()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Exit");
    QTimer::singleShot(0, &window,
                       [&window] { emit Access::conversionThread(window).fileCompleted(0, true); });
    // Only the answer may end the loop with 0.
    QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(99); });

    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().title, completionTitle);
    // Nothing is reset on the way out.
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 1);
}

void TestConversionRun::runThenNewConversion()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 100);
    addRow(window, folder.input(QStringLiteral("b.mkv")), 200);
    addRow(window, folder.input(QStringLiteral("c.mov")), 300);
    auto *table = Access::ui(window).tblFiles;
    table->item(1, 0)->setSelected(true);
    table->item(2, 2)->setSelected(true);
    auto *slider = Access::ui(window).sliderQuality;
    slider->setValue(30);
    auto *bar = Access::ui(window).prgrsConversion;
    const QString folderText = folder.outputFolderText();
    const QRect listBefore = table->geometry();

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    QStringList coloursAtDialog;
    bool lockedAtDialog = false;
    dialogs.onDialog = [&](const SeenDialog &) {
        coloursAtDialog = rowColours(window);
        // The run is over, the answer not yet given: still nothing to change or start.
        lockedAtDialog = !Access::ui(window).btnAddFile->isEnabled()
                         && !Access::ui(window).btnRemoveFile->isEnabled()
                         && !Access::ui(window).btnConvert->isEnabled() && bar->isVisible()
                         && table->selectionMode() == QAbstractItemView::NoSelection;
    };

    startRun(window);
    // Locked for the run.
    QVERIFY(!Access::ui(window).btnRemoveFile->isEnabled());
    QVERIFY(table->selectedItems().isEmpty());
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(!Access::ui(window).btnAddFile->isEnabled());
    QVERIFY(!Access::ui(window).btnChangeDir->isEnabled());
    // Convert is Stop, in the same place.
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
    QCOMPARE(Access::ui(window).btnConvert->text(), QStringLiteral("Stop"));
    QVERIFY(!table->acceptDrops());
    QVERIFY(slider->isEnabled());
    QVERIFY(Access::ui(window).chckShutdown->isEnabled());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 300);
    // The bar had its room: the list does not move.
    QCOMPARE(table->geometry(), listBefore);

    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, 20000);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().text, completedText);
    QCOMPARE(coloursAtDialog, (QStringList{"green", "green", "green"}));
    QVERIFY(lockedAtDialog);

    // Back to an empty, editable list; the settings stay.
    QVERIFY(Access::filePaths(window).isEmpty());
    QVERIFY(Access::fileNames(window).isEmpty());
    QVERIFY(Access::durations(window).isEmpty());
    QVERIFY(!bar->isVisible());
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(Access::ui(window).btnAddFile->isEnabled());
    QVERIFY(Access::ui(window).btnChangeDir->isEnabled());
    // Convert follows the list, empty now, and reads as before.
    QVERIFY(!Access::ui(window).btnConvert->isEnabled());
    QCOMPARE(Access::ui(window).btnConvert->text(), QStringLiteral("&Convert File(s)"));
    QVERIFY(table->acceptDrops());
    QCOMPARE(Access::ui(window).txtCurrentDir->toPlainText(), folderText);
    QCOMPARE(slider->value(), 30);
    QVERIFY(Access::conversionThread(window).isFinished());

    // The job: the slider's value as quality, each output in the chosen folder.
    const QStringList calls = folder.calls();
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls.at(0).contains(QStringLiteral(" -aq 30 ")));
    QVERIFY(calls.at(2).endsWith(folder.output(QStringLiteral("c.mp4"))));
    QCOMPARE(readFile(folder.output(QStringLiteral("b.mp4"))), QByteArray("converted\n"));

    // With the list empty, Convert does nothing.
    startRun(window);
    QVERIFY(!bar->isVisible());
    QVERIFY(Access::ui(window).btnAddFile->isEnabled());
    // Once the list changes, the Convert rule takes over again.
    addRow(window, folder.input(QStringLiteral("d.avi")), 10);
    QVERIFY(Access::ui(window).btnConvert->isEnabled());
    table->item(0, 0)->setSelected(true);
    QVERIFY(Access::ui(window).btnRemoveFile->isEnabled());
    QTest::mouseClick(Access::ui(window).btnRemoveFile, Qt::LeftButton);
    QVERIFY(!Access::ui(window).btnConvert->isEnabled());
    QVERIFY(!Access::ui(window).btnRemoveFile->isEnabled());
}

void TestConversionRun::existingOutputsIgnoredThenOverwritten()
{
    RunFolder folder;
    writeFile(folder.output(QStringLiteral("a.mp4")), "old a");
    writeFile(folder.output(QStringLiteral("b.mp4")), "old b");
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("b.avi")), 10);

    DialogWatcher dialogs;
    dialogs.pressEscapeFirst = true;
    dialogs.answers << QStringLiteral("Ignore") << QStringLiteral("Overwrite")
                    << QStringLiteral("New Conversion");
    QStringList coloursAtEnd;
    dialogs.onDialog = [&](const SeenDialog &dialog) {
        // Escape on the completion message would keep the list.
        if (dialogs.seen.size() == 2)
            dialogs.pressEscapeFirst = false;
        if (dialog.title == completionTitle)
            coloursAtEnd = rowColours(window);
    };

    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 3, 20000);

    const QString question =
        QStringLiteral("File: %1 exists in the output directory!\nWould you like to overwrite it?");
    const QStringList questionButtons{QStringLiteral("Overwrite"), QStringLiteral("Ignore")};
    for (int i = 0; i < 2; ++i) {
        const SeenDialog &dialog = dialogs.seen.at(i);
        QCOMPARE(dialog.title, QStringLiteral("File Exists"));
        QCOMPARE(dialog.text,
                 question.arg(i == 0 ? QStringLiteral("a.mp4") : QStringLiteral("b.mp4")));
        QCOMPARE(dialog.buttons, questionButtons);
        QCOMPARE(dialog.defaultButton, QStringLiteral("Overwrite"));
        QCOMPARE(dialog.checkBox, QStringLiteral("Do the same for the other files that exist"));
        QVERIFY(dialog.checkBoxHasKey);
        QVERIFY(dialog.escapeIgnored);
    }
    QCOMPARE(dialogs.seen.at(2).text,
             "1 converted, 1 left as it was (it exists).\n" + completedText
                 + QStringLiteral("\nThe following files failed to be converted:\na.avi\n"));
    // A skip is no failure: no warning icon.
    QCOMPARE(dialogs.seen.at(2).icon, QMessageBox::Information);
    QCOMPARE(coloursAtEnd, (QStringList{"red", "green"}));
    QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("old a"));
    QCOMPARE(readFile(folder.output(QStringLiteral("b.mp4"))), QByteArray("converted\n"));
    QCOMPARE(folder.calls().size(), 1);
}

// b's question is open while a, beside it, finishes: a's row and the bar show it at once.
void TestConversionRun::fileFinishesWhileAsked()
{
    RunFolder folder;
    writeFile(folder.output(QStringLiteral("b.mp4")), "old b");
    MainWindow window;
    window.show();
    Access::conversionThread(window).cores = 2;
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("b.avi")), 10);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Overwrite") << QStringLiteral("New Conversion");
    QStringList coloursWhileAsked;
    int barWhileAsked = -1;
    dialogs.onDialog = [&](const SeenDialog &dialog) {
        if (dialog.title != QStringLiteral("File Exists"))
            return;
        (void)QTest::qWaitFor([&] { return rowColours(window).first() == QStringLiteral("green"); },
                        10000);
        coloursWhileAsked = rowColours(window);
        barWhileAsked = Access::ui(window).prgrsConversion->value();
    };
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);

    QCOMPARE(dialogs.seen.first().title, QStringLiteral("File Exists"));
    QCOMPARE(coloursWhileAsked, (QStringList{"green", "none"}));
    QCOMPARE(barWhileAsked, 100);
    QCOMPARE(dialogs.seen.last().title, completionTitle);
    QCOMPARE(readFile(folder.output(QStringLiteral("b.mp4"))), QByteArray("converted\n"));
}

// With the box checked nobody may be there to answer: the existing output stays and its input
// is skipped. The power-off itself, with its countdown, is tested with a stand-in logind.
void TestConversionRun::existingOutputWithShutdownChecked()
{
    RunFolder folder;
    writeFile(folder.output(QStringLiteral("a.mp4")), "old a");

    MainWindow window;
    window.show();
    folder.useIn(window);
    Access::ui(window).chckShutdown->setChecked(true);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("b.avi")), 10);
    addRow(window, folder.input(QStringLiteral("bad.avi")), 10);

    DialogWatcher dialogs;
    QStringList coloursAtCompletion;
    dialogs.onDialog = [&](const SeenDialog &) { coloursAtCompletion = rowColours(window); };
    dialogs.answers << QStringLiteral("Cancel") << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);

    // The countdown, no question.
    QCOMPARE(dialogs.seen.first().title, QStringLiteral("Power off in 60 s"));
    QVERIFY2(dialogs.seen.first().informative.startsWith(
                 QStringLiteral("1 converted, 1 failed, 1 left as it was (it exists).\n")),
             qPrintable(dialogs.seen.first().informative));
    QCOMPARE(coloursAtCompletion, (QStringList{"red", "green", "red"}));
    QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("old a"));
    QCOMPARE(Access::failedFiles(window), (QStringList{"a.avi", "bad.avi"}));
    QCOMPARE(folder.calls().size(), 2);
}

void TestConversionRun::closeDuringRun_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("outputExists"); // and is to be overwritten

    const QByteArray hanging = "#!/bin/sh\necho $$ >> \"$PWD/tool.pid\"\nexec sleep 60\n";
    QTest::newRow("stop and quit") << hanging << QStringLiteral("Stop and Quit") << true << false;
    QTest::newRow("stop and quit while overwriting")
        << hanging << QStringLiteral("Stop and Quit") << true << true;
    QTest::newRow("go on") << QByteArray("#!/bin/sh\necho $$ >> \"$PWD/tool.pid\"\n"
                                         + testsupport::waitForGo + "echo '##success##'\n")
                           << QStringLiteral("Continue") << false << false;
}

void TestConversionRun::closeDuringRun()
{
    QFETCH(QByteArray, tool);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, outputExists);

    RunFolder folder(tool);
    if (outputExists)
        writeFile(folder.output(QStringLiteral("a.mp4")), "old a");
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("b.avi")), 10);
    const QString pidFile = folder.dir.filePath(QStringLiteral("tool.pid"));

    DialogWatcher dialogs;
    if (outputExists)
        dialogs.answers << QStringLiteral("Overwrite");
    dialogs.answers << answer;
    startRun(window);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
    if (outputExists) // at its name, untouched, while the tool runs
        QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("old a"));

    // Agreed to, the run ends and the window closes before close() returns.
    QCOMPARE(window.close(), closes);
    QCOMPARE(dialogs.seen.size(), outputExists ? 2 : 1);
    QCOMPARE(dialogs.seen.last().text,
             QStringLiteral("A conversion is running. Stop it and quit?"));
    QCOMPARE(dialogs.seen.last().defaultButton, QStringLiteral("Continue"));

    ConversionThread &thread = Access::conversionThread(window);
    if (closes) {
        QVERIFY(!window.isVisible());
        QVERIFY(thread.isFinished());
        // Every tool was ended: one, or two side by side where there are two cores.
        const QList<QByteArray> pids = readFile(pidFile).trimmed().split('\n');
        QCOMPARE(pids.size(), qMin(2, QThread::idealThreadCount()));
        for (const QByteArray &pid : pids)
            QVERIFY(!testsupport::isRunning(pid.toLongLong()));
        QCOMPARE(dialogs.seen.size(), outputExists ? 2 : 1);
        // Stopped, not failed.
        QCOMPARE(rowColours(window).first(), QStringLiteral("none"));
        // The file the user agreed to replace is back, byte for byte, and nothing else is there.
        QCOMPARE(QDir(folder.outputFolderText())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 outputExists ? QStringList{"a.mp4"} : QStringList());
        if (outputExists)
            QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("old a"));
    } else {
        dialogs.answers << QStringLiteral("New Conversion");
        folder.go();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 15000);
        QCOMPARE(dialogs.seen.at(1).title, completionTitle);
        QCOMPARE(dialogs.seen.at(1).text, completedText);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(thread.isFinished());
        // Idle again: closing just closes.
        QVERIFY(window.close());
    }
}

void TestConversionRun::stopKeepsTheList_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("the Stop button") << false;
    QTest::newRow("Escape in the window") << true;
}

// Stop ends the running tools at once and leaves no partial file; the finished file stays green,
// the others plain, and the same list converts again.
void TestConversionRun::stopKeepsTheList()
{
    QFETCH(bool, byEscape);
    RunFolder folder(R"(#!/bin/sh
for last; do :; done
case "$2" in *a.avi) echo converted > "$last"; echo '##success##'; exit 0;; esac
echo $$ >> "$PWD/tool.pid"
exec sleep 60
)");
    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    folder.addRows(window,
                   {QStringLiteral("a.avi"), QStringLiteral("b.avi"), QStringLiteral("c.avi")});
    auto *table = Access::ui(window).tblFiles;
    auto *convert = Access::ui(window).btnConvert;
    const QString pidFile = folder.dir.filePath(QStringLiteral("tool.pid"));
    const int sideBySide = qMin(2, QThread::idealThreadCount());

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Stop");
    startRun(window);
    // a.avi is done; the others hang, side by side where there are two cores.
    QTRY_COMPARE_WITH_TIMEOUT(rowColours(window).first(), QStringLiteral("green"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(pidFile).count('\n'), sideBySide, 10000);
    const QList<QByteArray> pids = readFile(pidFile).trimmed().split('\n');
    if (byEscape) {
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Escape);
    } else {
        QCOMPARE(convert->text(), QStringLiteral("Stop"));
        QTest::mouseClick(convert, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(convert->isEnabled() && !Access::runActive(window), 15000);

    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().text,
             QStringLiteral("Stop the conversion? The files converted so far are kept."));
    QCOMPARE(dialogs.seen.first().defaultButton, QStringLiteral("Stop"));
    for (const QByteArray &pid : pids)
        QVERIFY(!testsupport::isRunning(pid.toLongLong()));
    QCOMPARE(QDir(folder.outputFolderText())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.mp4"});
    QCOMPARE(Access::fileNames(window), (QStringList{"a.avi", "b.avi", "c.avi"}));
    QCOMPARE(rowColours(window), (QStringList{"green", "none", "none"}));
    QCOMPARE(table->item(1, 0)->toolTip(), folder.input(QStringLiteral("b.avi")));
    QCOMPARE(convert->text(), QStringLiteral("&Convert File(s)"));
    QVERIFY(!Access::ui(window).prgrsConversion->isVisible());
    QVERIFY(Access::ui(window).btnAddFile->isEnabled());

    // Convert goes on with the rest: the converted file is neither asked about nor converted
    // again, and Escape on the message keeps the list, each size reading what it became.
    testsupport::writeFakeTool(folder.dir.path(),
                               testsupport::withFakeProbe(testsupport::succeedingTool));
    const QByteArray identity = platform::fileIdentity(folder.output(QStringLiteral("a.mp4")));
    QStringList coloursAtStart;
    connect(
        &Access::conversionThread(window), &ConversionThread::started, this,
        [&] { coloursAtStart = rowColours(window); }, Qt::QueuedConnection);
    dialogs.answers << DialogWatcher::escape;
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 15000);
    QCOMPARE(dialogs.seen.at(1).title, completionTitle);
    QCOMPARE(dialogs.seen.at(1).text, completedText);
    QTRY_VERIFY(convert->isEnabled());
    QCOMPARE(coloursAtStart, (QStringList{"green", "none", "none"}));
    QCOMPARE(rowColours(window), (QStringList{"green", "green", "green"}));
    QCOMPARE(folder.calls().size(), 2);
    QCOMPARE(platform::fileIdentity(folder.output(QStringLiteral("a.mp4"))), identity);
    QCOMPARE(Access::fileNames(window), (QStringList{"a.avi", "b.avi", "c.avi"}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(table->item(row, 2)->text(), QStringLiteral("3 B → 10 B"));
    QCOMPARE(Access::ui(window).prgrsConversion->value(), 300);

    // Once the converted output has changed, it is asked about again.
    writeFile(folder.output(QStringLiteral("a.mp4")), "changed");
    dialogs.answers << QStringLiteral("Ignore") << DialogWatcher::escape;
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 4, 15000);
    QCOMPARE(dialogs.seen.at(2).text,
             QStringLiteral("File: a.mp4 exists in the output directory!\nWould you like to "
                            "overwrite it?"));
    QTRY_VERIFY(convert->isEnabled());
    QCOMPARE(rowColours(window), (QStringList{"red", "green", "green"}));
    QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("changed"));
    QCOMPARE(folder.calls().size(), 2);
}

void TestConversionRun::oneAnswerForEveryExistingOutput_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("colours");
    QTest::newRow("overwrite all")
        << QStringLiteral("Overwrite") << QStringList{"green", "green", "green"};
    QTest::newRow("ignore all") << QStringLiteral("Ignore") << QStringList{"red", "red", "green"};
}

// "Do the same for the other files that exist" answers the batch's later questions; the next
// batch asks again.
void TestConversionRun::oneAnswerForEveryExistingOutput()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, colours);
    RunFolder folder;
    writeFile(folder.output(QStringLiteral("a.mp4")), "old a");
    writeFile(folder.output(QStringLiteral("b.mp4")), "old b");
    MainWindow window;
    window.show();
    folder.addRows(window,
                   {QStringLiteral("a.avi"), QStringLiteral("b.avi"), QStringLiteral("c.avi")});

    DialogWatcher dialogs;
    dialogs.answers << DialogWatcher::checked(answer) << DialogWatcher::escape;
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 15000);
    QCOMPARE(dialogs.seen.at(0).title, QStringLiteral("File Exists"));
    QCOMPARE(dialogs.seen.at(1).title, completionTitle);
    QTRY_VERIFY(Access::ui(window).btnConvert->isEnabled());
    QCOMPARE(rowColours(window), colours);
    const bool overwritten = answer == QLatin1String("Overwrite");
    QCOMPARE(readFile(folder.output(QStringLiteral("b.mp4"))),
             overwritten ? QByteArray("converted\n") : QByteArray("old b"));

    // The answer was for that batch only: the outputs left as they were are asked about again,
    // while the files converted are not converted again.
    const qsizetype asked = colours.count(QStringLiteral("red"));
    for (qsizetype i = 0; i < asked; ++i)
        dialogs.answers << QStringLiteral("Ignore");
    dialogs.answers << DialogWatcher::escape;
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2 + asked + 1, 15000);
    for (qsizetype i = 0; i < asked; ++i)
        QCOMPARE(dialogs.seen.at(2 + i).title, QStringLiteral("File Exists"));
    QCOMPARE(dialogs.seen.last().title, completionTitle);
}

void TestConversionRun::closeWhenIdle()
{
    MainWindow window;
    window.show();
    DialogWatcher dialogs;
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(dialogs.seen.isEmpty());
}

// The run ends while "stop and quit?" is open: the question goes, the completion shows.
void TestConversionRun::closeQuestionEndsWithRun()
{
    RunFolder folder("#!/bin/sh\necho started > \"$PWD/started\"\n" + testsupport::waitForGo
                     + "echo '##success##'\n");
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);

    DialogWatcher dialogs;
    dialogs.answers << QString() << QStringLiteral("New Conversion");
    // The run ends while the question is open.
    dialogs.onDialog = [&](const SeenDialog &) { folder.go(); };
    startRun(window);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.dir.filePath(QStringLiteral("started"))), 10000);
    QVERIFY(!window.close()); // returns once the question has gone

    QCOMPARE(dialogs.seen.size(), 2);
    QCOMPARE(dialogs.seen.at(0).text, QStringLiteral("A conversion is running. Stop it and quit?"));
    QCOMPARE(dialogs.seen.at(1).title, completionTitle);
    QCOMPARE(dialogs.seen.at(1).text, completedText);
    QVERIFY(window.isVisible());
    QVERIFY(!Access::runActive(window));
    QCOMPARE(Access::ui(window).tblFiles->rowCount(), 0);
    QVERIFY(window.close()); // idle again
}

// The worker is gone, its completions still queued: Convert must not start a second run.
void TestConversionRun::convertBetweenQueuedCompletions()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("b.avi")), 10);
    auto *convert = Access::ui(window).btnConvert;

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    ConversionThread &thread = Access::conversionThread(window);
    QVERIFY(thread.wait(20000));        // no event is handled meanwhile: both completions wait
    emit thread.fileCompleted(0, true); // as the first of them is handled
    QCOMPARE(convert->text(), QStringLiteral("Stop"));
    // The button is Stop: its question's loop handles the last completion, which takes the
    // question away and shows the end of the batch. No run starts.
    startRun(window);
    QVERIFY(!thread.isRunning());

    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 10000);
    QCOMPARE(dialogs.seen.first().title, completionTitle);
    QTRY_VERIFY(thread.isFinished());
    testsupport::settle();
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(folder.calls().size(), 2);
    QVERIFY(!convert->isEnabled()); // the list is empty
}

void TestConversionRun::outputFolderReachesWorkerExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no-break space") << QStringLiteral("my\u00a0videos");
    QTest::newRow("line separator") << QStringLiteral("line\u2028separator");
    QTest::newRow("paragraph separator") << QStringLiteral("para\u2029graph");
    QTest::newRow("trailing blank") << QStringLiteral("videos ");
}

void TestConversionRun::outputFolderReachesWorkerExactly()
{
    QFETCH(QString, name);
    RunFolder folder;
    const QString chosen = folder.dir.filePath(name) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(chosen));
    MainWindow window;
    window.show();
    Access::setOutputFolder(window, chosen);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 10000);
    QCOMPARE(dialogs.seen.first().text, completedText);
    QCOMPARE(readFile(chosen + QStringLiteral("a.mp4")), QByteArray("converted\n"));
}

// A red row's cells tell why; the name's tip keeps the path first.
void TestConversionRun::failedRowsTellWhy()
{
    RunFolder folder(R"(#!/bin/sh
for last; do :; done
case "$2" in
*bad*) echo 'some engine detail' >&2
       echo 'ffmpeg (quorvel encoder): not a readable video (Invalid data found)' >&2
       exit 1;;
*mute*) exit 1;;
esac
echo converted > "$last"
echo '##success##'
)");
    writeFile(folder.output(QStringLiteral("kept.mp4")), "old");
    MainWindow window;
    window.show();
    folder.useIn(window);
    const QStringList inputs{
        folder.input(QStringLiteral("bad.avi")), folder.input(QStringLiteral("good.avi")),
        folder.input(QStringLiteral("kept.avi")), folder.input(QStringLiteral("mute.avi"))};
    for (const QString &input : inputs)
        addRow(window, input, 10);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Ignore") << QStringLiteral("New Conversion");
    QList<QStringList> tips;
    QStringList descriptions;
    int hiddenButtons = 0;
    dialogs.onDialog = [&](const SeenDialog &dialog) {
        if (dialog.title != completionTitle)
            return;
        auto *table = Access::ui(window).tblFiles;
        for (int row = 0; row < table->rowCount(); ++row) {
            tips << QStringList{table->item(row, 0)->toolTip(), table->item(row, 1)->toolTip(),
                                table->item(row, 2)->toolTip()};
            // A screen reader reads the reason with the row, not only a mouse's tip.
            for (int column = 0; column < 3; ++column)
                descriptions << table->item(row, column)
                                    ->data(Qt::AccessibleDescriptionRole)
                                    .toString();
        }
        // No button of the message is hidden from sight but shown to screen readers.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            for (QAbstractButton *button : box->buttons())
                hiddenButtons += button->isHidden() ? 1 : 0;
        }
    };
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 10000);
    // The completion message stays as it was.
    QCOMPARE(dialogs.seen.last().text,
             "1 converted, 2 failed, 1 left as it was (it exists).\n" + completedText
                 + QStringLiteral("\nThe following files failed to be converted:\n"
                                  "bad.avi\nkept.avi\nmute.avi\n"));

    const QStringList reasons{QStringLiteral("not a readable video (Invalid data found)"),
                              QString(), QStringLiteral("kept.mp4 exists already"),
                              QStringLiteral("the encoder tool ended with status 1")};
    QCOMPARE(tips.size(), 4);
    for (int row = 0; row < 4; ++row) {
        const QString &reason = reasons.at(row);
        const QString first = reason.isEmpty() ? QString() : QStringLiteral("\n") + reason;
        QCOMPARE(tips.at(row), (QStringList{inputs.at(row) + first, reason, reason}));
        // The first cell says the row's state, then why.
        const QString state = reason.isEmpty() ? QStringLiteral("converted")
                                               : QStringLiteral("failed: ") + reason;
        QCOMPARE(descriptions.mid(row * 3, 3), (QStringList{state, reason, reason}));
    }
    QCOMPARE(hiddenButtons, 0);
}

void TestConversionRun::destroyedWhileQuestionPending()
{
    RunFolder folder;
    writeFile(folder.output(QStringLiteral("a.mp4")), "old a");
    DialogWatcher dialogs;
    {
        MainWindow window;
        folder.useIn(window);
        addRow(window, folder.input(QStringLiteral("a.avi")), 10);
        addRow(window, folder.input(QStringLiteral("b.avi")), 10);
        startRun(window);
        // No event is processed: the worker sits in its question until the window goes.
        QThread::msleep(300);
        QVERIFY(Access::conversionThread(window).isRunning());
    }
    QVERIFY(dialogs.seen.isEmpty());
    QCOMPARE(readFile(folder.output(QStringLiteral("a.mp4"))), QByteArray("old a"));
    QVERIFY(folder.calls().isEmpty());
}

void TestConversionRun::finishedRowsRead_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

// Both kinds of finished row keep their colours, and their text and mark read at 4.5:1 or
// better on them, whatever the theme; screen readers hear how each ended.
void TestConversionRun::finishedRowsRead()
{
    QFETCH(bool, dark);
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    if (dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(palette);
    }
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("good.avi"), QStringLiteral("bad.avi")});

    struct Row
    {
        QColor background;
        QColor text;
        QSet<QRgb> ink;
        QString words;
    };
    QList<Row> rows;
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    dialogs.onDialog = [&](const SeenDialog &) {
        auto *table = Access::ui(window).tblFiles;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            rows << Row{item->background().color(), item->foreground().color(), inkOf(item->icon()),
                        item->data(Qt::AccessibleDescriptionRole).toString()};
            for (int column = 1; column < 3; ++column) {
                QCOMPARE(table->item(row, column)->background(), item->background());
                QCOMPARE(table->item(row, column)->foreground(), item->foreground());
            }
        }
    };
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);

    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).background, QColor(Qt::darkGreen));
    QCOMPARE(rows.at(1).background, QColor(Qt::red));
    QCOMPARE(rows.at(0).words, QStringLiteral("converted"));
    QCOMPARE(rows.at(1).words, QStringLiteral("failed: the encoder tool ended with status 1"));
    for (const Row &row : std::as_const(rows)) {
        QVERIFY2(contrast(row.text, row.background) >= 4.5,
                 qPrintable(row.text.name() + " on " + row.background.name()));
        QVERIFY(!row.ink.isEmpty());
        for (const QRgb ink : row.ink)
            QVERIFY2(contrast(QColor(ink), row.background) >= 4.5,
                     qPrintable(QColor(ink).name() + " on " + row.background.name()));
    }
}

// The rows at work are marked, for the eye and for screen readers, and the furthest one is kept
// in view as the batch goes down a list longer than the window; the progress bar says where the
// batch is.
void TestConversionRun::runningRowMarkedAndInView()
{
    RunFolder folder(R"(#!/bin/sh
for last; do :; done
sleep 0.05
echo converted > "$last"
echo '##success##'
)");
    MainWindow window;
    window.show();
    folder.useIn(window);
    const int count = 24;
    for (int i = 0; i < count; ++i)
        addRow(window, folder.input(QStringLiteral("clip%1.avi").arg(i, 2, 10, QLatin1Char('0'))),
               10);
    auto *table = Access::ui(window).tblFiles;
    auto *bar = Access::ui(window).prgrsConversion;
    table->scrollToTop();

    QList<int> started;
    QStringList problems;
    QStringList tips;
    // Queued after the window's own connection, so the window has handled each start.
    connect(&Access::conversionThread(window), &ConversionThread::fileStarted, this,
            [&](int index) {
                started << index;
                const QTableWidgetItem *item = table->item(index, 0);
                if (item->data(Qt::AccessibleDescriptionRole).toString() != "converting"
                    || item->icon().isNull())
                    problems << QStringLiteral("row %1 not marked").arg(index);
                if (index == *std::max_element(started.cbegin(), started.cend())
                    && !table->viewport()->rect().contains(table->visualItemRect(item)))
                    problems << QStringLiteral("row %1 out of view").arg(index);
                tips << bar->toolTip();
                // In view, not only in the tip.
                if (!bar->isTextVisible() || bar->text() != bar->toolTip())
                    problems << QStringLiteral("the bar reads %1").arg(bar->text());
                QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
                if (bar->accessibleDescription() != bar->toolTip()
                    || access->text(QAccessible::Value) != bar->toolTip()
                    || access->valueInterface()->currentValue() != bar->value())
                    problems << QStringLiteral("the accessible value %1 differs from the tip %2")
                                    .arg(access->text(QAccessible::Value), bar->toolTip());
            });
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    QStringList barAtEnd;
    dialogs.onDialog = [&](const SeenDialog &) {
        barAtEnd << bar->text() << bar->toolTip()
                 << QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value);
    };
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 60000);

    // Over, the bar says how it went, not where it was.
    QCOMPARE(barAtEnd, QStringList(3, QStringLiteral("Done: %1 converted").arg(count)));
    QCOMPARE(started.size(), count);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    const QRegularExpression tip(
        QStringLiteral("^File (\\d+) of %1(, (about \\d+ (h \\d+ )?min|less than a minute) "
                       "left)?$")
            .arg(count));
    for (const QString &text : std::as_const(tips))
        QVERIFY2(tip.match(text).hasMatch(), qPrintable(text));
    QCOMPARE(tip.match(tips.last()).captured(1), QString::number(count));
}

// Side by side, a file that fails while the one above it still runs waits for it, and says so;
// a stop then ends the one above, which goes plain, while the failure stays red with its reason.
void TestConversionRun::failureBelowAStoppedFileStaysRed()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("needs two files side by side");
    RunFolder folder(R"(#!/bin/sh
case "$2" in *bad*) echo 'ffmpeg (quorvel encoder): not a video file, or damaged' >&2; exit 1;; esac
exec sleep 60
)");
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("a.avi"), QStringLiteral("bad.avi")});
    auto *table = Access::ui(window).tblFiles;

    DialogWatcher dialogs;
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(table->item(1, 0)->data(Qt::AccessibleDescriptionRole).toString(),
                              QStringLiteral("finished, waiting for the files above"), 10000);
    QVERIFY(!table->item(1, 0)->icon().isNull());
    QCOMPARE(rowColours(window), (QStringList{"none", "none"}));

    dialogs.answers << QStringLiteral("Stop");
    Access::ui(window).btnConvert->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Access::runActive(window), 15000);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(rowColours(window), (QStringList{"none", "red"}));
    QCOMPARE(table->item(1, 1)->toolTip(), QStringLiteral("not a video file, or damaged"));
    QCOMPARE(table->item(0, 1)->toolTip(), QString());
}

// Every message of a batch opens whole on the screen, centred over the window, batch after
// batch, with a failed file or without. Under a window manager (the test runs again under
// openbox) the frame counts too.
void TestConversionRun::batchMessagesOpenOverTheWindow()
{
    RunFolder folder;
    MainWindow window;
    window.resize(700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // On a display with a window manager, once it has framed the window.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 10000);
    folder.useIn(window);
    addRow(window, folder.input(QStringLiteral("a.avi")), 10);
    addRow(window, folder.input(QStringLiteral("bad.avi")), 10);
    // Asked about in every batch, and left as it is.
    addRow(window, folder.input(QStringLiteral("c.avi")), 10);
    writeFile(folder.output(QStringLiteral("c.mp4")), "old c");

    QStringList problems;
    int answered = 0;
    QPointer<QWidget> current;
    QRect last;
    int steady = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box != current) {
            current = box;
            steady = 0;
            return;
        }
        // Looked at once it has stayed put a while: a window manager places it as it maps it.
        steady = box->geometry() == last ? steady + 1 : 0;
        last = box->geometry();
        if (steady < 5)
            return;
        // The box's inside is what Qt knows for certain (it may not learn of the frame); its
        // title bar is taken to be as high as the window's.
        const QRect inside = box->geometry();
        const QRect windowInside = window.geometry();
        const int titleBar = windowInside.top() - window.frameGeometry().top();
        const QRect screen = box->screen()->availableGeometry();
        const QPoint offset = inside.center() - windowInside.center();
        if (!screen.contains(inside.adjusted(0, -titleBar, 0, 0)))
            problems << QStringLiteral("%1: %2 is not within the screen")
                            .arg(box->windowTitle(), QDebug::toString(inside));
        else if (std::abs(offset.x()) > 2 || std::abs(offset.y()) > 2)
            problems << QStringLiteral("%1: %2,%3 off the window's centre")
                            .arg(box->windowTitle())
                            .arg(offset.x())
                            .arg(offset.y());
        current = nullptr;
        ++answered;
        // Ignore, and keep the list to convert again (Escape on the end message).
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Ignore"))
                return button->click();
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watcher.start(20);
    for (int batch = 0; batch < 8; ++batch) {
        // Half the batches with a failed file, half without.
        if (batch == 4) {
            Access::ui(window).tblFiles->selectRow(1);
            Access::ui(window).btnRemoveFile->click();
            QCOMPARE(Access::fileNames(window), (QStringList{"a.avi", "c.avi"}));
        }
        const int before = answered;
        startRun(window);
        QTRY_VERIFY_WITH_TIMEOUT(answered == before + 2 && !Access::runActive(window)
                                     && Access::ui(window).btnConvert->isEnabled(),
                                 20000);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The window's texts, its dialogs' and its rows' included, are translated in one context, the
// window's, as its translations will be made.
void TestConversionRun::windowTextsInTheWindowsContext()
{
    class Recorder : public QTranslator
    {
    public:
        QSet<QString> contexts;
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *, const char *, int) const override
        {
            const_cast<Recorder *>(this)->contexts.insert(QString::fromLatin1(context));
            return {};
        }
    };
    Recorder recorder;
    QCoreApplication::installTranslator(&recorder);
    const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&recorder); });

    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("a.avi"), QStringLiteral("bad.avi")});
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 15000);

    QSet<QString> ours;
    for (const QString &context : std::as_const(recorder.contexts)) {
        // Qt's own dialogs and widgets have theirs.
        if (!context.startsWith(QLatin1Char('Q')))
            ours << context;
    }
    // The worker's reasons come from the worker.
    ours.remove(QStringLiteral("ConversionThread"));
    ours.remove(QStringLiteral("ToolRunner"));
    QCOMPARE(ours, QSet<QString>{QStringLiteral("MainWindow")});
}

QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
