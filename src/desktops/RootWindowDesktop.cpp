/*
 * Draws a picture straight onto the X root window, for sessions where no desktop program does it,
 * and checks that the server kept it. set() draws and, if that worked, records the path in a state
 * file and writes a small script for the session's start. shown() reads that file back, and
 * restore() draws the path it names again. The pixmap has to outlive this program's connection,
 * which shapes the order of the X requests in draw().
 */
#include "RootWindowDesktop.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "desktops/X11Root.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <cstdlib>
#include <memory>

namespace mf {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb hands out replies from malloc, to be released with free(). A null reply is fine here: the
// pointer is then empty and nothing is freed.
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// The bits a pixel takes in a picture of `depth` on this server.
int bitsPerPixel(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    }
    // Zero for a depth the server does not list; it fails draw()'s comparison with 32, so such a
    // server is turned down.
    return 0;
}

// A relative or unset XDG_CONFIG_HOME is passed over for ~/.config; HOME itself is used as it
// stands.
QString configHome(const QProcessEnvironment& process)
{
    const QString config = process.value(QStringLiteral("XDG_CONFIG_HOME"));
    return config.startsWith(QLatin1Char('/')) ? config
                                               : process.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
}

// A word the shell reads as it is: in single quotes, each quote closed and escaped.
QString shellWord(const QString& text)
{
    // For example it's becomes 'it'\''s': the quoting ends, an escaped quote follows, and quoting
    // starts again.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

RootWindowDesktop::RootWindowDesktop(DesktopSession session, const DesktopProfile& profile)
    : session_(std::move(session)), profile_(profile)
{
}

QString RootWindowDesktop::stateFile(const QProcessEnvironment& process)
{
    return configHome(process) + QStringLiteral("/marrowfen-browser-root-background");
}

QString RootWindowDesktop::restoreScript(const QProcessEnvironment& process)
{
    return process.value(QStringLiteral("HOME")) + QStringLiteral("/.marrowfen-browser-bg");
}

// The program's path goes in as one quoted shell word, so spaces or quotes in it do not split the
// command.
QString RootWindowDesktop::restoreScriptText(const QString& program)
{
    return QStringLiteral("#!/bin/sh\n# The background set by the Marrowfen Browser, drawn again: run it from the\n"
                          "# session's start (~/.xinitrc, or the window manager's autostart).\n%1 "
                          "--restore-background\n")
        .arg(shellWord(program));
}

void RootWindowDesktop::set(const QString& path, const BackgroundRequest& /*request*/, Done done)
{
    // The path is remembered only after a successful draw, so a failed attempt leaves the earlier
    // state file for restore().
    const BackgroundResult result = draw(path);
    if (result.ok)
        remember(path);
    done(result);
}

// Empty when the file cannot be read or does not hold an absolute path. Trimming takes off the
// newline that remember() writes.
QStringList RootWindowDesktop::shown()
{
    QFile f;
    if (!native::openForRead(stateFile(session_.process), f))
        return {};
    const QString path = pathFromNative(f.readAll().trimmed());
    return path.startsWith(QLatin1Char('/')) ? QStringList{path} : QStringList();
}

BackgroundResult RootWindowDesktop::restore()
{
    const QStringList last = shown();
    if (last.isEmpty())
        return {false, QStringLiteral("no background has been set on the root window here yet.")};
    return draw(last.first());
}

// Failures here are not reported: the background is already drawn, and set() still answers with
// draw()'s result. QSaveFile replaces the old file at commit, so a write cut short leaves the
// previous one whole.
void RootWindowDesktop::remember(const QString& path)
{
    QSaveFile state(stateFile(session_.process));
    // The directory must exist before open(), because QSaveFile puts its temporary file next to
    // the target.
    QDir().mkpath(configHome(session_.process));
    if (state.open(QIODevice::WriteOnly)) {
        state.write(pathToNative(path) + '\n');
        state.commit();
    }
    QSaveFile script(restoreScript(session_.process));
    if (script.open(QIODevice::WriteOnly)) {
        script.write(restoreScriptText(QCoreApplication::applicationFilePath()).toUtf8());
        if (script.commit())
            QFile::setPermissions(restoreScript(session_.process), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                       QFileDevice::ReadOther);
    }
}

BackgroundResult RootWindowDesktop::draw(const QString& path)
{
    // A picture this program made (the virtual desktop's image), not one from outside.
    QFile f;
    if (!native::openForRead(path, f))
        return {false, QStringLiteral("%1 cannot be read.").arg(displayName(path))};
    QImage picture;
    // Decoding is fixed to PNG, so another format is turned down even where Qt could read it.
    if (!picture.loadFromData(f.readAll(), "PNG"))
        return {false,
                QStringLiteral("%1 is not the picture this program made for the root window.").arg(displayName(path))};
    const QByteArray display = session_.process.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    int screenNumber = 0;
    // A null name makes xcb take DISPLAY from this process's own environment. screenNumber
    // receives the screen part: ":0.1" gives 1, and the loop below steps to that root.
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // Set up before the error check, since xcb_connect returns an object even on failure and that
    // too must be disconnected.
    const auto closer = qScopeGuard([c] { xcb_disconnect(c); });
    if (xcb_connection_has_error(c))
        return {false,
                QStringLiteral("The X server (DISPLAY=%1) cannot be reached.").arg(QString::fromLocal8Bit(display))};
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Pixels go as 32-bit words of 0xRRGGBB, as QImage's RGB32 holds them.
    if (screen->root_depth != 24 || bitsPerPixel(c, 24) != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {false, QStringLiteral("The X server's root window has a depth of %1 bits, which is not drawn here.")
                           .arg(screen->root_depth)};
    const uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;
    QImage root(width, height, QImage::Format_RGB32);
    // The picture is copied unscaled from the top left, and black shows where it does not reach.
    // On a 1920x1080 screen a 1600x900 picture leaves 320 columns at the right and 180 rows below;
    // a larger one is cut.
    root.fill(Qt::black);
    {
        const QImage part = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < qMin<int>(height, part.height()); ++y)
            std::copy_n(reinterpret_cast<const quint32*>(part.constScanLine(y)), qMin<int>(width, part.width()),
                        reinterpret_cast<quint32*>(root.scanLine(y)));
    }
    const xcb_window_t window = screen->root;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, window, width, height);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In strips each within the server's largest request.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    // The 64 bytes leave room for the request's header. With a limit of 65535 words, 262076 bytes
    // remain; at 1920 pixels a row takes 7680, so 34 rows go at once and 1080 rows take 32 strips,
    // the last of 26. At least one row keeps the loop moving.
    const int rows = qMax(1, int(maxBytes / (uint32_t(width) * 4)));
    for (int y = 0; y < height; y += rows) {
        const int n = qMin(rows, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, uint16_t(n), 0, int16_t(y), 0, 24,
                      uint32_t(n) * width * 4, root.constScanLine(y));
    }
    // Freed by hand, as the close-down mode set below would otherwise keep it on the server along
    // with the pixmap.
    xcb_free_gc(c, gc);
    const xcb_atom_t xroot = x11::atom(c, "_XROOTPMAP_ID"), esetroot = x11::atom(c, "ESETROOT_PMAP_ID");
    auto pixmapNamed = [c, window](const char* name) {
        return x11::rootProperty(c, window, name, XCB_ATOM_PIXMAP).value_or(XCB_NONE);
    };
    // Both old ids must be read before the properties are overwritten below, or the earlier pixmap
    // could no longer be found and released.
    const xcb_pixmap_t oldRoot = pixmapNamed("_XROOTPMAP_ID"), oldSet = pixmapNamed("ESETROOT_PMAP_ID");
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    // A new background pixmap does not repaint by itself; clearing with zero width and height
    // covers the whole window and shows it.
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, xroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // The pixmap another setter left for good (named in both) goes with
    // its client's other resources, as those setters free it.
    if (oldSet != XCB_NONE && oldSet == oldRoot)
        xcb_kill_client(c, oldSet);
    // The new one stays when this connection closes.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);

    // Read back: both properties name the pixmap, which holds the picture.
    const bool named = pixmapNamed("_XROOTPMAP_ID") == pixmap && pixmapNamed("ESETROOT_PMAP_ID") == pixmap;
    // One pixel from the middle stands for the picture. Waiting for its reply also sends the
    // requests xcb still buffers, and the server handles them in order, so the drawing is done
    // before the connection closes. The mask drops the top byte, which carries no colour at depth
    // 24.
    const int16_t x = int16_t(width / 2), y = int16_t(height / 2);
    const auto pixel =
        reply(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, x, y, 1, 1, ~0u), nullptr));
    const bool drawn = pixel && xcb_get_image_data_length(pixel.get()) >= 4 &&
                       (*reinterpret_cast<const quint32*>(xcb_get_image_data(pixel.get())) & 0xffffff) ==
                           (root.pixel(x, y) & 0xffffff);
    if (!named || !drawn)
        return {false, QStringLiteral("The X server did not keep the new root window background.")};
    return {true, {}};
}

} // namespace mf
