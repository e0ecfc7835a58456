// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/fileadding.h"

#include "conversion/probebatch.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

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

QStringList FileAdding::videoPatterns()
{
    return {QStringLiteral("*.3g2"),  QStringLiteral("*.3gp"),  QStringLiteral("*.asf"),
            QStringLiteral("*.asx"),  QStringLiteral("*.avi"),  QStringLiteral("*.flv"),
            QStringLiteral("*.mov"),  QStringLiteral("*.mp4"),  QStringLiteral("*.mpg"),
            QStringLiteral("*.rv"),   QStringLiteral("*.rm"),   QStringLiteral("*.rmvb"),
            QStringLiteral("*.vob"),  QStringLiteral("*.wmv"),  QStringLiteral("*.mkv"),
            QStringLiteral("*.webm"), QStringLiteral("*.m4v"),  QStringLiteral("*.ts"),
            QStringLiteral("*.mts"),  QStringLiteral("*.m2ts"), QStringLiteral("*.ogv")};
}

QString FileAdding::dialogFilter()
{
    // Letter case does not matter in Qt's own dialog.
    return QStringLiteral("All Video Files (%1);;All Files (*)")
        .arg(videoPatterns().join(QLatin1Char(' ')));
}

QStringList FileAdding::filesToAdd(const QStringList &dropped, QStringList *leftOut)
{
    // A large folder takes a moment to walk.
    WaitCursor waitCursor;
    QStringList files;
    QStringList notAdded;
    for (const QString &path : dropped) {
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        // One walk: the video files and, beside them, every folder (AllDirs ignores the
        // patterns), so that those it cannot enter are named. Without FollowSymlinks a link to a
        // folder is not entered, so no loop can hold it; System brings FIFOs, devices and broken
        // links too, so that they can be named. AllDirs also enters hidden folders, whose
        // contents stay out as before.
        QStringList found;
        const QDir root(path);
        QDirIterator walk(path, videoPatterns(),
                          QDir::Files | QDir::System | QDir::AllDirs | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            walk.next();
            const QFileInfo entry = walk.fileInfo();
            const QString inside = root.relativeFilePath(walk.filePath());
            if (inside.startsWith(QLatin1Char('.')) || inside.contains(QLatin1String("/.")))
                continue;
            if (entry.isDir()) {
                if (!entry.isSymLink() && (!entry.isReadable() || !entry.isExecutable()))
                    notAdded << tr("%1 (a folder that cannot be read)").arg(entry.filePath());
                continue;
            }
            // What a link leads to is what counts; a FIFO would hold the adding.
            if (!entry.isFile())
                notAdded << tr("%1 (not a regular file)").arg(entry.filePath());
            else if (entry.isReadable())
                found << entry.filePath();
        }
        std::sort(found.begin(), found.end());
        files << found;
    }
    std::sort(notAdded.begin(), notAdded.end());
    if (leftOut)
        *leftOut = notAdded;
    return files;
}

int FileAdding::probeAndAppend(QWidget *window, const QStringList &paths, const QStringList &names,
                               int probeTimeLimitMs, QPointer<ProbeBatch> *probes,
                               const std::function<void(const QString &, const QString &)> &append)
{
    WaitCursor waitCursor;
    ProbeBatch probing(paths, QThread::idealThreadCount(), probeTimeLimitMs);
    *probes = &probing;
    QList<std::optional<QString>> answers(paths.size());
    int added = 0;
    QProgressDialog progress(window);
    progress.setWindowTitle(tr("Adding Files"));
    progress.setCancelButtonText(tr("Cancel"));
    // The bar is set directly: the dialog's own setValue() runs every pending event once the
    // dialog shows, inside the probes' signals, and would re-enter them.
    auto *bar = new QProgressBar(&progress);
    progress.setBar(bar);
    progress.setRange(0, int(paths.size()));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(addingDialogDelayMs);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto showProgress = [&] {
        progress.setLabelText(tr("%1 of %2 files added\nReading %3")
                                  .arg(added)
                                  .arg(paths.size())
                                  .arg(names.value(added)));
        bar->setValue(added);
    };
    showProgress();
    // Once, at the start: it only sets the dialog to show itself after the delay.
    progress.setValue(0);
    // The dialog takes over from the wait cursor, so that Cancel can be pointed at.
    QTimer::singleShot(addingDialogDelayMs, &progress, [&waitCursor] { waitCursor.restore(); });

    // Rows are added from a slot of the adding's own, after the probes' signal has returned.
    bool appendQueued = false;
    const auto appendAnswered = [&] {
        appendQueued = false;
        while (added < paths.size() && answers.at(added)) {
            append(paths.at(added), *answers.at(added));
            ++added;
        }
        showProgress();
    };
    QObject::connect(
        &probing, &ProbeBatch::probed, &progress, [&](int index, const QString &answer) {
            answers[index] = answer;
            if (!appendQueued) {
                appendQueued = true;
                QMetaObject::invokeMethod(&progress, appendAnswered, Qt::QueuedConnection);
            }
        });
    QObject::connect(&progress, &QProgressDialog::canceled, &probing, &ProbeBatch::cancel);
    QEventLoop loop;
    QObject::connect(&probing, &ProbeBatch::finished, &loop, &QEventLoop::quit);
    probing.start();
    if (!probing.isFinished())
        loop.exec();
    probing.cancel(); // should the loop have ended for another reason
    appendAnswered();
    // reset() also stops the dialog's own show timer, which would otherwise bring it up later,
    // over a warning that follows, when the adding was quicker than the delay.
    progress.reset();
    progress.hide();
    return added;
}
