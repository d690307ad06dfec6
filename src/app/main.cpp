#include "browser/frmMain.h"
#include "shell/Desktop.h"
#include "shell/Messages.h"
#include "shell/frmSplash.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowfen Browser"));
    QApplication::setApplicationVersion(QStringLiteral(MF_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("marrowfen-browser"));

    mf::QtMessages messages;
    mf::QtDesktop desktop;

    // The main window loads first, hidden; the splash shows over it.
    mf::frmMain main(messages, desktop);
    main.Form_Load();
    {
        mf::frmSplash splash(&main, desktop);
        splash.exec();
    }
    main.Form_Resize();
    main.show();
    return app.exec();
}
