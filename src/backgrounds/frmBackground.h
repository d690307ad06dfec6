#pragma once

#include "backgrounds/ScreenChoices.h"
#include "desktops/BackgroundRequest.h"
#include "desktops/DesktopProfile.h"
#include "desktops/ScreenInfo.h"

#include <QDialog>
#include <QImage>
#include <QSize>

class QButtonGroup;
class QComboBox;
class QLabel;

namespace mf {

class BackgroundPreview;

// Set As Desktop Background...: the picture in a preview of the screen's
// shape with the chosen fit, the screen (when there are several: all, or one
// by its name and model), the lock screen (where the desktop has one), the
// light or dark style's picture (GNOME) and the workspaces (XFCE). A
// small picture starts at Centre and says how much Fill would blow it up.
// Choosing a screen set before chooses the fit it was set with.
class frmBackground : public QDialog {
    Q_OBJECT
public:
    frmBackground(const QImage& picture, const QSize& naturalSize, const QSize& screen, const DesktopProfile& desktop,
                  const QList<ScreenInfo>& screens, BackgroundFit remembered, QWidget* parent = nullptr);

    BackgroundRequest request() const;
    // The picture and fit each screen was last set with.
    void setRememberedScreens(const ScreenChoices& choices) { rememberedScreens_ = choices; }

    // For tests and the screenshots.
    QComboBox* fitBox() const { return fit_; }
    QComboBox* screenBox() const { return screen_; }
    QComboBox* targetBox() const { return target_; }
    QComboBox* styleBox() const { return style_; }
    QComboBox* workspaceBox() const { return workspaces_; }
    QLabel* warning() const { return warning_; }

private:
    void fitChanged();
    void screenChanged();

    QSize natural_, screenSize_, primary_;
    QList<ScreenInfo> screens_;
    ScreenChoices rememberedScreens_;
    bool perScreen_ = false;
    BackgroundPreview* preview_;
    QComboBox* fit_;
    QComboBox* screen_;
    QComboBox* target_;
    QComboBox* style_;
    QComboBox* workspaces_;
    QLabel* warning_;
};

} // namespace mf
