#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>

namespace mf::x11 {

// What the X server keeps on its root window for the desktops.

xcb_atom_t atom(xcb_connection_t* c, const char* name);
// A 32-bit property of the root window of `type` (XCB_ATOM_PIXMAP,
// XCB_ATOM_CARDINAL), or nothing.
std::optional<quint32> rootProperty(xcb_connection_t* c, xcb_window_t root, const char* name, xcb_atom_t type);
// The workspace the window manager shows now (_NET_CURRENT_DESKTOP, from
// 0) on `display` (empty: $DISPLAY), or nothing.
std::optional<int> currentWorkspace(const QByteArray& display);

} // namespace mf::x11
