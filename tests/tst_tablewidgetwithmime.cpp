// SPDX-License-Identifier: GPL-3.0-or-later
// Drags over the file table: shown as welcome, never taken, never a move of the user's files.
#include "mainwindow/mainwindow.h"
#include "mainwindow/tablewidgetwithmime.h"
#include "tests/mainwindowtestaccess.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The widget that Qt hands a drag at `pos` of the window: the deepest child there that
// accepts drops, climbing towards the window.
QWidget *dropTarget(QWidget *window, const QPoint &pos)
{
    QWidget *widget = window->childAt(pos);
    if (!widget)
        widget = window;
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget && widget->acceptDrops() ? widget : nullptr;
}

// What another item view puts on the clipboard when its rows are dragged.
QMimeData *rowsOfAnotherView()
{
    QTableWidget other(1, 1);
    other.setItem(0, 0, new QTableWidgetItem(QStringLiteral("a row")));
    return other.model()->mimeData({other.model()->index(0, 0)});
}

} // namespace

class TestTableWidgetWithMime : public QObject
{
    Q_OBJECT

private slots:
    void acceptsDropsFromConstruction();
    void dragsChangeNothing_data();
    void dragsChangeNothing();

private:
    QTemporaryDir scratch;
};

// Without this the desktop would show every drag over the list as refused.
void TestTableWidgetWithMime::acceptsDropsFromConstruction()
{
    TableWidgetWithMime table(nullptr);
    QVERIFY(table.acceptDrops());
}

void TestTableWidgetWithMime::dragsChangeNothing_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<Qt::DropAction>("proposed");
    QTest::addColumn<Qt::DropActions>("possible");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Qt::DropAction>("answered");

    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("files as copy")
        << "files" << Qt::CopyAction << copyOrMove << true << Qt::CopyAction;
    QTest::newRow("files proposed as move")
        << "files" << Qt::MoveAction << copyOrMove << true << Qt::CopyAction;
    QTest::newRow("files, move the only choice")
        << "files" << Qt::MoveAction << Qt::DropActions(Qt::MoveAction) << false << Qt::MoveAction;
    QTest::newRow("files as link")
        << "files" << Qt::LinkAction << (Qt::LinkAction | Qt::CopyAction) << true << Qt::LinkAction;
    QTest::newRow("text as copy") << "text" << Qt::CopyAction << copyOrMove << true
                                  << Qt::CopyAction;
    QTest::newRow("rows of another view as move")
        << "rows" << Qt::MoveAction << copyOrMove << true << Qt::CopyAction;
}

void TestTableWidgetWithMime::dragsChangeNothing()
{
    QFETCH(QString, data);
    QFETCH(Qt::DropAction, proposed);
    QFETCH(Qt::DropActions, possible);
    QFETCH(bool, accepted);
    QFETCH(Qt::DropAction, answered);

    const QString clip = scratch.filePath(QStringLiteral("clip.avi"));
    QFile file(clip);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not really a video");
    file.close();

    std::unique_ptr<QMimeData> mime;
    if (data == QLatin1String("rows")) {
        mime.reset(rowsOfAnotherView());
    } else {
        mime = std::make_unique<QMimeData>();
        if (data == QLatin1String("files"))
            mime->setUrls({QUrl::fromLocalFile(clip), QUrl::fromLocalFile(scratch.path())});
        else
            mime->setText(clip);
    }

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = MainWindowTestAccess::ui(window).tblFiles;
    QVERIFY(table);
    const QPoint inWindow = table->viewport()->mapTo(&window, table->viewport()->rect().center());
    QWidget *target = dropTarget(&window, inWindow);
    QVERIFY(target == table || target == table->viewport());
    const QPointF pos = target->mapFrom(&window, inWindow);

    // Qt derives the proposed action from the keys held, as a desktop does.
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction   ? Qt::ShiftModifier
                                       : proposed == Qt::LinkAction ? Qt::AltModifier
                                                                    : Qt::NoModifier;

    QSignalSpy changed(table, &QTableWidget::itemChanged);
    QSignalSpy selection(table, &QTableWidget::itemSelectionChanged);

    QDragEnterEvent enter(pos.toPoint(), possible, mime.get(), Qt::LeftButton, keys);
    QCOMPARE(enter.proposedAction(), proposed);
    QCoreApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(enter.dropAction(), answered);

    QDragMoveEvent move(pos.toPoint(), possible, mime.get(), Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &move);
    QCOMPARE(move.isAccepted(), accepted);

    QDropEvent drop(pos, possible, mime.get(), Qt::LeftButton, keys);
    QCOMPARE(drop.proposedAction(), proposed);
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(drop.dropAction(), answered);
    // An accepted move would tell the source to delete what it dragged.
    QVERIFY(!(drop.isAccepted() && drop.dropAction() == Qt::MoveAction));

    QCoreApplication::processEvents();
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(MainWindowTestAccess::filePaths(window).isEmpty());
    QVERIFY(MainWindowTestAccess::fileNames(window).isEmpty());
    QVERIFY(MainWindowTestAccess::durations(window).isEmpty());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(selection.size(), 0);
}

QTEST_MAIN(TestTableWidgetWithMime)
#include "tst_tablewidgetwithmime.moc"
