// SPDX-License-Identifier: GPL-3.0-or-later
// The program's dealings with the desktop session over D-Bus: logind for sleep and power-off,
// the notification service for notices. Each call is asynchronous, so that a bus that does not
// answer never stalls the window; where a service is missing, nothing happens.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Keeps the computer from going to sleep, through a logind inhibitor lock, while it is held.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit SleepInhibitor(QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // Asks for the lock; the answer comes later. Holding already, or without logind, nothing.
    void hold(const QString &who, const QString &why);
    // Gives the lock back, also one still being asked for.
    void release();
    // The lock has come and is held.
    bool isHeld() const { return lock >= 0; }

private:
    int lock = -1;
    // Tells a late answer to an earlier hold() from one that is still wanted.
    quint64 wanted = 0;
    bool asking = false;
};

// Asks logind to power the computer off, if it may (CanPowerOff "yes", or "challenge" for a
// password prompt). done gets an empty text once the request was accepted, else the reason, on
// context's thread; nothing is called once context is gone.
void requestPowerOff(QObject *context, const std::function<void(const QString &failure)> &done);

// A desktop notification from the program; without a notification service, nothing.
void notify(const QString &summary, const QString &body);

// The batch's progress on the program's taskbar or dock entry, 0 to 1, where the desktop shows
// it (the LauncherEntry signal that KDE Plasma and the common docks read); below 0 it is taken
// away. Without a session bus, nothing.
void showTaskProgress(double fraction);

} // namespace platform
