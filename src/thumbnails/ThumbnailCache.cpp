#include "ThumbnailCache.h"

#include "core/FileUri.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

QByteArray nameOf(const QByteArray& uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

bool makeFolder(const QByteArray& dir)
{
    struct stat st;
    if (::stat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = dir.lastIndexOf('/');
    if (slash > 0 && !makeFolder(dir.left(slash)))
        return false;
    return ::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST;
}

// Writes the PNG beside its final name and renames it over, so a reader never
// sees half a file; the thumbnail is the user's alone (mode 0600).
void writeAtomically(const QByteArray& folder, const QByteArray& name, const QImage& image)
{
    if (!makeFolder(folder))
        return;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The image's own text becomes its tEXt chunks (the writer's setText
        // would split the keys at their "::").
        QImageWriter writer(&buffer, "png");
        // Fast compression: a thumbnail is small, and is written far more often than it is short of space.
        writer.setQuality(90);
        if (!writer.write(image))
            return;
    }
    QByteArray temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    while (done < png.size()) {
        const ssize_t n = ::write(fd, png.constData() + done, size_t(png.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool whole = done == png.size();
    ::close(fd);
    if (!whole || ::rename(temp.constData(), (folder + '/' + name).constData()) != 0)
        ::unlink(temp.constData());
}

void markWith(QImage& image, const ThumbnailCache::Source& source)
{
    image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(ThumbnailCache::uriOf(source.path)));
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
    image.setText(QStringLiteral("Software"), QStringLiteral("Marrowfen Browser " MF_VERSION));
}

// The entry at `path` when it records this very file (URI, time, size), else a
// null image. The keys are read from the decoded image: QImageReader's own
// text() cuts keys at their first colon.
QImage readEntry(const QString& path, const ThumbnailCache::Source& source)
{
    QFile file;
    if (!native::openForRead(path, file))
        return {};
    QImage image = QImageReader(&file, "png").read();
    if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toLatin1() != ThumbnailCache::uriOf(source.path))
        return {};
    bool ok = false;
    if (image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok) != source.mtime || !ok)
        return {};
    const QString size = image.text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty() && size.toLongLong() != source.size)
        return {};
    return image;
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

QImage ThumbnailCache::find(const Source& source, int side) const
{
    if (root_.isEmpty() || covers(source.path))
        return {};
    const QByteArray name = nameOf(uriOf(source.path));
    for (const Flavor& f : kFlavors) {
        if (f.side < side)
            continue;
        // A thumbnail smaller than asked for is of a picture smaller than that.
        const QImage image = readEntry(
            root_ + QLatin1Char('/') + QLatin1String(f.folder) + QLatin1Char('/') + QString::fromLatin1(name), source);
        if (!image.isNull())
            return image;
    }
    return {};
}

void ThumbnailCache::store(const Source& source, const QImage& picture, int side) const
{
    if (root_.isEmpty() || covers(source.path) || picture.isNull())
        return;
    const int target = storedSide(side);
    QImage thumb = picture.width() > target || picture.height() > target
                       ? picture.scaled(target, target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture;
    markWith(thumb, source);
    const char* folder = "normal";
    for (const Flavor& f : kFlavors)
        if (f.side == target)
            folder = f.folder;
    writeAtomically(pathToNative(root_) + '/' + folder, nameOf(uriOf(source.path)), thumb);
}

bool ThumbnailCache::findFailure(const Source& source, int* number, QString* description) const
{
    if (root_.isEmpty() || covers(source.path))
        return false;
    const QImage mark = readEntry(root_ + QLatin1Char('/') + QLatin1String(kFailFolder) + QLatin1Char('/') +
                                      QString::fromLatin1(nameOf(uriOf(source.path))),
                                  source);
    bool ok = false;
    const int n = mark.text(QLatin1String(kErrorKey)).toInt(&ok);
    if (!ok || n == 0)
        return false;
    *number = n;
    *description = mark.text(QLatin1String(kDescriptionKey));
    return true;
}

void ThumbnailCache::storeFailure(const Source& source, int number, const QString& description) const
{
    if (root_.isEmpty() || covers(source.path))
        return;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    markWith(mark, source);
    mark.setText(QLatin1String(kErrorKey), QString::number(number));
    mark.setText(QLatin1String(kDescriptionKey), description);
    writeAtomically(pathToNative(root_) + '/' + kFailFolder, nameOf(uriOf(source.path)), mark);
}

} // namespace mf
