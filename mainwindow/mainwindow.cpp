// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "platform.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidgetItem>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

// The resources live in the static core library; naming them keeps the linker from dropping them.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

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
    initResources();
    ui->setupUi(this);
    ui->pctBanner->setPixmap(QPixmap(QStringLiteral(":/resources/banners/MP4")));
    setFixedSize(width(), height());
    setWindowTitle(tr("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/banners/ICON_VIDEO.ico")));

    connect(&conversionThread, &ConversionThread::fileCompleted, this,
            &MainWindow::OnFileCompleted);
    connect(&conversionThread, &ConversionThread::fileExists, this, &MainWindow::OnFileExists,
            Qt::BlockingQueuedConnection);
    connect(&conversionThread, &ConversionThread::fileProgress, this,
            &MainWindow::OnFileProgress);

    ui->prgrsConversion->setVisible(false);

    const QDir outputFolder(documentsFolder() + QLatin1Char('/') + windowTitle()
                            + QStringLiteral(" Output/"));
    outputFolder.mkpath(outputFolder.absolutePath());
    ui->txtCurrentDir->setPlainText(folderText(outputFolder.absolutePath()));
}

MainWindow::~MainWindow()
{
    delete ui;
}

QString MainWindow::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void MainWindow::on_btnChangeDir_clicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Output Directory"), ui->txtCurrentDir->document()->toPlainText(),
        QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    ui->txtCurrentDir->setPlainText(folderText(chosen));
}

void MainWindow::on_btnHelp_clicked()
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QStringLiteral("help.html")).absoluteFilePath()));
}

// ---- The file list ----

void MainWindow::on_btnAddFile_clicked()
{
}

void MainWindow::addFiles(const QStringList &paths)
{
    Q_UNUSED(paths);
}

QString MainWindow::estimateDuration(QString filePath, uint *seconds)
{
    Q_UNUSED(filePath);
    Q_UNUSED(seconds);
    return {};
}

QString MainWindow::formatFileSize(qint64 size)
{
    Q_UNUSED(size);
    return {};
}

void MainWindow::on_btnRemoveFile_clicked()
{
}

void MainWindow::on_tblFiles_itemSelectionChanged()
{
}

void MainWindow::on_tblFiles_itemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item);
}

// ---- The conversion run ----

void MainWindow::on_btnConvert_clicked()
{
    // The worker may still be on its way out after the last completion; one run at a time.
    if (filePaths.isEmpty() || conversionThread.isRunning())
        return;

    for (int row = 0; row < ui->tblFiles->rowCount(); ++row) {
        for (int column = 0; column < 3; ++column) {
            if (QTableWidgetItem *item = ui->tblFiles->item(row, column))
                item->setSelected(false);
        }
    }
    ui->tblFiles->setSelectionMode(QAbstractItemView::NoSelection);

    ui->btnAddFile->setEnabled(false);
    ui->btnChangeDir->setEnabled(false);
    ui->btnConvert->setEnabled(false);

    failedFiles.clear();
    closeAfterRun = false;

    ui->prgrsConversion->setValue(0);
    ui->prgrsConversion->show();
    ui->prgrsConversion->setMaximum(int(filePaths.size()) * 100);

    conversionThread.inputPaths = &filePaths;
    conversionThread.inputNames = &fileNames;
    conversionThread.quality = ui->sliderQuality->value();
    conversionThread.outputDir = ui->txtCurrentDir->document()->toPlainText();
    conversionThread.start();
}

void MainWindow::OnFileExists(QString outputFile)
{
    // While the box is checked nobody is there to answer; once the user has chosen to quit, the
    // run is ending. Either way the existing file stays.
    if (ui->chckShutdown->isChecked() || closeAfterRun) {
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
    conversionThread.overwrite = box.clickedButton() == overwriteButton && !closeAfterRun;
}

void MainWindow::OnFileProgress(int index, uint completedDuration)
{
    // Reports can arrive before a run, after its last file or after the list was emptied.
    if (index < 0 || index >= durations.size())
        return;

    const uint duration = durations.at(index);
    const double done
        = duration == 0 ? 0.0 : std::trunc(double(completedDuration) / double(duration) * 100.0);
    const double value = double(index) * 100.0 + done;
    // Past the maximum the bar ignores the value; clamping only keeps the conversion defined.
    ui->prgrsConversion->setValue(int(std::min(value, double(std::numeric_limits<int>::max()))));
}

void MainWindow::OnFileCompleted(int index, bool isSuccess)
{
    if (index < 0 || index >= fileNames.size())
        return;

    const QColor colour = isSuccess ? QColor(Qt::darkGreen) : QColor(Qt::red);
    for (int column = 0; column < 3; ++column) {
        if (QTableWidgetItem *item = ui->tblFiles->item(index, column))
            item->setData(Qt::BackgroundRole, colour);
    }
    if (!isSuccess)
        failedFiles.append(fileNames.at(index));
    ui->prgrsConversion->setValue((index + 1) * 100);

    if (index != fileNames.size() - 1 || closeAfterRun)
        return;

    if (ui->chckShutdown->isChecked()) {
        platform::startShutdown();
        return;
    }

    QString message = tr("Completed converting the selected files!");
    if (!failedFiles.isEmpty()) {
        message += tr("\nThe following files failed to be converted:\n");
        for (const QString &name : std::as_const(failedFiles))
            message += name + QLatin1Char('\n');
    }

    QMessageBox box(QMessageBox::Information, tr("Conversion Completed!"), message,
                    QMessageBox::NoButton, this);
    QPushButton *newConversionButton = box.addButton(tr("New Conversion"), QMessageBox::ActionRole);
    box.addButton(tr("Exit"), QMessageBox::ActionRole);
    box.setDefaultButton(newConversionButton);
    box.exec();

    if (box.clickedButton() != newConversionButton) {
        QCoreApplication::exit(0);
        return;
    }

    // The worker reads the list's length once more after its last completion.
    conversionThread.wait();

    ui->prgrsConversion->hide();
    ui->tblFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->btnAddFile->setEnabled(true);
    ui->btnChangeDir->setEnabled(true);
    ui->btnConvert->setEnabled(true);
    ui->tblFiles->setRowCount(0);
    fileNames.clear();
    filePaths.clear();
    durations = QVector<uint>();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!conversionThread.isRunning()) {
        QMainWindow::closeEvent(event);
        return;
    }

    // The window must outlive the worker, but waiting here could deadlock: the worker may be
    // blocked in fileExists until this thread answers. Stop the run and close when it has ended.
    event->ignore();
    if (closeAfterRun)
        return;

    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("A conversion is running. Stop it and quit?"), QMessageBox::NoButton, this);
    QPushButton *stopButton = box.addButton(tr("Stop and Quit"), QMessageBox::ActionRole);
    QPushButton *continueButton = box.addButton(tr("Continue"), QMessageBox::ActionRole);
    box.setDefaultButton(continueButton);
    box.exec();
    if (box.clickedButton() != stopButton)
        return;

    closeAfterRun = true;
    connect(&conversionThread, &QThread::finished, this, &QWidget::close,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    conversionThread.requestInterruption();
    // The run may have ended while the question was open.
    if (!conversionThread.isRunning())
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
