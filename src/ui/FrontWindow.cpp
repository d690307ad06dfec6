#include "FrontWindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

namespace mf {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether a window manager runs that takes _NET_ACTIVE_WINDOW (it names
// itself on the root window).
bool managed(xcb_connection_t* c)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool yes = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return yes;
}

// The time of the launcher's click, from a startup id's "_TIME<n>" (0: none).
xcb_timestamp_t clickTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    bool ok = false;
    const uint time = at < 0 ? 0 : startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : XCB_CURRENT_TIME;
}

// Ends the launcher's startup notification ("remove: ID=..."), sent to the
// root window in 20-byte pieces as the startup notification protocol has it.
void endStartup(xcb_connection_t* c, xcb_window_t from, const QString& startupId)
{
    QByteArray text = "remove: ID=\"";
    for (const char ch : startupId.toUtf8()) {
        if (ch == '"' || ch == '\\')
            text += '\\';
        text += ch;
    }
    text += "\"";
    text += '\0';
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN"), more = atom(c, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 8;
        e.window = from;
        e.type = at == 0 ? begin : more;
        std::memcpy(e.data.data8, text.constData() + at, size_t(std::min<qsizetype>(20, text.size() - at)));
        xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&e));
    }
}

void activateOnX11(xcb_connection_t* c, xcb_window_t window, const QString& startupId)
{
    const xcb_timestamp_t time = clickTime(startupId);
    if (managed(c)) {
        // Source 1: an application, asking at the time of the user's click.
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = atom(c, "_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 1;
        e.data.data32[1] = time;
        xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    } else {
        // No window manager: the focus is set directly.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    if (!startupId.isEmpty())
        endStartup(c, window, startupId);
    xcb_flush(c);
}

} // namespace

void bringToFront(QWidget* window, const QString& startupId, const QString& activationToken)
{
    // Wayland's compositor takes the token from the environment at the
    // window's next activation request.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        activateOnX11(x11->connection(), xcb_window_t(window->winId()), startupId);
}

} // namespace mf
