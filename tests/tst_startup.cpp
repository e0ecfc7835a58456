// SPDX-License-Identifier: GPL-3.0-or-later
// The built and the installed program, started as a user starts it.
#include "tests/testsupport.h"

#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QLibrary>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QString cwdOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

// A private X server, for the one test that needs a window a window manager could close.
class XServer
{
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        // -displayfd: the server picks a free display and writes its number once it is ready.
        server.start(xvfb,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("800x600x24")});
        if (!server.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && server.state() == QProcess::Running)
            if (server.waitForReadyRead(10000))
                number += server.readAllStandardOutput();
            else
                return false;
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return number.trimmed().toInt() >= 0 && !number.trimmed().isEmpty();
    }
    ~XServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(10000);
        }
    }
    QProcess server;
    QString display;
};

// The signature of xcb_test_fake_input (libxcb-xtest), declared here so that building the tests
// needs no header beyond libxcb's own.
using FakeInput = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t type, uint8_t detail,
                                        uint32_t time, xcb_window_t root, int16_t rootX,
                                        int16_t rootY, uint8_t device);

// The parts of libxcb that a window manager and a keyboard use: WM_DELETE_WINDOW sent to a
// top-level window (the program handles it as the user's click on the close button), input
// focus, and real key presses through the XTEST extension.
class XClient
{
public:
    explicit XClient(const QString &display)
        : lib(QStringLiteral("xcb"), 1), xtest(QStringLiteral("xcb-xtest"), 0)
    {
        if (!lib.load() || !resolveAll())
            return;
        if (xtest.load())
            fakeInput = reinterpret_cast<FakeInput>(xtest.resolve("xcb_test_fake_input"));
        connection = connect_(display.toLatin1().constData(), nullptr);
        if (connection && connection_has_error(connection)) {
            disconnect(connection);
            connection = nullptr;
        }
    }
    ~XClient()
    {
        if (connection)
            disconnect(connection);
    }
    bool isValid() const { return connection != nullptr; }
    bool canType() const { return fakeInput != nullptr; }

    // The mapped top-level window with that title, or 0.
    xcb_window_t find(const QByteArray &title)
    {
        const xcb_window_t root = setup_roots_iterator(get_setup(connection)).data->root;
        const xcb_atom_t netName = atom("_NET_WM_NAME");
        xcb_query_tree_reply_t *tree =
            query_tree_reply(connection, query_tree(connection, root), nullptr);
        if (!tree)
            return 0;
        xcb_window_t found = 0;
        const xcb_window_t *children = query_tree_children(tree);
        for (int i = 0; i < query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t *attributes = get_window_attributes_reply(
                connection, get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (viewable && property(children[i], netName) == title)
                found = children[i];
        }
        free(tree);
        return found;
    }

    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
        flush(connection);
    }

    // Without a window manager nobody hands out the focus: take it as a click would.
    void focus(xcb_window_t window)
    {
        set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        flush(connection);
    }

    // Presses and releases each character's key (with Shift where the keyboard needs it), with
    // the modifier keysyms held down around it.
    bool type(const QByteArray &text, const QList<xcb_keysym_t> &held = {})
    {
        for (char c : text)
            if (!press(xcb_keysym_t(uchar(c)), held))
                return false;
        return true;
    }

    bool press(xcb_keysym_t keysym, QList<xcb_keysym_t> held = {})
    {
        const auto [key, shifted] = keycode(keysym);
        if (!key)
            return false;
        if (shifted)
            held.append(shiftL);
        for (xcb_keysym_t modifier : std::as_const(held))
            if (!fake(XCB_KEY_PRESS, keycode(modifier).first))
                return false;
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            fake(XCB_KEY_RELEASE, keycode(*it).first);
        // Round trip: the server has taken the keys before the next window check.
        free(get_input_focus_reply(connection, get_input_focus(connection), nullptr));
        return true;
    }

    static constexpr xcb_keysym_t shiftL = 0xffe1, controlL = 0xffe3, altL = 0xffe9, tab = 0xff09,
                                  returnKey = 0xff0d, space = 0x20;

private:
    bool fake(uint8_t type, xcb_keycode_t key)
    {
        if (!key)
            return false;
        fakeInput(connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        flush(connection);
        return true;
    }

    // The key that gives keysym, and whether it needs Shift; {0, false} when none does.
    std::pair<xcb_keycode_t, bool> keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = get_keyboard_mapping_reply(
            connection, get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
            nullptr);
        std::pair<xcb_keycode_t, bool> found{0, false};
        if (map) {
            const xcb_keysym_t *syms = get_keyboard_mapping_keysyms(map);
            const int perKey = map->keysyms_per_keycode;
            for (int column = 0; column < qMin(perKey, 2) && !found.first; ++column)
                for (int i = 0; i < count && !found.first; ++i)
                    if (syms[i * perKey + column] == keysym)
                        found = {xcb_keycode_t(setup->min_keycode + i), column == 1};
        }
        free(map);
        return found;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = intern_atom_reply(
            connection, intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name)
    {
        xcb_get_property_reply_t *reply = get_property_reply(
            connection,
            get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(get_property_value(reply)),
                               get_property_value_length(reply));
        free(reply);
        return value;
    }

#define QUORVEL_XCB(name) decltype(&xcb_##name) name = nullptr;
#define QUORVEL_XCB_FUNCTIONS(X)                                                                   \
    X(connection_has_error)                                                                        \
    X(disconnect)                                                                                  \
    X(get_setup)                                                                                   \
    X(setup_roots_iterator)                                                                        \
    X(query_tree)                                                                                  \
    X(query_tree_reply)                                                                            \
    X(query_tree_children)                                                                         \
    X(query_tree_children_length)                                                                  \
    X(get_window_attributes)                                                                       \
    X(get_window_attributes_reply) X(intern_atom) X(intern_atom_reply) X(get_property)             \
        X(get_property_reply) X(get_property_value) X(get_property_value_length) X(send_event)     \
            X(flush) X(set_input_focus) X(get_input_focus) X(get_input_focus_reply)                \
                X(get_keyboard_mapping) X(get_keyboard_mapping_reply)                              \
                    X(get_keyboard_mapping_keysyms)
    QUORVEL_XCB_FUNCTIONS(QUORVEL_XCB)
    decltype(&xcb_connect) connect_ = nullptr;
#undef QUORVEL_XCB

    bool resolveAll()
    {
        bool ok = true;
#define QUORVEL_XCB(name)                                                                          \
    name = reinterpret_cast<decltype(name)>(lib.resolve("xcb_" #name));                            \
    ok = ok && name;
        QUORVEL_XCB_FUNCTIONS(QUORVEL_XCB)
#undef QUORVEL_XCB
        connect_ = reinterpret_cast<decltype(connect_)>(lib.resolve("xcb_connect"));
        return ok && connect_;
    }

    QLibrary lib;
    QLibrary xtest;
    FakeInput fakeInput = nullptr;
    xcb_connection_t *connection = nullptr;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedLayout();
    void workingDirectoryIsTheProgramFolder_data();
    void workingDirectoryIsTheProgramFolder();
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
    for (const char *name : {"lib/quorvel/quorvel", "lib/quorvel/ffmpeg"})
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
    // shows; a repeated Alt+C while the batch runs meets a disabled button and does nothing.
    const auto completed = [&] { return (dialog = keyboard.find("Conversion Completed!")) != 0; };
    for (int attempt = 0; attempt < 12 && !completed(); ++attempt) {
        keyboard.focus(window);
        QVERIFY(keyboard.type("c", {XClient::altL}));
        if (QTest::qWaitFor(completed, 5000))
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
    const QFileInfo output(home + QStringLiteral("/Documents/Quorvel Output/clip.mp4"));
    QVERIFY(output.isFile());
    QVERIFY(output.size() > 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
