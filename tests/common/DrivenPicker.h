#pragma once

// The program's folder picker, driven by the test: the driver runs inside the
// picker's modal loop and is expected to close it; a picker left open
// afterwards is closed as by the window's close control. Without a driver the
// picker closes at once, choosing nothing.

#include "fileops/BrowseFolderPicker.h"
#include "fileops/frmBrowse.h"

#include <QTimer>

#include <functional>

namespace mf::test {

class DrivenPicker : public BrowseFolderPicker {
public:
    using BrowseFolderPicker::BrowseFolderPicker;

    std::function<void(frmBrowse&)> driver;

protected:
    void run(frmBrowse& picker) override
    {
        QTimer::singleShot(0, &picker, [this, &picker] {
            if (driver)
                driver(picker);
            if (picker.isVisible())
                picker.close();
        });
        picker.exec();
    }
};

} // namespace mf::test
