#pragma once

#include "desktops/BackgroundRequest.h"
#include "desktops/SettingsTool.h"

#include <QList>
#include <QString>

namespace mf {

// Changes a desktop's settings all or none, the one way every desktop class
// does: records what each setting holds, writes them in order, reads each
// back, and on any failure (a read or a write refused, a setting that reads
// back otherwise) puts back every setting it wrote or tried to write, the
// last first. Only settings that all read back as written count as set.
class SettingsChange {
public:
    // `desktop` names the desktop in the message of a setting it did not keep.
    static BackgroundResult apply(SettingsTool& tool, const QString& desktop,
                                  const QList<SettingsTool::Setting>& settings);
};

} // namespace mf
