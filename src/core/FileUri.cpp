/*
 * Converts between paths and file URIs byte by byte, so names that are not valid UTF-8 survive,
 * and builds the clipboard forms from those URIs.
 */
#include "FileUri.h"

#include "NativePath.h"

#include <QMimeData>
#include <QUrl>

namespace mf {

QString fileOfUri(const QString& value)
{
    // The path stays encoded until fromPercentEncoding turns it into raw bytes; decoding to text
    // first would lose a byte such as %FF.
    if (value.startsWith(QLatin1String("file://")))
        return pathFromNative(QByteArray::fromPercentEncoding(QUrl(value).path(QUrl::FullyEncoded).toLatin1()));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

QByteArray fileUri(const QString& path)
{
    // Kept as they are: unreserved characters, the path's own separators and
    // the sub-delimiters GLib leaves alone; everything else as %XX.
    static const QByteArray kept("!$&'()*+,=:@/-._~");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("file://");
    for (const char c : pathToNative(path)) {
        // Unsigned, because a negative char would index outside hex. Byte 0xE9 gives 14 and 9,
        // hence "%E9".
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || kept.contains(c)) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

void addFileReferences(QMimeData& data, const QStringList& paths, FileOffer offer)
{
    QByteArray list, copied(offer == FileOffer::Cut ? "cut" : "copy");
    QStringList shown;
    for (const QString& path : paths) {
        const QByteArray uri = fileUri(path);
        list += uri + "\r\n";
        // The newline comes first, so the action word heads the list and no empty line ends it.
        copied += '\n' + uri;
        shown << displayName(path);
    }
    data.setData(QStringLiteral("text/uri-list"), list);
    data.setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    data.setText(shown.join(QLatin1Char('\n')));
}

} // namespace mf
