/*
 * Stands in for the user and the desktop in tests, and gives each test its own folder, settings
 * and small pictures. The two fakes log a request before deciding its outcome, so a test sees
 * refused requests too; outcomes come from queues and fields the test fills beforehand. The
 * sandbox redirects process-wide settings in its constructor and its destructor puts back the
 * environment variables, so it must exist before the code under test looks up its folders. Picture
 * helpers build on writeBytes, makeGif and Qt's image writer.
 */
#include "TestSupport.h"

#include "core/NativeFs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSettings>

#include <filesystem>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mf::test {

MsgAnswer RecordingMessages::show(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                                  MsgButtons buttons, MsgAnswer defaultAnswer)
{
    // The record is made before onShow runs, so the callback already finds this message in the
    // list. It may also queue the answer, since the queue is read only afterwards.
    ShownMessage m{text, caption, icon, buttons};
    shown << m;
    if (onShow)
        onShow(m);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons == MsgButtons::YesNo ? defaultAnswer : MsgAnswer::Ok;
}

// On cancel, text keeps what the caller put in it.
bool RecordingMessages::askText(QWidget*, const QString& caption, const QString& prompt, QString& text)
{
    prompts << caption + QLatin1String(": ") + prompt;
    if (textAnswers.isEmpty())
        return false;
    text = textAnswers.takeFirst();
    return true;
}

// Both are defined here because the header only forward-declares QMimeData, and destroying the
// unique_ptr that holds it needs the complete type.
FakeDesktop::FakeDesktop() = default;
FakeDesktop::~FakeDesktop() = default;

// A path in trashFailures fails even with realTrash set. Without realTrash a success leaves the
// file where it is and trashedAs untouched.
bool FakeDesktop::moveToTrash(const QString& path, QString* error, QString* trashedAs)
{
    trashed << path;
    if (trashFailures.contains(path)) {
        if (error)
            *error = QStringLiteral("Permission denied");
        return false;
    }
    if (realTrash)
        return QtDesktop().moveToTrash(path, error, trashedAs);
    if (!native::pathExists(path)) {
        if (error)
            *error = QStringLiteral("The file no longer exists.");
        return false;
    }
    return true;
}

void FakeDesktop::clearClipboard()
{
    ++clipboardClears;
    clipboard.reset();
}

bool FakeDesktop::setClipboard(QMimeData* data)
{
    // Takes ownership of data and deletes what was held before, so the caller must not delete it.
    clipboard.reset(data);
    return true;
}

bool FakeDesktop::execPrintDialog(QPrinter& printer, QWidget*)
{
    if (!printAccept)
        return false;
    // A PDF path wins over a printer name; with neither, the printer stays as the caller set it
    // up.
    if (!printPdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printPdfPath);
    } else if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
    }
    printer.setCopyCount(printCopies);
    return true;
}

Sandbox::Sandbox()
{
    oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    oldCacheHome_ = qgetenv("XDG_CACHE_HOME");
    const QString root = dir_.path();
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir(root).mkpath(QStringLiteral(".local/share"));
    QDir(root).mkpath(QStringLiteral(".cache"));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toLocal8Bit());
    // Thumbnails go to the sandbox's own cache, never the user's.
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/.config"));
}

Sandbox::~Sandbox()
{
    qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    qputenv("XDG_DATA_HOME", oldDataHome_);
    // qgetenv gives a null array for an unset variable but an empty one for a variable set to
    // nothing, and isNull tells them apart.
    if (oldCacheHome_.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldCacheHome_);
    // By bytes: Qt's own removal cannot reach names that are not UTF-8.
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    if (dir_.isValid())
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir_.path()).toStdString()), ignored);
}

QString Sandbox::path() const
{
    return dir_.path() + QLatin1Char('/');
}

QString Sandbox::settingsFile() const
{
    return path() + QStringLiteral(".config/Marrowfen Browser/Marrowfen Browser.ini");
}

QString Sandbox::writePicture(const QString& name, QSize size, QColor color)
{
    const QString full = filePath(name);
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("gif")) {
        writeBytes(name, makeGif(size.width(), size.height(), color));
        return full;
    }
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    {
        // Whites out the top left quarter of each side, 16 x 12 of a 64 x 48 picture, so the
        // centre keeps the colour tests look for. The block ends the painter before the image is
        // converted or written.
        QPainter p(&img);
        p.fillRect(QRect(0, 0, qMax(1, size.width() / 4), qMax(1, size.height() / 4)), Qt::white);
    }
    QImageWriter writer(full, ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? "jpeg" : ext.toLatin1());
    if (ext == QLatin1String("ico"))
        img = img.convertToFormat(QImage::Format_ARGB32);
    writer.write(img);
    return full;
}

QString Sandbox::writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString full = filePath(name);
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return full;
}

QString Sandbox::makeDir(const QString& name)
{
    QDir().mkpath(filePath(name));
    return filePath(name) + QLatin1Char('/');
}

QByteArray encodedPicture(QSize size, QColor color, const char* format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

QByteArray makeGif(int w, int h, QColor color)
{
    // Kept byte-exact and minimal (tests build animations from its layout);
    // pictures of many colours go through encodeGif in PictureWriters.h.
    // GIF89a, a two-colour global table, one image of one colour, LZW-coded with
    // a minimum code size of 2: clear code, then index 0 for every pixel, each
    // emitted as a literal (code width stays within reach by re-clearing).
    QByteArray out("GIF89a");
    // GIF stores numbers low byte first: 300 goes out as 2c 01.
    auto put16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    put16(w);
    put16(h);
    out.append(char(0x80)); // global colour table, 2 entries
    out.append(char(0));
    out.append(char(0));
    out.append(char(color.red()));
    out.append(char(color.green()));
    out.append(char(color.blue()));
    out.append(char(255));
    out.append(char(255));
    out.append(char(255));
    out.append(',');
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    out.append(char(0));
    out.append(char(2)); // LZW minimum code size
    // Bit writer: 3-bit codes; clear (4) every 2 codes keeps the width at 3 bits.
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Codes fill each byte from its lowest bit. One pixel gives codes 4, 0, 5, nine bits in all:
    // byte 44, then the leftover bit as 01.
    auto putCode = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    const long total = long(w) * h;
    for (long i = 0; i < total; ++i) {
        // After a clear the next free entry is 6. The second pixel fills it; a third would fill 7
        // and make the decoder read 4-bit codes.
        if (i % 2 == 0)
            putCode(4);
        putCode(0);
    }
    putCode(5); // end of information
    if (bits > 0)
        data.append(char(acc & 0xff));
    // Image data travels in blocks led by a length byte, so 600 bytes become 255, 255 and 90. The
    // zero length after the loop ends them.
    for (int i = 0; i < data.size(); i += 255) {
        const int n = qMin(255, int(data.size() - i));
        out.append(char(n));
        out.append(data.mid(i, n));
    }
    out.append(char(0));
    out.append(';');
    return out;
}

QString sharedFixturesDir()
{
    const QString env = QString::fromLocal8Bit(qgetenv("MF_SHARED_FIXTURES"));
    if (!env.isEmpty() && QFileInfo(env).isDir())
        return QDir(env).absolutePath() + QLatin1Char('/');
    return {};
}

bool sharedFixturesRequired()
{
    return !qEnvironmentVariableIsEmpty("MF_REQUIRE_SHARED_FIXTURES");
}

int asUnprivileged(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups go first and the user last, because once the user is changed the process may no
        // longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        ::_exit(check());
    }
    int status = 0;
    // A failed fork or a check killed by a signal also ends as 126.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 126;
    return WEXITSTATUS(status);
}

} // namespace mf::test
