// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"

#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void titleAndSize();
};

void TestMainWindow::titleAndSize()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(window.size(), QSize(600, 480));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
