#include "core/IniSettingsStore.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"
#include "ui/frmSplash.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowfen Browser"));
    QApplication::setApplicationVersion(QStringLiteral(MF_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("marrowfen-browser"));

    mf::QtMessages messages;
    mf::QtDesktop desktop;
    mf::IniSettingsStore settings;
    mf::BrowseFolderPicker picker(desktop);

    // The main window loads first, hidden; the splash shows over it, and the
    // main window appears once the splash has gone, from the one event loop.
    mf::frmMain main(messages, desktop, settings, picker);
    main.Form_Load();
    auto* splash = new mf::frmSplash(&main, desktop);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->showThen([&main] {
        main.Form_Resize();
        main.show();
    });
    return app.exec();
}
