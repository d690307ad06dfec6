#include "HandOverTarget.h"
#include "Termination.h"
#include "backgrounds/BackgroundCommandLine.h"
#include "backgrounds/BackgroundRotation.h"
#include "categories/CategoriesFile.h"
#include "core/AppPaths.h"
#include "core/IniSettingsStore.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/StartRequest.h"
#include "decoder/Decoder.h"
#include "decoder/service/DecodeService.h"
#include "fileops/BrowseFolderPicker.h"
#include "instance/SingleInstance.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/FrontWindow.h"
#include "ui/Messages.h"
#include "ui/frmSplash.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Descriptors a launcher, a script or a file manager left open without
// close-on-exec stay the program's own: none passes on to a program it
// starts (the desktops' tools, the confined helpers).
void keepInheritedDescriptors()
{
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = 3; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// How long a start by the session bus waits for the call it was started for.
constexpr int kServeWaitMs = 10000;

} // namespace

int main(int argc, char** argv)
{
    keepInheritedDescriptors();
    // Read before Qt's connection to the display takes the launcher's
    // startup id out of it.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The command line is read before any window exists, so --help and
    // --version need no display. Arguments are bytes, kept as they are.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << mf::pathFromNative(QByteArray(argv[i]));
    const mf::StartRequest request = mf::StartRequest::parse(arguments, mf::native::absolutePath(QStringLiteral(".")));
    if (request.action == mf::StartRequest::Action::SetBackground ||
        request.action == mf::StartRequest::Action::RestoreBackground) {
        // Without a window, but on the desktop's display: the screens' sizes
        // and names come from it.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            std::fputs("marrowfen-browser: there is no desktop to set the background of (DISPLAY is not set).\n",
                       stderr);
            return 1;
        }
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("Marrowfen Browser"));
        QGuiApplication::setDesktopFileName(QStringLiteral(MF_APP_ID));
        mf::QtDesktop desktop;
        mf::IniSettingsStore settings;
        const mf::Decoder decoder;
        QString error;
        const int status = mf::BackgroundCommandLine::setBackground(request, desktop, settings, decoder, &error);
        if (status != 0)
            std::fputs(("marrowfen-browser: " + error + '\n').toLocal8Bit().constData(), stderr);
        return status;
    }
    using Action = mf::StartRequest::Action;
    if (request.action == Action::Rotate || request.action == Action::NextBackground ||
        request.action == Action::PreviousBackground || request.action == Action::StopRotating ||
        request.action == Action::RotateLoop) {
        // A timer's run may come without a display: the desktops' settings
        // need none, and the screen is then taken as one.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("Marrowfen Browser"));
        QGuiApplication::setDesktopFileName(QStringLiteral(MF_APP_ID));
        mf::QtDesktop desktop;
        mf::IniSettingsStore settings;
        const mf::Decoder decoder;
        mf::BackgroundRotation::Context context{settings, desktop, decoder, QCoreApplication::applicationFilePath(),
                                                QProcessEnvironment::systemEnvironment()};
        QString error;
        int status = 0;
        switch (request.action) {
        case Action::Rotate: {
            // A category by its name in categories.ini, or a folder by its path.
            QString folder;
            if (request.rotateSource.startsWith(QLatin1Char('/'))) {
                folder = request.rotateSource.endsWith(QLatin1Char('/')) ? request.rotateSource
                                                                         : request.rotateSource + QLatin1Char('/');
            } else {
                mf::CategoryArray categories;
                mf::readCategoriesFile(mf::AppPaths::categoriesFile(), categories);
                for (const mf::Category& c : std::as_const(categories)) {
                    if (c.Name == request.rotateSource)
                        folder = c.Directory.endsWith(QLatin1Char('/')) ? c.Directory : c.Directory + QLatin1Char('/');
                }
            }
            // Not a category: a folder of that name here.
            if (folder.isEmpty() && mf::native::isFolder(mf::native::absolutePath(request.rotateSource))) {
                folder = mf::native::absolutePath(request.rotateSource);
                if (!folder.endsWith(QLatin1Char('/')))
                    folder += QLatin1Char('/');
            }
            if (folder.isEmpty()) {
                error = QStringLiteral("there is no category named \"%1\" in %2; a folder is named by its path.")
                            .arg(request.rotateSource, mf::displayName(mf::AppPaths::categoriesFile()));
                status = 1;
                break;
            }
            status = mf::BackgroundRotation::rotate(context, request.rotateSource, folder, request, &error);
            break;
        }
        case Action::NextBackground:
        case Action::PreviousBackground:
            status = mf::BackgroundRotation::change(context, request.action == Action::NextBackground, &error);
            break;
        case Action::StopRotating:
            status = mf::BackgroundRotation::stop(context, &error);
            break;
        default:
            status = mf::BackgroundRotation::loop(context);
            break;
        }
        if (status != 0)
            std::fputs(("marrowfen-browser: " + error + '\n').toLocal8Bit().constData(), stderr);
        return status;
    }
    if (request.action != Action::Run && request.action != Action::Serve) {
        const bool ok = request.action == Action::Print;
        std::fputs(request.output.toLocal8Bit().constData(), ok ? stdout : stderr);
        return ok ? 0 : 1;
    }
    if (!request.output.isEmpty())
        std::fputs(request.output.toLocal8Bit().constData(), stderr);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowfen Browser"));
    QApplication::setApplicationVersion(QStringLiteral(MF_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(MF_APP_ID));

    // One program, one window: a start hands what it opens to the program
    // already running and ends; a start by the session bus is told by the
    // bus's call what to open.
    mf::SingleInstance instance(environment);
    mf::StartRequest start = request;
    mf::HandOver launch = mf::HandOver::fromStart(request, environment);
    if (request.action == Action::Serve) {
        const std::optional<mf::HandOver> first = instance.serve(kServeWaitMs);
        if (!first)
            return 0;
        launch = *first;
        start = first->request();
        if (!start.output.isEmpty())
            std::fputs(start.output.toLocal8Bit().constData(), stderr);
        if (start.action != Action::Run)
            start = {};
    } else if (instance.start(launch) == mf::SingleInstance::Start::HandedOver) {
        return 0;
    }

    mf::QtMessages messages;
    mf::QtDesktop desktop;
    mf::IniSettingsStore settings;
    mf::BrowseFolderPicker picker(desktop);
    // The one decoder the window's parts share. The workers of the common
    // formats start now, beside the window's loading, so the first build
    // finds them ready; the others and the metafile helper start when a
    // picture first needs them.
    const mf::Decoder decoder;
    decoder.service().warmUp();

    // The main window loads first, hidden; the splash shows over it, and the
    // main window appears once the splash has gone, from the one event loop.
    mf::frmMain main(messages, desktop, settings, picker, decoder);
    main.Form_Load();
    if (!start.folder.isEmpty())
        main.openAtStart(start.folder, start.file);
    mf::HandOverTarget handOvers(main, messages);
    QObject::connect(&instance, &mf::SingleInstance::arrived, &handOvers, &mf::HandOverTarget::take);
    Termination termination;
    QObject::connect(&termination, &Termination::requested, &main, &QWidget::close);
    auto* splash = new mf::frmSplash(&main, desktop);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    const bool byBus = request.action == Action::Serve;
    splash->showThen([&main, &messages, missing = start.missing, launch, byBus] {
        main.Form_Resize();
        main.show();
        // A start by the bus brings its window forward with the launcher's tokens.
        if (byBus)
            mf::bringToFront(&main, launch.startupId, launch.activationToken);
        if (!missing.isEmpty())
            messages.warn(&main, QStringLiteral("%1 does not exist.").arg(mf::displayName(missing)),
                          QStringLiteral("Marrowfen Browser"));
    });
    return app.exec();
}
