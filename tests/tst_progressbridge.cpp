// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bridge: the encoder tool's messages become fileProgress; other messages pass on.
#include "app/progressbridge.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    void sendersTellTheFiles();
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
    QSignalSpy progress(&thread, &ConversionThread::fileProgress);

    // This process stands in for the tool of the second file.
    const qint64 pid = QCoreApplication::applicationPid();
    thread.toolStarted(pid, 1);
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
    QCOMPARE(bar->value(), 25); // its share: 50 of 200 s

    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&behindBridge);
}

// Each report goes to the file of the tool that sent it, as the kernel names the sender; a
// report from any other process moves nothing, and with no worker it is still consumed.
void TestProgressBridge::filterFunction()
{
    platform::Message first{progressMessageId, 10, 0, 111};
    platform::Message second{progressMessageId, 4294967295u, 0, 222};
    platform::Message stranger{progressMessageId, 10, 0, 333};
    platform::Message unknown{progressMessageId, 10, 0, 0};
    platform::Message other{progressMessageId + 1, 10, 0, 111};
    {
        MainWindow window;
        ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
        QSignalSpy progress(&thread, &ConversionThread::fileProgress);
        thread.toolStarted(111, 0);
        thread.toolStarted(222, 3);
        QVERIFY(progressEventFilter(&first));
        QVERIFY(progressEventFilter(&second));
        QVERIFY(progressEventFilter(&stranger));
        QVERIFY(progressEventFilter(&unknown));
        QVERIFY(!progressEventFilter(&other));
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0), (QVariantList{0, 10u}));
        QCOMPARE(progress.at(1), (QVariantList{3, 4294967295u}));
    }
    QVERIFY(progressEventFilter(&first));
}

// Two processes post at once; the kernel tells them apart, and a third that the worker did not
// start cannot move the bar.
void TestProgressBridge::sendersTellTheFiles()
{
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);
    MainWindow window;
    ConversionThread &thread = MainWindowTestAccess::conversionThread(window);
    QSignalSpy progress(&thread, &ConversionThread::fileProgress);

    // Each helper waits for a line on its standard input, then posts its value to this process.
    QList<QProcess *> helpers;
    const auto cleanup = qScopeGuard([&helpers] { qDeleteAll(helpers); });
    for (const int seconds : {11, 22, 33}) {
        auto *helper = new QProcess;
        helpers << helper;
        helper->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--post"),
                       QString::number(QCoreApplication::applicationPid()),
                       QString::number(progressMessageId), QString::number(seconds)});
        QVERIFY(helper->waitForStarted());
    }
    thread.toolStarted(helpers.at(0)->processId(), 4);
    thread.toolStarted(helpers.at(1)->processId(), 2);
    for (QProcess *helper : std::as_const(helpers)) {
        helper->write("go\n");
        QVERIFY(helper->waitForFinished(10000));
        QCOMPARE(helper->exitCode(), 0);
    }
    QTRY_COMPARE(progress.size(), 2);
    // The helpers have ended: every message they posted is in the queue.
    testsupport::settle();
    QList<QVariantList> seen{progress.at(0), progress.at(1)};
    std::sort(seen.begin(), seen.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.at(0).toInt() < b.at(0).toInt();
    });
    QCOMPARE(seen, (QList<QVariantList>{{2, 22u}, {4, 11u}}));
    QCOMPARE(progress.size(), 2);
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&bridge);
}

int main(int argc, char *argv[])
{
    // The helper: posts one progress message once told to.
    if (argc == 5 && std::strcmp(argv[1], "--post") == 0) {
        QCoreApplication app(argc, argv);
        char line[16];
        if (!std::fgets(line, sizeof(line), stdin))
            return 1;
        return platform::postMessageTo(QByteArray(argv[2]).toLongLong(),
                                       quint32(QByteArray(argv[3]).toUInt()),
                                       QByteArray(argv[4]).toULongLong())
                   ? 0
                   : 2;
    }
    QApplication app(argc, argv);
    TestProgressBridge test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_progressbridge.moc"
