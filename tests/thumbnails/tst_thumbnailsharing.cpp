// The shared thumbnail cache against the real programs it is shared with:
// GIO accepts the program's entries, the program takes GNOME's and Tumbler's
// as they are, and entries planted to exhaust memory are refused. Builds run
// through the real main window, offscreen, over a private $XDG_CACHE_HOME.
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"

#include "browser/FileListModel.h"
#include "browser/LTDirTree.h"

#include "core/NativePath.h"
#include "decoder/Decoder.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailPng.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;

namespace {

struct Window : test::MainWindowFixture {
    Window() { open(); }
    ThumbnailBuilder& builder() { return w->thumbnails(); }
    QString cacheRoot() const { return sandbox.path() + QStringLiteral(".cache/thumbnails"); }

    // Builds the thumbnails of `dir` and waits for the end.
    bool build(const QString& dir)
    {
        if (test::showFolder(*w, dir) != 0)
            return false;
        w->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
        // The entries are written on the cache's own writer thread, after the rows.
        return QTest::qWaitFor([this] { return !builder().isRunning() && builder().cacheWriter().isIdle(); }, 60000);
    }
    // The picture a row shows in front of its name.
    QImage rowPicture(int row)
    {
        const QIcon icon = w->fileModel().data(w->fileModel().index(row, 0), Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(w->imageList().imageSize()).toImage();
    }
    static QColor colour(int i) { return QColor::fromHsv((i * 67) % 360, 255, 220); }
};

// Counts the decodes of a build; the decoder itself runs as usual.
struct CountingDecoder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    void install(ThumbnailBuilder& builder)
    {
        builder.setDecodeFunction([c = calls](const QString& path, const QSize& box) {
            ++*c;
            return test::decoder().decodeFit(path, box);
        });
    }
    int take() { return calls->exchange(0); }
};

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// A JPEG of one colour at a program path, which may hold bytes that are not UTF-8.
bool writeJpeg(const QString& path, QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "jpeg"))
        return false;
    const int fd = ::open(pathToNative(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QString entryOf(const QString& root, const char* flavour, const QString& path)
{
    return root + QLatin1Char('/') + QLatin1String(flavour) + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(ThumbnailCache::uriOf(path), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// Which file, and which version of it, a path names now: a rewrite changes both.
QPair<quint64, qint64> identity(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A folder of pictures a.jpg, b.jpg, ... each in its own colour, large enough
// to be worth a cache entry.
QStringList pictures(Window& win, const QString& name, int count)
{
    const QString dir = QDir::cleanPath(win.sandbox.makeDir(name));
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << dir + QLatin1Char('/') + QChar('a' + i) + QStringLiteral(".jpg");
        writeJpeg(out.last(), QSize(600, 400), Window::colour(i));
    }
    return out;
}

// The peak resident memory since the last reset, in bytes.
qint64 peakSinceReset()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Records what Tumbler signals about its requests.
class TumblerListener : public QObject {
    Q_OBJECT
public:
    QList<uint> finished;
    QStringList errors;
public slots:
    void onFinished(uint handle) { finished << handle; }
    void onError(uint, const QStringList& uris, int code, const QString& message)
    {
        errors << QStringLiteral("%1 (%2): %3").arg(message).arg(code).arg(uris.join(QLatin1Char(' ')));
    }
};

// A visit to pics/ whose entries another program wrote: each is there, none
// is decoded again or rewritten, and the rows show the pictures.
static void visitReusesEntries(Window& win, const QStringList& files, const char* noEntry)
{
    QList<QPair<quint64, qint64>> before;
    for (const QString& f : files) {
        const QString entry = entryOf(win.cacheRoot(), "normal", f);
        QVERIFY2(QFile::exists(entry), noEntry);
        before << identity(entry);
    }

    CountingDecoder decoder;
    decoder.install(win.builder());
    QVERIFY(win.build(win.sandbox.path() + QStringLiteral("pics")));
    QCOMPARE(decoder.take(), 0);
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(identity(entryOf(win.cacheRoot(), "normal", files[i])), before[i]);
        QVERIFY(near(centre(win.rowPicture(i)), Window::colour(i)));
    }
}

class TestThumbnailSharing : public QObject {
    Q_OBJECT
private slots:
    void gioAcceptsEntries_data();
    void gioAcceptsEntries();
    void gnomeEntriesReused();
    void tumblerEntriesReused();
    void plantedHugeEntriesRefused();
};

void TestThumbnailSharing::gioAcceptsEntries_data()
{
    QTest::addColumn<QByteArray>("folder"); // inside the sandbox
    QTest::addColumn<QByteArray>("name");
    const QByteArray deep = QByteArray("pics/") + QByteArray(60, 'd') + '/' + QByteArray(60, 'e') + '/';
    QTest::newRow("long path") << deep << QByteArray(80, 'f') + ".jpg";
    QTest::newRow("spaces") << QByteArray("pics/") << QByteArray("a picture with spaces.jpg");
    QTest::newRow("percent") << QByteArray("pics/") << QByteArray("50% off.jpg");
    QTest::newRow("quotes") << QByteArray("pics/") << QByteArray("it's \"quoted\".jpg");
    QTest::newRow("newline") << QByteArray("pics/") << QByteArray("line\nbreak.jpg");
    QTest::newRow("not UTF-8") << QByteArray("pics/") << QByteArray("caf\xe9.jpg");
}

// After a build, GIO (the file managers' own check) finds each entry and
// takes it as valid: the text chunks it reads are there and plain.
void TestThumbnailSharing::gioAcceptsEntries()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QVERIFY2(!gio.isEmpty(), "gio is missing: scripts/setup installs libglib2.0-bin");
    Window win;
    const QString dir = win.sandbox.path() + pathFromNative(folder);
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + pathFromNative(name);
    QVERIFY(writeJpeg(path, QSize(600, 400), Qt::darkCyan));
    QVERIFY(win.build(dir));
    QVERIFY(near(centre(win.rowPicture(0)), Qt::darkCyan));
    const QString entry = entryOf(win.cacheRoot(), "normal", path);
    QVERIFY2(QFile::exists(entry), "the build wrote no entry");

    // Named by its URI, so that no byte of the name is lost on the way to gio.
    QProcess p;
    p.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("thumbnail::*"),
                  QString::fromLatin1(ThumbnailCache::uriOf(path))});
    QVERIFY(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("thumbnail::is-valid: TRUE")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("thumbnail::path: ") + entry), qPrintable(out));
}

// Entries GNOME's thumbnail factory saved are shown as they are: nothing is
// decoded and nothing rewritten.
void TestThumbnailSharing::gnomeEntriesReused()
{
    // The system's own Python, which python3-gi serves.
    const QString python = QStringLiteral("/usr/bin/python3");
    QVERIFY2(QFile::exists(python), "python3 is missing: scripts/setup --test installs python3-gi");
    Window win;
    const QStringList files = pictures(win, QStringLiteral("pics"), 3);
    const char* script = R"(
import sys, gi
gi.require_version('GnomeDesktop', '3.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GnomeDesktop, GdkPixbuf, Gio
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
for path in sys.argv[1:]:
    f = Gio.File.new_for_path(path)
    mtime = f.query_info('time::modified', 0, None).get_attribute_uint64('time::modified')
    factory.save_thumbnail(GdkPixbuf.Pixbuf.new_from_file_at_scale(path, 128, 128, True), f.get_uri(), mtime)
)";
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + files);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    visitReusesEntries(win, files, "GNOME's factory wrote no entry (gir1.2-gnomedesktop-3.0)");
}

// Entries the real Tumbler made (its Thumb::MTime has a fraction) are shown as
// they are: nothing is decoded and nothing rewritten.
void TestThumbnailSharing::tumblerEntriesReused()
{
    const QStringList found = QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*")}, QDir::Dirs);
    QString tumblerd;
    for (const QString& d : found)
        if (QFile::exists(QStringLiteral("/usr/lib/%1/tumbler-1/tumblerd").arg(d)))
            tumblerd = QStringLiteral("/usr/lib/%1/tumbler-1/tumblerd").arg(d);
    QVERIFY2(!tumblerd.isEmpty(), "tumblerd is missing: scripts/setup --test installs tumbler");
    Window win;
    const QStringList files = pictures(win, QStringLiteral("pics"), 3);

    // A session bus of the test's own, and Tumbler on it.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY2(bus.waitForStarted(10000), "dbus-daemon is missing: scripts/setup --test installs dbus-daemon");
    QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine(); }, 10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcess tumbler;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    tumbler.setProcessEnvironment(env);
    tumbler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tumbler.start(tumblerd, QStringList());
    QVERIFY(tumbler.waitForStarted(10000));
    auto stop = qScopeGuard([&] {
        tumbler.kill();
        tumbler.waitForFinished(5000);
        bus.kill();
        bus.waitForFinished(5000);
    });
    QDBusConnection conn = QDBusConnection::connectToBus(address, QStringLiteral("tumbler-test"));
    QVERIFY(conn.isConnected());
    const QString service = QStringLiteral("org.freedesktop.thumbnails.Thumbnailer1");
    const QString object = QStringLiteral("/org/freedesktop/thumbnails/Thumbnailer1");
    QVERIFY(QTest::qWaitFor([&] { return conn.interface()->isServiceRegistered(service).value(); }, 20000));
    TumblerListener listener;
    QVERIFY(conn.connect(service, object, service, QStringLiteral("Finished"), &listener, SLOT(onFinished(uint))));
    QVERIFY(conn.connect(service, object, service, QStringLiteral("Error"), &listener,
                         SLOT(onError(uint, QStringList, int, QString))));
    QStringList uris;
    for (const QString& f : files)
        uris << QString::fromLatin1(ThumbnailCache::uriOf(f));
    QDBusMessage queue = QDBusMessage::createMethodCall(service, object, service, QStringLiteral("Queue"));
    queue << uris << QStringList(files.size(), QStringLiteral("image/jpeg")) << QStringLiteral("normal")
          << QStringLiteral("default") << 0u;
    const QDBusReply<uint> handle = conn.call(queue);
    QVERIFY2(handle.isValid(), qPrintable(handle.error().message()));
    QVERIFY(QTest::qWaitFor([&] { return listener.finished.contains(handle.value()); }, 30000));
    QVERIFY2(listener.errors.isEmpty(), qPrintable(listener.errors.join(QLatin1Char('\n'))));

    visitReusesEntries(win, files, "Tumbler wrote no entry");
}

// Entries planted with the files' URI, time and size but thousands of pixels
// square are never decoded: memory stays far below what one of them needs
// (125 MB), the rows show the pictures' own thumbnails, and the entries are
// replaced with sound ones.
void TestThumbnailSharing::plantedHugeEntriesRefused()
{
    Window win;
    const QStringList files = pictures(win, QStringLiteral("pics"), 6);
    QVERIFY(QDir().mkpath(win.cacheRoot() + QStringLiteral("/normal")));
    {
        QImage huge(5600, 5600, QImage::Format_RGB32);
        huge.fill(Qt::magenta);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(huge.save(&buffer, "png"));
        for (const QString& f : files) {
            const auto source = ThumbnailCache::describe(f);
            QVERIFY(source);
            const QByteArray planted =
                ThumbnailPng::withText(png, {{"Thumb::URI", QString::fromLatin1(ThumbnailCache::uriOf(f))},
                                             {"Thumb::MTime", QString::number(source->mtime)},
                                             {"Thumb::Size", QString::number(source->size)}});
            QFile entry(entryOf(win.cacheRoot(), "normal", f));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            QCOMPARE(entry.write(planted), planted.size());
        }
    }
    CountingDecoder decoder;
    decoder.install(win.builder());
    QVERIFY(resetPeak());
    const qint64 before = peakSinceReset();
    QVERIFY(win.build(win.sandbox.path() + QStringLiteral("pics")));
    const qint64 grown = peakSinceReset() - before;
    QVERIFY2(grown < (qint64(80) << 20), qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
    QCOMPARE(decoder.take(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QVERIFY(near(centre(win.rowPicture(i)), Window::colour(i)));
        QImageReader entry(entryOf(win.cacheRoot(), "normal", files[i]));
        QVERIFY(qMax(entry.size().width(), entry.size().height()) <= 128);
    }
}

QTEST_MAIN(TestThumbnailSharing)
#include "tst_thumbnailsharing.moc"
