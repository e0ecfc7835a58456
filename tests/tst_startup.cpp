// SPDX-License-Identifier: GPL-3.0-or-later
// The built and the installed program, started as a user starts it.
#include "tests/testsupport.h"
#include "tests/xclient.h"

#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QString cwdOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedLayout();
    void workingDirectoryIsTheProgramFolder_data();
    void workingDirectoryIsTheProgramFolder();
    void ownOptionsNeedNoDisplay_data();
    void ownOptionsNeedNoDisplay();
    void closingTheWindowExitsWithZero();
    void exitAfterABatchExitsWithZero();

private:
    QProcessEnvironment environment(const QString &platform) const;

    QTemporaryDir scratch;
    QString prefix;
};

QProcessEnvironment TestStartup::environment(const QString &platform) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("home/.config")));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    return env;
}

void TestStartup::initTestCase()
{
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("elsewhere"))));

    // Install the build as a user would, into a prefix of our own.
    prefix = scratch.filePath(QStringLiteral("prefix"));
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    QVERIFY(!cmake.isEmpty());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(cmake,
                  {QStringLiteral("--install"), testsupport::programDir() + QStringLiteral("/.."),
                   QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void TestStartup::installedLayout()
{
    const QDir p(prefix);
    for (const char *name :
         {"lib/quorvel/quorvel", "lib/quorvel/ffmpeg", "lib/quorvel/quorvel-probe"})
        QVERIFY2(QFileInfo(p.filePath(QLatin1String(name))).isExecutable(), name);
    QVERIFY(QFileInfo(p.filePath(QStringLiteral("lib/quorvel/help.html"))).isFile());

    const QFileInfo link(p.filePath(QStringLiteral("bin/quorvel")));
    QVERIFY(link.isSymLink());
    // Relative, so that the tree can be moved or packaged.
    char target[1024] = {};
    QVERIFY(::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1)
            > 0);
    QCOMPARE(QByteArray(target), QByteArray("../lib/quorvel/quorvel"));
    QCOMPARE(link.canonicalFilePath(),
             QFileInfo(p.filePath(QStringLiteral("lib/quorvel/quorvel"))).canonicalFilePath());

    QFile desktop(p.filePath(QStringLiteral("share/applications/quorvel.desktop")));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = desktop.readAll().split('\n');
    for (const char *line :
         {"[Desktop Entry]", "Type=Application", "Name=Quorvel", "Exec=quorvel", "Icon=quorvel"})
        QVERIFY2(lines.contains(QByteArray(line)), line);

    for (int side : {16, 32, 48, 64, 128, 256}) {
        QImageReader icon(
            p.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/quorvel.png").arg(side)));
        QCOMPARE(icon.format(), QByteArray("png"));
        QCOMPARE(icon.size(), QSize(side, side));
    }
}

void TestStartup::workingDirectoryIsTheProgramFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("built program")
        << testsupport::programDir() + QStringLiteral("/quorvel") << testsupport::programDir();
    QTest::newRow("installed, through the bin link")
        << QStringLiteral("bin/quorvel") << QStringLiteral("lib/quorvel");
}

void TestStartup::workingDirectoryIsTheProgramFolder()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    program = QDir(prefix).absoluteFilePath(program);
    folder = QFileInfo(QDir(prefix).absoluteFilePath(folder)).canonicalFilePath();

    QProcess quorvel;
    quorvel.setProcessEnvironment(environment(QStringLiteral("offscreen")));
    quorvel.setWorkingDirectory(scratch.filePath(QStringLiteral("elsewhere")));
    quorvel.start(program, {});
    QVERIFY(quorvel.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(cwdOf(quorvel.processId()), folder, 20000);
    // The window was built before the move, with the default folder in the user's documents.
    QVERIFY(QFileInfo(scratch.filePath(QStringLiteral("home/Documents/Quorvel Output"))).isDir());
    QCOMPARE(quorvel.state(), QProcess::Running);

    quorvel.terminate(); // SIGTERM to this pid only
    QVERIFY(quorvel.waitForFinished(20000));
}

void TestStartup::ownOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("starts");
    QTest::newRow("--help") << "--help" << QByteArray("Usage: quorvel [--help] [--version]");
    QTest::newRow("--version") << "--version" << QByteArray("quorvel 0.1.0\n");
}

// They print and end without a display; the platform asked for here could not start without one.
void TestStartup::ownOptionsNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, starts);
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess quorvel;
    quorvel.setProcessEnvironment(env);
    quorvel.start(testsupport::programDir() + QStringLiteral("/quorvel"), {option});
    QVERIFY(quorvel.waitForFinished(20000));
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvel.exitCode(), 0);
    QVERIFY(quorvel.readAllStandardOutput().startsWith(starts));
}

void TestStartup::closingTheWindowExitsWithZero()
{
    XServer x;
    if (!x.start())
        QSKIP("no X server (Xvfb) to show the window on");
    XClient closer(x.display);
    if (!closer.isValid())
        QSKIP("cannot talk to the X server through libxcb");

    QProcess quorvel;
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display);
    quorvel.setProcessEnvironment(env);
    quorvel.setProcessChannelMode(QProcess::ForwardedChannels);
    quorvel.start(testsupport::programDir() + QStringLiteral("/quorvel"), {});
    QVERIFY(quorvel.waitForStarted());

    xcb_window_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = closer.find("Quorvel")) != 0, 20000);
    closer.close(window);

    QVERIFY(quorvel.waitForFinished(20000));
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvel.exitCode(), 0);
}

// A user's whole session by keyboard: add one file, convert it, answer the end with "Exit".
void TestStartup::exitAfterABatchExitsWithZero()
{
    XServer x;
    if (!x.start())
        QSKIP("no X server (Xvfb) to show the window on");
    XClient keyboard(x.display);
    if (!keyboard.isValid())
        QSKIP("cannot talk to the X server through libxcb");
    if (!keyboard.canType())
        QSKIP("no libxcb-xtest to type with");

    QTemporaryDir clips;
    QVERIFY(clips.isValid());
    const QString clip = clips.filePath(QStringLiteral("clip.avi"));
    QVERIFY(testsupport::makeClip(clip, 1));
    const QString home = scratch.filePath(QStringLiteral("batch-home"));
    QVERIFY(QDir().mkpath(home));

    QProcess quorvel;
    QProcessEnvironment env = environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    quorvel.setProcessEnvironment(env);
    quorvel.setProcessChannelMode(QProcess::ForwardedChannels);
    quorvel.start(testsupport::programDir() + QStringLiteral("/quorvel"), {});
    QVERIFY(quorvel.waitForStarted());
    // A failing check leaves the program waiting on a dialog: end it, by its pid only.
    const auto cleanup = qScopeGuard([&quorvel] {
        if (quorvel.state() != QProcess::NotRunning) {
            quorvel.kill();
            quorvel.waitForFinished(10000);
        }
    });

    xcb_window_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = keyboard.find("Quorvel")) != 0, 20000);
    keyboard.focus(window);
    QVERIFY(keyboard.type("a", {XClient::altL}));

    // The file dialog opens with its file name field focused.
    xcb_window_t dialog = 0;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = keyboard.find("Add File(s)")) != 0, 20000);
    // Keys that come before the dialog is active are lost, and the name completer's list, when
    // it shows, takes a Return for itself: type the whole name again until the dialog takes it.
    const auto added = [&] { return keyboard.find("Add File(s)") == 0; };
    for (int attempt = 0; attempt < 4 && !added(); ++attempt) {
        keyboard.focus(dialog);
        QVERIFY(keyboard.type("a", {XClient::controlL}));
        QVERIFY(keyboard.type(QFile::encodeName(clip)));
        QVERIFY(keyboard.press(XClient::returnKey));
        if (QTest::qWaitFor(added, 3000))
            break;
        QVERIFY(keyboard.press(XClient::returnKey));
        if (QTest::qWaitFor(added, 3000))
            break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.find("Add File(s)") == 0, 20000);

    // The window takes keys again only once the dialog's loop has ended, which nothing outside
    // shows: press Alt+C until the batch shows in the output folder (the tool's private folder,
    // or the result), never once it runs.
    const QDir outputFolder(home + QStringLiteral("/Documents/Quorvel Output"));
    const auto completed = [&] { return (dialog = keyboard.find("Conversion Completed!")) != 0; };
    const auto started = [&] {
        return completed()
               || !outputFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                       .isEmpty();
    };
    for (int attempt = 0; attempt < 40 && !started(); ++attempt) {
        keyboard.focus(window);
        QVERIFY(keyboard.type("c", {XClient::altL}));
        if (QTest::qWaitFor(started, 500))
            break;
    }
    // "New Conversion" is the default and has the focus; Tab moves it to "Exit".
    QTRY_VERIFY_WITH_TIMEOUT(completed(), 20000);
    keyboard.focus(dialog);
    QVERIFY(keyboard.press(XClient::tab));
    QVERIFY(keyboard.press(XClient::space));

    QVERIFY(quorvel.waitForFinished(20000));
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvel.exitCode(), 0);
    const QFileInfo output(outputFolder.filePath(QStringLiteral("clip.mp4")));
    QVERIFY(output.isFile());
    QVERIFY(output.size() > 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
