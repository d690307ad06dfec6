#include "core/Settings.h"

#include "core/NativePath.h"
#include "core/Twips.h"

#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace mf {

namespace {

QSettings openStore()
{
    // Four-argument form: IniFormat in the user scope, so the file is
    // <config>/Marrowfen Browser/Marrowfen Browser.ini.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kAppName, kAppName);
}

QString keyPath(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString settingDefault(const QString& key)
{
    for (const auto& k : kSettingKeys) {
        if (key == QLatin1String(k.name))
            return QString::fromLatin1(k.defaultText);
    }
    return {};
}

QString settingsFilePath()
{
    return openStore().fileName();
}

QString ReadSetting(const QString& application, const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, application, application);
    const QString path = keyPath(section, key);
    if (!store.contains(path))
        return defaultValue;
    const QVariant value = store.value(path);
    // Text holding bytes that are not UTF-8 (a folder's name) is kept as bytes.
    if (value.typeId() == QMetaType::QByteArray)
        return pathFromNative(value.toByteArray());
    // A list-shaped value (text with commas that QSettings splits) reads back joined.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString ReadSetting(const QString& application, const QString& section, const QString& key, double defaultValue)
{
    return ReadSetting(application, section, key, numberText(defaultValue));
}

QString ReadSetting(const QString& application, const QString& section, const QString& key, bool defaultValue)
{
    return ReadSetting(application, section, key, booleanText(defaultValue));
}

QString ReadSetting(const QString& application, const QString& section, const QString& key, const char* defaultValue)
{
    return ReadSetting(application, section, key, QString::fromUtf8(defaultValue));
}

bool WriteSetting(const QString& application, const QString& section, const QString& key, const QString& value)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, application, application);
    // Text is stored as text, so the file stays readable; text holding bytes
    // that are not UTF-8 is stored as those bytes, which text would lose.
    if (hasEscapedBytes(value))
        store.setValue(keyPath(section, key), pathToNative(value));
    else
        store.setValue(keyPath(section, key), value);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString readSetting(const QString& key)
{
    return ReadSetting(kAppName, kSection, key, settingDefault(key));
}

bool writeSetting(const QString& key, const QString& value)
{
    return WriteSetting(kAppName, kSection, key, value);
}

std::optional<double> toNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    auto isDigit = [&](int at) { return at < n && t[at] >= QLatin1Char('0') && t[at] <= QLatin1Char('9'); };
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-')))
            ++j;
        if (!isDigit(j))
            return std::nullopt;
        while (isDigit(j))
            ++j;
        i = j;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> toBoolean(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto number = toNumber(text))
        return *number != 0.0;
    return std::nullopt;
}

std::optional<std::int16_t> toWholeNumber16(const QString& text)
{
    const auto number = toNumber(text);
    if (!number)
        return std::nullopt;
    return toInt16(*number);
}

QString numberText(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

} // namespace mf
