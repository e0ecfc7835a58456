// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bridge: the encoder tool's messages become fileProgress; other messages pass on.
#include "app/progressbridge.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QAbstractEventDispatcher>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// A row added as the user adds it, with the duration the fake probe gives it.
void addRow(MainWindow &window, const testsupport::WorkingFolder &folder, const QString &name,
            uint seconds)
{
    const QString path = folder.filePath(name);
    QVERIFY(testsupport::writeFakeClip(path, seconds));
    MainWindowTestAccess::addFiles(window, {path});
}

} // namespace

class TestProgressBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queuedMessages();
    void filterFunction();
};

void TestProgressBridge::initTestCase()
{
    progressMessageId = platform::registerMessage(toolcontract::progressMessageName);
    QVERIFY(platform::startMessageQueue());
}

// Through the real queue, as the encoder tool posts: progress moves the bar and goes no
// further; any other id reaches the filters behind the bridge unchanged.
void TestProgressBridge::queuedMessages()
{
    // Filters installed later run first, so this one sees what the bridge lets pass.
    testsupport::MessageCollector behindBridge(false);
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&behindBridge);
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);

    testsupport::WorkingFolder folder;
    QVERIFY(!testsupport::writeFakeTool(folder.path(), testsupport::withFakeProbe("#!/bin/sh\n"))
                 .isEmpty());
    MainWindow window;
    addRow(window, folder, QStringLiteral("a.avi"), 100);
    addRow(window, folder, QStringLiteral("b.avi"), 200);
    QCOMPARE(MainWindowTestAccess::durations(window), (QVector<uint>{100, 200}));
    auto *bar = MainWindowTestAccess::ui(window).prgrsConversion;
    bar->setMaximum(300);
    ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
    thread.currentIndex = 1;
    QSignalSpy progress(&thread, &ConversionThread::fileProgress);

    const qint64 pid = QCoreApplication::applicationPid();
    const quint32 otherId = platform::registerMessage("SomethingElse");
    QVERIFY(otherId != progressMessageId);
    QVERIFY(platform::postMessageTo(pid, progressMessageId, 20));
    QVERIFY(platform::postMessageTo(pid, progressMessageId, 50));
    QVERIFY(platform::postMessageTo(pid, otherId, 7, -3));

    QTRY_COMPARE(behindBridge.records.size(), 1);
    QCOMPARE(behindBridge.records.first().message, otherId);
    QCOMPARE(behindBridge.records.first().wParam, quint64(7));
    QCOMPARE(behindBridge.records.first().lParam, qint64(-3));

    QCOMPARE(progress.size(), 2);
    QCOMPARE(progress.at(0), (QVariantList{1, 20u}));
    QCOMPARE(progress.at(1), (QVariantList{1, 50u}));
    QCOMPARE(bar->value(), 125);

    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&behindBridge);
}

// Each report carries the worker's index as it is when the report is taken; with no worker
// the report is still consumed.
void TestProgressBridge::filterFunction()
{
    platform::Message first{progressMessageId, 10, 0};
    platform::Message second{progressMessageId, 4294967295u, 0};
    platform::Message other{progressMessageId + 1, 10, 0};
    {
        MainWindow window;
        ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
        QSignalSpy progress(&thread, &ConversionThread::fileProgress);
        thread.currentIndex = 0;
        QVERIFY(progressEventFilter(&first));
        thread.currentIndex = 3;
        QVERIFY(progressEventFilter(&second));
        QVERIFY(!progressEventFilter(&other));
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0), (QVariantList{0, 10u}));
        QCOMPARE(progress.at(1), (QVariantList{3, 4294967295u}));
    }
    QVERIFY(progressEventFilter(&first));
}

QTEST_MAIN(TestProgressBridge)
#include "tst_progressbridge.moc"
