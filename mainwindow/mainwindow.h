// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/conversionthread.h"
#include "platform/desktop.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QVector>

class ProbeBatch;
class QTableWidgetItem;

QT_BEGIN_NAMESPACE
namespace Ui {
class MainWindow;
}
QT_END_NAMESPACE

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    // The ten fixed slots, in their fixed order: their indexes in the meta-object are 0 to 9.
    void OnFileCompleted(int index, bool isSuccess);
    void OnFileProgress(int index, uint completedDuration);
    void OnFileExists(QString outputFile);
    void on_btnAddFile_clicked();
    void on_btnRemoveFile_clicked();
    void on_btnChangeDir_clicked();
    void on_btnConvert_clicked();
    void on_tblFiles_itemSelectionChanged();
    void on_tblFiles_itemChanged(QTableWidgetItem *item);
    void on_btnHelp_clicked();
    // Our own, after them.
    void OnFileFailed(int index, const QString &reason);
    void OnFileStarted(int index);

private:
    QString documentsFolder();
    // Grows each control of the form to its text where a larger font needs it, and lets the
    // window be resized within the screen, the file list taking the room.
    void fitToTextAndScreen();
    // The row's colours, mark and words for screen readers.
    enum class RowState { Converting, Converted, Failed };
    void setRowState(int index, RowState state);
    // The progress bar's tool tip and accessible text, and the taskbar's progress.
    void showWhereTheBatchIs();
    // "about 3 min left", from the seconds left.
    static QString timeLeftText(double seconds);
    void setOutputFolder(const QString &folder);
    void addFiles(const QStringList &paths);
    void appendFile(const QString &path, const QString &probeAnswer);
    QString durationText(qlonglong seconds);
    // The one place that reads the probe's answer: the duration's text, and its seconds in
    // *seconds. Given probeAnswer (adding files runs the probes side by side beforehand), that is
    // read; without it the probe is run here and waited for.
    QString estimateDuration(QString filePath, uint *seconds, const QString *probeAnswer = nullptr);
    QString formatFileSize(qint64 size);
    void powerOffAfterCountdown();
    // The completion dialog and its answer; notPoweredOff says why a chosen power-off did not
    // happen.
    void showCompletion(const QString &notPoweredOff);
    // The failed files as the end of a batch names them.
    QString failedFilesText() const;
    // The first maxListedNames of a list of files, then how many more: a message naming every
    // one could push its buttons off the screen.
    static QStringList namesToShow(const QStringList &names);
    // A file's share of the progress bar, 0 to 100; it only grows.
    void setShare(int index, double share);

    // How long one duration probe may run before the tool is ended; the tests shorten it.
    static int probeTimeLimitMs;
    // How long the power-off waits for a "Cancel"; the tests shorten it.
    static int powerOffCountdownSeconds;
    // How long an accepted power-off may take before the window gives up waiting for it.
    static int powerOffGraceSeconds;

    Ui::MainWindow *ui;
    QStringList filePaths;
    QStringList fileNames;
    QVector<uint> durations;
    // Each file's converted share in this run, for the progress bar.
    QVector<double> shares;
    QStringList failedFiles;
    // Each failed file with its reason, for the completion dialog's details.
    QStringList failureDetails;
    // Since the Convert click, for the time left.
    QElapsedTimer runClock;
    // The furthest row whose file has started in this run.
    int latestStarted = -1;
    // The taskbar's progress as last sent, in per mille; -1: not shown.
    int taskProgressShown = -1;
    // A message names at most this many files (failed, or already listed); the rest are counted.
    static constexpr int maxListedNames = 10;
    // The output folder exactly as chosen; txtCurrentDir only shows it, and its plain text does
    // not give every name back unchanged.
    QString outputFolder;
    // Where the window stands; setRunState sets every control from it.
    enum class RunState {
        // The list can be changed; Convert follows the Convert rule (enabled with rows).
        Idle,
        // After "New Conversion": the list is empty, yet Convert stays enabled until the list
        // changes.
        IdleAfterRun,
        // Files are being added: nothing else may change the list or start a run.
        Adding,
        // The same, and the window closes once the adding has stopped.
        AddingToClose,
        // From the Convert click until the run's last completion has been handled: the worker
        // may have finished while its completions are still queued.
        Converting,
        // The user agreed to stop the run and quit: the window closes when the worker ends.
        StoppingToQuit,
        // The last completion has been handled: the completion dialog or the power-off is next.
        Finished
    };
    RunState runState = RunState::Idle;
    void setRunState(RunState state);
    bool isIdle() const { return runState == RunState::Idle || runState == RunState::IdleAfterRun; }
    bool isAdding() const
    {
        return runState == RunState::Adding || runState == RunState::AddingToClose;
    }
    bool isRunActive() const
    {
        return runState == RunState::Converting || runState == RunState::StoppingToQuit;
    }
    // The probes of the files being added.
    QPointer<ProbeBatch> probes;
    // Where the next add dialog opens; empty before the first of the session.
    QString lastAddFolder;
    // The open "stop and quit?" question, which the end of the run takes away.
    QPointer<QMessageBox> closeQuestion;
    // Held from the Convert click to the end of the run.
    platform::SleepInhibitor sleepInhibitor;
    ConversionThread conversionThread;

    // The tests reach the window's lists and private operations through this.
    friend struct MainWindowTestAccess;
};
