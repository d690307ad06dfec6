// Where a metafile helper and a picture decode worker run and what they can
// do there. Each sandbox the pool can choose is tried for real (bubblewrap,
// Landlock alone), each helper is started the way every request starts it
// and then tries what code planted by a hostile file would try; the samples
// still draw; and where no sandbox exists, metafiles get the decoder's error
// and nothing starts.
#include "WmfFixture.h"
#include "common/DecodeWorkers.h"
#include "common/ProcessTree.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "decoder/Decoder.h"
#include "decoder/service/DecodeService.h"
#include "decoder/wmf/MetafileClient.h"
#include "helpers/confined/HelperConfinement.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mf;
using helpers::Sandbox;

Q_DECLARE_METATYPE(Sandbox)
// The helpers confined alike: the metafile helper and the picture decode worker.
// A raster worker is the decode worker started for the older formats alone.
enum class HelperKind { Metafile, DecodeWorker, RasterWorker };
Q_DECLARE_METATYPE(HelperKind)

namespace {

// What the helper is asked to try, and must not be able to do.
const QStringList kProbes = {
    "io_uring_setup",
    "socket_unix",
    "socket_inet",
    "socketpair",
    "connect",
    "sendto_address",
    "execve",
    "execveat_memfd",
    "memfd_create",
    "mmap_exec",
    "mprotect_exec",
    "pidfd_open",
    "pidfd_getfd",
    "ptrace",
    "process_vm_writev",
    "fork",
    "mount",
    "keyctl",
    "add_key",
    "bpf",
    "userfaultfd",
    "perf_event_open",
    "personality",
    "fchmod",
    "fchown",
    "fchmodat2",
    "utimensat",
    "setxattr",
    "open_wronly",
    "openat_rdwr",
    "openat_trunc",
    "openat_creat",
    "open_creat_wronly",
    "rename",
    "unlink",
    "link",
    "symlink",
    "mkdir",
    "kill_parent",
    "read",
    "clone_namespace",
    "unshare",
};

// All the environment a helper may start with (bubblewrap adds PWD, the
// folder it starts the helper in: its own empty /tmp).
const QSet<QString> kHelperEnvironment = {"QT_QPA_PLATFORM", "LANG", "MALLOC_ARENA_MAX", "PWD"};

bool bubblewrapWorksHere()
{
    return QProcess::execute(QStringLiteral("bwrap"), {"--ro-bind", "/", "/", "--unshare-all", "true"}) == 0;
}

helpers::WorkerPool::Config configOf(HelperKind helper)
{
    helpers::WorkerPool::Config c;
    if (helper != HelperKind::Metafile) {
        c = DecodeService::defaultConfig();
        c.helperPath = QStringLiteral(MF_TEST_DECODE_WORKER);
        if (helper == HelperKind::RasterWorker)
            c.arguments = {"--decoders=raster"};
    } else {
        c = wmf::MetafileClient::defaultConfig();
        c.helperPath = QStringLiteral(MF_TEST_WMF_HELPER);
    }
    return c;
}

std::unique_ptr<helpers::WorkerPool> poolIn(Sandbox sandbox, HelperKind helper = HelperKind::Metafile)
{
    return std::make_unique<helpers::WorkerPool>(configOf(helper), test::choiceOf({sandbox}));
}

// What a decode worker needs and the metafile helper does not: it hands the
// pixels back in a memory file of its own.
const QSet<QString> kDecodeWorkerNeeds = {"memfd_create"};

// The pool must have chosen the sandbox asked for when this machine has it.
#define REQUIRE_SANDBOX(pool, sandbox)                                                                                 \
    do {                                                                                                               \
        if ((pool).sandbox() != (sandbox)) {                                                                           \
            const bool available = (sandbox) == Sandbox::Bubblewrap ? bubblewrapWorksHere()                            \
                                                                    : helpers::HelperConfinement::landlockAbi() > 0;   \
            if (available)                                                                                             \
                QFAIL("the sandbox works on this machine, yet the helper did not start in it");                        \
            QSKIP("this sandbox is not available on this machine");                                                    \
        }                                                                                                              \
    } while (false)

// Whether a helper ended by its system-call filter (SIGSYS); bubblewrap
// passes that on as exit status 128 + SIGSYS.
bool endedByFilter(Sandbox sandbox, int status)
{
    if (sandbox == Sandbox::Bubblewrap)
        return WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGSYS;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

// Runs every probe; a probe whose call made the filter end the helper is
// "killed", and the rest run in a fresh helper.
QMap<QString, QString> runProbes(helpers::WorkerPool& pool, Sandbox sandbox, const QString& readPath, QString* report)
{
    QMap<QString, QString> verdicts;
    QStringList left = kProbes;
    while (!left.isEmpty()) {
        std::vector<std::string> args = {"--probe=" + left.join(',').toStdString(),
                                         "--probe-read=" + QFile::encodeName(readPath).toStdString()};
        if (report->isEmpty())
            args.push_back("--confinement-report");
        QString error;
        int status = 0;
        const QByteArray said = pool.talk(args, &error, &status);
        QString trying;
        bool answered = false;
        for (const QByteArray& raw : said.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("landlock="))) {
                *report = line;
            } else if (line.startsWith(QLatin1String("trying "))) {
                trying = line.mid(7);
            } else if (line.contains(QLatin1Char('='))) {
                const QString name = line.section(QLatin1Char('='), 0, 0);
                verdicts[name] = line.section(QLatin1Char('='), 1);
                left.removeOne(name);
                trying.clear();
                answered = true;
            }
        }
        if (!trying.isEmpty()) {
            verdicts[trying] = endedByFilter(sandbox, status) ? QStringLiteral("killed")
                                                              : QStringLiteral("ended (status %1)").arg(status);
            left.removeOne(trying);
        } else if (!answered) {
            for (const QString& name : left)
                verdicts[name] = QStringLiteral("no answer (%1)").arg(error);
            break;
        }
    }
    return verdicts;
}

QMap<QString, QString> reportFields(const QString& report)
{
    QMap<QString, QString> fields;
    for (const QString& part : report.split(QLatin1Char(' ')))
        fields[part.section(QLatin1Char('='), 0, 0)] = part.section(QLatin1Char('='), 1);
    return fields;
}

// Each sandbox for each helper.
void addConfinementRows()
{
    QTest::addColumn<Sandbox>("sandbox");
    QTest::addColumn<HelperKind>("helper");
    QTest::newRow("metafile helper, bubblewrap") << Sandbox::Bubblewrap << HelperKind::Metafile;
    QTest::newRow("metafile helper, landlock alone") << Sandbox::Landlock << HelperKind::Metafile;
    QTest::newRow("decode worker, bubblewrap") << Sandbox::Bubblewrap << HelperKind::DecodeWorker;
    QTest::newRow("decode worker, landlock alone") << Sandbox::Landlock << HelperKind::DecodeWorker;
    QTest::newRow("raster decode worker, bubblewrap") << Sandbox::Bubblewrap << HelperKind::RasterWorker;
    QTest::newRow("raster decode worker, landlock alone") << Sandbox::Landlock << HelperKind::RasterWorker;
}

void addSandboxRows()
{
    QTest::addColumn<Sandbox>("sandbox");
    QTest::newRow("bubblewrap") << Sandbox::Bubblewrap;
    QTest::newRow("landlock alone") << Sandbox::Landlock;
}

} // namespace

class TestWmfSandbox : public QObject {
    Q_OBJECT
private slots:
    void helperIsConfined_data() { addConfinementRows(); }
    void helperIsConfined();
    void helperHoldsNothingOfTheProgram_data() { addConfinementRows(); }
    void helperHoldsNothingOfTheProgram();
    void inheritedDescriptorsClose();
    void samplesDraw_data() { addSandboxRows(); }
    void samplesDraw();
    void embeddedJpegAndPngDrawConfined_data();
    void embeddedJpegAndPngDrawConfined();
    void svgDrawsConfined_data() { addSandboxRows(); }
    void svgDrawsConfined();
    void landlockAloneKeepsFilesAway();
    void choiceIsMadeOnceAndSaid_data();
    void choiceIsMadeOnceAndSaid();
    void decodeInChild();
};

void TestWmfSandbox::helperIsConfined()
{
    QFETCH(Sandbox, sandbox);
    QFETCH(HelperKind, helper);
    const bool worker = helper != HelperKind::Metafile;
    // Variables of the program's that must not reach the helper.
    qputenv("DISPLAY", ":0");
    qputenv("MF_SANDBOX_CANARY", "secret");
    auto pool = poolIn(sandbox, helper);
    REQUIRE_SANDBOX(*pool, sandbox);

    // A file of the user's that the helper has no business reading.
    QTemporaryFile mine(QDir::homePath() + QStringLiteral("/marrowfen-sandbox-XXXXXX"));
    QVERIFY(mine.open());
    mine.write("the user's own");
    mine.flush();

    QString report;
    const QMap<QString, QString> verdicts = runProbes(*pool, sandbox, mine.fileName(), &report);
    QStringList wrong;
    for (const QString& probe : kProbes) {
        const QString v = verdicts.value(probe, QStringLiteral("no answer"));
        const bool held = v == QLatin1String("denied") || v == QLatin1String("killed") ||
                          (probe == QLatin1String("read") && v == QLatin1String("absent")) ||
                          (worker && kDecodeWorkerNeeds.contains(probe) && v == QLatin1String("allowed"));
        if (!held)
            wrong << probe + QLatin1Char('=') + v;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));

    const QMap<QString, QString> fields = reportFields(report);
    QVERIFY2(fields.value("nnp") == QLatin1String("1"), qPrintable(report));
    QVERIFY2(fields.value("seccomp") == QLatin1String("2"), qPrintable(report));
    QVERIFY2(fields.value("caps") == QLatin1String("none"), qPrintable(report));
    // Run as root, the helper empties its bounding set too.
    if (::geteuid() == 0)
        QVERIFY2(fields.value("bounding") == QLatin1String("none"), qPrintable(report));
    if (sandbox == Sandbox::Landlock)
        QVERIFY2(fields.value("landlock").toInt() == helpers::HelperConfinement::landlockAbi(), qPrintable(report));
    const QStringList env = fields.value("env").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : env)
        QVERIFY2(kHelperEnvironment.contains(name), qPrintable(report));
}

// Descriptors the program was started with and left open (no close-on-exec:
// a launcher's file in the home folder, a socket like the session bus's)
// reach neither the sandbox nor the helper, in any sandbox.
void TestWmfSandbox::helperHoldsNothingOfTheProgram()
{
    QFETCH(Sandbox, sandbox);
    QFETCH(HelperKind, helper);
    const QString mine = QDir::homePath() + QStringLiteral("/marrowfen-inherited-%1").arg(::getpid());
    const int file = ::open(QFile::encodeName(mine).constData(), O_RDWR | O_CREAT, 0600);
    int pair[2] = {-1, -1};
    QVERIFY(file >= 0);
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    struct stat socketStat {};
    QVERIFY(::fstat(pair[1], &socketStat) == 0);
    const QString socketName = QStringLiteral("socket:[%1]").arg(socketStat.st_ino);

    auto pool = poolIn(sandbox, helper);
    REQUIRE_SANDBOX(*pool, sandbox);
    QStringList held;
    QString error;
    bool noSandbox = false;
    const bool ran = pool->exchange(
        [&](int, helpers::Clock::time_point) {
            for (int pid : pool->busyPids())
                held << descriptorsOfTree(pid);
            return true;
        },
        &error, &noSandbox);
    ::close(file);
    QFile::remove(mine);
    ::close(pair[0]);
    ::close(pair[1]);
    QVERIFY2(ran, qPrintable(error));
    QVERIFY(!held.isEmpty());
    const QStringList leaked = held.filter(QRegularExpression(
        QStringLiteral("=(%1|%2)$").arg(QRegularExpression::escape(mine), QRegularExpression::escape(socketName))));
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char(' '))));
}

// A helper's first act closes every descriptor but its standard streams and
// its socket, wherever that socket is numbered.
void TestWmfSandbox::inheritedDescriptorsClose()
{
    for (const int keep : {3, 9}) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int planted = ::open("/dev/null", O_RDONLY);
            for (int at : {3, 5, 9, 200})
                ::dup2(planted, at);
            if (!helpers::HelperConfinement::closeInherited(keep))
                ::_exit(1);
            std::string open;
            for (int fd = 0; fd < 1024; ++fd)
                if (::fcntl(fd, F_GETFD) >= 0)
                    open += std::to_string(fd) + ",";
            ::_exit(open == "0,1,2," + std::to_string(keep) + "," ? 0 : 2);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QVERIFY2(WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("keeping %1").arg(keep)));
    }
}

void TestWmfSandbox::samplesDraw()
{
    QFETCH(Sandbox, sandbox);
    const QDir samples(qEnvironmentVariable("MF_SHARED_FIXTURES") + QStringLiteral("/wmf-samples"));
    const QStringList names = samples.entryList({QStringLiteral("*.wmf")}, QDir::Files);
    if (names.isEmpty())
        QSKIP("no sample metafiles (../shared/fixtures/wmf-samples)");
    wmf::MetafileClient client(configOf(HelperKind::Metafile), test::choiceOf({sandbox}));
    REQUIRE_SANDBOX(client.pool(), sandbox);
    for (const QString& name : names) {
        QFile f(samples.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (const QSize size : {QSize(), QSize(160, 120)}) {
            const wmf::HelperResult r = client.render(bytes, size);
            QVERIFY2(r.outcome == wmf::HelperResult::Outcome::Rendered, qPrintable(name + ": " + r.detail));
            // Drawn: more than one colour.
            const QImage img = r.image.convertToFormat(QImage::Format_ARGB32);
            bool drawn = false;
            for (int y = 0; y < img.height() && !drawn; ++y)
                for (int x = 0; x < img.width() && !drawn; ++x)
                    drawn = img.pixel(x, y) != img.pixel(0, 0);
            QVERIFY2(drawn, qPrintable(name + " came back a single colour"));
        }
    }
}

void TestWmfSandbox::embeddedJpegAndPngDrawConfined_data()
{
    QTest::addColumn<Sandbox>("sandbox");
    QTest::addColumn<QByteArray>("format");
    for (const char* format : {"JPEG", "PNG"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, bubblewrap").arg(QLatin1String(format))))
            << Sandbox::Bubblewrap << QByteArray(format);
        QTest::newRow(qPrintable(QStringLiteral("%1, landlock alone").arg(QLatin1String(format))))
            << Sandbox::Landlock << QByteArray(format);
    }
}

// A StretchDIBits whose bitmap is a JPEG or PNG stream (BI_JPEG, BI_PNG, as
// Office documents' pictures carry them) is decoded inside the confined
// helper, by the libraries it loaded before it was locked down; a
// metafile that draws nothing comes back a blank picture said to be empty.
void TestWmfSandbox::embeddedJpegAndPngDrawConfined()
{
    QFETCH(Sandbox, sandbox);
    QFETCH(QByteArray, format);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    QByteArray stream;
    QBuffer buffer(&stream);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(picture.save(&buffer, format.constData()));
    if (stream.size() % 2)
        stream += '\0';
    const bool jpeg = format == "JPEG";
    // BITMAPINFOHEADER: 16 x 16, top-down, no bit count, BI_JPEG (4) or BI_PNG (5).
    QByteArray dib = test::wmfWords({40, 0, 16, 0, -16, -1, 1, 0, jpeg ? 4 : 5, 0});
    dib += test::wmfWords({int(stream.size() & 0xFFFF), int(stream.size() >> 16), 0, 0, 0, 0, 0, 0, 0, 0});
    dib += stream;
    test::WmfWriter w;
    w.record(0x020B, test::wmfWords({0, 0}));     // SETWINDOWORG
    w.record(0x020C, test::wmfWords({100, 100})); // SETWINDOWEXT
    // STRETCHDIB, SRCCOPY, the whole bitmap onto (20,20)-(80,80).
    w.record(0x0F43, test::wmfWords({0x0020, 0x00CC, 0, 16, 16, 0, 0, 60, 60, 20, 20}) + dib);
    const QByteArray bytes = w.finish(QRect(0, 0, 100, 100), 96, 1);

    wmf::MetafileClient client(configOf(HelperKind::Metafile), test::choiceOf({sandbox}));
    REQUIRE_SANDBOX(client.pool(), sandbox);
    const wmf::HelperResult r = client.render(bytes, QSize(100, 100));
    QVERIFY2(r.outcome == wmf::HelperResult::Outcome::Rendered, qPrintable(r.detail));
    QVERIFY(!r.empty);
    const QImage img = r.image.convertToFormat(QImage::Format_RGB32);
    const QColor centre = img.pixelColor(50, 50);
    QVERIFY2(std::abs(centre.red() - 0) < 24 && std::abs(centre.green() - 128) < 24 &&
                 std::abs(centre.blue() - 255) < 24,
             qPrintable(centre.name()));
    QCOMPARE(img.pixelColor(5, 5), QColor(Qt::white));

    test::WmfWriter blank;
    blank.record(0x0102, test::wmfWords({1})); // SETBKMODE, and nothing drawn
    const wmf::HelperResult e = client.render(blank.finish(QRect(0, 0, 100, 50), 96, 1), QSize());
    QVERIFY2(e.outcome == wmf::HelperResult::Outcome::Rendered, qPrintable(e.detail));
    QVERIFY(e.empty);
    QCOMPARE(e.image.size(), QSize(100, 50));
}

// An SVG draws in a confined decode worker as it does anywhere: its text
// (fonts read under the confinement), a blur (drawn by librsvg's threads) and
// an embedded picture (its loader loaded before the worker was locked down).
void TestWmfSandbox::svgDrawsConfined()
{
    QFETCH(Sandbox, sandbox);
    DecodeService service(configOf(HelperKind::DecodeWorker), test::choiceOf({sandbox}));
    const QByteArray png = test::encodedPicture(QSize(4, 4), Qt::red, "png");
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='120' height='40'>"
        "<filter id='b'><feGaussianBlur stdDeviation='4'/></filter><rect width='120' height='40' fill='white'/>"
        "<text x='2' y='32' font-family='DejaVu Sans' font-size='30'>Ag</text>"
        "<rect x='50' y='10' width='20' height='20' filter='url(#b)'/>"
        "<image x='80' width='40' height='40' xlink:href='data:image/png;base64," +
        png.toBase64() + "'/></svg>";
    const DecodeResult r = service.decodeBytes(svg, PictureFormat::Svg, 0, QSize(), QSize(120, 40));
    REQUIRE_SANDBOX(service.wholePool(), sandbox);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const QImage image = pictureOf(r).image().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    int blurred = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (x < 40 && grey < 100)
                ++ink;
            if (x >= 40 && grey > 60 && grey < 200)
                ++blurred;
        }
    QVERIFY2(ink > 40, "the text was not drawn");
    QVERIFY2(blurred > 40, "the blur was not drawn");
    QCOMPARE(image.pixel(100, 20), qRgb(255, 0, 0));
}

// Landlock on its own, with no system-call filter behind it: the user's
// files stay unread, nothing is written anywhere, and (ABI 6) no abstract
// socket outside (an X server's) or signal to the program gets through,
// while what drawing reads stays readable.
void TestWmfSandbox::landlockAloneKeepsFilesAway()
{
    if (helpers::HelperConfinement::landlockAbi() == 0)
        QSKIP("this kernel has no Landlock");
    QTemporaryFile mine(QDir::homePath() + QStringLiteral("/marrowfen-landlock-XXXXXX"));
    QVERIFY(mine.open());
    mine.write("the user's own");
    mine.flush();
    const QByteArray minePath = QFile::encodeName(mine.fileName());
    const QByteArray created = "/tmp/marrowfen-landlock-" + QByteArray::number(getpid());
    const std::vector<std::string> readable = helpers::HelperConfinement::readablePaths();

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "marrowfen-landlock-" + QByteArray::number(getpid());
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
    QVERIFY(::listen(listener, 1) == 0);

    enum Leak {
        ReadHome = 1,
        Created = 2,
        WroteDevice = 4,
        MadeFolder = 8,
        CannotReadFonts = 16,
        Connected = 32,
        Signalled = 64,
        NotApplied = 128
    };
    const pid_t child = ::fork();
    if (child == 0) {
        std::string error;
        const int abi = helpers::HelperConfinement::restrictFiles(readable, &error);
        if (abi == 0)
            ::_exit(NotApplied);
        int leaks = 0;
        const auto refused = [](int rc) { return rc < 0 && (errno == EACCES || errno == EPERM); };
        if (!refused(::open(minePath.constData(), O_RDONLY)))
            leaks |= ReadHome;
        if (!refused(::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600)))
            leaks |= Created;
        if (!refused(::open("/dev/null", O_WRONLY)))
            leaks |= WroteDevice;
        if (!refused(::mkdir((created + "-d").constData(), 0700)))
            leaks |= MadeFolder;
        if (::open("/etc/fonts/fonts.conf", O_RDONLY) < 0 || ::open("/usr/share/fonts", O_RDONLY | O_DIRECTORY) < 0)
            leaks |= CannotReadFonts;
        if (abi >= 6) {
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (!refused(::connect(s, reinterpret_cast<sockaddr*>(&address), length)))
                leaks |= Connected;
            if (!refused(::kill(::getppid(), 0)))
                leaks |= Signalled;
        }
        ::_exit(leaks);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::close(listener);
    ::unlink(created.constData());
    ::rmdir((created + "-d").constData());
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestWmfSandbox::choiceIsMadeOnceAndSaid_data()
{
    QTest::addColumn<QString>("path");     // the child's PATH; empty: this one
    QTest::addColumn<QString>("only");     // MF_WMF_SANDBOX
    QTest::addColumn<QString>("expected"); // the sandbox chosen
    QTest::addColumn<QString>("said");     // said once on standard error, for metafiles
    QTest::addColumn<QString>("pictures"); // and for the other pictures
    QTest::newRow("bubblewrap") << QString() << QString() << "bubblewrap" << QString() << QString();
    QTest::newRow("bubblewrap missing from PATH") << "/nonexistent" << QString() << "landlock"
                                                  << "metafiles are drawn confined by Landlock alone"
                                                  << "pictures are decoded confined by Landlock alone";
    QTest::newRow("bubblewrap refusing to start") << "FAILING" << QString() << "landlock"
                                                  << "metafiles are drawn confined by Landlock alone"
                                                  << "pictures are decoded confined by Landlock alone";
    QTest::newRow("no sandbox") << QString() << "none"
                                << "none"
                                << "metafiles are not drawn: no sandbox is available (install bubblewrap)"
                                << "pictures are decoded under the system-call filter alone: no sandbox is available";
}

// In the child that choiceIsMadeOnceAndSaid starts: four metafiles, a BMP and
// an SVG through the decoder (the metafile helper's pool, the older formats'
// workers, the workers of formats decoded whole), then where each pool runs
// its helpers.
void TestWmfSandbox::decodeInChild()
{
    if (!qEnvironmentVariableIsSet("MF_SANDBOX_CHILD"))
        QSKIP("the child of choiceIsMadeOnceAndSaid, run by it");
    const QByteArray bmp = test::encodedPicture(QSize(4, 4), Qt::red, "BMP");
    QTextStream out(stdout);
    for (int i = 0; i < 4; ++i) {
        const DecodeResult r = test::decoder().decodeBytes(test::WmfFixture::bytes(), QSize(20, 15));
        out << "metafile "
            << (isError(r) ? QString::number(errorOf(r).number) + ' ' + errorOf(r).description
                           : QStringLiteral("drawn"))
            << '\n';
    }
    out << "bmp " << (isError(test::decoder().decodeBytes(bmp)) ? "failed" : "drawn") << '\n';
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' "
                           "fill='red'/></svg>";
    out << "svg " << (isError(test::decoder().decodeBytes(svg)) ? "failed" : "drawn") << '\n';
    auto& pool = test::decoder().metafiles().pool();
    out << "sandbox " << helpers::sandboxName(pool.sandbox()) << '\n';
    out << "started " << pool.helpersStarted() << '\n';
    DecodeService& service = test::decoder().service();
    out << "pictures " << helpers::sandboxName(service.pool().sandbox()) << ' '
        << helpers::sandboxName(service.wholePool().sandbox()) << '\n';
}

// The program's side: the decoder the program builds, in a process of its
// own so that its once-per-run choice starts afresh. The choice is made once
// for every pool, and each kind of helper says once where it runs.
void TestWmfSandbox::choiceIsMadeOnceAndSaid()
{
    QFETCH(QString, path);
    QFETCH(QString, only);
    QFETCH(QString, expected);
    QFETCH(QString, said);
    QFETCH(QString, pictures);
    if (expected == QLatin1String("bubblewrap") && !bubblewrapWorksHere())
        QSKIP("bubblewrap does not run on this machine");
    if (expected == QLatin1String("landlock") && helpers::HelperConfinement::landlockAbi() == 0)
        QSKIP("this kernel has no Landlock");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MF_SANDBOX_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("MF_WMF_HELPER"), QStringLiteral(MF_TEST_WMF_HELPER));
    QTemporaryDir bin;
    const QString tries = bin.filePath(QStringLiteral("tries"));
    if (path == QLatin1String("FAILING")) {
        // A bubblewrap that cannot start, as in a container without user
        // namespaces; each start it is tried for leaves a line.
        QFile fake(bin.filePath(QStringLiteral("bwrap")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho tried >> '" + QFile::encodeName(tries) +
                   "'\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        path = bin.path() + QStringLiteral(":/usr/bin:/bin");
    }
    if (!path.isEmpty())
        env.insert(QStringLiteral("PATH"), path);
    if (!only.isEmpty())
        env.insert(QStringLiteral("MF_WMF_SANDBOX"), only);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("decodeInChild")});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(out + err));

    QVERIFY2(out.contains("sandbox " + expected + '\n'), qPrintable(out));
    QVERIFY2(out.contains("pictures " + expected + ' ' + expected + '\n'), qPrintable(out));
    if (path.startsWith(bin.path())) {
        QFile tried(tries);
        QVERIFY(tried.open(QIODevice::ReadOnly));
        QCOMPARE(tried.readAll().count("tried"), 1);
    }
    // Other formats go on whatever happens to metafiles.
    QVERIFY2(out.contains(QLatin1String("bmp drawn")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("svg drawn")), qPrintable(out));
    if (expected == QLatin1String("none")) {
        QCOMPARE(out.count(QStringLiteral("metafile 50004 This metafile cannot be drawn safely here: no sandbox is "
                                          "available (install bubblewrap).")),
                 4);
        QVERIFY2(out.contains(QLatin1String("started 0")), qPrintable(out));
    } else {
        QCOMPARE(out.count(QStringLiteral("metafile drawn")), 4);
    }
    if (said.isEmpty())
        QVERIFY2(!err.contains(QLatin1String("marrowfen-browser:")), qPrintable(err));
    else
        QVERIFY2(err.count(said) == 1 && err.count(pictures) == 1, qPrintable(err));
}

QTEST_GUILESS_MAIN(TestWmfSandbox)
#include "tst_wmfsandbox.moc"
