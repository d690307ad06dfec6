#pragma once

#include <QString>

namespace mf {

// How one desktop's settings are read and written through its own tool
// (gsettings, xfconf-query, kwriteconfig, pcmanfm-qt): the part of a desktop
// class that SettingsChange drives.
class SettingsTool {
public:
    // One setting a background is kept in.
    struct Setting {
        QString group; // where the tool finds the key (a GSettings schema), or empty
        QString key;   // the key, or the whole property (XFCE's)
        QString value; // what it is to hold, as it reads back
        QString fit;   // for a tool that keeps the fit with the picture (pcmanfm-qt): the fit's value
    };
    // What a setting holds.
    struct Reading {
        bool exists = false;
        QString value;
        QString fit;
        QString stored; // as the tool printed it, to be written back as it was
    };

    virtual ~SettingsTool() = default;

    // Each is false with the tool's reason in `error`.
    virtual bool read(const Setting& setting, Reading* now, QString* error) = 0;
    // Writes the setting's value (and fit); `before` says whether it was there.
    virtual bool write(const Setting& setting, const Reading& before, QString* error) = 0;
    // Puts back what `before` read: its value, or no such setting at all.
    virtual bool restore(const Setting& setting, const Reading& before, QString* error) = 0;
};

} // namespace mf
