#pragma once

#include "core/SettingsStore.h"

#include <QHash>

namespace mf {

// Settings held in memory, for tests: starts empty (every key at its
// default) and keeps texts exactly as given.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<QString> storedText(const QString& key) const override;
    bool storeText(const QString& key, const QString& text) override;

    // While set, every write fails and stores nothing, as a full disk would.
    bool failWrites = false;

private:
    QHash<QString, QString> texts_;
};

} // namespace mf
