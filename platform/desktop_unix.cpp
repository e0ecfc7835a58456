// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Builds a method call to logind's Manager object on its well-known name and path; callers append
// the arguments and send it asynchronously on the system bus.
QDBusMessage loginManagerCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                          QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"), method);
}

// These are free functions with no Q_OBJECT class to supply tr(), so their texts are translated
// under a "platform" context of their own.
QString tr(const char *text)
{
    return QCoreApplication::translate("platform", text);
}

// What the user is told when logind could not be asked, or said no.
QString describe(const QDBusError &error)
{
    // Errors that mean logind could not be reached at all share one readable sentence; any other
    // error passes on logind's own message, or the error's name when that message is empty.
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        return tr("the login manager (logind) is not available");
    default:
        return error.message().isEmpty() ? error.name() : error.message();
    }
}

} // namespace

SleepInhibitor::SleepInhibitor(QObject *parent) : QObject(parent) {}

// The lock lasts while the duplicated descriptor is open, so closing it here ends the inhibition.
// A request still pending dies with its watcher, which is this object's child, so its reply is
// never handled.
SleepInhibitor::~SleepInhibitor()
{
    if (lock >= 0)
        ::close(lock);
}

void SleepInhibitor::hold(const QString &who, const QString &why)
{
    // Only one lock is held or asked for at a time: a second hold() while one is held or still on
    // its way does nothing.
    if (lock >= 0 || asking)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = loginManagerCall(QStringLiteral("Inhibit"));
    // Inhibit takes what to inhibit, who asks, why, and the mode; "block" keeps sleep and idle off
    // until the returned descriptor is closed.
    call << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
    // Each hold() gets its own ticket; release() raises wanted, so a reply that arrives after a
    // release no longer matches and is dropped.
    const quint64 ticket = ++wanted;
    asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ticket](QDBusPendingCallWatcher *answer) {
                answer->deleteLater();
                if (ticket != wanted)
                    return; // given back before it came; the reply closes its descriptor
                asking = false;
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answer;
                // On an error or an invalid descriptor, lock stays at -1 and asking is already
                // false, so a later hold() may ask again.
                if (reply.isError() || !reply.value().isValid())
                    return;
                // The reply's descriptor closes with it; the lock lasts while a copy is open.
                lock = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
            });
}

void SleepInhibitor::release()
{
    // Raised even when nothing is pending, which makes any reply still on its way stale; clearing
    // asking lets the next hold() ask at once rather than wait for that reply.
    ++wanted;
    asking = false;
    if (lock < 0)
        return;
    ::close(lock);
    lock = -1;
}

void requestPowerOff(QObject *context, const std::function<void(const QString &)> &done)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        // Without a system bus the failure still comes later, from the event loop on context's
        // thread, never inside this call, and not at all once context is gone.
        QTimer::singleShot(0, context,
                           [done] { done(tr("the login manager (logind) is not available")); });
        return;
    }
    // Two steps: CanPowerOff first, then PowerOff. Both watchers are children of context and both
    // connections use it, so once context is destroyed neither step runs and done is not called.
    auto *asked = new QDBusPendingCallWatcher(
        bus.asyncCall(loginManagerCall(QStringLiteral("CanPowerOff"))), context);
    QObject::connect(
        asked, &QDBusPendingCallWatcher::finished, context,
        [context, done](QDBusPendingCallWatcher *answer) {
            answer->deleteLater();
            const QDBusPendingReply<QString> may = *answer;
            if (may.isError()) {
                done(describe(may.error()));
                return;
            }
            // "challenge" means allowed once the user authenticates: only an interactive call
            // lets the desktop's polkit agent ask. With "yes" nothing is asked.
            const bool challenge = may.value() == QLatin1String("challenge");
            // Any answer but "yes" or "challenge" is reported with the value itself, e.g. "no"
            // gives "powering off is not allowed here (no)".
            if (may.value() != QLatin1String("yes") && !challenge) {
                done(tr("powering off is not allowed here (%1)").arg(may.value()));
                return;
            }
            QDBusMessage call = loginManagerCall(QStringLiteral("PowerOff"));
            // PowerOff's one argument is whether it is interactive: true only for "challenge", so
            // that a polkit agent may prompt.
            call << challenge;
            auto *request =
                new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), context);
            QObject::connect(request, &QDBusPendingCallWatcher::finished, context,
                             [done](QDBusPendingCallWatcher *result) {
                                 result->deleteLater();
                                 // An empty text tells the caller the request was accepted; any
                                 // bus or logind error becomes its reason.
                                 done(result->isError() ? describe(result->error()) : QString());
                             });
        });
}

void notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry lets the shell show the program's name and icon with the notice.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quorvel")}};
    // Notify's arguments in order: application name, id to replace (0 for a new notice), icon
    // name, summary, body, no actions, the hints, and an expiry of -1, which leaves the timeout to
    // the server.
    call << QStringLiteral("Quorvel") << uint(0) << QStringLiteral("quorvel") << summary << body
         << QStringList() << hints << -1;
    // Nobody waits for the answer; without a service the bus answers with an error, unread.
    bus.send(call);
}

void showTaskProgress(double fraction)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A signal rather than a method call, so there is no reply to wait for and no error if no dock
    // listens.
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/quorvel"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // The entry is named by the program's desktop entry.
    const QVariantMap properties{{QStringLiteral("progress"), qBound(0.0, fraction, 1.0)},
                                 {QStringLiteral("progress-visible"), fraction >= 0}};
    // The progress is clamped to 0..1 and shown only for a fraction of 0 or more: -1 sends
    // progress 0 with visibility off, 1.3 sends progress 1 shown.
    update << QStringLiteral("application://quorvel.desktop") << properties;
    bus.send(update);
}

} // namespace platform
