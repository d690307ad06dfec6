#pragma once

#include "core/SettingsStore.h"

namespace mf {

// The settings in the per-user INI file
// <config>/Marrowfen Browser/Marrowfen Browser.ini, section "Settings".
// Every write is on disk when it returns.
class IniSettingsStore : public SettingsStore {
public:
    std::optional<QString> storedText(const QString& key) const override;
    bool storeText(const QString& key, const QString& text) override;

    // The path of the file.
    QString filePath() const;
};

} // namespace mf
