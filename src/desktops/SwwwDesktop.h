#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

#include <QMap>

namespace mf {

// awww (once named swww), the wallpaper daemon of many Wayland compositors,
// through its client: `awww img -o OUTPUT FILE --resize crop|fit|no` (Fill,
// Fit, Centre), read back from `awww query` ("OUTPUT: ..., currently
// displaying: image: FILE" a line), which names the picture but not the
// fit. Stretch, Tile and Span are refused: it has none. `program` is the
// client's name: awww, or swww where the older one runs.
class SwwwDesktop : public DesktopBackground, private SettingsTool {
public:
    SwwwDesktop(DesktopSession session, QString program);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;
    // Whether its daemon answers here.
    bool runs();

    // Each output's picture in a query's answer.
    static QMap<QString, QString> fromQuery(const QByteArray& answer);

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool query(QMap<QString, QString>* shown, QString* error);
    bool img(const QString& output, const QString& file, const QString& resize, QString* error);

    DesktopSession session_;
    ToolRunner tools_;
    QString program_;
    QString resize_;
};

} // namespace mf
