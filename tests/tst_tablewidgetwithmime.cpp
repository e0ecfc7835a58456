// SPDX-License-Identifier: GPL-3.0-or-later
// Drops on the file table: local files and folders are added as Add adds them, anything else is
// refused, and a drop is never a move of the user's files.
#include "mainwindow/mainwindow.h"
#include "mainwindow/tablewidgetwithmime.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/runfolder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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
    void drops_data();
    void drops();
    void noDropsDuringRun();
    void droppedFolderSaysWhatItLeftOut();
};

// Without this the desktop would show every drag over the list as refused.
void TestTableWidgetWithMime::acceptsDropsFromConstruction()
{
    TableWidgetWithMime table(nullptr);
    QVERIFY(table.acceptDrops());
}

namespace {

// Sends a drag and its drop as a desktop delivers them to the table; false where either was
// refused.
bool dropOnTable(MainWindow &window, QMimeData *mime, Qt::DropActions possible,
                 Qt::KeyboardModifiers keys, Qt::DropAction *answered)
{
    auto *table = MainWindowTestAccess::ui(window).tblFiles;
    const QPoint inWindow = table->viewport()->mapTo(&window, table->viewport()->rect().center());
    QWidget *target = dropTarget(&window, inWindow);
    if (target != table && target != table->viewport())
        return false;
    const QPointF pos = target->mapFrom(&window, inWindow);
    QDragEnterEvent enter(pos.toPoint(), possible, mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos.toPoint(), possible, mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &move);
    if (!enter.isAccepted() || !move.isAccepted())
        return false;
    QDropEvent drop(pos, possible, mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &drop);
    *answered = drop.dropAction();
    return drop.isAccepted();
}

} // namespace

void TestTableWidgetWithMime::drops_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<Qt::DropAction>("proposed");
    QTest::addColumn<Qt::DropActions>("possible");
    QTest::addColumn<QStringList>("added"); // empty: refused

    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    // A file as it is, whatever its type; a folder as the videos in it and under it, by path.
    const QStringList all{"clip.avi", "notes.txt", "b.MKV", "a.mp4"};
    QTest::newRow("files and a folder as copy") << "files" << Qt::CopyAction << copyOrMove << all;
    QTest::newRow("proposed as move") << "files" << Qt::MoveAction << copyOrMove << all;
    QTest::newRow("proposed as link")
        << "files" << Qt::LinkAction << (Qt::LinkAction | Qt::CopyAction) << all;
    QTest::newRow("move the only choice")
        << "files" << Qt::MoveAction << Qt::DropActions(Qt::MoveAction) << QStringList();
    QTest::newRow("text") << "text" << Qt::CopyAction << copyOrMove << QStringList();
    QTest::newRow("web link") << "web" << Qt::CopyAction << copyOrMove << QStringList();
    QTest::newRow("rows of another view")
        << "rows" << Qt::MoveAction << copyOrMove << QStringList();
}

void TestTableWidgetWithMime::drops()
{
    QFETCH(QString, data);
    QFETCH(Qt::DropAction, proposed);
    QFETCH(Qt::DropActions, possible);
    QFETCH(QStringList, added);

    testsupport::RunFolder folder;
    const QDir in(folder.input(QString()));
    QVERIFY(in.mkpath(QStringLiteral("videos/sub")));
    QVERIFY(in.mkpath(QStringLiteral("videos/.hidden")));
    const QStringList fixture{
        "clip.avi",          "notes.txt",     "videos/b.MKV",        "videos/sub/a.mp4",
        "videos/readme.txt", "videos/.c.avi", "videos/.hidden/d.avi"};
    for (const QString &name : fixture) {
        QFile file(in.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not really a video");
    }
    // A link back up: the walk must not go round it.
    QVERIFY(QFile::link(in.filePath(QStringLiteral("videos")),
                        in.filePath(QStringLiteral("videos/sub/loop"))));

    std::unique_ptr<QMimeData> mime;
    if (data == QLatin1String("rows")) {
        mime.reset(rowsOfAnotherView());
    } else {
        mime = std::make_unique<QMimeData>();
        if (data == QLatin1String("files"))
            mime->setUrls({QUrl::fromLocalFile(in.filePath(QStringLiteral("clip.avi"))),
                           QUrl::fromLocalFile(in.filePath(QStringLiteral("notes.txt"))),
                           QUrl::fromLocalFile(in.filePath(QStringLiteral("videos")))});
        else if (data == QLatin1String("web"))
            mime->setUrls({QUrl(QStringLiteral("https://example.org/clip.mp4"))});
        else
            mime->setText(in.filePath(QStringLiteral("clip.avi")));
    }

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Qt derives the proposed action from the keys held, as a desktop does.
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction   ? Qt::ShiftModifier
                                       : proposed == Qt::LinkAction ? Qt::AltModifier
                                                                    : Qt::NoModifier;
    Qt::DropAction answered = Qt::IgnoreAction;
    const bool accepted = dropOnTable(window, mime.get(), possible, keys, &answered);
    QCOMPARE(accepted, !added.isEmpty());
    // An accepted move would tell the source to delete what it dragged.
    if (accepted)
        QCOMPARE(answered, Qt::CopyAction);

    QTRY_COMPARE(MainWindowTestAccess::fileNames(window), added);
    QTest::qWait(50);
    QCOMPARE(MainWindowTestAccess::fileNames(window), added);
    QCOMPARE(MainWindowTestAccess::ui(window).tblFiles->rowCount(), added.size());
    for (const QString &name : fixture)
        QCOMPARE(testsupport::readFile(in.filePath(name)), QByteArray("not really a video"));
    if (added.isEmpty())
        return;

    // The same drop again meets the duplicate rule, as Add does.
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("OK");
    QVERIFY(dropOnTable(window, mime.get(), possible, keys, &answered));
    QTRY_COMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().title, QStringLiteral("Duplicate Files"));
    QCOMPARE(dialogs.seen.first().text,
             "The folowing files already exist in the list and will not be added:\n"
                 + added.join('\n'));
    QCOMPARE(MainWindowTestAccess::fileNames(window), added);
}

// A folder's FIFO, a link to one and a link to a device are no videos to wait for, and a
// subfolder that cannot be read is not walked: the rest is added, and they are named.
void TestTableWidgetWithMime::droppedFolderSaysWhatItLeftOut()
{
    testsupport::RunFolder folder;
    const QDir in(folder.input(QStringLiteral("camera")));
    QVERIFY(in.mkpath(QStringLiteral("private")));
    for (const QString &name : {QStringLiteral("a.mp4"), QStringLiteral("private/b.mp4")})
        QVERIFY(QFile(in.filePath(name)).open(QIODevice::WriteOnly));
    QCOMPARE(::mkfifo(QFile::encodeName(in.filePath(QStringLiteral("pipe.avi"))).constData(), 0600),
             0);
    QVERIFY(QFile::link(in.filePath(QStringLiteral("pipe.avi")),
                        in.filePath(QStringLiteral("link.mp4"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), in.filePath(QStringLiteral("null.mp4"))));
    // Root reads every folder: there, the private one is walked like the others.
    const bool canShutOut = ::geteuid() != 0;
    QVERIFY(QFile::setPermissions(in.filePath(QStringLiteral("private")), QFileDevice::WriteOwner));
    const auto reopen = qScopeGuard([&in] {
        QFile::setPermissions(in.filePath(QStringLiteral("private")), QFileDevice::ReadOwner
                                                                          | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
    });

    MainWindow window;
    window.show();
    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("OK");
    MainWindowTestAccess::addDroppedPaths(window, {in.path()});

    const QStringList added = canShutOut ? QStringList{"a.mp4"} : QStringList{"a.mp4", "b.mp4"};
    QCOMPARE(MainWindowTestAccess::fileNames(window), added);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen.first().title, QStringLiteral("Not Added"));
    QStringList named{in.filePath("link.mp4") + " (not a regular file)",
                      in.filePath("null.mp4") + " (not a regular file)",
                      in.filePath("pipe.avi") + " (not a regular file)"};
    if (canShutOut)
        named.prepend(in.filePath("private") + " (a folder that cannot be read)");
    named.sort();
    QCOMPARE(dialogs.seen.first().text,
             "These were not added from the dropped folders:\n" + named.join('\n'));
}

// During a run the list does not change: the table takes no drag.
void TestTableWidgetWithMime::noDropsDuringRun()
{
    testsupport::RunFolder folder("#!/bin/sh\n" + testsupport::waitForGo + "echo '##success##'\n");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    folder.addRows(window, {QStringLiteral("a.avi")});
    const QString dropped = folder.input(QStringLiteral("b.avi"));
    QVERIFY(testsupport::writeFakeClip(dropped, 10));

    DialogWatcher dialogs;
    dialogs.answers << QStringLiteral("New Conversion");
    testsupport::startRun(window);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    Qt::DropAction answered = Qt::IgnoreAction;
    QVERIFY(!dropOnTable(window, &mime, Qt::CopyAction, Qt::NoModifier, &answered));
    QTest::qWait(50);
    QCOMPARE(MainWindowTestAccess::fileNames(window), QStringList{"a.avi"});
    folder.go();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
}

QTEST_MAIN(TestTableWidgetWithMime)
#include "tst_tablewidgetwithmime.moc"
