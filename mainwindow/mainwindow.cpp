// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "conversion/probebatch.h"
#include "conversion/toolrunner.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidgetItem>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A folder as shown and handed on: exactly one trailing "/" ("/" itself stays "/").
QString folderText(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The size a control's text needs, with the room its style puts around the text; what the
// control then grows to where it does not fit is its size hint.
QSize textNeeds(const QWidget *control)
{
    const QFontMetrics metrics = control->fontMetrics();
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(control))
        text = label->text();
    text.remove(QLatin1Char('&'));
    if (const auto *label = qobject_cast<const QLabel *>(control); label && label->wordWrap()) {
        int widest = 0;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, metrics.horizontalAdvance(word));
        const int width = qMax(widest + 2 * label->margin(), control->maximumWidth());
        return {widest + 2 * label->margin(), label->heightForWidth(width)};
    }
    if (qobject_cast<const QPushButton *>(control)) {
        // Not the style's least button width (80 px in Fusion): "Help" fits in 75.
        const QStyle *style = control->style();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control)
                           + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
        return {metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 4};
    }
    return {control->sizeHint().width(), metrics.height()};
}

// The progress bar as screen readers see it: its value in words ("File 5 of 27, about 3 min
// left", the bar's tool tip during a run) as well as its number.
class ProgressAccessible
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    explicit ProgressAccessible(QProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return bar()->toolTip().isEmpty() ? QString::number(bar()->value()) : bar()->toolTip();
        return QAccessibleWidget::text(kind);
    }
    void *interface_cast(QAccessible::InterfaceType kind) override
    {
        if (kind == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(kind);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar *bar() const { return static_cast<QProgressBar *>(widget()); }
};

QAccessibleInterface *progressAccessible(const QString &, QObject *object)
{
    if (object && object->objectName() == QLatin1String("prgrsConversion")
        && qobject_cast<QProgressBar *>(object))
        return new ProgressAccessible(static_cast<QProgressBar *>(object));
    return nullptr;
}

// A mark drawn in the colour of the row's text, so that it reads as well as the text does.
enum class Mark { Converting, Converted, Failed };
QIcon markIcon(Mark mark, const QColor &colour)
{
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 16.0, side / 16.0);
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (mark) {
        case Mark::Converting:
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF{{5, 3}, {13, 8}, {5, 13}});
            break;
        case Mark::Converted:
            painter.drawPolyline(QPolygonF{{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}});
            break;
        case Mark::Failed:
            painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
            break;
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), ui(new Ui::MainWindow)
{
    // Before any widget is looked at by a screen reader, which keeps what it found first.
    static const bool progressAccessibleInstalled = [] {
        QAccessible::installFactory(progressAccessible);
        return true;
    }();
    Q_UNUSED(progressAccessibleInstalled);
    ui->setupUi(this);
    // The banner drawn at twice the size serves screens with more than one pixel per point.
    QIcon banner(QStringLiteral(":/resources/banners/MP4"));
    banner.addFile(QStringLiteral(":/resources/banners/MP4@2x"));
    ui->pctBanner->setPixmap(banner.pixmap(QSize(580, 100), devicePixelRatioF()));
    fitToTextAndScreen();
    setWindowTitle(tr("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/banners/ICON_VIDEO.ico")));

    connect(&conversionThread, &ConversionThread::fileCompleted, this,
            &MainWindow::OnFileCompleted);
    connect(&conversionThread, &ConversionThread::fileExists, this, &MainWindow::OnFileExists,
            Qt::BlockingQueuedConnection);
    connect(&conversionThread, &ConversionThread::fileProgress, this, &MainWindow::OnFileProgress);
    connect(&conversionThread, &ConversionThread::fileFailed, this, &MainWindow::OnFileFailed);
    connect(&conversionThread, &ConversionThread::fileStarted, this, &MainWindow::OnFileStarted);
    // A run stopped for quitting ends without its last completion.
    connect(
        &conversionThread, &QThread::finished, this,
        [this] {
            if (runState != RunState::StoppingToQuit)
                return;
            setRunState(RunState::Finished);
            sleepInhibitor.release();
            close();
        },
        Qt::QueuedConnection);

    setRunState(RunState::Idle);

    // For screen readers: the slider's end labels and the folder's label do not name them.
    ui->tblFiles->setAccessibleName(tr("Files to convert"));
    ui->txtCurrentDir->setAccessibleName(tr("Output folder"));
    ui->sliderQuality->setAccessibleName(tr("Quality"));
    ui->sliderQuality->setAccessibleDescription(
        tr("From smallest size (0) to highest quality (99)"));
    ui->chckShutdown->setAccessibleName(ui->chckShutdown->text().remove(QLatin1Char('&')));
    ui->prgrsConversion->setAccessibleName(tr("Conversion progress"));
    // The folder text can be walked and copied by keyboard too; its caret shows the focus.
    ui->txtCurrentDir->setTextInteractionFlags(Qt::TextSelectableByMouse
                                               | Qt::TextSelectableByKeyboard);
    // Tab follows the form's order instead of walking the table's cells; arrows still move there.
    ui->tblFiles->setTabKeyNavigation(false);
    // Delete removes the selected rows, as Remove Selected does; a cell being edited keeps the
    // key for itself.
    auto *removeKey =
        new QShortcut(QKeySequence::Delete, ui->tblFiles, nullptr, nullptr, Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, [this] {
        if (ui->btnRemoveFile->isEnabled())
            on_btnRemoveFile_clicked();
    });

    const QDir defaultFolder(documentsFolder() + QLatin1Char('/') + windowTitle()
                             + QStringLiteral(" Output/"));
    defaultFolder.mkpath(defaultFolder.absolutePath());
    setOutputFolder(folderText(defaultFolder.absolutePath()));
}

MainWindow::~MainWindow()
{
    // Should the window go while a run is on (the application quit from outside), the worker
    // may be blocked in its fileExists question, waiting for this thread: drop the question,
    // which keeps that file, until the stopped run has ended.
    conversionThread.stop();
    while (!conversionThread.wait(50))
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    delete ui;
}

void MainWindow::fitToTextAndScreen()
{
    // At the default font every control keeps the form's size; a larger font grows the ones
    // whose text no longer fits to what they need.
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui->btnAddFile, ui->btnRemoveFile, ui->btnHelp, ui->label_5, ui->btnChangeDir,
             ui->label_2, ui->label_3, ui->chckShutdown, ui->btnConvert}) {
        const QSize need = textNeeds(control);
        const QSize hint = control->sizeHint();
        if (need.width() > control->maximumWidth()) {
            const int width = qMax(need.width(), hint.width());
            control->setMinimumWidth(width);
            control->setMaximumWidth(width);
        }
        if (need.height() > control->maximumHeight()) {
            const auto *label = qobject_cast<const QLabel *>(control);
            const int height =
                label && label->wordWrap() ? need.height() : qMax(need.height(), hint.height());
            if (control->minimumHeight() > 0)
                control->setMinimumHeight(height);
            control->setMaximumHeight(height);
        }
    }
    // The form's size is where the window opens; it can be resized to fit any screen, the file
    // list taking the room, and the banner keeps its middle.
    const QSize designed = size();
    // The banner may be cut at the sides on a narrow window rather than hold it wide.
    ui->pctBanner->setMinimumWidth(0);
    ui->pctBanner->setMaximumWidth(QWIDGETSIZE_MAX);
    ui->pctBanner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ui->pctBanner->setAlignment(Qt::AlignCenter);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize least = minimumSizeHint();
    QSize wanted = designed.expandedTo(least);
    if (const QScreen *room = screen()) {
        // Room for the frame and title the window manager adds.
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        wanted = wanted.boundedTo(room->availableGeometry().size() - QSize(8, title + 8))
                     .expandedTo(least);
    }
    resize(wanted);
}

QString MainWindow::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void MainWindow::setOutputFolder(const QString &folder)
{
    outputFolder = folder;
    ui->txtCurrentDir->setPlainText(folder);
}

void MainWindow::on_btnChangeDir_clicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Output Directory"), outputFolder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    setOutputFolder(folderText(chosen));
}

void MainWindow::on_btnHelp_clicked()
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QStringLiteral("help.html")).absoluteFilePath()));
}

// ---- The file list ----

int MainWindow::probeTimeLimitMs = 30000;
int MainWindow::powerOffCountdownSeconds = 60;
int MainWindow::powerOffGraceSeconds = 120;

namespace {

// The video types the add dialog offers first; letter case does not matter in Qt's own dialog.
const QString addFileFilter = QStringLiteral(
    "All Video Files (*.3g2 *.3gp *.asf *.asx *.avi *.flv *.mov *.mp4 *.mpg *.rv *.rm *.rmvb "
    "*.vob *.wmv *.mkv *.webm *.m4v *.ts *.mts *.m2ts *.ogv);;All Files (*)");

// The user sees that the program is busy until the adding is done or its dialog shows.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    void restore()
    {
        if (active)
            QGuiApplication::restoreOverrideCursor();
        active = false;
    }

private:
    bool active = true;
};

// Adding that takes longer than this shows its progress, with a way to cancel it.
constexpr int addingDialogDelayMs = 500;

} // namespace

void MainWindow::on_btnAddFile_clicked()
{
    if (!isIdle())
        return;
    // The first dialog of a session opens among the user's videos, later ones where the last
    // add happened; the working directory is the program's own folder.
    if (lastAddFolder.isEmpty()) {
        lastAddFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (lastAddFolder.isEmpty() || !QFileInfo(lastAddFolder).isDir())
            lastAddFolder = QDir::homePath();
    }
    // Qt's own dialog: the native ones of some desktops match the patterns case-sensitively,
    // which would hide "MOVIE.AVI" under "All Video Files".
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, tr("Add File(s)"), lastAddFolder, addFileFilter,
                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!paths.isEmpty())
        lastAddFolder = QFileInfo(paths.first()).absolutePath();
    addFiles(paths);
}

void MainWindow::addFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !isIdle())
        return;

    // The duplicate rule decides up front, in the order of the selection: names added earlier
    // in the same selection count. Each duplicate remembers how far into the selection it was.
    QStringList newPaths;
    QStringList newNames;
    QList<QPair<int, QString>> duplicates; // (number of new files before it, name)
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (fileNames.contains(name, Qt::CaseInsensitive)
            || newNames.contains(name, Qt::CaseInsensitive)) {
            duplicates.append({int(newPaths.size()), name});
            continue;
        }
        newPaths << path;
        newNames << name;
    }

    // The probes run beside the GUI thread, which goes on with its event loop meanwhile; rows
    // are added in the selection's order as soon as a file's answer and every earlier one's are
    // known.
    setRunState(RunState::Adding);
    WaitCursor waitCursor;

    ProbeBatch batch(newPaths, QThread::idealThreadCount(), probeTimeLimitMs);
    probes = &batch;
    QList<std::optional<QString>> answers(newPaths.size());
    int added = 0;
    QProgressDialog progress(this);
    progress.setWindowTitle(tr("Adding Files"));
    progress.setCancelButtonText(tr("Cancel"));
    progress.setRange(0, int(newPaths.size()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(addingDialogDelayMs);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto showProgress = [&] {
        progress.setLabelText(tr("%1 of %2 files added\nReading %3")
                                  .arg(added)
                                  .arg(newPaths.size())
                                  .arg(newNames.value(added)));
        progress.setValue(added);
    };
    showProgress();
    // The dialog takes over from the wait cursor, so that Cancel can be pointed at.
    QTimer::singleShot(addingDialogDelayMs, &progress, [&waitCursor] { waitCursor.restore(); });

    connect(&batch, &ProbeBatch::probed, &progress, [&](int index, const QString &answer) {
        answers[index] = answer;
        while (added < newPaths.size() && answers.at(added)) {
            appendFile(newPaths.at(added), *answers.at(added));
            ++added;
        }
        showProgress();
    });
    connect(&progress, &QProgressDialog::canceled, &batch, &ProbeBatch::cancel);
    QEventLoop loop;
    connect(&batch, &ProbeBatch::finished, &loop, &QEventLoop::quit);
    batch.start();
    if (!batch.isFinished())
        loop.exec();
    batch.cancel(); // should the loop have ended for another reason
    // reset() also stops the dialog's own show timer, which would otherwise bring it up later,
    // over the warning below, when the adding was quicker than the delay.
    progress.reset();
    progress.hide();
    waitCursor.restore();

    const bool closing = runState == RunState::AddingToClose;
    setRunState(RunState::Idle);

    // After a cancel, the duplicates met before the first file left out are still named.
    QStringList skipped;
    for (const auto &[before, name] : std::as_const(duplicates)) {
        if (before <= added)
            skipped << name;
    }
    if (closing) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (skipped.isEmpty())
        return;
    // As at the end of a batch: a long list would push the button off the screen, so the
    // message names the first ones and its details hold them all.
    const QString text = tr("The folowing files already exist in the list and will not be added:")
                         + QLatin1Char('\n') + namesToShow(skipped).join(QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Warning, tr("Duplicate Files"), text, QMessageBox::Ok, this);
    if (skipped.size() > maxListedNames)
        box.setDetailedText(skipped.join(QLatin1Char('\n')));
    box.exec();
}

void MainWindow::appendFile(const QString &path, const QString &probeAnswer)
{
    uint seconds = 0;
    const QString duration = estimateDuration(path, &seconds, &probeAnswer);
    QTableWidget *table = ui->tblFiles;
    const QString name = QFileInfo(path).fileName();
    const int row = table->rowCount();
    table->insertRow(row);

    auto *nameItem = new QTableWidgetItem(name);
    nameItem->setToolTip(path);
    table->setItem(row, 0, nameItem);

    auto *durationItem = new QTableWidgetItem(duration);
    durationItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 1, durationItem);

    auto *sizeItem = new QTableWidgetItem(formatFileSize(QFileInfo(path).size()));
    sizeItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 2, sizeItem);

    fileNames.append(name);
    filePaths.append(path);
    durations.append(seconds);
}

QString MainWindow::durationText(qlonglong seconds)
{
    if (seconds <= 0)
        return tr("Couldn't estimate duration");
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60)
        .arg(seconds % 60);
}

QString MainWindow::estimateDuration(QString filePath, uint *seconds, const QString *probeAnswer)
{
    const qlonglong number = toolcontract::parseProbeAnswer(
        probeAnswer ? *probeAnswer : ::probeAnswer(filePath, probeTimeLimitMs));
    // No duration, or none that fits, counts as unknown: 0, never a huge unsigned number that
    // would make the file look endless to the batch.
    const qlonglong known = number > 0 && number <= std::numeric_limits<uint>::max() ? number : 0;
    if (seconds)
        *seconds = uint(known);
    return durationText(known);
}

QString MainWindow::formatFileSize(qint64 size)
{
    const qint64 k = size / 1024;
    if (k == 0)
        return QString::number(size) + QStringLiteral(" B");
    if (k == 1)
        return QString::number(size / 1024.0, 'f', 2) + QStringLiteral(" KB");
    return QString::number(size / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

void MainWindow::on_btnRemoveFile_clicked()
{
    if (!isIdle())
        return;
    QTableWidget *table = ui->tblFiles;
    QList<int> rows;
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    for (const QTableWidgetItem *item : selected)
        rows.append(item->row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    int removed = 0;
    for (const int row : std::as_const(rows)) {
        const int i = row - removed;
        filePaths.removeAt(i);
        fileNames.removeAt(i);
        durations.removeAt(i);
        for (int column = 0; column < 3; ++column)
            delete table->takeItem(i, column);
        table->removeRow(i);
        ++removed;
    }
    setRunState(RunState::Idle);
}

void MainWindow::on_tblFiles_itemSelectionChanged()
{
    setRunState(runState);
}

void MainWindow::on_tblFiles_itemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item);
    // The Convert rule: it takes over again once the list changes after "New Conversion".
    if (isIdle() && !conversionThread.isRunning())
        setRunState(RunState::Idle);
}

void MainWindow::setRunState(RunState state)
{
    runState = state;
    const bool idle = isIdle();
    const bool running = !idle && !isAdding();
    ui->btnAddFile->setEnabled(idle);
    ui->btnChangeDir->setEnabled(idle);
    ui->btnRemoveFile->setEnabled(idle && !ui->tblFiles->selectedItems().isEmpty());
    ui->btnConvert->setEnabled(state == RunState::IdleAfterRun
                               || (idle && ui->tblFiles->rowCount() > 0));
    ui->tblFiles->setSelectionMode(running ? QAbstractItemView::NoSelection
                                           : QAbstractItemView::ExtendedSelection);
    ui->prgrsConversion->setVisible(running);
    if (!isRunActive() && taskProgressShown >= 0) {
        platform::showTaskProgress(-1);
        taskProgressShown = -1;
    }
}

// ---- The conversion run ----

void MainWindow::on_btnConvert_clicked()
{
    // One run at a time: the worker may be gone while its last completions are still queued.
    if (filePaths.isEmpty() || !isIdle() || conversionThread.isRunning())
        return;

    for (int row = 0; row < ui->tblFiles->rowCount(); ++row) {
        for (int column = 0; column < 3; ++column) {
            if (QTableWidgetItem *item = ui->tblFiles->item(row, column))
                item->setSelected(false);
        }
    }
    failedFiles.clear();
    failureDetails.clear();
    latestStarted = -1;
    runClock.start();
    ui->prgrsConversion->setValue(0);
    setRunState(RunState::Converting);
    ui->prgrsConversion->setMaximum(int(filePaths.size()) * 100);
    shares = QVector<double>(filePaths.size(), 0.0);

    conversionThread.inputPaths = &filePaths;
    conversionThread.inputNames = &fileNames;
    conversionThread.inputDurations = &durations;
    conversionThread.quality = ui->sliderQuality->value();
    conversionThread.outputDir = outputFolder;
    conversionThread.start();
    showWhereTheBatchIs();
    // No sleep in the middle of a batch; without logind, nothing happens.
    sleepInhibitor.hold(QStringLiteral("Quorvel"), tr("Converting videos"));
}

void MainWindow::OnFileExists(QString outputFile)
{
    // While the box is checked nobody is there to answer; once the user has chosen to quit, the
    // run is ending. Either way the existing file stays.
    if (ui->chckShutdown->isChecked() || runState == RunState::StoppingToQuit) {
        conversionThread.overwrite = false;
        return;
    }

    QMessageBox box(QMessageBox::Question, tr("File Exists"),
                    tr("File: %1 exists in the output directory!\nWould you like to overwrite it?")
                        .arg(outputFile),
                    QMessageBox::NoButton, this);
    QPushButton *overwriteButton = box.addButton(tr("Overwrite"), QMessageBox::ActionRole);
    box.addButton(tr("Ignore"), QMessageBox::ActionRole);
    box.setDefaultButton(overwriteButton);
    box.exec();
    // A quit agreed to while the question was open wins over a later "Overwrite".
    conversionThread.overwrite =
        box.clickedButton() == overwriteButton && runState != RunState::StoppingToQuit;
}

void MainWindow::OnFileProgress(int index, uint completedDuration)
{
    // Reports can arrive before a run, after its last file or after the list was emptied.
    if (index < 0 || index >= durations.size())
        return;

    const uint duration = durations.at(index);
    const double done =
        duration == 0 ? 0.0 : std::trunc(double(completedDuration) / double(duration) * 100.0);
    // Several files may be converted side by side: each has its own share of the bar.
    setShare(index, std::min(done, 100.0));
}

void MainWindow::setShare(int index, double share)
{
    if (shares.size() != durations.size())
        shares.resize(durations.size());
    shares[index] = std::max(shares.at(index), share);
    double value = 0;
    for (const double each : std::as_const(shares))
        value += each;
    // The bar only moves forward: a tool that changes its way mid-file reports from 0 again, and
    // a late report of a finished file would pull the bar back.
    if (value > ui->prgrsConversion->value())
        ui->prgrsConversion->setValue(int(value));
    showWhereTheBatchIs();
}

QString MainWindow::timeLeftText(double seconds)
{
    if (seconds < 60)
        return tr("less than a minute left");
    const int minutes = int(std::ceil(seconds / 60));
    if (minutes < 60)
        return tr("about %1 min left").arg(minutes);
    return tr("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

void MainWindow::showWhereTheBatchIs()
{
    if (!isRunActive())
        return;
    const qsizetype count = filePaths.size();
    QString text = tr("File %1 of %2").arg(qBound(1, latestStarted + 1, int(count))).arg(count);
    // The pace so far, each file weighed by its length; one of unknown length as an average one.
    double known = 0;
    int knownFiles = 0;
    for (const uint seconds : std::as_const(durations)) {
        known += seconds;
        knownFiles += seconds > 0;
    }
    const double average = knownFiles > 0 ? known / knownFiles : 1.0;
    double total = 0;
    double done = 0;
    for (qsizetype i = 0; i < count && i < shares.size(); ++i) {
        const double weight = durations.value(i) > 0 ? durations.value(i) : average;
        total += weight;
        done += weight * shares.at(i) / 100.0;
    }
    const double elapsed = runClock.isValid() ? runClock.elapsed() / 1000.0 : 0.0;
    // A few seconds and a little progress before the pace means anything.
    if (total > 0 && done > 0 && elapsed >= 3 && done / total >= 0.01)
        text += tr(", ") + timeLeftText(elapsed * (total - done) / done);
    ui->prgrsConversion->setToolTip(text);
    ui->prgrsConversion->setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(ui->prgrsConversion, ui->prgrsConversion->value());
        QAccessible::updateAccessibility(&changed);
    }

    const int perMille =
        ui->prgrsConversion->maximum() > 0
            ? int(1000.0 * ui->prgrsConversion->value() / ui->prgrsConversion->maximum())
            : 0;
    if (perMille != taskProgressShown) {
        taskProgressShown = perMille;
        platform::showTaskProgress(perMille / 1000.0);
    }
}

void MainWindow::OnFileCompleted(int index, bool isSuccess)
{
    if (index < 0 || index >= fileNames.size())
        return;

    setRowState(index, isSuccess ? RowState::Converted : RowState::Failed);
    if (!isSuccess)
        failedFiles.append(fileNames.at(index));
    setShare(index, 100);

    if (index != fileNames.size() - 1 || runState == RunState::StoppingToQuit)
        return;

    // The run is over: nothing is left for a "stop and quit?" question to stop.
    setRunState(RunState::Finished);
    sleepInhibitor.release();
    if (closeQuestion)
        closeQuestion->reject();

    // Someone working elsewhere learns that the batch is done.
    if (!isActiveWindow()) {
        const qsizetype failed = failedFiles.size();
        platform::notify(tr("Conversion completed"),
                         tr("%1 converted, %2 failed").arg(fileNames.size() - failed).arg(failed));
        QApplication::alert(this);
    }

    if (ui->chckShutdown->isChecked()) {
        powerOffAfterCountdown();
        return;
    }
    showCompletion(QString());
}

void MainWindow::OnFileStarted(int index)
{
    if (index < 0 || index >= fileNames.size() || !isRunActive())
        return;
    setRowState(index, RowState::Converting);
    // The batch goes down the list: its furthest row stays in view.
    if (index > latestStarted) {
        latestStarted = index;
        if (QTableWidgetItem *item = ui->tblFiles->item(index, 0))
            ui->tblFiles->scrollToItem(item);
    }
    showWhereTheBatchIs();
}

void MainWindow::setRowState(int index, RowState state)
{
    // The finished rows keep their colours, with text and marks that read on them at 4.5:1 or
    // better in any theme: white on dark green (5.1:1), black on red (5.3:1). A row at work keeps
    // the theme's colours.
    QVariant background;
    QVariant foreground;
    QColor ink = ui->tblFiles->palette().color(QPalette::Text);
    Mark mark = Mark::Converting;
    QString words = tr("converting");
    if (state == RowState::Converted) {
        background = QColor(Qt::darkGreen);
        ink = Qt::white;
        foreground = ink;
        mark = Mark::Converted;
        words = tr("converted");
    } else if (state == RowState::Failed) {
        background = QColor(Qt::red);
        ink = Qt::black;
        foreground = ink;
        mark = Mark::Failed;
        words = tr("failed");
    }
    for (int column = 0; column < 3; ++column) {
        if (QTableWidgetItem *item = ui->tblFiles->item(index, column)) {
            item->setData(Qt::BackgroundRole, background);
            item->setData(Qt::ForegroundRole, foreground);
        }
    }
    // Not by colour alone: a mark, and words for screen readers.
    if (QTableWidgetItem *item = ui->tblFiles->item(index, 0)) {
        item->setIcon(markIcon(mark, ink));
        item->setData(Qt::AccessibleDescriptionRole, words);
    }
}

void MainWindow::powerOffAfterCountdown()
{
    constexpr int focusableAfterMs = 1000;
    // A power-off closes every other program too: whoever is still there gets time to stop it.
    const auto text = [](int seconds) {
        return seconds == 1 ? tr("The computer will power off in 1 second.")
                            : tr("The computer will power off in %1 seconds.").arg(seconds);
    };
    int left = powerOffCountdownSeconds;
    QMessageBox box(QMessageBox::Warning, tr("Quorvel"), text(left), QMessageBox::NoButton, this);
    // Someone typing in another program must not power off by a stray key: the box takes no
    // focus, Return, Space and Escape all mean Cancel, and Power Off Now is Alt+P or a click.
    QPushButton *nowButton = box.addButton(tr("&Power Off Now"), QMessageBox::AcceptRole);
    QPushButton *cancelButton = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    nowButton->setFocusPolicy(Qt::NoFocus);
    nowButton->setAutoDefault(false);
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    // X11 activates every modal window as it maps; a window that takes no focus is left alone.
    // Once it is up, the user may come over to it.
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    QTimer::singleShot(focusableAfterMs, &box, [&box] {
        if (QWindow *window = box.windowHandle())
            window->setFlags(window->flags() & ~Qt::WindowDoesNotAcceptFocus);
    });
    // Whoever comes back to a computer that is off has seen how the batch went, or can now.
    const qsizetype failed = failedFiles.size();
    box.setInformativeText(tr("%1 converted, %2 failed.").arg(fileNames.size() - failed).arg(failed)
                           + failedFilesText());
    if (!failureDetails.isEmpty())
        box.setDetailedText(failureDetails.join(QLatin1Char('\n')));
    QTimer tick;
    connect(&tick, &QTimer::timeout, &box, [&] {
        if (--left > 0)
            box.setText(text(left));
        else
            nowButton->click();
    });
    tick.start(1000);
    box.exec();
    tick.stop();
    if (platform::receivedStopSignal())
        return; // the program is ending: no power-off, no other dialog

    if (box.clickedButton() != nowButton) {
        showCompletion(tr("the power-off was cancelled"));
        return;
    }
    platform::requestPowerOff(this, [this](const QString &failure) {
        // Otherwise the run ends as without the box.
        if (!failure.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, failure] { showCompletion(failure); }, Qt::QueuedConnection);
            return;
        }
        // Accepted: the system ends the program. Should it not (another program holding the
        // power-off back, say), the window is not left locked for good.
        QTimer::singleShot(powerOffGraceSeconds * 1000, this, [this] {
            showCompletion(
                tr("it was asked to, but was still on %1 s later").arg(powerOffGraceSeconds));
        });
    });
}

void MainWindow::showCompletion(const QString &notPoweredOff)
{
    QString message = tr("Completed converting the selected files!") + failedFilesText();
    if (!notPoweredOff.isEmpty()) {
        if (!message.endsWith(QLatin1Char('\n')))
            message += QLatin1Char('\n');
        message += tr("The computer was not powered off: %1.").arg(notPoweredOff);
    }

    QMessageBox box(QMessageBox::Information, tr("Conversion Completed!"), message,
                    QMessageBox::NoButton, this);
    QPushButton *newConversionButton = box.addButton(tr("New Conversion"), QMessageBox::ActionRole);
    box.addButton(tr("Exit"), QMessageBox::ActionRole);
    box.setDefaultButton(newConversionButton);
    if (!failureDetails.isEmpty())
        box.setDetailedText(failureDetails.join(QLatin1Char('\n')));
    box.exec();
    if (platform::receivedStopSignal())
        return; // the program is ending, with the signal's status

    if (box.clickedButton() != newConversionButton) {
        QCoreApplication::exit(0);
        return;
    }

    // The worker reads the list's length once more after its last completion.
    conversionThread.wait();

    ui->tblFiles->setRowCount(0);
    fileNames.clear();
    filePaths.clear();
    durations = QVector<uint>();
    setRunState(RunState::IdleAfterRun);
}

QString MainWindow::failedFilesText() const
{
    if (failedFiles.isEmpty())
        return {};
    // Every name, with its reason, is in the details.
    return tr("\nThe following files failed to be converted:\n")
           + namesToShow(failedFiles).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList MainWindow::namesToShow(const QStringList &names)
{
    QStringList shown = names.mid(0, maxListedNames);
    if (names.size() > maxListedNames)
        shown << tr("and %1 more").arg(names.size() - maxListedNames);
    return shown;
}

void MainWindow::OnFileFailed(int index, const QString &reason)
{
    if (index < 0 || index >= filePaths.size())
        return;
    // Reported just before the file's end, in list order.
    failureDetails << (reason.isEmpty() ? fileNames.at(index)
                                        : tr("%1: %2").arg(fileNames.at(index), reason));
    // The path stays first in the name's tip, as the file list put it there.
    for (int column = 0; column < 3; ++column) {
        if (QTableWidgetItem *item = ui->tblFiles->item(index, column))
            item->setToolTip(column == 0 ? filePaths.at(index) + QLatin1Char('\n') + reason
                                         : reason);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The adding stops first; the window closes once it has.
    if (isAdding()) {
        event->ignore();
        setRunState(RunState::AddingToClose);
        if (probes)
            probes->cancel();
        return;
    }
    if (!isRunActive()) {
        QMainWindow::closeEvent(event);
        return;
    }

    // The window must outlive the worker, but waiting here could deadlock: the worker may be
    // blocked in fileExists until this thread answers. Stop the run and close when it has ended.
    event->ignore();
    if (runState == RunState::StoppingToQuit)
        return;

    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("A conversion is running. Stop it and quit?"), QMessageBox::NoButton, this);
    QPushButton *stopButton = box.addButton(tr("Stop and Quit"), QMessageBox::ActionRole);
    QPushButton *continueButton = box.addButton(tr("Continue"), QMessageBox::ActionRole);
    box.setDefaultButton(continueButton);
    closeQuestion = &box;
    box.exec();
    // A run that ended meanwhile has taken the question away.
    if (box.clickedButton() != stopButton || !isRunActive())
        return;

    setRunState(RunState::StoppingToQuit);
    conversionThread.stop();
    // The worker may be gone already, its last completions still queued.
    if (!conversionThread.isRunning()) {
        setRunState(RunState::Finished);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}
