// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what a user of the window feels: start-up until the window is on screen, and a whole
// batch converted through the window with the program's peak memory.
//
//   quorvel_bench startup             prints "startup_ms N" (from BENCH_T0_NS, the launcher's
//                                     clock)
//   quorvel_bench convert OUT FILE... prints "batch_ms N", "peak_rss_kib N", "failed N"
//   quorvel_bench add FILE...         prints "serial_ms N" (one probe after another, as on the
//                                     GUI thread before), "add_ms N" (through the window) and
//                                     "longest_pause_ms N" (of the GUI thread's event loop)
//   quorvel_bench drop FOLDER         prints "drop_ms N" (the folder dropped on the list, walked
//                                     and added), "longest_pause_ms N" and "rows N"
#include "app/progressbridge.h"
#include "conversion/toolrunner.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace {

qint64 realtimeNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Answers the completion dialog with "Exit" once it shows, which ends the event loop.
void answerCompletion(MainWindow *window)
{
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Exit")) {
                poll->stop();
                button->click();
            }
        }
    });
    poll->start(20);
}

struct Adding
{
    qint64 ms = 0;
    qint64 longestPauseMs = 0;
};

// How long an adding took, and the longest the event loop stood still meanwhile: a timer that
// should tick every 5 ms, and the longest gap between its ticks.
Adding timeAdding(MainWindow &window, const std::function<void()> &add)
{
    Adding result;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        result.longestPauseMs = qMax(result.longestPauseMs, sinceTick.restart());
    });
    ticker.start(5);
    QElapsedTimer adding;
    adding.start();
    sinceTick.start();
    add();
    result.ms = adding.elapsed();
    result.longestPauseMs = qMax(result.longestPauseMs, sinceTick.elapsed());
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    progressMessageId = platform::registerMessage(toolcontract::progressMessageName);
    QApplication app(argc, argv);
    platform::startMessageQueue();
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);

    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);

    if (mode == QLatin1String("startup")) {
        const qint64 t0 = qEnvironmentVariable("BENCH_T0_NS").toLongLong();
        MainWindow window;
        window.show();
        // The first paint after show: the window is on screen.
        QTimer::singleShot(0, &window, [&] {
            std::printf("startup_ms %.1f\n", double(realtimeNs() - t0) / 1e6);
            app.quit();
        });
        return app.exec();
    }

    if (mode == QLatin1String("convert") && arguments.size() >= 4) {
        MainWindow window;
        window.show();
        QDir::setCurrent(testsupport::programDir());
        MainWindowTestAccess::addFiles(window, arguments.mid(3));
        MainWindowTestAccess::setOutputFolder(window, QDir(arguments.at(2)).absolutePath()
                                                          + QLatin1Char('/'));
        answerCompletion(&window);
        QElapsedTimer timer;
        timer.start();
        MainWindowTestAccess::ui(window).btnConvert->click();
        app.exec();
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("batch_ms %lld\npeak_rss_kib %ld\nfailed %lld\n", timer.elapsed(),
                    usage.ru_maxrss, qlonglong(MainWindowTestAccess::failedFiles(window).size()));
        return 0;
    }

    if (mode == QLatin1String("add") && arguments.size() >= 3) {
        QDir::setCurrent(testsupport::programDir());
        const QStringList files = arguments.mid(2);
        MainWindow window;
        window.show();
        QElapsedTimer serial;
        serial.start();
        for (const QString &file : files)
            FileBatch::secondsFromProbe(probeAnswer(file, 30000));
        const qint64 serialMs = serial.elapsed();

        const Adding added =
            timeAdding(window, [&] { MainWindowTestAccess::addFiles(window, files); });
        std::printf("serial_ms %lld\nadd_ms %lld\nlongest_pause_ms %lld\nrows %lld\n", serialMs,
                    added.ms, added.longestPauseMs,
                    qlonglong(MainWindowTestAccess::filePaths(window).size()));
        return 0;
    }

    if (mode == QLatin1String("drop") && arguments.size() == 3) {
        QDir::setCurrent(testsupport::programDir());
        MainWindow window;
        window.show();
        const Adding dropped = timeAdding(
            window, [&] { MainWindowTestAccess::addDroppedPaths(window, {arguments.at(2)}); });
        std::printf("drop_ms %lld\nlongest_pause_ms %lld\nrows %lld\n", dropped.ms,
                    dropped.longestPauseMs,
                    qlonglong(MainWindowTestAccess::filePaths(window).size()));
        return 0;
    }

    std::fputs("usage: quorvel_bench startup | convert OUTPUT_FOLDER FILE... | add FILE... | drop "
               "FOLDER\n",
               stderr);
    return 2;
}
