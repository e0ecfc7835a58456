// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/xclient.h"

#include <QStandardPaths>

#include <cstdlib>
#include <cstring>
#include <xcb/xtest.h>

XServer::~XServer()
{
    // terminate asks the server to quit; the wait is capped at 10 s.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(10000);
    }
}

bool XServer::start()
{
    // Searches PATH; without the executable there is nothing to start.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // -displayfd: the server picks a free display and writes its number once it is ready.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("800x600x24")});
    if (!server.waitForStarted(10000))
        return false;
    QByteArray number;
    // Reads until a newline or until the server exits; each wait is capped at 10 s. For example
    // "99\n" gives display ":99".
    while (!number.contains('\n') && server.state() == QProcess::Running) {
        if (!server.waitForReadyRead(10000))
            return false;
        number += server.readAllStandardOutput();
    }
    number = number.trimmed();
    display = QStringLiteral(":") + QString::fromLatin1(number);
    // Fails when the server wrote nothing before exiting.
    return !number.isEmpty() && number.toInt() >= 0;
}

XClient::XClient(const QString &display)
{
    connection = xcb_connect(display.toLatin1().constData(), nullptr);
    // xcb_connect returns an error object rather than null on failure; it is freed and the pointer
    // is cleared, so isValid reports false.
    if (connection && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
}

XClient::~XClient()
{
    if (connection)
        xcb_disconnect(connection);
}

bool XClient::canType() const
{
    // The server reports XTEST as present, so fake key events can be sent.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

// Looks only at the root's direct children that are viewable. The first one whose _NET_WM_NAME
// bytes equal the title exactly wins. Each xcb reply is malloc'd, so it is released with
// std::free.
xcb_window_t XClient::find(const QByteArray &title)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable && property(children[i], netName) == title)
            found = children[i];
    }
    std::free(tree);
    return found;
}

void XClient::close(xcb_window_t window)
{
    // A format-32 ClientMessage of type WM_PROTOCOLS carrying WM_DELETE_WINDOW. With an empty
    // event mask it goes to the window's owning client, and flush sends it at once.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

void XClient::focus(xcb_window_t window)
{
    // If the window goes away, focus reverts to PointerRoot.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

// Each byte is used directly as the keysym, because Latin-1 keysyms equal their codes ('A' is
// 0x41). The first character with no key stops the typing and returns false.
bool XClient::type(const QByteArray &text, const QList<xcb_keysym_t> &held)
{
    for (const char c : text) {
        if (!press(xcb_keysym_t(uchar(c)), held))
            return false;
    }
    return true;
}

// held is taken by value, so appending Shift leaves the caller's list alone. Modifiers go down in
// order, the key is pressed and released, then the modifiers come up in reverse.
bool XClient::press(xcb_keysym_t keysym, QList<xcb_keysym_t> held)
{
    const auto [key, shifted] = keycode(keysym);
    if (!key)
        return false;
    if (shifted)
        held.append(shiftL);
    for (const xcb_keysym_t modifier : std::as_const(held)) {
        if (!fake(XCB_KEY_PRESS, keycode(modifier).first))
            return false;
    }
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        fake(XCB_KEY_RELEASE, keycode(*it).first);
    // Round trip: the server has taken the keys before the next window check.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

bool XClient::fake(uint8_t type, xcb_keycode_t key)
{
    // Keycode 0 is keycode's "no key" result.
    if (!key)
        return false;
    xcb_test_fake_input(connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
    return true;
}

// Fetches the whole mapping, laid out as perKey keysyms per keycode. It scans column 0 (unshifted)
// across every key before column 1 (shifted), so an unshifted match wins. A column-1 match reports
// that Shift is needed.
std::pair<xcb_keycode_t, bool> XClient::keycode(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
        nullptr);
    std::pair<xcb_keycode_t, bool> found{0, false};
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perKey = map->keysyms_per_keycode;
        for (int column = 0; column < qMin(perKey, 2) && !found.first; ++column) {
            for (int i = 0; i < count && !found.first; ++i) {
                if (syms[i * perKey + column] == keysym)
                    found = {xcb_keycode_t(setup->min_keycode + i), column == 1};
            }
        }
    }
    std::free(map);
    return found;
}

xcb_atom_t XClient::atom(const char *name)
{
    // With only_if_exists 0, a missing atom is created; a failed reply gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

QByteArray XClient::property(xcb_window_t window, xcb_atom_t name)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}
