// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the desktop session: the sleep lock during a run, the power-off after it with
// its countdown, and the notice when the batch ends. logind and the notification service are
// stand-ins on private buses that the test starts; nothing reaches the machine's own.
#include "mainwindow/batchdialogs.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/runfolder.h"
#include "tests/testsupport.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using Access = MainWindowTestAccess;
using testsupport::RunFolder;
using testsupport::startRun;

namespace {

// A dbus-daemon of the test's own, with a configuration that lets anyone own any name.
class PrivateBus
{
public:
    bool start(const QString &folder, const QString &name)
    {
        const QString config = QDir(folder).filePath(name + QStringLiteral(".conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir="
            + folder.toHtmlEscaped().toUtf8()
            + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
        file.close();
        platform::endWithParent(daemon, SIGKILL);
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--config-file=") + config});
        if (!daemon.waitForStarted(10000))
            return false;
        while (!daemon.canReadLine()) {
            if (!daemon.waitForReadyRead(10000))
                return false;
        }
        address = QString::fromUtf8(daemon.readLine().trimmed());
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    QString address;

private:
    QProcess daemon;
};

} // namespace

// logind's manager, as far as the program uses it.
class FakeLogin
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QString canPowerOff = QStringLiteral("yes");
    QString refusal; // when set, PowerOff answers with this error
    QList<bool> powerOffCalls;
    QStringList inhibitCalls;

    ~FakeLogin() override
    {
        for (const int end : std::as_const(lockEnds))
            ::close(end);
    }

    // Whether the lock handed out by the last Inhibit call is still held by someone: logind's
    // lock lasts until every copy of its descriptor is closed.
    bool lastLockHeld() const
    {
        if (lockEnds.isEmpty())
            return false;
        pollfd end{lockEnds.last(), POLLIN, 0};
        return ::poll(&end, 1, 0) == 0;
    }

public slots:
    QString CanPowerOff() { return canPowerOff; }

    void PowerOff(bool interactive)
    {
        powerOffCalls << interactive;
        // As logind: what needs the user's password cannot be done without asking.
        if (canPowerOff == QLatin1String("challenge") && !interactive)
            sendErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                QStringLiteral("Interactive authentication required."));
        else if (!refusal.isEmpty())
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), refusal);
    }

    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        inhibitCalls << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        lockEnds << ends[0];
        const QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lock;
    }

private:
    QList<int> lockEnds;
};

class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList notices;

public slots:
    uint Notify(const QString &application, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        notices << QStringList{application, summary, body}.join(QLatin1Char('|'));
        return uint(notices.size());
    }
};

// A dock or taskbar that shows the program's progress.
class FakeDock : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString application;
        double progress;
        bool visible;
    };
    QList<Update> updates;

public slots:
    void update(const QString &application, const QVariantMap &properties)
    {
        updates << Update{application, properties.value(QStringLiteral("progress")).toDouble(),
                          properties.value(QStringLiteral("progress-visible")).toBool()};
    }
};

namespace {

const QString completedText = QStringLiteral("Completed converting the selected files!");

} // namespace

class TestDesktopSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sleepLockedWhileRunning();
    void sleepLockGivenBackWhenStopped();
    void powerOff_data();
    void powerOff();
    void countdownRunsOut();
    void strayKeysNeverPowerOff_data();
    void strayKeysNeverPowerOff();
    void acceptedButStillOn();
    void noticeOnlyWhenElsewhere();
    void taskProgress();

private:
    QTemporaryDir busFolder;
    PrivateBus systemBus;
    PrivateBus sessionBus;
    FakeLogin *login = nullptr;
    FakeNotifications *notifications = nullptr;
    // Never the real power-off: a stand-in first on PATH would show a command being run.
    QTemporaryDir bin;
    QByteArray path;
};

void TestDesktopSession::initTestCase()
{
    QVERIFY(busFolder.isValid());
    QVERIFY(systemBus.start(busFolder.path(), QStringLiteral("system")));
    QVERIFY(sessionBus.start(busFolder.path(), QStringLiteral("session")));
    // Before the program's first use of either bus, which it keeps for good.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.address.toUtf8());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    QFile tripwire(bin.filePath(QStringLiteral("systemctl")));
    QVERIFY(tripwire.open(QIODevice::WriteOnly));
    tripwire.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    tripwire.close();
    tripwire.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
}

// The stand-ins are registered anew for each test, fresh; a test may take one away.
void TestDesktopSession::init()
{
    login = new FakeLogin;
    notifications = new FakeNotifications;
    QDBusConnection system =
        QDBusConnection::connectToBus(systemBus.address, QStringLiteral("fake-login"));
    QVERIFY(system.registerObject(QStringLiteral("/org/freedesktop/login1"), login,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(system.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection session =
        QDBusConnection::connectToBus(sessionBus.address, QStringLiteral("fake-notices"));
    QVERIFY(session.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(session.registerService(QStringLiteral("org.freedesktop.Notifications")));
    Access::powerOffCountdownSeconds() = 60;
    Access::powerOffGraceSeconds() = 120;
}

void TestDesktopSession::cleanup()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notices"));
    delete login;
    delete notifications;
    login = nullptr;
    notifications = nullptr;
    QVERIFY2(!QFile::exists(bin.filePath(QStringLiteral("systemctl.ran"))),
             "a power-off command was run");
}

void TestDesktopSession::sleepLockedWhileRunning()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("slow.avi"), QStringLiteral("b.avi")});

    DialogWatcher dialogs;
    bool heldAtCompletion = true;
    dialogs.onDialog = [&](const SeenDialog &) { heldAtCompletion = login->lastLockHeld(); };
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    // The window's own copy, not just the answer on its way: a run that ended before the answer
    // came would leave that copy to be closed a moment after the completion is shown.
    QTRY_VERIFY_WITH_TIMEOUT(Access::holdsSleepLock(window), 10000);
    QVERIFY(login->lastLockHeld());
    QCOMPARE(login->inhibitCalls, QStringList{"sleep:idle|Quorvel|Converting videos|block"});
    folder.go();

    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
    QCOMPARE(dialogs.seen.first().text, completedText);
    // Given back once the run has ended, before the completion is shown.
    QVERIFY(!heldAtCompletion);
    QTRY_COMPARE(Access::ui(window).tblFiles->rowCount(), 0);
    QCOMPARE(login->inhibitCalls.size(), 1);
}

// Quitting in the middle of a run gives the lock back too, and so does a program without logind.
void TestDesktopSession::sleepLockGivenBackWhenStopped()
{
    // Tools that run until they are stopped: the run cannot end before the quit, however slow
    // the machine.
    RunFolder folder(QByteArray(testsupport::succeedingTool)
                         .replace("*slow*) sleep 1;;", "*slow*) exec sleep 60;;"));
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("slow.avi"), QStringLiteral("slow2.avi")});

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Stop and Quit");
    startRun(window);
    QTRY_VERIFY_WITH_TIMEOUT(login->lastLockHeld(), 10000);
    window.close();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    QVERIFY(!login->lastLockHeld());
}

void TestDesktopSession::powerOff_data()
{
    QTest::addColumn<QString>("canPowerOff");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("withLogin");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<bool>>("calls"); // PowerOff's "interactive" argument, per call
    QTest::addColumn<QString>("why");       // empty: powered off, no completion dialog

    const QList<bool> quiet{false};
    QTest::newRow("power off now") << "yes"
                                   << "" << true << "Power Off Now" << quiet << "";
    // Only an interactive call lets the desktop ask for the password.
    QTest::newRow("power off after a password")
        << "challenge"
        << "" << true << "Power Off Now" << QList<bool>{true} << "";
    QTest::newRow("cancelled") << "yes"
                               << "" << true << "Cancel" << QList<bool>()
                               << "the power-off was cancelled";
    QTest::newRow("not allowed") << "no"
                                 << "" << true << "Power Off Now" << QList<bool>()
                                 << "powering off is not allowed here (no)";
    QTest::newRow("call refused") << "yes"
                                  << "Permission denied" << true << "Power Off Now" << quiet
                                  << "Permission denied";
    QTest::newRow("no logind") << "yes"
                               << "" << false << "Power Off Now" << QList<bool>()
                               << "the login manager (logind) is not available";
}

// After the last file: a countdown that can be stopped, then logind's PowerOff. Whatever
// keeps the computer on ends in the completion dialog, with one more line saying why.
void TestDesktopSession::powerOff()
{
    QFETCH(QString, canPowerOff);
    QFETCH(QString, refusal);
    QFETCH(bool, withLogin);
    QFETCH(QString, answer);
    QFETCH(QList<bool>, calls);
    QFETCH(QString, why);

    login->canPowerOff = canPowerOff;
    login->refusal = refusal;
    if (!withLogin)
        QDBusConnection(QStringLiteral("fake-login"))
            .unregisterService(QStringLiteral("org.freedesktop.login1"));

    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("a.avi"), QStringLiteral("bad.avi")});
    Access::ui(window).chckShutdown->setChecked(true);

    DialogWatcher dialogs;
    dialogs.answers << answer << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs.seen.isEmpty(), 20000);
    const SeenDialog countdown = dialogs.seen.first();
    // It says what it counts.
    QCOMPARE(countdown.title, QStringLiteral("Power off in 60 s"));
    QCOMPARE(countdown.text, QStringLiteral("The computer will power off in 60 seconds."));
    QCOMPARE(countdown.buttons, (QStringList{"Power Off Now", "Cancel"}));
    QCOMPARE(countdown.defaultButton, QStringLiteral("Cancel"));

    if (why.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(login->powerOffCalls, calls, 10000);
        QTest::qWait(300);
        // The system ends the program; until then the window stays as the run left it.
        QCOMPARE(dialogs.seen.size(), 1);
        QCOMPARE(testsupport::rowColours(Access::ui(window).tblFiles),
                 (QStringList{"green", "red"}));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);
    QCOMPARE(dialogs.seen.at(1).title, QStringLiteral("Conversion Completed!"));
    QCOMPARE(dialogs.seen.at(1).text,
             "1 converted, 1 failed.\n" + completedText
                 + "\nThe following files failed to be converted:\nbad.avi\n"
                 + "The computer was not powered off: " + why + ".");
    QCOMPARE(login->powerOffCalls, calls);
    // "New Conversion" works as without the check box.
    QTRY_COMPARE(Access::ui(window).tblFiles->rowCount(), 0);
    QVERIFY(Access::ui(window).btnAddFile->isEnabled());
}

// The countdown runs out; meanwhile it shows how the batch went, as the completion dialog does.
void TestDesktopSession::countdownRunsOut()
{
    Access::powerOffCountdownSeconds() = 2;
    // Seconds of 300 ms: the sampler below still sees each text.
    BatchDialogs::countdownTickMs = 300;
    const auto restoreTick = qScopeGuard([] { BatchDialogs::countdownTickMs = 1000; });
    RunFolder folder;
    MainWindow window;
    window.show();
    QStringList names{QStringLiteral("a.avi")};
    for (int i = 0; i < 14; ++i)
        names << QStringLiteral("bad%1.avi").arg(i, 2, 10, QLatin1Char('0'));
    folder.addRows(window, names);
    Access::ui(window).chckShutdown->setChecked(true);

    // The box's text as it counts down; no call before it has run out.
    QStringList texts;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && (texts.isEmpty() || texts.last() != box->text())) {
            texts << box->text();
            QVERIFY(login->powerOffCalls.isEmpty());
        }
    });
    sampler.start(50);
    DialogWatcher dialogs;
    dialogs.answers << QString(); // left to run out
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(login->powerOffCalls, QList<bool>{false}, 20000);
    QCOMPARE(texts, (QStringList{"The computer will power off in 2 seconds.",
                                 "The computer will power off in 1 second."}));
    QCOMPARE(dialogs.seen.size(), 1);
    const SeenDialog &countdown = dialogs.seen.first();
    QCOMPARE(countdown.informative, "1 converted, 14 failed.\nThe following files failed to be "
                                    "converted:\n"
                                        + names.mid(1, 10).join('\n') + "\nand 4 more\n");
    QStringList details;
    for (const QString &name : names.mid(1))
        details << name + ": the encoder tool ended with status 1";
    QCOMPARE(countdown.details, details.join('\n'));
    QVERIFY2(countdown.height > 0 && countdown.height <= countdown.screenHeight,
             qPrintable(QStringLiteral("%1 px on a screen of %2")
                            .arg(countdown.height)
                            .arg(countdown.screenHeight)));
}

void TestDesktopSession::strayKeysNeverPowerOff_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("powersOff");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("Tab, then Space") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false;
    QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << true;
}

// Someone typing when the countdown appears, even on the box itself: no key but Alt+P on it
// powers off.
void TestDesktopSession::strayKeysNeverPowerOff()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, powersOff);
    QCOMPARE(BatchDialogs::countdownFocusableAfterMs, 1000);
    BatchDialogs::countdownFocusableAfterMs = 100;
    const auto restore = qScopeGuard([] { BatchDialogs::countdownFocusableAfterMs = 1000; });

    RunFolder folder;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    folder.addRows(window, {QStringLiteral("a.avi")});
    Access::ui(window).chckShutdown->setChecked(true);

    DialogWatcher dialogs;
    dialogs.answers << QString() << QStringLiteral("New Conversion");
    dialogs.onDialog = [&](const SeenDialog &dialog) {
        if (!dialog.title.startsWith(QLatin1String("Power off in")))
            return;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(box->windowHandle());
        // It shows without taking the focus; once it is up, the user may come over to it.
        QVERIFY(box->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
        QTRY_VERIFY(!(box->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus));
        // The user comes over to the box and presses the key there.
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (key == Qt::Key_Tab) {
            target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, Qt::Key_Space);
        }
    };
    startRun(window);
    if (powersOff) {
        QTRY_COMPARE_WITH_TIMEOUT(login->powerOffCalls, QList<bool>{false}, 20000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);
        QVERIFY(dialogs.seen.at(1).text.endsWith(
            QStringLiteral("The computer was not powered off: the power-off was cancelled.")));
        QVERIFY(login->powerOffCalls.isEmpty());
    }
}

// logind accepted the power-off, yet the computer stays on: the window does not stay locked.
void TestDesktopSession::acceptedButStillOn()
{
    Access::powerOffGraceSeconds() = 1;
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("a.avi")});
    Access::ui(window).chckShutdown->setChecked(true);

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("Power Off Now") << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);
    QCOMPARE(login->powerOffCalls, QList<bool>{false});
    QCOMPARE(dialogs.seen.at(1).text,
             completedText
                 + "\nThe computer was not powered off: it was asked to, but was still on 1 s "
                   "later.");
    QTRY_VERIFY(Access::ui(window).btnAddFile->isEnabled());
}

void TestDesktopSession::noticeOnlyWhenElsewhere()
{
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window,
                   {QStringLiteral("a.avi"), QStringLiteral("bad.avi"), QStringLiteral("c.avi")});

    // At the window: no notice.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
    QTRY_COMPARE(Access::ui(window).tblFiles->rowCount(), 0);
    QTest::qWait(200);
    QVERIFY(notifications->notices.isEmpty());

    // Working in another window: a notice with the counts.
    folder.addRows(window,
                   {QStringLiteral("d.avi"), QStringLiteral("bad2.avi"), QStringLiteral("f.avi")});
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(notifications->notices,
                              QStringList{"Quorvel|Conversion completed|2 converted, 1 failed"},
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 2, 20000);
}

// The batch's progress goes to the taskbar as it moves, and is taken away at its end.
void TestDesktopSession::taskProgress()
{
    FakeDock dock;
    QDBusConnection listener =
        QDBusConnection::connectToBus(sessionBus.address, QStringLiteral("fake-dock"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("fake-dock")); });
    QVERIFY(listener.connect(QString(), QString(),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &dock, SLOT(update(QString, QVariantMap))));
    RunFolder folder;
    MainWindow window;
    window.show();
    folder.addRows(window, {QStringLiteral("a.avi"), QStringLiteral("b.avi"),
                            QStringLiteral("c.avi"), QStringLiteral("d.avi")});
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    startRun(window);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
    QTRY_VERIFY(!dock.updates.isEmpty() && !dock.updates.last().visible);

    double last = -1;
    const QList<FakeDock::Update> moving = dock.updates.mid(0, dock.updates.size() - 1);
    for (const FakeDock::Update &update : moving) {
        QCOMPARE(update.application, QStringLiteral("application://quorvel.desktop"));
        QVERIFY(update.visible);
        QVERIFY(update.progress > last && update.progress <= 1.0);
        last = update.progress;
    }
    QCOMPARE(last, 1.0);
    QVERIFY(dock.updates.size() >= 3);
}

QTEST_MAIN(TestDesktopSession)
#include "tst_desktopsession.moc"
