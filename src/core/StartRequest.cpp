#include "StartRequest.h"

#include "NativeFs.h"
#include "NativePath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

namespace mf {

namespace {

// A path as given or a file:// URI, made absolute and free of "." and "..".
QString absoluteFrom(const QString& argument, const QString& workingDir)
{
    QString path = argument;
    if (argument.startsWith(QLatin1String("file://"))) {
        // The URI's bytes, escapes decoded as bytes (not as UTF-8 text).
        const QUrl url(argument);
        path = pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    if (!path.startsWith(QLatin1Char('/')))
        path = workingDir + (workingDir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace

StartRequest StartRequest::parse(const QStringList& arguments, const QString& workingDir)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Browse, preview and manage pictures and wallpapers.\n"
                                                    "Opens FOLDER, or the folder of PICTURE with that picture chosen;\n"
                                                    "without one, the folder used last. Of several paths only the\n"
                                                    "first is opened (the others are named on standard error)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("A folder or a picture to open (of several, the first)."),
                                 QStringLiteral("[FOLDER | PICTURE]"));

    StartRequest r;
    QStringList all = arguments;
    all.prepend(QStringLiteral("marrowfen-browser"));
    if (!parser.parse(all)) {
        r.action = Action::Refuse;
        r.output = parser.errorText() + QStringLiteral("\nTry 'marrowfen-browser --help'.\n");
        return r;
    }
    if (parser.isSet(help)) {
        r.action = Action::Print;
        // The parser names the program after the running executable, or not
        // at all before an application object exists: name it as installed.
        r.output = parser.helpText();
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
    if (paths.isEmpty())
        return r;
    // Several paths (a file manager's selection): the first one decides.
    const QString path = absoluteFrom(paths.first(), workingDir);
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
        r.folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    } else if (info.isRegular) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        r.folder = path.left(slash + 1);
        r.file = path.mid(slash + 1);
    } else {
        r.missing = path;
    }
    return r;
}

} // namespace mf
