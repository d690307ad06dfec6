/*
 * Asks the X server for single values over XCB, each request waiting for its reply.
 * currentWorkspace opens a connection of its own, walks to the default screen's root window and
 * reads it through rootProperty, which resolves the property's name with atom.
 */
#include "X11Root.h"

#include <QScopeGuard>

#include <cstdlib>

namespace mf::x11 {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::optional<quint32> rootProperty(xcb_connection_t* c, xcb_window_t root, const char* name, xcb_atom_t type)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom(c, name), type, 0, 1), nullptr);
    const auto freed = qScopeGuard([r] { std::free(r); });
    // A property that is not set comes back with type none, so the type check turns it into
    // nothing too.
    if (!r || r->type != type || r->format != 32 || xcb_get_property_value_length(r) != 4)
        return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(r));
}

std::optional<int> currentWorkspace(const QByteArray& display)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that needs disconnecting as well, so
    // the guard stands before the error check.
    const auto closer = qScopeGuard([c] { xcb_disconnect(c); });
    if (xcb_connection_has_error(c))
        return std::nullopt;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const std::optional<quint32> n = rootProperty(c, it.data->root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    if (!n || *n > 1000)
        return std::nullopt;
    return int(*n);
}

} // namespace mf::x11
