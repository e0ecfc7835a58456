// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's waits for its engines and its helper: an event loop that wakes on what it waits
// for, on a stop signal (through the stop handler's pipe), on its time limit, and when another
// thread changes what the caller's test looks at (wakeWaits); never on a fixed poll.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>

#include <functional>

namespace encoder {

class Wait : public QObject
{
public:
    enum class End { Done, Stopped, TimedOut, GivenUp };

    // timeoutMs negative: no limit. giveUp is looked at on every wake; a test that turns true
    // with time alone (a stall) names how often it must be looked at meanwhile (recheckMs > 0).
    Wait(int timeoutMs, std::function<bool()> giveUp = {}, int recheckMs = 0);

    // Runs until done() or one of the ends above; at once where a stop signal came already.
    End exec();
    // From the wait's own thread, say from a process's signal.
    void done();
    // Looks at the stop flag, the time limit and the test now.
    void check();

private:
    QEventLoop loop;
    QDeadlineTimer deadline;
    bool finished = false;
    int timeoutMs;
    std::function<bool()> giveUp;
    int recheckMs;
    End end = End::Done;
};

// Every running wait looks at its test again: called by whoever changes what a test reads (a
// plan that has answered, work that is no longer wanted). Safe from any thread.
void wakeWaits();

} // namespace encoder
