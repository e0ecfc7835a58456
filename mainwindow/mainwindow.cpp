// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "encodertool.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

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

int MainWindow::probeTimeLimitMs = 30000;

namespace {

// The video types the add dialog offers first; letter case does not matter in Qt's own dialog.
const QString addFileFilter = QStringLiteral(
    "All Video Files (*.3g2 *.3gp *.asf *.asx *.avi *.flv *.mov *.mp4 *.mpg *.rv *.rm *.rmvb "
    "*.vob *.wmv *.mkv *.webm *.m4v *.ts *.mts *.m2ts *.ogv);;All Files (*)");

// Probing blocks the GUI thread, so the user at least sees that the program is busy.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

void MainWindow::on_btnAddFile_clicked()
{
    // Qt's own dialog: the native ones of some desktops match the patterns case-sensitively,
    // which would hide "MOVIE.AVI" under "All Video Files".
    addFiles(QFileDialog::getOpenFileNames(this, tr("Add File(s)"), QString(), addFileFilter,
                                           nullptr, QFileDialog::DontUseNativeDialog));
}

void MainWindow::addFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;

    QString duplicates;
    {
        const WaitCursor waitCursor;
        QTableWidget *table = ui->tblFiles;
        for (const QString &path : paths) {
            const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            if (fileNames.contains(name, Qt::CaseInsensitive)) {
                duplicates += QLatin1Char('\n') + name;
                continue;
            }

            const int row = table->rowCount();
            table->insertRow(row);

            auto *nameItem = new QTableWidgetItem(name);
            nameItem->setToolTip(path);
            table->setItem(row, 0, nameItem);

            uint seconds = 0;
            auto *durationItem = new QTableWidgetItem(estimateDuration(path, &seconds));
            durationItem->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, 1, durationItem);

            auto *sizeItem = new QTableWidgetItem(formatFileSize(QFileInfo(path).size()));
            sizeItem->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, 2, sizeItem);

            fileNames.append(name);
            filePaths.append(path);
            durations.append(seconds);
        }
    }

    if (!duplicates.isEmpty())
        QMessageBox::warning(
            this, tr("Duplicate Files"),
            tr("The folowing files already exist in the list and will not be added:") + duplicates,
            QMessageBox::Ok, QMessageBox::NoButton);
}

QString MainWindow::estimateDuration(QString filePath, uint *seconds)
{
    QString result = tr("Couldn't estimate duration");

    // A tool that hangs is ended after the time limit and then yields no output.
    const QString output = runEncoderTool({QStringLiteral("-i"), filePath}, {}, probeTimeLimitMs);
    const qsizetype first = output.indexOf(QLatin1Char('$'));
    const qsizetype last = output.lastIndexOf(QLatin1Char('$'));
    const qlonglong number = output.mid(first + 1, last - first - 1).toLongLong(nullptr, 10);

    if (seconds)
        *seconds = static_cast<uint>(number);
    if (number > 0)
        result = QStringLiteral("%1:%2:%3")
                     .arg(number / 3600)
                     .arg((number % 3600) / 60)
                     .arg(number % 60);
    return result;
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

    if (table->rowCount() == 0)
        ui->btnConvert->setEnabled(false);
}

void MainWindow::on_tblFiles_itemSelectionChanged()
{
    ui->btnRemoveFile->setEnabled(!ui->tblFiles->selectedItems().isEmpty());
}

void MainWindow::on_tblFiles_itemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item);
    if (conversionThread.isRunning())
        return;
    ui->btnConvert->setEnabled(ui->tblFiles->rowCount() > 0);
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
