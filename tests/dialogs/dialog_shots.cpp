// Shows one dialog over the main window and waits, so a screenshot can be
// taken under a real X server (tests/dialogs/take_shots.sh):
//   mf_dialog_shots settings|about|categories|category|splash|background|background-small|rotation
// Settings and the categories file go to a temporary folder.
//
// Under Xvfb a dialog over the main window often never shows its content on
// the screen (the window is mapped and exposed, and grab() renders it, but a
// screen capture shows it black), also with a bare QDialog over a bare
// QWidget. The pictures are therefore the windows' own rendering.

#include "backgrounds/frmBackground.h"
#include "backgrounds/frmRotation.h"
#include "categories/CategoriesFile.h"
#include "categories/frmAddCategory.h"
#include "categories/frmEditCategories.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "core/AppPaths.h"
#include "core/MemorySettingsStore.h"
#include "decoder/Decoder.h"
#include "dialogs/frmSettings.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "ui/CenterOverOwner.h"
#include "ui/frmAbout.h"
#include "ui/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings");
    mf::test::Sandbox sandbox;
    // The build tree is the program's folder, so the default categories are there.
    mf::AppPaths::setProgramDirForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    mf::AppPaths::setCategoriesFileForTesting(sandbox.filePath(QStringLiteral("categories.ini")));
    mf::test::RecordingMessages msgs;
    mf::test::FakeDesktop desk;
    mf::MemorySettingsStore settings;
    mf::BrowseFolderPicker picker(desk);
    mf::frmMain w(msgs, desk, settings, picker, mf::test::decoder());
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    mf::test::listed(w);
    w.Form_Resize();
    w.show();
    // With a file name after the dialog's name, the window's own rendering
    // (main window and dialog, the dialog drawn where it sits over the main
    // window) is saved there and the program ends.
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto showOver = [&](QDialog& d) {
        d.setParent(nullptr, d.windowFlags());
        mf::CenterOverOwner(d, w, desk);
        if (!out.isEmpty())
            QTimer::singleShot(1000, &d, [&] {
                // The background dialogs are larger than the small main window: the dialog alone.
                if (which.startsWith(QLatin1String("background")) || which == QLatin1String("rotation")) {
                    d.grab().save(out);
                    QCoreApplication::exit(0);
                    return;
                }
                QImage shot = w.grab().toImage();
                QPainter p(&shot);
                p.drawPixmap(d.geometry().topLeft() - w.geometry().topLeft(), d.grab());
                p.setPen(QColor(90, 90, 90));
                p.drawRect(QRect(d.geometry().topLeft() - w.geometry().topLeft(), d.size()).adjusted(-1, -1, 0, 0));
                p.end();
                shot.save(out);
                QCoreApplication::exit(0);
            });
        d.exec();
    };
    QTimer::singleShot(800, &w, [&] {
        if (which == QLatin1String("about")) {
            mf::frmAbout d(&w, desk);
            showOver(d);
        } else if (which == QLatin1String("category")) {
            mf::frmEditCategories editor(w, w);
            mf::frmAddCategory d(editor);
            d.txtName->setText(QStringLiteral("Wood"));
            d.txtDir->setText(QStringLiteral("/usr/share/backgrounds/wood"));
            showOver(d);
        } else if (which.startsWith(QLatin1String("background"))) {
            // Set As Desktop Background... on GNOME with two screens: a
            // photograph, or (background-small) an icon, which starts centred.
            const QString picture =
                mf::AppPaths::programDir() + (which == QLatin1String("background")
                                                  ? QStringLiteral("categories/cosmic/Crimson Nebula.jpg")
                                                  : QStringLiteral("categories/misc/Sun.ico"));
            const mf::DecodeResult decoded = mf::test::decoder().decode(picture);
            const mf::Picture& pic = mf::pictureOf(decoded);
            mf::frmBackground d(pic.image(), pic.naturalSize(), QSize(1920, 1080),
                                mf::DesktopProfile::of(mf::DesktopKind::Gnome),
                                {{QStringLiteral("HDMI-1"), QStringLiteral("Dell U2415"), QRect(0, 0, 1920, 1080)},
                                 {QStringLiteral("DP-2"), QStringLiteral("LG 27UL500"), QRect(1920, 0, 1920, 1080)}},
                                mf::BackgroundFit::Fill, &w);
            if (which != QLatin1String("background"))
                d.fitBox()->setCurrentIndex(d.fitBox()->findText(QStringLiteral("Fill")));
            showOver(d);
        } else if (which == QLatin1String("rotation")) {
            mf::frmRotation d(mf::defaultCategories(mf::AppPaths::programDir()), 0,
                              mf::DesktopProfile::of(mf::DesktopKind::Gnome), 2, mf::BackgroundFit::Fill, msgs, &w);
            showOver(d);
        } else if (which == QLatin1String("splash")) {
            mf::frmSplash d(&w, desk);
            showOver(d);
        } else if (which == QLatin1String("categories")) {
            control<QAction>(w, "mnuMode_BrowseCat")->trigger();
            control<QListWidget>(w, "lvCategories")->setCurrentRow(0);
            emit control<QListWidget>(w, "lvCategories")->itemClicked(control<QListWidget>(w, "lvCategories")->item(0));
            w.thumbnails().AddThumbnailsCommand();
            QTimer::singleShot(1500, &w, [&] {
                mf::frmEditCategories d(w, w);
                d.lstCategories->setCurrentRow(2);
                showOver(d);
            });
        } else {
            mf::frmSettings d(&w, msgs, desk, settings);
            showOver(d);
        }
    });
    return app.exec();
}
