// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it starts: form, title, icon, default output folder, chooser, help and closing.
#include "mainwindow/mainwindow.h"
#include "mainwindow/tablewidgetwithmime.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"
#include "ui_mainwindow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Receives what the window hands to the desktop, so that no test opens a real browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in order; help() clears it before each click, so its size
    // afterwards says how many URLs one click sent.
    QList<QUrl> urls;
public slots:
    // Registered with setUrlHandler by the string name "open", so it must stay a slot under this
    // exact name taking a const QUrl&; QDesktopServices calls it instead of starting a program.
    void open(const QUrl &url) { urls << url; }
};

// Points the documents folder at `folder` through the user-dirs file of a private config home.
void setDocumentsFolder(const QString &configHome, const QString &folder)
{
    // mkpath creates the config home and any missing parents, so the user-dirs file can be written
    // into a fresh scratch folder.
    QDir().mkpath(configHome);
    // The file name and the XDG_DOCUMENTS_DIR key follow the XDG user-dirs format, which
    // QStandardPaths reads on Unix-like systems to find the documents folder.
    QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
    // Truncate drops whatever an earlier call wrote, so each call leaves exactly one documents
    // entry; on failure QVERIFY returns from this helper before the environment is changed.
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The path goes in as given, between double quotes, backslashes and all.
    dirs.write("XDG_DOCUMENTS_DIR=\"" + folder.toUtf8() + "\"\n");
    // Set after the file exists, so the next window built looks up the documents folder under this
    // config home instead of the user's own.
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
}

// Returns the text the output-folder box shows; the tests compare it with full paths ending in a
// slash.
QString folderText(MainWindow &window)
{
    return MainWindowTestAccess::ui(window).txtCurrentDir->toPlainText();
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row; every _data
// function supplies the rows that QFETCH reads in the function of the same name without the
// suffix.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsDescribed();
    void resources();
    void formKeepsAGivenObjectName_data();
    void formKeepsAGivenObjectName();
    void formAsDrawn_data();
    void formAsDrawn();
    void fitsTheFont_data();
    void fitsTheFont();
    void resizes();
    void opensWithinTheScreen();
    void focusIsVisible_data();
    void focusIsVisible();
    void tabOrder();
    void metaObjectOrder_data();
    void metaObjectOrder();
    void tabLeavesTheTable();
    void accessibleNames_data();
    void accessibleNames();
    void hiddenBarAndEmptyList();
    void sliderSaysWhatItGives_data();
    void sliderSaysWhatItGives();
    void namesKeepBothEnds();
    void defaultOutputFolder_data();
    void defaultOutputFolder();
    void chooser_data();
    void chooser();
    void mnemonicsOpenTheChooser_data();
    void mnemonicsOpenTheChooser();
    void help_data();
    void help();
    void closingTheWindowEndsTheLoopWithZero();

private:
    // One temporary folder for the whole run, made when the test object is built and removed when
    // it is destroyed; configs, documents folders and picked folders all go inside it.
    QTemporaryDir scratch;
    // The working directory before each test, put back by cleanup because help() changes it.
    QString startDir;
    UrlCatcher catcher; // outlives every test function, so cleanup() can unregister it
};

// Each test starts with the documents folder pointed at scratch/Documents, so a window built here
// reads and creates folders only inside the scratch folder.
void TestMainWindow::init()
{
    // isValid is false when the temporary folder could not be made; every path below would then
    // point nowhere.
    QVERIFY(scratch.isValid());
    startDir = QDir::currentPath();
    setDocumentsFolder(scratch.filePath(QStringLiteral("config")),
                       scratch.filePath(QStringLiteral("Documents")));
}

// Undoes what help() changes: the working directory, and the file URL handler, which would
// otherwise keep sending file URLs to the catcher in later tests.
void TestMainWindow::cleanup()
{
    QDir::setCurrent(startDir);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Builds the real window and checks what a user meets before adding anything: title, size, icon,
// banner, which controls work, the slider's range, the empty table and folder box, and the empty
// lists behind them.
void TestMainWindow::startsAsDescribed()
{
    MainWindow window;
    window.show();
    // Waiting for exposure makes the isVisible checks below meaningful, since a child is only
    // visible once its window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    // Where it opens; it can be resized (see fitsTheFont and resizes).
    QCOMPARE(window.size(), QSize(600, 480));
    QVERIFY(!window.windowIcon().isNull());
    // A 16x16 entry among the icon's sizes shows it was loaded from the multi-size file checked in
    // resources.
    QVERIFY(window.windowIcon().availableSizes().contains(QSize(16, 16)));
    QCOMPARE(MainWindowTestAccess::ui(window).pctBanner->pixmap().size(), QSize(580, 100));

    // Before any file is added the progress bar is hidden and Convert and Remove are disabled; of
    // these, only Add can be used.
    QVERIFY(!MainWindowTestAccess::ui(window).prgrsConversion->isVisible());
    QVERIFY(!MainWindowTestAccess::ui(window).btnConvert->isEnabled());
    QVERIFY(!MainWindowTestAccess::ui(window).btnRemoveFile->isEnabled());
    QVERIFY(MainWindowTestAccess::ui(window).btnAddFile->isEnabled());
    QVERIFY(!MainWindowTestAccess::ui(window).chckShutdown->isChecked());

    // Quality runs from 0 to 99 and starts at 50, the "default" row of sliderSaysWhatItGives.
    auto *slider = MainWindowTestAccess::ui(window).sliderQuality;
    QCOMPARE(slider->value(), 50);
    QCOMPARE(slider->maximum(), 99);

    auto *table = MainWindowTestAccess::ui(window).tblFiles;
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->columnCount(), 3);
    const QStringList headers{QStringLiteral("File Name"), QStringLiteral("Duration"),
                              QStringLiteral("File Size")};
    // The headers are compared column by column, so a column that moved fails at its new place.
    for (int column = 0; column < 3; ++column)
        QCOMPARE(table->horizontalHeaderItem(column)->text(), headers.at(column));
    // The list's vertical scroll bar shows even with no rows; the folder box shows one unwrapped
    // line that scrolls sideways, with no vertical bar.
    QVERIFY(table->verticalScrollBar()->isVisible());

    auto *folder = MainWindowTestAccess::ui(window).txtCurrentDir;
    QVERIFY(folder->isReadOnly());
    QCOMPARE(folder->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(folder->horizontalScrollBar()->isVisible());
    QVERIFY(!folder->verticalScrollBar()->isVisible());

    // The window's per-file lists start empty, in step with the table's zero rows.
    QVERIFY(MainWindowTestAccess::filePaths(window).isEmpty());
    QVERIFY(MainWindowTestAccess::fileNames(window).isEmpty());
    QVERIFY(MainWindowTestAccess::durations(window).isEmpty());
    QVERIFY(MainWindowTestAccess::failedFiles(window).isEmpty());
}

// Checks the images compiled into the resources: the banner's format and size, that its 2x version
// is drawn on its own, and that the icon file holds five square 32-bit images with alpha.
void TestMainWindow::resources()
{
    // QImageReader gets the format and size from the file's header, before any pixels are decoded.
    QImageReader banner(QStringLiteral(":/resources/banners/MP4"));
    QCOMPARE(banner.format(), QByteArray("jpeg"));
    QCOMPARE(banner.size(), QSize(580, 100));
    // Drawn again at twice the size, not blown up: the 2x banner holds more detail.
    const QImage sharp(QStringLiteral(":/resources/banners/MP4@2x"));
    QCOMPARE(sharp.size(), QSize(1160, 200));
    // The 1x banner smoothly scaled to 1160x200 stands for a blown-up 2x; a 2x file made that way
    // would come out equal to it.
    const QImage blownUp =
        banner.read().scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both are brought to RGB32 first, so a mere difference in pixel format does not count as
    // different pixels.
    QVERIFY(sharp.convertToFormat(QImage::Format_RGB32)
            != blownUp.convertToFormat(QImage::Format_RGB32));

    QImageReader ico(QStringLiteral(":/resources/banners/ICON_VIDEO.ico"));
    // Five entries, read in the order 256, 128, 64, 32, 16 as checked after the loop.
    QCOMPARE(ico.imageCount(), 5);
    QList<int> sides;
    for (int i = 0; i < ico.imageCount(); ++i) {
        // jumpToImage selects each entry by index before read, and a failure stops the loop at the
        // entry that could not be reached.
        QVERIFY(ico.jumpToImage(i));
        const QImage image = ico.read();
        QVERIFY2(!image.isNull(), qPrintable(ico.errorString()));
        // Every entry must be 32 bits deep with an alpha channel, and square.
        QCOMPARE(image.depth(), 32);
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.width(), image.height());
        sides << image.width();
    }
    QCOMPARE(sides, QList<int>({256, 128, 64, 32, 16}));

    // A QIcon made from the same file must offer all five sizes; the failure message names the
    // side that is missing.
    const QIcon icon(QStringLiteral(":/resources/banners/ICON_VIDEO.ico"));
    for (int side : {16, 32, 64, 128, 256})
        QVERIFY2(icon.availableSizes().contains(QSize(side, side)),
                 qPrintable(QString::number(side)));
}

// An empty object name lets setupUi give its own, "MainWindow"; a name set beforehand is kept.
void TestMainWindow::formKeepsAGivenObjectName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unnamed window") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("named window") << QStringLiteral("Other") << QStringLiteral("Other");
}

// Runs the generated form on a plain QMainWindow, without MainWindow's constructor, to see only
// what the .ui file sets.
void TestMainWindow::formKeepsAGivenObjectName()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QMainWindow window;
    window.setObjectName(given);
    Ui::MainWindow form;
    form.setupUi(&window);
    QCOMPARE(window.objectName(), expected);
    // This is the form's own title; the title users see is set by MainWindow, as startsAsDescribed
    // checks.
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    // Until the window lets its size go, only the width is held.
    QCOMPARE(window.minimumWidth(), 600);
    QCOMPARE(window.maximumWidth(), 600);
    QCOMPARE(window.maximumHeight(), QWIDGETSIZE_MAX);
    // The file table accepts drops from the form itself, before any window code runs.
    QVERIFY(form.tblFiles->acceptDrops());
}

// One row per widget: its object name, the text it shows, the Alt key its '&' gives, and its
// minimum and maximum size; equal minimum and maximum mean a fixed size.
void TestMainWindow::formAsDrawn_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("mnemonic");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // An empty key sequence marks a widget with no mnemonic; formAsDrawn then skips the uniqueness
    // check.
    const QKeySequence none;
    // Unbounded width at a fixed height of 40, for the folder box, which stretches only sideways.
    const QSize unlimitedWidth40(QWIDGETSIZE_MAX, 40);
    // The banner label shows a pixmap, so its text is empty.
    QTest::newRow("banner") << "pctBanner"
                            << "" << none << QSize(600, 100) << QSize(600, 100);
    QTest::newRow("add") << "btnAddFile"
                         << "&Add Input File..." << QKeySequence("Alt+A") << QSize(131, 23)
                         << QSize(131, 23);
    QTest::newRow("remove") << "btnRemoveFile"
                            << "&Remove Selected" << QKeySequence("Alt+R") << QSize(131, 23)
                            << QSize(131, 23);
    QTest::newRow("help") << "btnHelp"
                          << "&Help" << QKeySequence("Alt+H") << QSize(75, 23) << QSize(75, 23);
    // 100 px wide, not 75: Debian's default font cuts "Output Folder:" off at 75.
    QTest::newRow("folder label") << "label_5"
                                  << "&Output Folder:" << QKeySequence("Alt+O") << QSize(100, 0)
                                  << QSize(100, 16);
    // The placeholder in this system's own separators; the window puts the real folder there.
    QTest::newRow("folder text") << "txtCurrentDir"
                                 << "/Output_Dir/" << none << QSize(0, 40) << unlimitedWidth40;
    QTest::newRow("browse") << "btnChangeDir"
                            << "&Browse..." << QKeySequence("Alt+B") << QSize(75, 23)
                            << QSize(75, 23);
    // The two labels at the slider's ends carry no '&' and so take no key.
    QTest::newRow("smallest") << "label_2"
                              << "Smallest Size" << none << QSize(75, 31) << QSize(75, 31);
    QTest::newRow("highest") << "label_3"
                             << "Highest Quality" << none << QSize(75, 31) << QSize(75, 31);
    // 330 px wide, not 250: Debian's default font needs about 300 for the whole text.
    QTest::newRow("shutdown") << "chckShutdown"
                              << "&Shutdown Computer After Finishing Conversion"
                              << QKeySequence("Alt+S") << QSize(330, 17) << QSize(330, 17);
    QTest::newRow("convert") << "btnConvert"
                             << "&Convert File(s)" << QKeySequence("Alt+C") << QSize(131, 23)
                             << QSize(131, 23);
    // The progress bar matches none of the text branches in formAsDrawn, so its shown text stays
    // empty.
    QTest::newRow("progress") << "prgrsConversion"
                              << "" << none << QSize(0, 10) << QSize(QWIDGETSIZE_MAX, 10);
}

// The form as it comes out of its .ui file, before the window changes anything: every text,
// mnemonic and size limit.
void TestMainWindow::formAsDrawn()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QFETCH(QKeySequence, mnemonic);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    QMainWindow window;
    Ui::MainWindow form;
    form.setupUi(&window);
    // findChild searches all descendants by object name, so the widget may sit in any layout of
    // the form.
    auto *target = window.findChild<QWidget *>(widget);
    QVERIFY(target);
    QString shown;
    // The shown text is read by type: a button's text, a label's text or the plain text edit's
    // contents; any other widget keeps an empty string.
    if (auto *button = qobject_cast<QAbstractButton *>(target))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(target))
        shown = label->text();
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(target))
        shown = edit->toPlainText();
    QCOMPARE(shown, text);
    // QKeySequence::mnemonic takes the letter after '&': "&Browse..." gives Alt+B, and a text with
    // no '&' gives an empty sequence.
    QCOMPARE(QKeySequence::mnemonic(shown), mnemonic);
    QCOMPARE(target->minimumSize(), minimum);
    QCOMPARE(target->maximumSize(), maximum);

    // No other text of the form has the same mnemonic; a label's acts on its buddy.
    if (mnemonic.isEmpty())
        return;
    // Counts every button and label of the form whose text gives the same key; the row's own
    // widget is among them, so a count of exactly 1 means no clash.
    int holders = 0;
    for (const QWidget *other : window.findChildren<QWidget *>()) {
        if (auto *button = qobject_cast<const QAbstractButton *>(other))
            holders += QKeySequence::mnemonic(button->text()) == mnemonic;
        else if (auto *label = qobject_cast<const QLabel *>(other))
            holders += QKeySequence::mnemonic(label->text()) == mnemonic;
    }
    QCOMPARE(holders, 1);
    // The folder label is the only label row with a mnemonic; its buddy must be Browse, so Alt+O
    // opens the same chooser as Alt+B (see mnemonicsOpenTheChooser).
    if (auto *label = qobject_cast<QLabel *>(target))
        QCOMPARE(label->buddy(), form.btnChangeDir);
}

void TestMainWindow::fitsTheFont_data()
{
    QTest::addColumn<qreal>("points"); // 0: the default font
    QTest::newRow("default font") << qreal(0);
    QTest::newRow("12 pt") << qreal(12);
    QTest::newRow("14 pt") << qreal(14);
    QTest::newRow("20 pt") << qreal(20);
}

// At the default font the form keeps its sizes; at a larger one no text is cut off, and the
// window is as large as its form then needs.
void TestMainWindow::fitsTheFont()
{
    // A value of 0 leaves the application font untouched; any other sets that point size before
    // the windows are built.
    QFETCH(qreal, points);
    const QFont original = QApplication::font();
    // The guard puts the application font back when the function returns, failing checks included,
    // so later rows and tests start from the default.
    const auto restore = qScopeGuard([&] { QApplication::setFont(original); });
    if (points > 0) {
        QFont larger = original;
        larger.setPointSizeF(points);
        QApplication::setFont(larger);
    }
    // A bare form built under the same font gives each control's size as the .ui file lays it out,
    // to compare with the real window at the default font.
    QMainWindow drawn;
    Ui::MainWindow form;
    form.setupUi(&drawn);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Each button and check box with text must be wide enough for its text plus the room the style
    // puts round it, and at least one font line tall.
    for (QAbstractButton *control : window.findChildren<QAbstractButton *>()) {
        if (control->text().isEmpty())
            continue;
        // The '&' is taken out because it is not drawn; it only underlines the letter after it.
        const QString text = control->text().remove(QLatin1Char('&'));
        const QFontMetrics metrics = control->fontMetrics();
        // The text and the style's room around it: the box's indicator, a button's margins.
        int room = 2 * control->style()->pixelMetric(QStyle::PM_ButtonMargin);
        // For a check box the room is whatever its size hint adds beyond the text, indicator and
        // spacing included.
        if (auto *box = qobject_cast<QCheckBox *>(control))
            room = box->sizeHint().width() - metrics.horizontalAdvance(text);
        QVERIFY2(control->width() >= metrics.horizontalAdvance(text) + room,
                 qPrintable(text + ": " + QString::number(control->width())));
        QVERIFY2(control->height() >= metrics.height(), qPrintable(text));
        // At the default font every control keeps the size the form gives it, found in the bare
        // form by object name.
        if (points == 0)
            QCOMPARE(control->size(), drawn.findChild<QWidget *>(control->objectName())->size());
    }
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        const QString text = label->text().remove(QLatin1Char('&'));
        // A wrapping label must be as tall as its text needs at its width, and each word must fit
        // across on a line of its own.
        if (label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(text));
            for (const QString &word : text.split(' '))
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(word),
                         qPrintable(word));
        } else {
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
            QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(text));
        }
    }
    // At the default font the window opens at exactly 600x480; at a larger one it may grow but
    // stays at least that size.
    if (points == 0)
        QCOMPARE(window.size(), QSize(600, 480));
    else
        QVERIFY(window.width() >= 600 && window.height() >= 480);
    // In every row the window is at least its minimum size hint, so the layout is never pressed
    // below what its widgets need.
    QVERIFY(window.width() >= window.minimumSizeHint().width());
    QVERIFY(window.height() >= window.minimumSizeHint().height());
}

// The window can be made smaller than the form, for small screens, and larger, the file list
// taking the room.
void TestMainWindow::resizes()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget *table = MainWindowTestAccess::ui(window).tblFiles;
    // A minimum size hint under 560x400 shows the layout can shrink below the form's drawn
    // 600x480.
    QVERIFY(window.minimumSizeHint().height() < 400);
    QVERIFY(window.minimumSizeHint().width() < 560);
    // No maximum is left: the fixed width the form sets (see formKeepsAGivenObjectName) has been
    // lifted.
    QVERIFY(window.maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const QSize tableAt480 = table->size();
    QPushButton *convert = MainWindowTestAccess::ui(window).btnConvert;
    // The distance from Convert's right edge to the window's right edge; if it stays the same
    // after a resize, Convert moves with the right side.
    const auto rightGap = [&] {
        return window.width() - convert->mapTo(&window, QPoint(convert->width(), 0)).x();
    };
    const int gapAt600 = rightGap();

    // From 600x480 to 900x700 adds 300 in width and 220 in height; the table must take all of
    // both, so every other part of the layout keeps its size.
    window.resize(900, 700);
    // QTRY_ polls, processing events, because the window system may apply the resize later.
    QTRY_COMPARE(window.size(), QSize(900, 700));
    QTRY_COMPARE(table->height(), tableAt480.height() + 220);
    QCOMPARE(table->width(), tableAt480.width() + 300);
    QCOMPARE(convert->size(), QSize(131, 23));
    QCOMPARE(rightGap(), gapAt600);

    // Shrunk to its minimum size hint, the window must still hold Convert's bottom-right corner
    // and a table at least 60 pixels tall.
    window.resize(window.minimumSizeHint());
    QTRY_COMPARE(window.size(), window.minimumSizeHint());
    // Everything can still be reached: Convert and the list lie within the window.
    QVERIFY(window.rect().contains(convert->mapTo(&window, convert->rect().bottomRight())));
    QVERIFY(table->height() >= 60);
}

// However low the screen, the window opens within it, Convert and the list on it (CTest runs
// this once more on a screen lower than the form).
void TestMainWindow::opensWithinTheScreen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // availableGeometry leaves out desktop panels, so the frame, title bar included, must fit in
    // what is left.
    const QRect room = window.screen()->availableGeometry();
    QVERIFY2(room.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                   .arg(window.width())
                                                                   .arg(window.height())
                                                                   .arg(room.width())
                                                                   .arg(room.height())));
    QPushButton *convert = MainWindowTestAccess::ui(window).btnConvert;
    QVERIFY(window.rect().contains(convert->mapTo(&window, convert->rect().bottomRight())));
    QVERIFY(MainWindowTestAccess::ui(window).tblFiles->height() >= 60);
    // The drawn 600x480 is required only when the screen has 40 pixels of height to spare beyond
    // it.
    if (room.height() >= 480 + 40)
        QCOMPARE(window.size(), QSize(600, 480));

    // On a screen lower than the form the list shows four rows at least: the banner makes room.
    const QTableWidget *table = MainWindowTestAccess::ui(window).tblFiles;
    // Whole rows that fit: the viewport height divided by the default row height, rounded down;
    // 130 / 30, for example, gives 4.
    const int rows = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
    const bool bannerShown = MainWindowTestAccess::ui(window).pctBanner->isVisible();
    // Passes when the window has its full height, or the list shows four rows, or the banner has
    // been hidden.
    QVERIFY2(window.height() >= 480 || rows >= 4 || !bannerShown,
             qPrintable(QStringLiteral("%1 rows beside the banner").arg(rows)));
    if (room.height() >= 480 + 40)
        QVERIFY(bannerShown);

    // The file choosers of its own fit the screen, their buttons on it.
    for (const char *chooser : {"on_btnAddFile_clicked", "on_btnChangeDir_clicked"}) {
        DialogWatcher dialogs;
        QRect placed;
        dialogs.fileDialogs << [&placed](QFileDialog *dialog) {
            placed = dialog->frameGeometry();
            dialog->reject();
        };
        // A DirectConnection runs the slot in this thread before invokeMethod returns.
        QVERIFY(QMetaObject::invokeMethod(&window, chooser, Qt::DirectConnection));
        QVERIFY2(room.contains(placed), qPrintable(QStringLiteral("%1: %2x%3 on %4x%5")
                                                       .arg(QLatin1String(chooser))
                                                       .arg(placed.width())
                                                       .arg(placed.height())
                                                       .arg(room.width())
                                                       .arg(room.height())));
    }
}

void TestMainWindow::focusIsVisible_data()
{
    QTest::addColumn<QString>("widget");
    QTest::newRow("empty list") << "tblFiles";
    QTest::newRow("folder text") << "txtCurrentDir";
}

// Reached by Tab, the empty list and the folder text look different from how they look without
// the focus, and Tab leads on from them.
void TestMainWindow::focusIsVisible()
{
    QFETCH(QString, widget);
    MainWindow window;
    window.show();
    // Keyboard focus only moves within the active window, so activation is awaited before any Tab
    // is sent.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *target = window.findChild<QWidget *>(widget);
    QVERIFY(target);
    // Putting focus on Add first makes sure the target is unfocused when its unfocused look is
    // grabbed.
    MainWindowTestAccess::ui(window).btnAddFile->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!target->hasFocus());
    const QImage without = target->grab().toImage();
    // Up to 20 Tabs from whichever widget has focus, stopping as soon as the target has it; the
    // bound keeps a chain that never reaches it from looping forever.
    for (int i = 0; i < 20 && !target->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(target->hasFocus());
    // The folder text's caret blinks: one of a few looks shows it.
    bool differs = false;
    // Ten grabs 60 ms apart span about 600 ms; any one that differs from the unfocused image is
    // enough.
    for (int i = 0; i < 10 && !differs; ++i) {
        QTest::qWait(60);
        differs = target->grab().toImage() != without;
    }
    QVERIFY(differs);
    // And Tab leads on: the keyboard is not caught there.
    QTest::keyClick(target, Qt::Key_Tab);
    QVERIFY(!target->hasFocus());
}

void TestMainWindow::tabOrder()
{
    // Walks the focus chain from the table and records each expected widget the first time it is
    // met; widgets not in the list are passed over, so only their relative order is checked.
    MainWindow window;
    const QStringList expected{QStringLiteral("tblFiles"),      QStringLiteral("btnRemoveFile"),
                               QStringLiteral("btnHelp"),       QStringLiteral("btnChangeDir"),
                               QStringLiteral("sliderQuality"), QStringLiteral("chckShutdown"),
                               QStringLiteral("btnConvert")};
    QStringList chain;
    QWidget *widget = MainWindowTestAccess::ui(window).tblFiles;
    // The focus chain is circular, so the walk stops after 200 steps or once all seven names are
    // found.
    for (int i = 0; i < 200 && chain.size() < expected.size();
         ++i, widget = widget->nextInFocusChain())
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
    QCOMPARE(chain, expected);
}

// The lists pin the index order of each class's own signals and slots, so one declared before
// those already listed shifts them and fails here.
void TestMainWindow::metaObjectOrder_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("methods"); // the class's own, in index order

    // The worker's three signals keep 0 to 2; ours come after them.
    QTest::newRow("worker's signals")
        << "ConversionThread"
        << QStringList{"fileCompleted(int,bool)", "fileProgress(int,uint)", "fileExists(QString)",
                       "fileFailed(int,QString)", "fileStarted(int)", "fileSkipped(int,QString)",
                       "fileStopped(int)", "fileWaiting(int)"};
    // The window's ten slots keep 0 to 9, whatever else it declares.
    QTest::newRow("window's slots") << "MainWindow"
                                    << QStringList{"OnFileCompleted(int,bool)",
                                                   "OnFileProgress(int,uint)",
                                                   "OnFileExists(QString)",
                                                   "on_btnAddFile_clicked()",
                                                   "on_btnRemoveFile_clicked()",
                                                   "on_btnChangeDir_clicked()",
                                                   "on_btnConvert_clicked()",
                                                   "on_tblFiles_itemSelectionChanged()",
                                                   "on_tblFiles_itemChanged(QTableWidgetItem*)",
                                                   "on_btnHelp_clicked()",
                                                   "OnFileFailed(int,QString)",
                                                   "OnFileStarted(int)",
                                                   "OnFileSkipped(int,QString)",
                                                   "OnFileStopped(int)",
                                                   "OnFileWaiting(int)"};
}

void TestMainWindow::metaObjectOrder()
{
    QFETCH(QString, className);
    QFETCH(QStringList, methods);
    // Only two class names appear in the data; any name other than MainWindow selects the worker.
    const QMetaObject &meta = className == "MainWindow" ? MainWindow::staticMetaObject
                                                        : ConversionThread::staticMetaObject;
    QStringList own;
    // methodOffset skips inherited methods, so the list starts with the class's own first one;
    // methodSignature gives the name and parameter types, with no return type or parameter names.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        own << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(own, methods);
}

// Once the table has rows, Tab still goes on to the next widget instead of walking the cells.
void TestMainWindow::tabLeavesTheTable()
{
    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTableWidget *table = MainWindowTestAccess::ui(window).tblFiles;
    // Rows are put straight into the table, not through the window's file lists, since only the
    // keyboard is tested.
    table->setRowCount(2);
    table->setColumnCount(3);
    table->setFocus();
    // With a current cell at (0,0) there is a next cell that Tab could walk to.
    table->setCurrentCell(0, 0);
    QVERIFY(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(!table->hasFocus());
    // The next in the form's order that takes focus: Remove is disabled without a selection.
    QCOMPARE(QApplication::focusWidget(), MainWindowTestAccess::ui(window).btnHelp);
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    QTest::newRow("file table") << "tblFiles"
                                << "Files to convert";
    QTest::newRow("folder text") << "txtCurrentDir"
                                 << "Output folder";
    QTest::newRow("slider") << "sliderQuality"
                            << "Quality";
    QTest::newRow("check box") << "chckShutdown"
                               << "Shutdown Computer After Finishing Conversion";
    QTest::newRow("progress bar") << "prgrsConversion"
                                  << "Conversion progress";
}

// Checks the name each widget offers to assistive technology; the check box's is its visible text
// without the '&'.
void TestMainWindow::accessibleNames()
{
    QFETCH(QString, widget);
    QFETCH(QString, name);
    MainWindow window;
    // By object name on purpose: these are the names assistive technology is handed.
    QWidget *found = window.findChild<QWidget *>(widget);
    QVERIFY(found);
    QCOMPARE(found->accessibleName(), name);
}

// Between batches the progress bar is hidden and tells a screen reader no value; the empty list
// says what fills it, until the first row.
void TestMainWindow::hiddenBarAndEmptyList()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QProgressBar *bar = MainWindowTestAccess::ui(window).prgrsConversion;
    QVERIFY(!bar->isVisible());
    // The accessibility interface gives what a screen reader reads: the hidden bar offers no value
    // interface and an empty value text.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(reader);
    QVERIFY(!reader->valueInterface());
    QCOMPARE(reader->text(QAccessible::Value), QString());

    // tblFiles is a TableWidgetWithMime, which holds the hint shown while the list is empty.
    TableWidgetWithMime *table = MainWindowTestAccess::ui(window).tblFiles;
    const QString hint =
        QStringLiteral("Add videos with Add Input File..., or drop files and folders here");
    QCOMPARE(table->emptyText(), hint);
    // Drawn in the empty list only: the first row takes it away.
    const auto inkOf = [table] {
        // Counts the pixels that differ from the bottom-left corner, taken as the background;
        // drawn text raises the count.
        const QImage image = table->viewport()->grab().toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y) != image.pixelColor(0, image.height() - 1);
        }
        return ink;
    };
    const int emptyInk = inkOf();
    // More than 100 differing pixels means the hint is actually drawn, not only stored.
    QVERIFY(emptyInk > 100);
    // One row with an empty item must bring the count under half the empty list's, so the hint is
    // gone.
    table->setRowCount(1);
    table->setItem(0, 0, new QTableWidgetItem());
    QVERIFY2(inkOf() < emptyInk / 2, qPrintable(QString::number(inkOf())));
}

void TestMainWindow::sliderSaysWhatItGives_data()
{
    // Each row gives a slider value and the exact text it must show: 0 gives quantiser 31 and 64
    // kb/s, 50 gives 8 and 144, 99 gives 2 and 320.
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("text");
    QTest::newRow("smallest") << 0 << "Quality 0: video quantiser 31, sound 64 kb/s";
    QTest::newRow("default") << 50 << "Quality 50: video quantiser 8, sound 144 kb/s";
    QTest::newRow("highest") << 99 << "Quality 99: video quantiser 2, sound 320 kb/s";
}

// The slider's number alone means nothing to a user: its tip and its value for screen readers
// say what it gives.
void TestMainWindow::sliderSaysWhatItGives()
{
    QFETCH(int, quality);
    QFETCH(QString, text);
    MainWindow window;
    auto *slider = window.findChild<QSlider *>(QStringLiteral("sliderQuality"));
    QVERIFY(slider);
    // The tip and the accessible value are read straight after setValue, so the window must update
    // them at once.
    slider->setValue(quality);
    QCOMPARE(slider->toolTip(), text);
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::Slider);
    QCOMPARE(access->text(QAccessible::Value), text);
    QCOMPARE(access->valueInterface()->currentValue().toInt(), quality);
    // A screen reader can move it too.
    access->valueInterface()->setCurrentValue(quality == 99 ? 98 : quality + 1);
    QCOMPARE(slider->value(), quality == 99 ? 98 : quality + 1);
}

// Phone clips differ at the end of their names: the name column takes the width the others
// leave, and a long name is cut in the middle.
void TestMainWindow::namesKeepBothEnds()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tblFiles"));
    table->insertRow(0);
    // A name long enough to be cut at this width, beside a duration and a size change in the other
    // two columns.
    table->setItem(0, 0,
                   new QTableWidgetItem(QStringLiteral("VID_20240512_101500123456789_and_"
                                                       "some_more_to_be_long_0012.mp4")));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("0:1:5")));
    table->setItem(0, 2, new QTableWidgetItem(QStringLiteral("13.70 MB → 28.30 MB")));
    QHeaderView *header = table->horizontalHeader();
    // The three sections fill the viewport exactly, with no gap and no overflow.
    QCOMPARE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2),
             table->viewport()->width());
    // The name column is wider than the duration column and the size column fits its whole text,
    // so only names get cut.
    QVERIFY(header->sectionSize(0) > header->sectionSize(1));
    const QFontMetrics metrics(table->font());
    QVERIFY(header->sectionSize(2) >= metrics.horizontalAdvance(table->item(0, 2)->text()));
    // ElideMiddle keeps the start and the end with an ellipsis between, so names that differ only
    // at the end still look different.
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
}

void TestMainWindow::defaultOutputFolder_data()
{
    QTest::addColumn<QString>("documents"); // relative to the scratch folder
    QTest::addColumn<QString>("expected");  // relative to the scratch folder
    QTest::addColumn<bool>("created");
    QTest::newRow("documents folder exists") << "Documents"
                                             << "Documents/Quorvel Output/" << true;
    QTest::newRow("no documents folder yet") << "No/Such/Docs"
                                             << "No/Such/Docs/Quorvel Output/" << true;
    // A trailing slash on the documents path must not double the slash before the output folder's
    // name.
    QTest::newRow("trailing slash") << "Documents/"
                                    << "Documents/Quorvel Output/" << true;
    // The backslash stays part of the folder's name, and a '/' follows it.
    QTest::newRow("backslash in a name") << "My\\Docs"
                                         << "My\\Docs/Quorvel Output/" << true;
    QTest::newRow("output folder exists already") << "Existing"
                                                  << "Existing/Quorvel Output/" << true;
    // "a-file" is a plain file made by defaultOutputFolder, so no folder can be created below it;
    // the path is still shown.
    QTest::newRow("cannot be created") << "a-file/Docs"
                                       << "a-file/Docs/Quorvel Output/" << false;
}

void TestMainWindow::defaultOutputFolder()
{
    QFETCH(QString, documents);
    QFETCH(QString, expected);
    QFETCH(bool, created);
    // Fixtures made for every row: a Documents folder, an output folder that already holds a file,
    // and a plain file that blocks a path.
    QDir().mkpath(scratch.filePath(QStringLiteral("Documents")));
    QDir().mkpath(scratch.filePath(QStringLiteral("Existing/Quorvel Output")));
    QFile kept(scratch.filePath(QStringLiteral("Existing/Quorvel Output/kept.mp4")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("old output");
    kept.close();
    QFile blocker(scratch.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The row's documents path replaces the one init wrote, before the window is built.
    setDocumentsFolder(scratch.filePath(QStringLiteral("config")), scratch.filePath(documents));
    MainWindow window;
    const QString folder = scratch.filePath(expected);
    QCOMPARE(folderText(window), folder);
    // The output folder exists afterwards only in the rows marked created; in the blocked row it
    // is shown but not made.
    QCOMPARE(QFileInfo(folder).isDir(), created);
    // No modal dialog is left open, even when the folder cannot be made.
    QVERIFY(!QApplication::activeModalWidget());
    // kept.mp4 still holds its 10 bytes, "old output", so an output folder that already exists is
    // left as it was.
    QCOMPARE(kept.size(), qint64(10));
}

void TestMainWindow::chooser_data()
{
    QTest::addColumn<QString>("pick"); // relative to the scratch folder; empty: cancel
    QTest::addColumn<QString>("expected");
    QTest::newRow("a folder") << "Out" << scratch.filePath(QStringLiteral("Out/"));
    QTest::newRow("nested folder") << "Video/Out" << scratch.filePath(QStringLiteral("Video/Out/"));
    QTest::newRow("backslash in a name") << "a\\b" << scratch.filePath(QStringLiteral("a\\b/"));
    // Picking the root gives "/" and not "//": a slash is expected only where the path lacks one.
    QTest::newRow("root keeps one slash") << "/"
                                          << "/";
    // Cancel expects an empty string here; chooser swaps in the folder shown before, so cancelling
    // must change nothing.
    QTest::newRow("cancel") << QString() << QString();
}

void TestMainWindow::chooser()
{
    QFETCH(QString, pick);
    QFETCH(QString, expected);
    MainWindow window;
    window.show();
    const QString before = folderText(window);
    if (expected.isEmpty())
        expected = before;
    // An absolute pick such as "/" is used as it is; any other is made under the scratch folder,
    // so the dialog can enter it.
    const QString target = pick.startsWith(QLatin1Char('/')) ? pick : scratch.filePath(pick);
    QDir().mkpath(target);

    QString openedAt;
    QString caption;
    bool dirsOnly = false;
    DialogWatcher dialogs;
    // Records where the dialog opened, its title and whether it shows folders only, then cancels,
    // or accepts with the target as its current folder.
    dialogs.fileDialogs << [&](QFileDialog *dialog) {
        openedAt = dialog->directory().absolutePath() + QLatin1Char('/');
        caption = dialog->windowTitle();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        if (pick.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(target);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept checks the pick
        }
    };
    // A real mouse click on Browse, so the button's click reaches its slot as it would for a user.
    QTest::mouseClick(MainWindowTestAccess::ui(window).btnChangeDir, Qt::LeftButton);

    // The chooser opens in the folder already shown; both end in '/', since one is added to
    // openedAt.
    QCOMPARE(openedAt, before);
    QCOMPARE(caption, QStringLiteral("Output Directory"));
    QVERIFY(dirsOnly);
    QCOMPARE(folderText(window), expected);
}

void TestMainWindow::mnemonicsOpenTheChooser_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Alt+O, through the label's buddy") << int(Qt::Key_O);
    QTest::newRow("Alt+B") << int(Qt::Key_B);
}

void TestMainWindow::mnemonicsOpenTheChooser()
{
    QFETCH(int, key);
    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString before = folderText(window);

    bool opened = false;
    DialogWatcher dialogs;
    dialogs.fileDialogs << [&](QFileDialog *dialog) {
        opened = true;
        dialog->reject();
    };
    // Alt plus the key is sent to the window; Alt+O reaches the chooser through the folder label's
    // buddy, Browse.
    QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
    // QTRY_VERIFY processes events until the handler has run or the timeout passes.
    QTRY_VERIFY(opened);
    // Rejecting the dialog leaves the folder text as it was.
    QCOMPARE(folderText(window), before);
}

void TestMainWindow::help_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("help file in the program's folder") << true;
    QTest::newRow("help file missing") << false;
}

void TestMainWindow::help()
{
    QFETCH(bool, present);
    // The window is built in the folder the program was started from; start-up then moves to
    // the program's folder, where help.html is looked up.
    QVERIFY(QDir::setCurrent(scratch.path()));
    MainWindow window;
    window.show();
    // With present true this is the test program's folder; with false it is an empty folder under
    // scratch, where no help.html can exist, yet the URL must still point there.
    const QString programFolder =
        present ? testsupport::programDir() : scratch.filePath(QStringLiteral("empty"));
    QDir().mkpath(programFolder);
    // The working directory changes only after the window is built, so the URL must come from the
    // directory current at the click.
    QVERIFY(QDir::setCurrent(programFolder));

    catcher.urls.clear();
    // Any file URL the window asks QDesktopServices to open goes to catcher.open instead of a
    // program; cleanup removes the handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTest::mouseClick(MainWindowTestAccess::ui(window).btnHelp, Qt::LeftButton);

    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QVERIFY(QDir::isAbsolutePath(url.toLocalFile()));
    // cleanPath drops a trailing slash and resolves "." and "..", so the folder compares equal to
    // QFileInfo's form of it.
    QCOMPARE(QFileInfo(url.toLocalFile()).absolutePath(), QDir::cleanPath(programFolder));
    QCOMPARE(url.fileName(), QStringLiteral("help.html"));
    // The URL is sent whether or not the file exists; only existence differs between the rows, and
    // no error dialog is left open.
    QCOMPARE(QFileInfo::exists(url.toLocalFile()), present);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::closingTheWindowEndsTheLoopWithZero()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The close is queued on a zero timer so it runs inside exec; closing the last window ends the
    // loop, and exec returns its exit code, 0.
    QTimer::singleShot(0, &window, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test; the
// .moc include builds the meta-objects for the Q_OBJECT classes declared in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
