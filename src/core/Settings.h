#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace mf {

// The application name and the one section every setting lives in.
inline const QString kAppName = QStringLiteral("Marrowfen Browser");
inline const QString kSection = QStringLiteral("Settings");

// Every key the program stores, with the kind of value and its default as text.
// "Left" and "Top" have no fixed default: the reader computes it (an empty
// text here).
enum class SettingKind { Number, WholeNumber, Boolean, Text };

struct SettingKey {
    const char* name;
    SettingKind kind;
    const char* defaultText;
};

inline constexpr SettingKey kSettingKeys[] = {
    {"Left", SettingKind::Number, ""},
    {"Top", SettingKind::Number, ""},
    {"Width", SettingKind::Number, "6315"},
    {"Height", SettingKind::Number, "6785"},
    {"Splitter", SettingKind::Number, "2565"},
    {"SplitterH", SettingKind::Number, "3000"},
    {"LastDir", SettingKind::Text, ""}, // the program's folder, computed by the reader
    {"First", SettingKind::Boolean, "True"},
    {"AlwaysLoad", SettingKind::Boolean, "False"},
    {"DeleteMethod", SettingKind::Text, "Recycle"},
    {"ThumbHeight", SettingKind::WholeNumber, "25"},
    {"ThumbWidth", SettingKind::WholeNumber, "25"},
    {"AutoCenter", SettingKind::Boolean, "True"},
    {"AutoFit", SettingKind::Boolean, "False"},
    {"BackgroundFit", SettingKind::Text, "fill"},       // the desktop background's last fit, a word of BackgroundFit
    {"ScreenBackgrounds", SettingKind::Text, ""},       // each screen's picture and fit, see ScreenChoices
    {"Rotation", SettingKind::Text, ""},                // the rotating background, see RotationState
    {"FileOrder", SettingKind::Text, "name ascending"}, // the file list's order, see SortOrder
};

// The default text of a key from the table; empty for an unknown key.
QString settingDefault(const QString& key);

// Conversions the callers use. A number is optional spaces, an optional sign,
// digits with an optional fraction and exponent; nothing else reads as one.
std::optional<double> toNumber(const QString& text);
// "True"/"False" in any letter case, or a number (zero false, else true).
std::optional<bool> toBoolean(const QString& text);
// A number rounded half to even into 16 bits; nothing when not a number or out of range.
std::optional<std::int16_t> toWholeNumber16(const QString& text);

QString numberText(double value);
inline QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace mf
