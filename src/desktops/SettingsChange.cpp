/*
 * Applies a list of settings as one change in three passes: read what is there, write, then read
 * back and compare. The old readings are kept in the list's order, so one index finds both a
 * setting and its old state when a failed pass has to be undone.
 */
#include "SettingsChange.h"

namespace mf {

namespace {

QString nameOf(const SettingsTool::Setting& setting)
{
    return setting.group.isEmpty() ? setting.key : setting.group + QLatin1Char(' ') + setting.key;
}

QString shown(const SettingsTool::Reading& reading)
{
    if (!reading.exists)
        return QStringLiteral("nothing");
    return reading.fit.isEmpty() ? reading.value : QStringLiteral("%1 (%2)").arg(reading.value, reading.fit);
}

} // namespace

BackgroundResult SettingsChange::apply(SettingsTool& tool, const QString& desktop,
                                       const QList<SettingsTool::Setting>& settings)
{
    QString why;
    QList<SettingsTool::Reading> before;
    for (const SettingsTool::Setting& setting : settings) {
        SettingsTool::Reading reading;
        if (!tool.read(setting, &reading, &why))
            return {false, why};
        before << reading;
    }
    qsizetype touched = 0;
    // Uses a throwaway error text, so that `why` still holds the first failure for the caller.
    auto putBack = [&] {
        QString ignored;
        for (qsizetype i = touched - 1; i >= 0; --i)
            tool.restore(settings[i], before[i], &ignored);
    };
    for (const SettingsTool::Setting& setting : settings) {
        // Counted before the write, so a write that fails halfway is put back too: if the second
        // of three fails, touched is 2 and settings 1 and 0 are restored, in that order.
        ++touched;
        if (!tool.write(setting, before[touched - 1], &why)) {
            putBack();
            return {false, why};
        }
    }
    for (const SettingsTool::Setting& setting : settings) {
        SettingsTool::Reading now;
        if (!tool.read(setting, &now, &why)) {
            putBack();
            return {false, why};
        }
        if (!now.exists || now.value != setting.value || now.fit != setting.fit) {
            putBack();
            return {false, QStringLiteral("%1 did not keep the new background: %2 reads %3.")
                               .arg(desktop, nameOf(setting), shown(now))};
        }
    }
    return {true, {}};
}

} // namespace mf
