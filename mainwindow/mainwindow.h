// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/conversionthread.h"
#include "mainwindow/filebatch.h"
#include "platform/desktop.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <optional>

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
    void OnFileSkipped(int index, const QString &reason);
    void OnFileStopped(int index);
    void OnFileWaiting(int index);

private:
    // The constructor's steps.
    void setUpLooks();
    void fitToTextAndScreen();
    void setUpList();
    void connectWorker();
    // A stopped run has ended: the window takes the list back for another run.
    void endStoppedRun();
    // Ends the run, if one is on, before returning.
    void stopRunAndWait();
    void setUpAccessibility();
    void setUpKeys();
    void setUpOutputFolder();
    void showQuality(int quality);

    QString documentsFolder();
    void setOutputFolder(const QString &folder);
    void addFiles(const QStringList &paths);
    // Files and folders dropped on the list, added as Add does.
    void addDroppedPaths(const QStringList &paths);
    void appendFile(const QString &path, const QString &probeAnswer);
    // A file's share of the progress bar, 0 to 100; it only grows.
    void setShare(int index, double share);
    // The progress bar's tool tip and accessible text, and the taskbar's progress.
    void showBatchProgress();
    void powerOffAfterCountdown();
    // The completion dialog and its answer; notPoweredOff says why a chosen power-off did not
    // happen.
    void showCompletion(const QString &notPoweredOff);
    // Stop (the Convert button during a run, or Escape): once the user agrees, the running tools
    // end and the list comes back for another run.
    void askToStop();
    // Every row plain again, with the texts it was added with, for a new run of the same list;
    // the rows converted earlier stay as they are, for the run reports them again.
    void resetRows();
    // The reason in a row's tool tips, after its path in the name's.
    void showReason(int index, const QString &reason);
    // The bar's words once the run is over.
    void showBatchEnd();

    // How long one duration probe may run before the tool is ended; the tests shorten it.
    static int probeTimeLimitMs;
    // How long the power-off waits for a "Cancel"; the tests shorten it.
    static int powerOffCountdownSeconds;
    // How long an accepted power-off may take before the window gives up waiting for it.
    static int powerOffGraceSeconds;

    Ui::MainWindow *ui;
    // The list and the run's numbers; the window's lists are the batch's own.
    FileBatch batch;
    QStringList &filePaths = batch.filePaths;
    QStringList &fileNames = batch.fileNames;
    QVector<uint> &durations = batch.durations;
    QStringList &failedFiles = batch.failedFiles;
    // Since the Convert click, for the time left.
    QElapsedTimer runClock;
    // The furthest row whose file has started in this run.
    int latestStarted = -1;
    // The taskbar's progress as last sent, in per mille; -1: not shown.
    int taskProgressShown = -1;
    // The output folder exactly as chosen; txtCurrentDir only shows it, and its plain text does
    // not give every name back unchanged.
    QString outputFolder;
    // Where the window stands; setRunState sets every control from it.
    enum class RunState {
        // The list can be changed; Convert follows the Convert rule (enabled with rows).
        Idle,
        // Files are being added: nothing else may change the list or start a run.
        Adding,
        // The same, and the window closes once the adding has stopped.
        AddingToClose,
        // From the Convert click until the run's last completion has been handled: the worker
        // may have finished while its completions are still queued.
        Converting,
        // The user agreed to stop the run: the list comes back when the worker ends.
        Stopping,
        // The last completion has been handled: the completion dialog or the power-off is next.
        Finished
    };
    RunState runState = RunState::Idle;
    void setRunState(RunState state);
    bool isIdle() const { return runState == RunState::Idle; }
    bool isAdding() const
    {
        return runState == RunState::Adding || runState == RunState::AddingToClose;
    }
    bool isRunActive() const
    {
        return runState == RunState::Converting || runState == RunState::Stopping;
    }
    bool isStopping() const { return runState == RunState::Stopping; }
    // The probes of the files being added.
    QPointer<ProbeBatch> probes;
    // Where the next add dialog opens; empty before the first of the session.
    QString lastAddFolder;
    // The open "stop and quit?" or "stop?" question, which the end of the run takes away.
    QPointer<QMessageBox> closeQuestion;
    QPointer<QMessageBox> stopQuestion;
    // The answer for every existing output of this run, once the user has asked for one.
    std::optional<bool> overwriteAll;
    // The Convert button's own text, which reads "Stop" during a run.
    QString convertText;
    // Held from the Convert click to the end of the run.
    platform::SleepInhibitor sleepInhibitor;
    ConversionThread conversionThread;

    // The tests reach the window's lists and private operations through this.
    friend struct MainWindowTestAccess;
};
