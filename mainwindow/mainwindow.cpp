// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "conversion/probebatch.h"
#include "mainwindow/batchdialogs.h"
#include "mainwindow/fileadding.h"
#include "mainwindow/formfitting.h"
#include "mainwindow/progressaccessible.h"
#include "mainwindow/rowmarks.h"
#include "mainwindow/tablewidgetwithmime.h"
#include "platform/platform.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QProgressBar>
#include <QShortcut>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidgetItem>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// A folder as shown and handed on: exactly one trailing "/" ("/" itself stays "/").
QString folderText(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), ui(new Ui::MainWindow)
{
    installProgressAccessible();
    ui->setupUi(this);
    convertText = ui->btnConvert->text();
    setUpLooks();
    setUpList();
    fitToTextAndScreen();
    connectWorker();
    setRunState(RunState::Idle);
    setUpAccessibility();
    setUpKeys();
    setUpOutputFolder();
}

void MainWindow::setUpLooks()
{
    // The banner drawn at twice the size serves screens with more than one pixel per point.
    QIcon banner(QStringLiteral(":/resources/banners/MP4"));
    banner.addFile(QStringLiteral(":/resources/banners/MP4@2x"));
    ui->pctBanner->setPixmap(banner.pixmap(QSize(580, 100), devicePixelRatioF()));
    setWindowTitle(tr("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/banners/ICON_VIDEO.ico")));
    // The bar shows where the batch is in words, and keeps its room while hidden, so that the
    // list does not move when a run starts.
    QProgressBar *bar = ui->prgrsConversion;
    bar->setTextVisible(true);
    bar->setFixedHeight(std::max(bar->height(), bar->fontMetrics().height() + 4));
    QSizePolicy barPolicy = bar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(barPolicy);
    connect(ui->sliderQuality, &QSlider::valueChanged, this, &MainWindow::showQuality);
    showQuality(ui->sliderQuality->value());
}

void MainWindow::showQuality(int quality)
{
    const QString text = FileBatch::qualityText(quality);
    ui->sliderQuality->setToolTip(text);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(ui->sliderQuality, quality);
        QAccessible::updateAccessibility(&changed);
    }
}

void MainWindow::setUpList()
{
    TableWidgetWithMime *table = ui->tblFiles;
    // The list changes by Add, Remove, Delete and drops; a cell typed over would show a file
    // that the batch does not convert.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Phone clips differ at the end of their names: the name takes the spare width, and a long
    // one keeps both ends.
    table->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->setEmptyText(tr("Add videos with Add Input File..., or drop files and folders here"));
    // Handled once the drop is over, so that the source is not kept waiting by the probes.
    connect(table, &TableWidgetWithMime::pathsDropped, this, &MainWindow::addDroppedPaths,
            Qt::QueuedConnection);
}

void MainWindow::connectWorker()
{
    connect(&conversionThread, &ConversionThread::fileCompleted, this,
            &MainWindow::OnFileCompleted);
    connect(&conversionThread, &ConversionThread::fileExists, this, &MainWindow::OnFileExists,
            Qt::BlockingQueuedConnection);
    connect(&conversionThread, &ConversionThread::fileProgress, this, &MainWindow::OnFileProgress);
    connect(&conversionThread, &ConversionThread::fileFailed, this, &MainWindow::OnFileFailed);
    connect(&conversionThread, &ConversionThread::fileStarted, this, &MainWindow::OnFileStarted);
    connect(&conversionThread, &ConversionThread::fileSkipped, this, &MainWindow::OnFileSkipped);
    connect(&conversionThread, &ConversionThread::fileStopped, this, &MainWindow::OnFileStopped);
    connect(&conversionThread, &ConversionThread::fileWaiting, this, &MainWindow::OnFileWaiting);
    // A stopped run ends without its last completion.
    connect(&conversionThread, &QThread::finished, this, &MainWindow::endStoppedRun,
            Qt::QueuedConnection);
}

void MainWindow::endStoppedRun()
{
    if (!isStopping() || conversionThread.isRunning())
        return;
    setRunState(RunState::Idle);
    sleepInhibitor.release();
}

void MainWindow::setUpAccessibility()
{
    // For screen readers: the slider's end labels and the folder's label do not name them.
    ui->tblFiles->setAccessibleName(tr("Files to convert"));
    ui->txtCurrentDir->setAccessibleName(tr("Output folder"));
    ui->sliderQuality->setAccessibleName(tr("Quality"));
    ui->sliderQuality->setAccessibleDescription(
        tr("From smallest size (0) to highest quality (99)"));
    ui->chckShutdown->setAccessibleName(ui->chckShutdown->text().remove(QLatin1Char('&')));
    ui->prgrsConversion->setAccessibleName(tr("Conversion progress"));
}

void MainWindow::setUpKeys()
{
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
    // Escape stops a run, as the Stop button does.
    auto *stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stopKey, &QShortcut::activated, this, [this] {
        if (runState == RunState::Converting)
            askToStop();
    });
}

void MainWindow::setUpOutputFolder()
{
    const QDir defaultFolder(documentsFolder() + QLatin1Char('/') + windowTitle()
                             + QStringLiteral(" Output/"));
    defaultFolder.mkpath(defaultFolder.absolutePath());
    setOutputFolder(folderText(defaultFolder.absolutePath()));
}

MainWindow::~MainWindow()
{
    // Should the window go while a run is on (the application quit from outside, a signal),
    // the run ends here.
    stopRunAndWait();
    delete ui;
}

void MainWindow::stopRunAndWait()
{
    if (!isRunActive() && !conversionThread.isRunning())
        return;
    // Completions still queued find the run stopping, and end no batch.
    if (runState == RunState::Converting)
        setRunState(RunState::Stopping);
    conversionThread.stop();
    // The worker may be about to ask about an existing output and wait for the answer: its
    // question and its last reports are handled here, and while stopping the question is
    // answered "keep".
    do
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    while (!conversionThread.wait(20));
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::fitToTextAndScreen()
{
    growToText({ui->btnAddFile, ui->btnRemoveFile, ui->btnHelp, ui->label_5, ui->btnChangeDir,
                ui->label_2, ui->label_3, ui->chckShutdown, ui->btnConvert});
    hideBannerForRows(ui->pctBanner, ui->tblFiles, 4);
    fitToScreen(this, ui->pctBanner);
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
    QFileDialog dialog(this, QStringLiteral("Output Directory"), outputFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    keepWithinScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    setOutputFolder(folderText(dialog.selectedFiles().constFirst()));
}

void MainWindow::on_btnHelp_clicked()
{
    // In the user's language where the program has it.
    QString page = QStringLiteral("help.html");
    for (const QString &language : QLocale().uiLanguages()) {
        const QString translated =
            QStringLiteral("help_%1.html").arg(language.section(QLatin1Char('-'), 0, 0));
        if (QFileInfo::exists(translated)) {
            page = translated;
            break;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
}

// ---- The file list ----

int MainWindow::probeTimeLimitMs = 30000;
int MainWindow::powerOffCountdownSeconds = 60;
int MainWindow::powerOffGraceSeconds = 120;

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
    QFileDialog dialog(this, tr("Add File(s)"), lastAddFolder, FileAdding::dialogFilter());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    keepWithinScreen(&dialog);
    const QStringList paths =
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    if (!paths.isEmpty())
        lastAddFolder = QFileInfo(paths.first()).absolutePath();
    addFiles(paths);
}

void MainWindow::addFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !isIdle())
        return;

    // The duplicate rule decides up front, in the order of the selection.
    const FileBatch::Selection selection = batch.select(paths);
    // Rows are added in the selection's order as their probes answer.
    setRunState(RunState::Adding);
    const int added = FileAdding::probeAndAppend(
        this, selection.paths, selection.names, probeTimeLimitMs, &probes,
        [this](const QString &path, const QString &answer) { appendFile(path, answer); });

    const bool closing = runState == RunState::AddingToClose;
    setRunState(RunState::Idle);

    // After a cancel, the duplicates met before the first file left out are still named.
    const QStringList skipped = selection.duplicatesBefore(added);
    if (closing) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!skipped.isEmpty())
        BatchDialogs::warnDuplicates(this, skipped);
}

void MainWindow::addDroppedPaths(const QStringList &paths)
{
    if (!isIdle())
        return;
    QStringList leftOut;
    addFiles(FileAdding::filesToAdd(paths, &leftOut));
    if (!leftOut.isEmpty() && isIdle())
        BatchDialogs::warnLeftOut(this, leftOut);
}

void MainWindow::appendFile(const QString &path, const QString &probeAnswer)
{
    const uint seconds = FileBatch::secondsFromProbe(probeAnswer);
    const qint64 bytes = QFileInfo(path).size();
    QTableWidget *table = ui->tblFiles;
    const int row = table->rowCount();
    table->insertRow(row);

    auto *nameItem = new QTableWidgetItem(QFileInfo(path).fileName());
    nameItem->setToolTip(path);
    table->setItem(row, 0, nameItem);

    auto *durationItem = new QTableWidgetItem(FileBatch::durationText(seconds));
    durationItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 1, durationItem);

    auto *sizeItem = new QTableWidgetItem(FileBatch::sizeText(bytes));
    sizeItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 2, sizeItem);

    batch.append(path, seconds, bytes);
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

    batch.remove(rows);
    // From the back, so that the rows before stay where they are.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        table->removeRow(*row);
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
    // During a run Convert is Stop, in the same place.
    ui->btnConvert->setEnabled(state == RunState::Converting
                               || (idle && ui->tblFiles->rowCount() > 0));
    ui->btnConvert->setText(running && state != RunState::Finished ? tr("Stop") : convertText);
    ui->tblFiles->setAcceptDrops(idle);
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
    if (runState == RunState::Converting) {
        askToStop();
        return;
    }
    // One run at a time: the worker may be gone while its last completions are still queued.
    if (filePaths.isEmpty() || !isIdle() || conversionThread.isRunning())
        return;

    for (int row = 0; row < ui->tblFiles->rowCount(); ++row) {
        for (int column = 0; column < 3; ++column) {
            if (QTableWidgetItem *item = ui->tblFiles->item(row, column))
                item->setSelected(false);
        }
    }
    resetRows();
    batch.startRun();
    overwriteAll.reset();
    latestStarted = -1;
    runClock.start();
    ui->prgrsConversion->setValue(0);
    setRunState(RunState::Converting);
    ui->prgrsConversion->setMaximum(int(filePaths.size()) * 100);

    conversionThread.inputPaths = &filePaths;
    conversionThread.inputNames = &fileNames;
    conversionThread.inputDurations = &durations;
    conversionThread.earlierOutputs = &batch.earlierOutputsAtStart;
    conversionThread.quality = ui->sliderQuality->value();
    conversionThread.outputDir = outputFolder;
    conversionThread.start();
    showBatchProgress();
    // No sleep in the middle of a batch; without logind, nothing happens.
    sleepInhibitor.hold(QStringLiteral("Quorvel"), tr("Converting videos"));
}

void MainWindow::OnFileExists(QString outputFile)
{
    // While the box is checked nobody is there to answer; once the user has chosen to stop, the
    // run is ending. Either way the existing file stays.
    if (ui->chckShutdown->isChecked() || isStopping()) {
        conversionThread.overwrite = false;
        return;
    }
    if (overwriteAll) {
        conversionThread.overwrite = *overwriteAll;
        return;
    }

    bool forAll = false;
    const bool overwrite = BatchDialogs::askOverwrite(this, outputFile, &forAll);
    if (forAll)
        overwriteAll = overwrite;
    // A stop agreed to while the question was open wins over a later "Overwrite".
    conversionThread.overwrite = overwrite && !isStopping();
}

void MainWindow::OnFileProgress(int index, uint completedDuration)
{
    // Reports can arrive before a run, after its last file or after the list was emptied.
    if (index < 0 || index >= durations.size())
        return;
    // Several files may be converted side by side: each has its own share of the bar.
    setShare(index, batch.shareAfter(index, completedDuration));
}

void MainWindow::setShare(int index, double share)
{
    const double value = batch.raiseShare(index, share);
    // The bar only moves forward: a tool that changes its way mid-file reports from 0 again, and
    // a late report of a finished file would pull the bar back.
    if (value > ui->prgrsConversion->value())
        ui->prgrsConversion->setValue(int(value));
    showBatchProgress();
}

void MainWindow::showBatchProgress()
{
    if (!isRunActive())
        return;
    const double elapsed = runClock.isValid() ? runClock.elapsed() / 1000.0 : 0.0;
    const QString text = batch.progressText(latestStarted, elapsed);
    ui->prgrsConversion->setFormat(text);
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

    QTableWidgetItem *sizeItem = ui->tblFiles->item(index, 2);
    if (isSuccess) {
        // Phone clips often come out bigger than they went in: the row says by how much.
        const QString outputPath = outputFolder + outputFileName(fileNames.at(index));
        const qint64 bytes = QFileInfo(outputPath).size();
        batch.noteConverted(index, bytes);
        if (sizeItem)
            sizeItem->setText(FileBatch::sizeChangeText(batch.inputSizes.value(index), bytes));
        // Convert after a stop goes on from here, while that output stays the same file.
        batch.earlierOutputs[index] = {outputPath, platform::fileIdentity(outputPath),
                                       platform::fileIdentity(filePaths.at(index))};
    } else {
        batch.earlierOutputs[index] = {};
        if (sizeItem)
            sizeItem->setText(FileBatch::sizeText(batch.inputSizes.value(index)));
    }
    // The files a stop ended are not failures: they are there to convert again. A file that
    // failed on its own stays red, also when its end comes after the stop.
    if (batch.wasStopped(index)) {
        showRowState(ui->tblFiles, index, RowState::Waiting);
        return;
    }
    showRowState(ui->tblFiles, index, isSuccess ? RowState::Converted : RowState::Failed);
    if (!isSuccess)
        failedFiles.append(fileNames.at(index));
    setShare(index, 100);

    if (index != fileNames.size() - 1 || isStopping())
        return;

    // The run is over: nothing is left for a "stop and quit?" question to stop.
    setRunState(RunState::Finished);
    showBatchEnd();
    sleepInhibitor.release();
    if (closeQuestion)
        closeQuestion->reject();
    if (stopQuestion)
        stopQuestion->reject();

    // Someone working elsewhere learns that the batch is done.
    if (!isActiveWindow()) {
        platform::notify(tr("Conversion completed"), batch.summaryText());
        QApplication::alert(this);
    }

    if (ui->chckShutdown->isChecked()) {
        powerOffAfterCountdown();
        return;
    }
    showCompletion(QString());
}

void MainWindow::showBatchEnd()
{
    const QString text = batch.endText();
    ui->prgrsConversion->setFormat(text);
    ui->prgrsConversion->setToolTip(text);
    ui->prgrsConversion->setAccessibleDescription(text);
}

void MainWindow::OnFileStarted(int index)
{
    if (index < 0 || index >= fileNames.size() || !isRunActive())
        return;
    showRowState(ui->tblFiles, index, RowState::Converting);
    // The batch goes down the list: its furthest row stays in view.
    if (index > latestStarted) {
        latestStarted = index;
        if (QTableWidgetItem *item = ui->tblFiles->item(index, 0))
            ui->tblFiles->scrollToItem(item);
    }
    showBatchProgress();
}

void MainWindow::powerOffAfterCountdown()
{
    const bool powerOff = BatchDialogs::powerOffCountdown(
        this, powerOffCountdownSeconds,
        batch.summaryText() + QLatin1Char('.') + batch.failedFilesText(), batch.failureDetails);
    if (platform::receivedStopSignal())
        return; // the program is ending: no power-off, no other dialog

    if (!powerOff) {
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
    BatchDialogs::CompletionMessage message;
    // Where files failed, how many comes first: the sentence alone reads as a success.
    const QString counts = batch.countsText();
    message.text = (counts.isEmpty() ? QString() : counts + QLatin1Char('\n'))
                   + tr("Completed converting the selected files!") + batch.failedFilesText();
    if (!notPoweredOff.isEmpty()) {
        if (!message.text.endsWith(QLatin1Char('\n')))
            message.text += QLatin1Char('\n');
        message.text += tr("The computer was not powered off: %1.").arg(notPoweredOff);
    }
    message.informative = tr("Output folder: %1").arg(outputFolder);
    if (const QString sizes = batch.sizesText(); !sizes.isEmpty())
        message.informative += QLatin1Char('\n') + sizes;
    message.details = batch.failureDetails;
    message.anyFailed = batch.failedCount() > 0;
    message.outputFolder = outputFolder;

    const BatchDialogs::Completion answer = BatchDialogs::askNewConversion(this, message);
    if (platform::receivedStopSignal())
        return; // the program is ending, with the signal's status

    if (answer == BatchDialogs::Completion::Exit) {
        QCoreApplication::exit(0);
        return;
    }

    // The worker reads the list's length once more after its last completion.
    conversionThread.wait();

    // Kept, the list stays as the run left it, its rows coloured, to be read and run again.
    if (answer == BatchDialogs::Completion::NewConversion) {
        ui->tblFiles->setRowCount(0);
        batch.clear();
    }
    setRunState(RunState::Idle);
}

void MainWindow::askToStop()
{
    if (runState != RunState::Converting)
        return;
    const bool stop = BatchDialogs::askStop(this, &stopQuestion);
    // A run that ended meanwhile has taken the question away.
    if (!stop || runState != RunState::Converting)
        return;
    setRunState(RunState::Stopping);
    conversionThread.stop();
    // The worker may be gone already, its last completions still queued: the list comes back
    // after them.
    if (!conversionThread.isRunning())
        QMetaObject::invokeMethod(this, &MainWindow::endStoppedRun, Qt::QueuedConnection);
}

void MainWindow::resetRows()
{
    QTableWidget *table = ui->tblFiles;
    for (int row = 0; row < table->rowCount() && row < filePaths.size(); ++row) {
        if (!batch.earlierOutputs.value(row).identity.isEmpty())
            continue;
        showRowState(table, row, RowState::Waiting);
        if (QTableWidgetItem *item = table->item(row, 0))
            item->setData(rowReasonRole, QVariant());
        for (int column = 1; column < 3; ++column) {
            if (QTableWidgetItem *item = table->item(row, column))
                item->setData(Qt::AccessibleDescriptionRole, QVariant());
        }
        if (QTableWidgetItem *item = table->item(row, 0))
            item->setToolTip(filePaths.at(row));
        if (QTableWidgetItem *item = table->item(row, 1))
            item->setToolTip(QString());
        if (QTableWidgetItem *item = table->item(row, 2)) {
            item->setToolTip(QString());
            item->setText(FileBatch::sizeText(batch.inputSizes.value(row)));
        }
    }
}

void MainWindow::OnFileFailed(int index, const QString &reason)
{
    if (index < 0 || index >= filePaths.size())
        return;
    // Reported just before the file's end, in list order; also after a stop, which did not end
    // this file.
    batch.noteFailure(index, reason);
    showReason(index, reason);
}

void MainWindow::OnFileSkipped(int index, const QString &reason)
{
    if (index < 0 || index >= filePaths.size())
        return;
    batch.noteSkipped(index, reason);
    showReason(index, reason);
}

void MainWindow::OnFileStopped(int index)
{
    batch.noteStopped(index);
}

void MainWindow::OnFileWaiting(int index)
{
    if (index < 0 || index >= fileNames.size() || !isRunActive())
        return;
    showRowState(ui->tblFiles, index, RowState::Finished);
}

void MainWindow::showReason(int index, const QString &reason)
{
    // The path stays first in the name's tip, as the file list put it there. A screen reader
    // reads the reason with the row.
    for (int column = 0; column < 3; ++column) {
        if (QTableWidgetItem *item = ui->tblFiles->item(index, column)) {
            item->setToolTip(column == 0 ? filePaths.at(index) + QLatin1Char('\n') + reason
                                         : reason);
            // The first cell's description is its state's, with the reason (rowmarks).
            item->setData(column == 0 ? rowReasonRole : int(Qt::AccessibleDescriptionRole),
                          reason);
        }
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

    // Once the user has agreed, the run ends here and the window closes; a stop already agreed
    // to is waited for.
    if (runState == RunState::Converting) {
        const bool stop = BatchDialogs::askStopAndQuit(this, &closeQuestion);
        // A run that ended meanwhile has taken the question away.
        if (!stop || !isRunActive()) {
            event->ignore();
            return;
        }
    }
    stopRunAndWait();
    endStoppedRun();
    QMainWindow::closeEvent(event);
}
