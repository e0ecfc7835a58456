// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server and the parts of an X client that a window manager and a keyboard use, for
// the tests that drive the real program on a real display.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>
#include <xcb/xcb.h>

class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb on a free display; false when there is none to start or it did not come up.
    bool start();

    QProcess server;
    QString display;
};

// WM_DELETE_WINDOW sent to a top-level window (the program handles it as the user's click on the
// close button), input focus, and real key presses through the XTEST extension.
class XClient
{
public:
    explicit XClient(const QString &display);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool isValid() const { return connection != nullptr; }
    // The server has the XTEST extension, so keys can be typed.
    bool canType() const;

    // The mapped top-level window with that title, or 0.
    xcb_window_t find(const QByteArray &title);
    void close(xcb_window_t window);
    // Without a window manager nobody hands out the focus: take it as a click would.
    void focus(xcb_window_t window);

    // Presses and releases each character's key (with Shift where the keyboard needs it), with
    // the modifier keysyms held down around it.
    bool type(const QByteArray &text, const QList<xcb_keysym_t> &held = {});
    bool press(xcb_keysym_t keysym, QList<xcb_keysym_t> held = {});

    static constexpr xcb_keysym_t shiftL = 0xffe1, controlL = 0xffe3, altL = 0xffe9, tab = 0xff09,
                                  returnKey = 0xff0d, space = 0x20;

private:
    bool fake(uint8_t type, xcb_keycode_t key);
    // The key that gives keysym, and whether it needs Shift; {0, false} when none does.
    std::pair<xcb_keycode_t, bool> keycode(xcb_keysym_t keysym);
    xcb_atom_t atom(const char *name);
    QByteArray property(xcb_window_t window, xcb_atom_t name);

    xcb_connection_t *connection = nullptr;
};
