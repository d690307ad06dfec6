#pragma once

// A main window over a sandbox, for tests that link the main window.

#include "DrivenPicker.h"
#include "TestSupport.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "common/TestDecoder.h"
#include "core/AppPaths.h"
#include "core/IniSettingsStore.h"
#include "mainwindow/frmMain.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace mf {

// A control, menu or menu item of the main window, by the objectName the
// window gives it (its member's name; the folder tree is "LTDirTree").
template <typename T> T* control(const frmMain& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the main window has no %s", name);
    return found;
}

} // namespace mf

namespace mf::test {

// Waits until the preview asked for last has arrived (it decodes on a worker).
inline bool previewSettled(frmMain& w)
{
    return QTest::qWaitFor([&w] { return !control<PreviewPane>(w, "imgImage")->isLoading(); }, 20000);
}

// Waits until the folder listing asked for last has arrived (it reads on a worker).
inline bool listed(frmMain& w)
{
    return QTest::qWaitFor([&w] { return !w.isListing(); }, 20000);
}

// The exact names of the visible list's rows, top to bottom.
inline QStringList rowTexts(frmMain& w)
{
    QStringList out;
    for (int r = 0; r < w.fileModel().rowCount(); ++r)
        out << w.fileModel().text(r);
    return out;
}

// Points the folder tree at a folder and waits for its rows; the tree's answer.
inline int showFolder(frmMain& w, const QString& folder)
{
    const int result = control<LTDirTree>(w, "LTDirTree")->setPath(folder);
    listed(w);
    return result;
}

struct MainWindowFixture {
    Sandbox sandbox;
    RecordingMessages msgs;
    FakeDesktop desk;
    // The real store, over the sandbox's settings file: these tests see what
    // the next start would read.
    IniSettingsStore settings;
    DrivenPicker picker{desk};
    std::unique_ptr<frmMain> w;

    // The program's folder is the sandbox, or the named folder inside it.
    explicit MainWindowFixture(const QString& programFolder = QString())
    {
        const QString prog = programFolder.isEmpty() ? sandbox.path() : sandbox.makeDir(programFolder);
        QDir().mkpath(prog);
        AppPaths::setProgramDirForTesting(prog);
    }
    ~MainWindowFixture()
    {
        if (w)
            w->close();
        AppPaths::setProgramDirForTesting(QString());
    }

    // Creates the window and runs its start: load, layout, shown.
    frmMain& open(bool show = true)
    {
        w = std::make_unique<frmMain>(msgs, desk, settings, picker, test::decoder());
        w->setEndsProgramOnClose(false);
        w->Form_Load();
        listed(*w);
        w->Form_Resize();
        if (show)
            w->show();
        return *w;
    }
};

} // namespace mf::test
