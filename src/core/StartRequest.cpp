/*
 * Turns command line arguments, or a bare list of paths, into a StartRequest that says what to do;
 * nothing is printed, opened or changed here. parse lets QCommandLineParser split the arguments,
 * answers errors, help and version first, then settles which background command was given and
 * fills in the fields for that one. With no command it hands the paths to forPaths, which uses a
 * stat to tell a folder from a file. Both check a picture's file URI with unusableUri before
 * absoluteFrom turns it into a path. A refusal carries its message in output. The checks in parse
 * depend on their order, as later ones count on earlier branches having returned.
 */
#include "StartRequest.h"

#include "NativeFs.h"
#include "NativePath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <sys/stat.h>

namespace mf {

namespace {

// Why a file:// URI names no file here: a byte 0 in its path (which would
// cut the path short), or another machine. Empty when it names one.
QString unusableUri(const QString& argument)
{
    // The prefix is matched exactly; an argument without it is taken as a plain path and passes
    // with an empty reason.
    if (!argument.startsWith(QLatin1String("file://")))
        return {};
    const QUrl url(argument);
    if (!url.isValid())
        return QStringLiteral("%1 is not a valid file URI.").arg(argument);
    // The test runs on the decoded bytes, because in the encoded path a zero byte is still the
    // three characters "%00". A path such as "/a%00b" would reach the system as "/a".
    if (QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).contains('\0'))
        return QStringLiteral("%1 is not a file's URI: its path holds a zero byte (%%00).").arg(argument);
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return QStringLiteral("%1 names a file on another machine (%2).").arg(argument, url.host());
    return {};
}

// A path as given or a file:// URI (see unusableUri), made absolute and
// free of "." and "..".
QString absoluteFrom(const QString& argument, const QString& workingDir)
{
    // Works on the text alone: no link is followed and nothing has to exist. With the working
    // folder "/home/u", "../x//y/." becomes "/home/x/y".
    QString path = argument;
    if (argument.startsWith(QLatin1String("file://"))) {
        // The URI's bytes, escapes decoded as bytes (not as UTF-8 text).
        const QUrl url(argument);
        // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and pathFromNative
        // then keeps bytes that are not UTF-8: a lone "%E9" ends up as U+DCE9 and goes back to the
        // system as byte E9.
        path = pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    // A working folder of "/" already ends in a slash and gets no second one.
    if (!path.startsWith(QLatin1Char('/')))
        path = workingDir + (workingDir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
    QStringList parts;
    // Skipping empty parts folds doubled slashes and drops a trailing one, so "/pics/" comes out
    // as "/pics". forPaths relies on this when it adds the slash back.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root has nothing to remove and is ignored, as the system does: "/../a"
            // is "/a".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    // When no parts are left the result is "/", so the path is never empty and always starts with
    // a slash.
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// What is at a path that is not a picture file, as the rest of a sentence.
QString notAPicture(const native::NativeInfo& info)
{
    // Comes first because the other fields mean nothing after a failed stat: mode is still 0 then.
    // The stat follows links, so a link to a pipe is described as a pipe.
    if (!info.exists)
        return QStringLiteral("does not exist");
    if (info.isDir)
        return QStringLiteral("is a folder, not a picture");
    if (S_ISFIFO(info.mode))
        return QStringLiteral("is a named pipe (FIFO), not a picture file");
    if (S_ISCHR(info.mode) || S_ISBLK(info.mode))
        return QStringLiteral("is a device, not a picture file");
    if (S_ISSOCK(info.mode))
        return QStringLiteral("is a socket, not a picture file");
    return QStringLiteral("is not a picture file");
}

} // namespace

// Takes the arguments without the program's name. Each branch fills r and returns it, so a field
// that belongs to another command keeps its initial value. Relative paths are resolved against
// workingDir, not against the process's own folder.
StartRequest StartRequest::parse(const QStringList& arguments, const QString& workingDir)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Browse, preview and manage pictures and wallpapers.\n"
                                                    "Opens FOLDER, or the folder of PICTURE with that picture chosen;\n"
                                                    "without one, the folder used last. Of several paths only the\n"
                                                    "first is opened (the others are named on standard error)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // An option built with a value name, such as FILE here, takes a value; those without one are
    // plain flags and are only asked about with isSet.
    const QCommandLineOption setBackground(
        QStringLiteral("set-background"),
        QStringLiteral("Sets FILE as the desktop background without opening a window, and ends with status 0 only "
                       "when the desktop's own setting reads back changed."),
        QStringLiteral("FILE"));
    const QCommandLineOption fit(QStringLiteral("fit"),
                                 QStringLiteral("How it fills the screen: fill, fit, stretch, centre, tile or span "
                                                "(default: the fit chosen last)."),
                                 QStringLiteral("FIT"));
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("The screen to set, by its connector name, or all (the default)."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption lockScreen(QStringLiteral("lock-screen"),
                                        QStringLiteral("Sets the lock screen's picture instead."));
    const QCommandLineOption both(QStringLiteral("both"), QStringLiteral("Sets the desktop and the lock screen."));
    const QCommandLineOption style(
        QStringLiteral("style"),
        QStringLiteral("Where the desktop keeps a picture for its dark style (GNOME): light, "
                       "dark or both (the default)."),
        QStringLiteral("STYLE"));
    const QCommandLineOption thisWorkspace(
        QStringLiteral("this-workspace"),
        QStringLiteral("Where the desktop keeps a picture per workspace (XFCE): only the one shown now."));
    const QCommandLineOption rotate(
        QStringLiteral("rotate"),
        QStringLiteral("Changes the background by itself from a category (by its name) or a folder, also after the "
                       "window is closed and after logging in again."),
        QStringLiteral("CATEGORY-OR-FOLDER"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("With --rotate: the minutes between changes, 5 to 1440."),
                                   QStringLiteral("MINUTES"));
    const QCommandLineOption shuffle(QStringLiteral("shuffle"),
                                     QStringLiteral("With --rotate: in shuffled order, every picture once before "
                                                    "any repeats."));
    const QCommandLineOption perScreen(QStringLiteral("per-screen"),
                                       QStringLiteral("With --rotate: a picture of its own on every screen."));
    const QCommandLineOption next(QStringLiteral("next-background"),
                                  QStringLiteral("Changes the rotating background to the next picture now."));
    const QCommandLineOption previous(QStringLiteral("previous-background"),
                                      QStringLiteral("Changes the rotating background back to the picture before."));
    const QCommandLineOption stop(QStringLiteral("stop-rotating"),
                                  QStringLiteral("Stops the rotating background and removes its timer."));
    const QCommandLineOption restore(
        QStringLiteral("restore-background"),
        QStringLiteral("Draws the background set last on the root window again (a plain X window manager's "
                       "session runs this at its start: ~/.marrowfen-browser-bg)."));
    QCommandLineOption loop(QStringLiteral("rotate-backgrounds"),
                            QStringLiteral("Runs the rotation without a window (what the autostart entry starts)."));
    // Hidden options are left out of the help text but are parsed like the rest.
    loop.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption serve(QStringLiteral("dbus-service"),
                             QStringLiteral("Started by the session bus for the desktop entry (its service file)."));
    serve.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({setBackground, fit, screen, lockScreen, both, style, thisWorkspace, rotate, every, shuffle,
                       perScreen, next, previous, stop, restore, loop, serve});
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("A folder or a picture to open (of several, the first)."),
                                 QStringLiteral("[FOLDER | PICTURE]"));

    StartRequest r;
    QStringList all = arguments;
    // QCommandLineParser takes the first entry as the program's name and skips it; without this
    // one the first real argument would be lost.
    all.prepend(QStringLiteral("marrowfen-browser"));
    // parse only reports an error, where process would print a message and end the program itself.
    // This way the caller decides what to do with output.
    if (!parser.parse(all)) {
        r.action = Action::Refuse;
        r.output = parser.errorText() + QStringLiteral("\nTry 'marrowfen-browser --help'.\n");
        return r;
    }
    // Help and version are answered before the checks on combinations, so "--help" works beside
    // options that would otherwise be refused.
    if (parser.isSet(help)) {
        r.action = Action::Print;
        // The parser names the program after the running executable, or not
        // at all before an application object exists: name it as installed.
        r.output = parser.helpText();
        // 7 is the length of "Usage: ". When that text is missing, indexOf gives -1 and from
        // becomes 6, so the test below skips the replacement; it also skips it when " [options]"
        // is not found.
        const qsizetype from = r.output.indexOf(QLatin1String("Usage: ")) + 7;
        const qsizetype to = r.output.indexOf(QLatin1String(" [options]"), from);
        if (from >= 7 && to > from)
            r.output.replace(from, to - from, QStringLiteral("marrowfen-browser"));
        if (!r.output.endsWith(QLatin1Char('\n')))
            r.output += QLatin1Char('\n');
        return r;
    }
    if (parser.isSet(version)) {
        r.action = Action::Print;
        r.output = QStringLiteral("marrowfen-browser %1\n").arg(QStringLiteral(MF_VERSION));
        return r;
    }
    const QStringList paths = parser.positionalArguments();
    // Changes r in place and returns a copy, so "return refuse(...)" ends parse with the message.
    // It also overwrites an action set earlier, which lets a branch check a value after choosing
    // its action.
    auto refuse = [&r](const QString& why) {
        r.action = Action::Refuse;
        r.output = QStringLiteral("marrowfen-browser: %1\n").arg(why);
        return r;
    };
    // One background command at a time, and nothing to open with it.
    int commands = 0;
    // Counts different commands, not occurrences: "--rotate Beach --next-background" gives 2,
    // while the same option given twice counts once. The serve option is left out because it has
    // its own test below.
    for (const QCommandLineOption* c : std::initializer_list<const QCommandLineOption*>{
             &setBackground, &rotate, &next, &previous, &stop, &restore, &loop})
        commands += parser.isSet(*c) ? 1 : 0;
    if (commands > 1)
        return refuse(QStringLiteral("--set-background, --rotate, --next-background, --previous-background, "
                                     "--stop-rotating and --restore-background go one at a time."));
    if (parser.isSet(serve)) {
        if (commands > 0 || !paths.isEmpty())
            return refuse(QStringLiteral("--dbus-service takes nothing else: the bus's call says what to open."));
        r.action = Action::Serve;
        return r;
    }
    // --set-background is excepted so that its own branch can answer with a message that fits a
    // surplus picture.
    if (commands == 1 && !paths.isEmpty() && !parser.isSet(setBackground))
        return refuse(QStringLiteral("%1 is not taken with a background command.").arg(paths.first()));
    if (parser.isSet(setBackground)) {
        if (!paths.isEmpty())
            return refuse(QStringLiteral("--set-background takes one picture; %1 is one too many.").arg(paths.first()));
        if (parser.isSet(lockScreen) && parser.isSet(both))
            return refuse(QStringLiteral("--lock-screen and --both exclude each other."));
        if (const QString why = unusableUri(parser.value(setBackground)); !why.isEmpty())
            return refuse(why);
        const QString picture = absoluteFrom(parser.value(setBackground), workingDir);
        const native::NativeInfo info = native::nativeInfo(picture);
        // Links are followed, so a link to a regular file is accepted. Only the kind of file is
        // checked, not whether its contents are a picture. The message uses displayName because
        // the path may hold escaped bytes.
        if (!info.isRegular)
            return refuse(QStringLiteral("%1 %2.").arg(displayName(picture), notAPicture(info)));
        r.action = Action::SetBackground;
        r.background = picture;
        // Passed on as typed, and empty when --fit is absent; the word is not checked here.
        r.fit = parser.value(fit);
        // Leaving --screen out and giving "all" both end as an empty text, so an empty screen
        // stands for all of them.
        r.screen = parser.value(screen) == QLatin1String("all") ? QString() : parser.value(screen);
        r.lockScreen = parser.isSet(lockScreen);
        r.both = parser.isSet(both);
        // Lower-cased before the comparison, so "Dark" is accepted and stored as "dark". An empty
        // style means the option was not given; the refusal quotes the word as typed.
        r.style = parser.value(style).toLower();
        if (!r.style.isEmpty() && r.style != QLatin1String("light") && r.style != QLatin1String("dark") &&
            r.style != QLatin1String("both"))
            return refuse(QStringLiteral("--style takes light, dark or both, not \"%1\".").arg(parser.value(style)));
        r.thisWorkspace = parser.isSet(thisWorkspace);
        return r;
    }
    if (parser.isSet(rotate)) {
        bool ok = false;
        const int minutes = parser.value(every).toInt(&ok);
        // Tested before the number, since a missing --every also fails toInt and would get the
        // message about the range with an empty quote.
        if (!parser.isSet(every))
            return refuse(QStringLiteral("--rotate needs --every MINUTES."));
        // Both ends are included: 5 and 1440 pass, 4 and 1441 do not. "7.5" is refused because
        // toInt takes whole numbers only.
        if (!ok || minutes < 5 || minutes > 1440)
            return refuse(QStringLiteral("--every takes the minutes between changes, from 5 to 1440, not \"%1\".")
                              .arg(parser.value(every)));
        if (parser.isSet(screen) || parser.isSet(lockScreen) || parser.isSet(both))
            return refuse(QStringLiteral("--rotate sets the desktop on every screen; --per-screen gives each its own "
                                         "picture."));
        r.action = Action::Rotate;
        r.rotateSource = parser.value(rotate);
        // A slash anywhere or a leading dot marks a folder; other text stays a category's name.
        // "Beach" is therefore a category even when the working folder holds a folder of that
        // name, which has to be written "./Beach".
        if (r.rotateSource.contains(QLatin1Char('/')) || r.rotateSource.startsWith(QLatin1Char('.')))
            r.rotateSource = absoluteFrom(r.rotateSource, workingDir);
        r.everyMinutes = minutes;
        r.shuffle = parser.isSet(shuffle);
        r.perScreen = parser.isSet(perScreen);
        r.fit = parser.value(fit);
        return r;
    }
    // Reached only without --rotate, whose branch has returned by now, so these options have
    // nothing to act on.
    for (const QCommandLineOption* only : {&every, &shuffle, &perScreen}) {
        if (parser.isSet(*only))
            return refuse(QStringLiteral("--%1 goes with --rotate.").arg(only->names().first()));
    }
    if (commands == 1) {
        // --set-background and --rotate have returned above, so one of five commands is left, and
        // the last arm can only be the rotation loop.
        r.action = parser.isSet(next)       ? Action::NextBackground
                   : parser.isSet(previous) ? Action::PreviousBackground
                   : parser.isSet(stop)     ? Action::StopRotating
                   : parser.isSet(restore)  ? Action::RestoreBackground
                                            : Action::RotateLoop;
        // The action chosen above does not survive a refusal here, because refuse replaces it.
        if (parser.isSet(fit) || parser.isSet(screen) || parser.isSet(lockScreen) || parser.isSet(both))
            return refuse(QStringLiteral("--fit, --screen, --lock-screen and --both go with --set-background."));
        return r;
    }
    // No command was given at this point, so the request is to open a window, where these options
    // have no meaning.
    for (const QCommandLineOption* only : {&fit, &screen, &lockScreen, &both, &style, &thisWorkspace}) {
        if (parser.isSet(*only))
            return refuse(QStringLiteral("--%1 goes with --set-background.").arg(only->names().first()));
    }
    return forPaths(paths, workingDir);
}

// Leaves the action as constructed unless the first path is an unusable URI. An empty list returns
// the request untouched, with no path filled in. Otherwise the stat decides whether folder, folder
// and file, or missing is set.
StartRequest StartRequest::forPaths(const QStringList& paths, const QString& workingDir)
{
    StartRequest r;
    if (paths.isEmpty())
        return r;
    // Several paths (a file manager's selection): the first one decides.
    if (const QString why = unusableUri(paths.first()); !why.isEmpty()) {
        r.action = Action::Refuse;
        r.output = QStringLiteral("marrowfen-browser: %1\n").arg(why);
        return r;
    }
    const QString path = absoluteFrom(paths.first(), workingDir);
    // Here output is a notice beside a request that still goes ahead, so a text in output does not
    // by itself mean a refusal; action tells the two apart. The other paths are named as given,
    // without being resolved or looked up.
    if (paths.size() > 1) {
        QStringList others;
        for (qsizetype i = 1; i < paths.size(); ++i)
            others << displayName(paths.at(i));
        r.output = QStringLiteral("marrowfen-browser: opening %1 only; one path is opened at a time, so these "
                                  "are left alone: %2\n")
                       .arg(displayName(paths.first()), others.join(QStringLiteral(", ")));
    }
    const native::NativeInfo info = native::nativeInfo(path);
    if (info.isDir) {
        // folder ends in a slash in this branch and the next. absoluteFrom leaves one only on the
        // root, so "/" stays as it is and "/pics" becomes "/pics/".
        r.folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    } else if (info.isRegular) {
        // An absolute path has at least one slash, so the split always works: in "/pics/a.png" the
        // last is at 5, which gives the folder "/pics/" and the file "a.png".
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        r.folder = path.left(slash + 1);
        r.file = path.mid(slash + 1);
    } else {
        // Also takes what exists but is neither a folder nor a regular file, such as a pipe or a
        // device. It is not refused here; the caller gets the full path in missing.
        r.missing = path;
    }
    return r;
}

} // namespace mf
