// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/waiting.h"

#include "encoder/stop.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace encoder {

namespace {

QMutex waitsLock;
QSet<Wait *> runningWaits;

} // namespace

Wait::Wait(int timeoutMs, std::function<bool()> giveUp, int recheckMs)
    : timeoutMs(timeoutMs), giveUp(std::move(giveUp)), recheckMs(recheckMs)
{}

Wait::End Wait::exec()
{
    deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    end = End::Done;
    // The pipe stays readable once a signal has come: every wait of every thread sees it.
    std::unique_ptr<QSocketNotifier> stopped;
    if (const int descriptor = stopWakeDescriptor(); descriptor >= 0) {
        stopped = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        connect(stopped.get(), &QSocketNotifier::activated, this, &Wait::check);
    }
    // A coarse timer may fire a little early: its end is the time limit whatever the clock says.
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [this] {
            deadline = QDeadlineTimer(0);
            check();
        });
        limit.start(timeoutMs);
    }
    QTimer recheck;
    if (recheckMs > 0) {
        connect(&recheck, &QTimer::timeout, this, &Wait::check);
        recheck.start(recheckMs);
    }
    {
        const QMutexLocker locker(&waitsLock);
        runningWaits.insert(this);
    }
    check();
    if (end == End::Done && !finished)
        loop.exec();
    {
        const QMutexLocker locker(&waitsLock);
        runningWaits.remove(this);
    }
    return end;
}

void Wait::done()
{
    finished = true;
    loop.quit();
}

void Wait::check()
{
    if (stopSignal())
        end = End::Stopped;
    else if (deadline.hasExpired())
        end = End::TimedOut;
    else if (giveUp && giveUp())
        end = End::GivenUp;
    if (end != End::Done)
        loop.quit();
}

void wakeWaits()
{
    const QMutexLocker locker(&waitsLock);
    // Posted under the lock: a wait leaves the set before it goes, and its posted calls with it.
    for (Wait *wait : std::as_const(runningWaits))
        QMetaObject::invokeMethod(wait, &Wait::check, Qt::QueuedConnection);
}

} // namespace encoder
