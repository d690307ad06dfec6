#include "ThumbnailCache.h"

#include "core/FileUri.h"
#include "core/NativePath.h"
#include "decoder/local/DecodeBudget.h"
#include "thumbnails/ThumbnailPng.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

// The size classes of the standard, smallest first.
struct Flavor {
    const char* folder;
    int side;
};
constexpr Flavor kFlavors[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

const char kFailFolder[] = "fail/marrowfen-browser-" MF_VERSION;
const char kErrorKey[] = "X-Marrowfen::Error";
const char kDescriptionKey[] = "X-Marrowfen::Description";
// A failure mark is a 1x1 picture; anything larger there is not one of ours.
constexpr int kMarkSide = 16;

QByteArray nameOf(const QByteArray& uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

// The most bytes an entry of a class may take on disk: its pixels at 16 bits
// per channel, stored without compression, and room for its chunks.
qint64 maxEntryBytes(int side)
{
    return qint64(side) * side * 8 + (1 << 20);
}

// The whole seconds of a Thumb::MTime: its integer part, as GNOME's factory
// reads it, so Tumbler's "1700000000.670280" matches a file of 1700000000.
std::optional<qint64> wholeSeconds(const QString& text)
{
    const auto digitsOnly = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QStringView whole = QStringView(text).left(dot < 0 ? text.size() : dot);
    const QStringView fraction = dot < 0 ? QStringView() : QStringView(text).mid(dot + 1);
    const QStringView unsignedPart = whole.startsWith(QLatin1Char('-')) ? whole.mid(1) : whole;
    if (unsignedPart.isEmpty() || !digitsOnly(unsignedPart) || !digitsOnly(fraction))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = whole.toLongLong(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

// Whether an entry's text records this very file: URI and time required, the
// size when it is given.
bool describes(const ThumbnailPng::Head& head, const ThumbnailCache::Source& source)
{
    if (head.text.value(QStringLiteral("Thumb::URI")) != QString::fromLatin1(ThumbnailCache::uriOf(source.path)))
        return false;
    if (wholeSeconds(head.text.value(QStringLiteral("Thumb::MTime"))) != source.mtime)
        return false;
    const auto size = head.text.constFind(QStringLiteral("Thumb::Size"));
    if (size == head.text.cend())
        return true;
    bool ok = false;
    return size->toLongLong(&ok) == source.size && ok;
}

// The bytes of the entry `name` in `folder` when it is a PNG of at most
// `side` pixels on its longer side that records this very file.
std::optional<QByteArray> validEntry(const CacheFolder& folder, const QByteArray& name,
                                     const ThumbnailCache::Source& source, int side,
                                     std::optional<ThumbnailPng::Head>* headOut = nullptr)
{
    std::optional<QByteArray> bytes = folder.read(name, maxEntryBytes(side));
    if (!bytes)
        return std::nullopt;
    std::optional<ThumbnailPng::Head> head = ThumbnailPng::read(*bytes);
    if (!head || qMax(head->size.width(), head->size.height()) > side || !describes(*head, source))
        return std::nullopt;
    if (headOut)
        *headOut = std::move(head);
    return bytes;
}

QList<std::pair<QByteArray, QString>> textFor(const ThumbnailCache::Source& source)
{
    return {{"Thumb::URI", QString::fromLatin1(ThumbnailCache::uriOf(source.path))},
            {"Thumb::MTime", QString::number(source.mtime)},
            {"Thumb::Size", QString::number(source.size)},
            {"Software", QStringLiteral("Marrowfen Browser " MF_VERSION)}};
}

// The image as a PNG whose text chunks are exactly `text`.
QByteArray encode(const QImage& image, const QList<std::pair<QByteArray, QString>>& text)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Fast compression: a thumbnail is small, and is written far more often than it is short of space.
        writer.setQuality(90);
        if (!writer.write(image))
            return {};
    }
    // Qt writes long texts as compressed zTXt, which some readers skip:
    // the image's own texts are dropped and ours go in as plain chunks.
    return ThumbnailPng::withText(png, text);
}

} // namespace

QString ThumbnailCache::userRoot()
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            if (const passwd* pw = ::getpwuid(::getuid()))
                home = pw->pw_dir;
        base = home.startsWith('/') ? home + "/.cache" : QByteArray();
    }
    return base.isEmpty() ? QString() : pathFromNative(base + "/thumbnails");
}

ThumbnailCache::ThumbnailCache(QString root) : root_(std::move(root))
{
    while (root_.size() > 1 && root_.endsWith(QLatin1Char('/')))
        root_.chop(1);
}

std::optional<ThumbnailCache::Source> ThumbnailCache::describe(const QString& path)
{
    struct stat st;
    if (::stat(pathToNative(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Source{path, qint64(st.st_mtim.tv_sec), qint64(st.st_size)};
}

QByteArray ThumbnailCache::uriOf(const QString& path)
{
    return fileUri(path);
}

bool ThumbnailCache::covers(const QString& path) const
{
    return !root_.isEmpty() && (path.startsWith(root_ + QLatin1Char('/')) || path == root_);
}

int ThumbnailCache::storedSide(int side)
{
    for (const Flavor& f : kFlavors)
        if (side <= f.side)
            return f.side;
    return kFlavors[std::size(kFlavors) - 1].side;
}

const CacheFolder* ThumbnailCache::folder(const QByteArray& relative, bool create) const
{
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(relative);
    if (found != folders_.end())
        return &found->second;
    if (!rootFolder_.isValid())
        rootFolder_ = CacheFolder::open(pathToNative(root_), create);
    if (!rootFolder_.isValid())
        return nullptr;
    CacheFolder at;
    const CacheFolder* parent = &rootFolder_;
    for (const QByteArray& part : relative.split('/')) {
        CacheFolder next = parent->sub(part, create);
        if (!next.isValid())
            return nullptr;
        at = std::move(next);
        parent = &at;
    }
    return &folders_.emplace(relative, std::move(at)).first->second;
}

QImage ThumbnailCache::find(const Source& source, int side) const
{
    if (root_.isEmpty() || covers(source.path))
        return {};
    const QByteArray name = nameOf(uriOf(source.path));
    for (const Flavor& f : kFlavors) {
        // A thumbnail smaller than asked for is of a picture smaller than that.
        if (f.side < side)
            continue;
        const CacheFolder* dir = folder(f.folder, false);
        if (!dir)
            continue;
        std::optional<ThumbnailPng::Head> head;
        const std::optional<QByteArray> bytes = validEntry(*dir, name, source, f.side, &head);
        if (!bytes)
            continue;
        QImage image;
        {
            // At most 8 bytes a pixel: the widest format Qt decodes a PNG into.
            const QSize size = head->size;
            DecodeBudget::Reservation reservation(DecodeBudget::shared(), qint64(size.width()) * size.height() * 8);
            image.loadFromData(*bytes, "png");
        }
        if (!image.isNull() && image.size() == head->size)
            return image;
    }
    return {};
}

void ThumbnailCache::store(const Source& source, const QImage& picture, int side) const
{
    if (const std::optional<Entry> entry = prepare(source, picture, side))
        write(*entry);
}

std::optional<ThumbnailCache::Entry> ThumbnailCache::prepare(const Source& source, const QImage& picture,
                                                             int side) const
{
    if (root_.isEmpty() || covers(source.path) || picture.isNull())
        return std::nullopt;
    const int target = storedSide(side);
    const char* folderName = "normal";
    for (const Flavor& f : kFlavors)
        if (f.side == target)
            folderName = f.folder;
    const CacheFolder* dir = folder(folderName, true);
    if (!dir)
        return std::nullopt;
    Entry entry{dir, nameOf(uriOf(source.path)), {}};
    // Another program (or another of our workers) may have made it already.
    if (validEntry(*dir, entry.name, source, target))
        return std::nullopt;
    const QImage thumb = picture.width() > target || picture.height() > target
                             ? picture.scaled(target, target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : picture;
    entry.png = encode(thumb, textFor(source));
    if (entry.png.isEmpty())
        return std::nullopt;
    return entry;
}

void ThumbnailCache::write(const Entry& entry) const
{
    if (entry.folder && !entry.png.isEmpty())
        entry.folder->write(entry.name, entry.png);
}

bool ThumbnailCache::findFailure(const Source& source, int* number, QString* description) const
{
    if (root_.isEmpty() || covers(source.path))
        return false;
    const CacheFolder* dir = folder(kFailFolder, false);
    if (!dir)
        return false;
    std::optional<ThumbnailPng::Head> head;
    if (!validEntry(*dir, nameOf(uriOf(source.path)), source, kMarkSide, &head))
        return false;
    bool ok = false;
    const int n = head->text.value(QLatin1String(kErrorKey)).toInt(&ok);
    if (!ok || n == 0)
        return false;
    *number = n;
    *description = head->text.value(QLatin1String(kDescriptionKey));
    return true;
}

void ThumbnailCache::storeFailure(const Source& source, int number, const QString& description) const
{
    if (root_.isEmpty() || covers(source.path))
        return;
    const CacheFolder* dir = folder(kFailFolder, true);
    const QByteArray name = nameOf(uriOf(source.path));
    if (!dir || validEntry(*dir, name, source, kMarkSide))
        return;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    QList<std::pair<QByteArray, QString>> text = textFor(source);
    text.append({kErrorKey, QString::number(number)});
    text.append({kDescriptionKey, description});
    const QByteArray png = encode(mark, text);
    if (!png.isEmpty())
        dir->write(name, png);
}

} // namespace mf
