/*
 * Reads and changes a desktop's background by running gsettings on the keys of one table row,
 * which the constructor copies into members. A change goes from set() to apply(), which builds a
 * list of settings and hands it to SettingsChange together with this object, whose read(), write()
 * and restore() do the work on single keys. Values travel as GVariant text, so they are quoted on
 * the way out and unquoted on the way in. The remaining public methods look at keys, record them
 * or put them back around a change made through the portal.
 */
#include "GSettingsDesktop.h"

#include "core/FileUri.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "desktops/SettingsChange.h"

namespace mf {

namespace {

const QString kGsettings = QStringLiteral("gsettings");

// Where each desktop keeps its background: the schema, the picture keys (a
// URI or a path), the fit key, and the lock screen's schema or none.
struct KeysRow {
    DesktopKind kind;
    const char* schema;
    const char* pictureKeys[2]; // the second may be null
    bool pictureAsUri;
    const char* fitKey;
    const char* lockSchema; // null: no lock screen here
};

// The first picture key of a row must not be null, as checkPicture() reads that one alone. A key
// whose name ends in -dark is what apply() takes for the dark style's picture.
constexpr KeysRow kRows[] = {
    {DesktopKind::Gnome,
     "org.gnome.desktop.background",
     {"picture-uri", "picture-uri-dark"},
     true,
     "picture-options",
     "org.gnome.desktop.screensaver"},
    {DesktopKind::Cinnamon,
     "org.cinnamon.desktop.background",
     {"picture-uri", nullptr},
     true,
     "picture-options",
     nullptr},
    {DesktopKind::Mate, "org.mate.background", {"picture-filename", nullptr}, false, "picture-options", nullptr},
};

const KeysRow* rowOf(DesktopKind kind)
{
    for (const KeysRow& row : kRows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

// A GSettings string value as text gsettings parses back exactly.
QString gvariantString(const QString& text)
{
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // before a quote would be doubled too and the quote would end the string. The text it's
    // becomes 'it\'s'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The string gsettings prints ('text' or "it's", with backslash escapes).
QString gvariantText(const QString& printed)
{
    const QString t = printed.trimmed();
    // Text without a matching pair of quotes, such as true, is no string literal and comes back
    // trimmed but otherwise unchanged.
    if (t.size() < 2 || (t.front() != QLatin1Char('\'') && t.front() != QLatin1Char('"')) || t.back() != t.front())
        return t;
    QString out;
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        QChar c = t[i];
        // A backslash counts as an escape only when a character follows it before the closing
        // quote. In 'it\'s', seven characters long, the backslash is at 3 and 3 + 2 < 7, so the
        // quote at 4 is taken as it is. Escapes other than \n and \t yield the character itself.
        if (c == QLatin1Char('\\') && i + 2 < t.size()) {
            c = t[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        out += c;
    }
    return out;
}

} // namespace

GSettingsDesktop::GSettingsDesktop(DesktopSession session, const DesktopProfile& profile)
    : session_(std::move(session)), profile_(profile), tools_(session_.process)
{
    if (const KeysRow* row = rowOf(profile.kind)) {
        schema_ = QString::fromLatin1(row->schema);
        for (const char* key : row->pictureKeys) {
            if (key)
                pictureKeys_ << QString::fromLatin1(key);
        }
        pictureAsUri_ = row->pictureAsUri;
        fitKey_ = QString::fromLatin1(row->fitKey);
        // A null lockSchema becomes an empty string here, which is how shown() and unwritable()
        // tell that there is no lock screen to ask about.
        lockSchema_ = QString::fromLatin1(row->lockSchema);
    }
}

void GSettingsDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    // Naming a screen is accepted when the session lists no more than one, since the single
    // picture then covers just that screen.
    if (!request.screen.isEmpty() && session_.screens.size() > 1) {
        done({false, QStringLiteral("%1 keeps one background for all screens.").arg(profile_.name)});
        return;
    }
    done(apply(path, request, request.setsDesktop(), request.setsLockScreen()));
}

bool GSettingsDesktop::keysOf(const QString& schema, QStringList* keys, QString* error)
{
    // gsettings prints one key a line; skipping empty parts drops the piece after the last line
    // break.
    QByteArray out;
    if (!tools_.run(kGsettings, {QStringLiteral("list-keys"), schema}, &out, error))
        return false;
    *keys = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}

BackgroundResult GSettingsDesktop::apply(const QString& path, const BackgroundRequest& request, bool desktop, bool lock)
{
    // Everything to be written is gathered first and written at the end, so a schema that cannot
    // be read ends the call before any key has changed. The background schema is listed even when
    // only the lock screen is asked for.
    const QString uri = QString::fromLatin1(fileUri(path));
    const QString fit = profile_.fitValue(request.fit).value_or(QString());
    QList<Setting> settings;
    QString why;
    QStringList keys;
    if (!keysOf(schema_, &keys, &why))
        return {false,
                QStringLiteral("%1's background settings (%2) cannot be read: %3").arg(profile_.name, schema_, why)};
    if (desktop) {
        for (const QString& key : std::as_const(pictureKeys_)) {
            // GNOME's dark style has a picture of its own.
            const bool dark = key.endsWith(QLatin1String("-dark"));
            // Light leaves out the -dark key and Dark leaves out the plain one; with any other
            // style both are written.
            if ((request.style == BackgroundStyle::Light && dark) || (request.style == BackgroundStyle::Dark && !dark))
                continue;
            // A key the installed schema does not list is passed over, because gsettings fails on
            // an unknown key and that would fail the whole change.
            if (keys.contains(key))
                settings.append({schema_, key, pictureAsUri_ ? uri : QString::fromLocal8Bit(pathToNative(path)), {}});
        }
    }
    // This asks the request and not the `desktop` flag: with desktop false the picture keys stay
    // untouched, yet the fit is still written for a request that sets the desktop.
    if (!fit.isEmpty() && request.setsDesktop())
        settings.append({schema_, fitKey_, fit, {}});
    if (lock) {
        QStringList lockKeys;
        if (!keysOf(lockSchema_, &lockKeys, &why))
            return {false, QStringLiteral("%1's lock screen settings (%2) cannot be read: %3")
                               .arg(profile_.name, lockSchema_, why)};
        // A lock picture of its own brings its own fit along. Without one, the lock screen gets
        // the desktop's picture and the desktop's fit.
        const bool own = !request.lockPicture.isEmpty();
        settings.append({lockSchema_,
                         QStringLiteral("picture-uri"),
                         own ? QString::fromLatin1(fileUri(request.lockPicture)) : uri,
                         {}});
        const QString lockFit = own ? profile_.fitValue(request.lockFit).value_or(QString()) : fit;
        // The lock screen's schema is asked for the fit key separately, as it need not have every
        // key the background's schema has.
        if (lockKeys.contains(fitKey_) && !lockFit.isEmpty())
            settings.append({lockSchema_, fitKey_, lockFit, {}});
    }
    return SettingsChange::apply(*this, profile_.name, settings);
}

BackgroundResult GSettingsDesktop::checkPicture(const QString& path)
{
    QByteArray out;
    QString why;
    if (!tools_.has(kGsettings))
        return {true, {}}; // nothing to read the desktop's setting with: the portal's word
    if (!tools_.run(kGsettings, {QStringLiteral("get"), schema_, pictureKeys_.first()}, &out, &why))
        return {
            false,
            QStringLiteral("The portal answered, but %1's setting could not be read back: %2").arg(profile_.name, why)};
    const QString value = gvariantText(QString::fromUtf8(out));
    // The key holds a URI in quotes, so it is unquoted first and then turned into a file name. The
    // files are compared by content because their paths may differ; a value that names no file
    // counts as a mismatch.
    const QString file = fileOfUri(value);
    if (file.isEmpty() || !native::sameContents(file, path))
        return {false, QStringLiteral("The desktop portal said it set the background, but %1 shows %2.")
                           .arg(profile_.name, value.isEmpty() ? QStringLiteral("none") : value)};
    return {true, {}};
}

QStringList GSettingsDesktop::shown()
{
    QList<std::pair<QString, QString>> keys;
    for (const QString& key : std::as_const(pictureKeys_))
        keys.append({schema_, key});
    if (!lockSchema_.isEmpty())
        keys.append({lockSchema_, QStringLiteral("picture-uri")});
    QStringList files;
    for (const auto& [schema, key] : keys) {
        QByteArray out;
        QString why;
        // A key that cannot be read is left out, and the others are still listed.
        if (!tools_.run(kGsettings, {QStringLiteral("get"), schema, key}, &out, &why))
            continue;
        const QString file = fileOfUri(gvariantText(QString::fromUtf8(out)));
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

QString GSettingsDesktop::unwritable(const BackgroundRequest& request, bool lock)
{
    if (!tools_.has(kGsettings))
        return {};
    // The same conditions as in apply() with desktop false: the fit only when the desktop is set
    // and has such a fit, then the lock screen's picture, then its fit key where the schema lists
    // it. A change to the keys written there has to be repeated here.
    QList<std::pair<QString, QString>> keys;
    if (request.setsDesktop() && profile_.fitValue(request.fit))
        keys.append({schema_, fitKey_});
    if (lock && !lockSchema_.isEmpty()) {
        keys.append({lockSchema_, QStringLiteral("picture-uri")});
        QStringList lockKeys;
        QString why;
        if (keysOf(lockSchema_, &lockKeys, &why) && lockKeys.contains(fitKey_))
            keys.append({lockSchema_, fitKey_});
    }
    for (const auto& [schema, key] : keys) {
        QByteArray out;
        QString why;
        if (!tools_.run(kGsettings, {QStringLiteral("writable"), schema, key}, &out, &why))
            return QStringLiteral("%1's setting %2 %3 cannot be read: %4").arg(profile_.name, schema, key, why);
        // The answer ends with a line break, hence the trimming before it is compared.
        if (out.trimmed() != "true")
            return QStringLiteral("%1's setting %2 %3 cannot be changed (an administrator has locked it), so "
                                  "nothing was changed.")
                .arg(profile_.name, schema, key);
    }
    return {};
}

QList<std::pair<SettingsTool::Setting, SettingsTool::Reading>> GSettingsDesktop::recordPictures()
{
    QList<std::pair<Setting, Reading>> recorded;
    QStringList keys;
    QString why;
    if (!tools_.has(kGsettings) || !keysOf(schema_, &keys, &why))
        return recorded;
    for (const QString& key : std::as_const(pictureKeys_)) {
        Reading now;
        // The value stays empty: restore() needs only the schema, the key and the text stored in
        // the reading.
        const Setting setting{schema_, key, {}, {}};
        if (keys.contains(key) && read(setting, &now, &why))
            recorded.append({setting, now});
    }
    return recorded;
}

void GSettingsDesktop::putBack(const QList<std::pair<Setting, Reading>>& recorded)
{
    // One key that cannot be put back does not keep the rest from being tried, and no error is
    // reported.
    QString ignored;
    for (const auto& [setting, before] : recorded)
        restore(setting, before, &ignored);
}

bool GSettingsDesktop::read(const Setting& setting, Reading* now, QString* error)
{
    QByteArray out;
    if (!tools_.run(kGsettings, {QStringLiteral("get"), setting.group, setting.key}, &out, error))
        return false;
    // gsettings prints the default for a key nobody has set, so a successful read means there is a
    // value. `stored` keeps the quoted text for restore(), while `value` is the plain text.
    now->exists = true;
    now->stored = QString::fromUtf8(out).trimmed();
    now->value = gvariantText(now->stored);
    return true;
}

bool GSettingsDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    return tools_.run(kGsettings, {QStringLiteral("set"), setting.group, setting.key, gvariantString(setting.value)},
                      nullptr, error);
}

bool GSettingsDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    // The stored text is still in the form gsettings printed, so it goes back without
    // gvariantString(); quoting it again would make the quotes part of the value.
    return tools_.run(kGsettings, {QStringLiteral("set"), setting.group, setting.key, before.stored}, nullptr, error);
}

} // namespace mf
