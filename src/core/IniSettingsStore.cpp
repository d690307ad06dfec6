#include "core/IniSettingsStore.h"

#include "core/NativePath.h"

#include <QSettings>

namespace mf {

namespace {

QSettings openStore()
{
    // Four-argument form: IniFormat in the user scope, so the file is
    // <config>/Marrowfen Browser/Marrowfen Browser.ini.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kAppName, kAppName);
}

QString keyPath(const QString& key)
{
    return kSection + QLatin1Char('/') + key;
}

} // namespace

std::optional<QString> IniSettingsStore::storedText(const QString& key) const
{
    const QSettings store = openStore();
    const QString path = keyPath(key);
    if (!store.contains(path))
        return std::nullopt;
    const QVariant value = store.value(path);
    // Text holding bytes that are not UTF-8 (a folder's name) is kept as bytes.
    if (value.typeId() == QMetaType::QByteArray)
        return pathFromNative(value.toByteArray());
    // A list-shaped value (text with commas that QSettings splits) reads back joined.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool IniSettingsStore::storeText(const QString& key, const QString& text)
{
    QSettings store = openStore();
    // Text is stored as text, so the file stays readable; text holding bytes
    // that are not UTF-8 is stored as those bytes, which text would lose.
    if (hasEscapedBytes(text))
        store.setValue(keyPath(key), pathToNative(text));
    else
        store.setValue(keyPath(key), text);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString IniSettingsStore::filePath() const
{
    return openStore().fileName();
}

} // namespace mf
