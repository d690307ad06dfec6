/*
 * Keeps settings in a hash, where a stored empty text stays distinct from a missing key, which
 * gives nullopt.
 */
#include "core/MemorySettingsStore.h"

namespace mf {

std::optional<QString> MemorySettingsStore::storedText(const QString& key) const
{
    const auto it = texts_.constFind(key);
    if (it == texts_.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySettingsStore::storeText(const QString& key, const QString& text)
{
    if (failWrites)
        return false;
    texts_.insert(key, text);
    return true;
}

} // namespace mf
