// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>
#include <QUrl>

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
}

void MainWindow::OnFileExists(QString outputFile)
{
    Q_UNUSED(outputFile);
}

void MainWindow::OnFileProgress(int index, uint completedDuration)
{
    Q_UNUSED(index);
    Q_UNUSED(completedDuration);
}

void MainWindow::OnFileCompleted(int index, bool isSuccess)
{
    Q_UNUSED(index);
    Q_UNUSED(isSuccess);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}
