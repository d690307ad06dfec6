// The decode service from the program's side: pictures, and animations'
// frames, are decoded in a worker process and never in this one, from the
// very bytes the program checked; a worker killed or hanging while it holds
// a request, or handed something that is not a file, costs that one picture
// (or stops that animation on its first frame) and the service carries on.
#include "common/DecodeWorkers.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "decoder/Decoder.h"
#include "decoder/animation/AnimationPlayer.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/SealedBytes.h"
#include "decoder/service/DecodeService.h"
#include "helpers/wire/DecodeProtocol.h"
#include "helpers/wire/SocketIo.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;
using mf::test::oneWorker;
using mf::test::onlyFramesWorker;
using mf::test::workerProcess;

namespace {

QByteArray jpegBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

int onlyWorker(const DecodeService& service)
{
    const std::vector<int> pids = const_cast<DecodeService&>(service).pool().pids();
    return pids.size() == 1 ? pids.front() : -1;
}

const QRgb kColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// Lossy WebP comes back within a step or two of the colour.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 6 && qAbs(qGreen(a) - qGreen(b)) <= 6 && qAbs(qBlue(a) - qBlue(b)) <= 6;
}

// The processor time a process has used, user and system, in seconds.
double cpuSeconds(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: state is field 3,
    // utime 14 and stime 15.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? (f[11].toDouble() + f[12].toDouble()) / double(::sysconf(_SC_CLK_TCK)) : -1;
}

} // namespace

class TestDecodeService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodedByTheWorker();
    void workerDeathCostsOnePicture_data();
    void workerDeathCostsOnePicture();
    void workerStartsWithItsSocketAlone();
    void greetingWithoutLandlockRefused();
    void onlyFilesReachAWorker_data();
    void onlyFilesReachAWorker();
    void workerRefusesWhatIsNotAFile();
    void fileCutShortSinceItsCheck();
    void olderFormatsWorkersLoadLess();
    void filesThatCannotBeMappedAreRead();
    void workerOutlivesTheThreadThatStartedIt();
    void eachPictureHasItsOwnCpuAllowance();
    void theWorkerThatServedLastServesNext();
    void warmUpStartsIdleWorkersThatServe();
    void malformedRepliesAreRefused_data();
    void malformedRepliesAreRefused();
    void animationsDecodedByTheWorker_data();
    void animationsDecodedByTheWorker();
    void workerDeathStopsTheAnimation_data();
    void workerDeathStopsTheAnimation();
    void lyingFrameBatchesAreRefused_data();
    void lyingFrameBatchesAreRefused();
    void checkedBytesReachTheWorker_data();
    void checkedBytesReachTheWorker();
    void sealedCopyOutlivesItsFile();

private:
    QTemporaryDir dir_;
    QString jpeg_;
    bool animations_ = false; // ImageMagick made them
};

void TestDecodeService::initTestCase()
{
    QVERIFY(dir_.isValid());
    jpeg_ = dir_.filePath(QStringLiteral("photo.jpg"));
    QFile f(jpeg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpegBytes(QSize(640, 480)));
    // Twelve 32x32 frames, red, green and blue in turn, 20 ms each, for ever.
    if (!QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        animations_ = true;
        for (const char* name : {"colours.gif", "colours.webp"}) {
            QStringList args{"-delay", "2", "-size", "32x32"};
            for (int i = 0; i < 12; ++i)
                args << QStringLiteral("xc:") + QStringList{"red", "lime", "blue"}[i % 3];
            args << "-loop"
                 << "0" << dir_.filePath(name);
            animations_ = animations_ && QProcess::execute(QStringLiteral("convert"), args) == 0;
        }
    }
}

// Through the decoder's own functions, from a path and from bytes: the
// pixels come back, and this process decoded none of them.
void TestDecodeService::decodedByTheWorker()
{
    const int startedBefore = test::decoder().service().pool().helpersStarted();
    const DecodeResult fromPath = test::decoder().decode(jpeg_, QSize(160, 120));
    QVERIFY2(!isError(fromPath), qPrintable(isError(fromPath) ? errorOf(fromPath).description : QString()));
    QCOMPARE(pictureOf(fromPath).image().size(), QSize(160, 120));
    QCOMPARE(pictureOf(fromPath).naturalSize(), QSize(640, 480));
    const QRgb corner = pictureOf(fromPath).image().pixel(159, 119);
    QVERIFY2(qRed(corner) > 200 && qGreen(corner) > 200, "the worker's pixels arrive as decoded");

    const DecodeResult fromBytes = test::decoder().decodeBytes(jpegBytes(QSize(64, 48)));
    QVERIFY(!isError(fromBytes));
    QCOMPARE(pictureOf(fromBytes).image().size(), QSize(64, 48));
    const DecodeResult fitted = test::decoder().decodeFit(jpeg_, QSize(100, 100));
    QVERIFY(!isError(fitted));
    QCOMPARE(pictureOf(fitted).image().size(), QSize(100, 75));

    QCOMPARE(local::decodedHere(), qint64(0));
    QVERIFY(test::decoder().service().pool().helpersStarted() > startedBefore ||
            !test::decoder().service().pool().pids().empty());
    for (const int pid : test::decoder().service().pool().pids())
        QVERIFY(pid != int(::getpid()));
}

void TestDecodeService::workerDeathCostsOnePicture_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("said");
    // The worker is stopped first, so the request surely waits in it; then
    // it is killed, or left hanging until the service's time limit.
    QTest::newRow("killed") << int(SIGKILL) << "its decoder stopped";
    QTest::newRow("hanging") << 0 << "took too long";
}

void TestDecodeService::workerDeathCostsOnePicture()
{
    QFETCH(int, signal);
    QFETCH(QString, said);
    auto service = oneWorker(std::chrono::milliseconds(1500));
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decode = [&] {
        return service->decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(640, 480), QSize(80, 60));
    };
    QVERIFY(!isError(decode()));
    const int pid = onlyWorker(*service);
    const int worker = workerProcess(pid);
    QVERIFY(worker > 0);
    QCOMPARE(::kill(worker, SIGSTOP), 0);

    QElapsedTimer timer;
    timer.start();
    QFuture<DecodeResult> pending = QtConcurrent::run(decode);
    QTRY_VERIFY(service->pool().busyPids() == std::vector<int>{pid});
    if (signal)
        QCOMPARE(::kill(worker, signal), 0);
    pending.waitForFinished();
    const DecodeResult r = pending.result();
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kDamagedPicture));
    QVERIFY2(errorOf(r).description.contains(said), qPrintable(errorOf(r).description));
    if (signal)
        QVERIFY2(timer.elapsed() < 1500, "a dead worker is noticed at once, not at the time limit");
    ::kill(worker, SIGKILL);

    // The next picture gets a new worker.
    const DecodeResult next = decode();
    QVERIFY(!isError(next));
    QCOMPARE(service->pool().helpersStarted(), 2);
    QVERIFY(onlyWorker(*service) != pid);
}

void TestDecodeService::onlyFilesReachAWorker_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
}

// A descriptor that is not a file's never goes to a worker: no worker starts.
void TestDecodeService::onlyFilesReachAWorker()
{
    QFETCH(QString, path);
    if (path == QLatin1String("fifo")) {
        path = dir_.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 || errno == EEXIST);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    auto service = oneWorker();
    const DecodeResult r = service->decode(fd, 1 << 20, PictureFormat::Png, 0, QSize(10, 10), QSize());
    ::close(fd);
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kPathFileAccessError));
    QCOMPARE(service->pool().helpersStarted(), 0);
    // Nor through the decoder's own path.
    const DecodeResult byPath = test::decoder().decode(path);
    QVERIFY(isError(byPath));
    QCOMPARE(errorOf(byPath).number, int(kPathFileAccessError));
}

// The worker does not take the program's word for it either: handed a pipe
// or /dev/zero directly, it answers that it cannot read it, and serves on.
void TestDecodeService::workerRefusesWhatIsNotAFile()
{
    const QString fifo = dir_.filePath(QStringLiteral("pipe2"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    auto service = oneWorker(std::chrono::milliseconds(5000));
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Tiff}) {
            helpers::DecodeRequest req;
            req.format = int(format);
            req.storedWidth = req.storedHeight = 10;
            req.byteCount = 1 << 20;
            helpers::DecodeReply reply{};
            QString error;
            bool noSandbox = false;
            const bool ran = service->pool().exchange(
                [&](int socket, helpers::Clock::time_point) {
                    int none = -1;
                    if (!helpers::sendWithFd(socket, &req, sizeof req, fd) ||
                        helpers::receiveWithFd(socket, &reply, sizeof reply, &none, 0) != ssize_t(sizeof reply) ||
                        none >= 0 || reply.descriptionBytes > helpers::kMaxDescriptionBytes)
                        return false;
                    QByteArray description(reply.descriptionBytes, Qt::Uninitialized);
                    return helpers::readAll(socket, description.data(), std::size_t(description.size()));
                },
                &error, &noSandbox);
            QVERIFY2(ran, qPrintable(error));
            QCOMPARE(reply.magic, helpers::kDecodeReplyMagic);
            QCOMPARE(reply.error, int(kPathFileAccessError));
        }
        ::close(fd);
    }
    QCOMPARE(service->pool().helpersStarted(), 1);
}

// A file cut short after the program checked it: the worker reads no
// further than the file now goes, says so, and serves the next picture.
void TestDecodeService::fileCutShortSinceItsCheck()
{
    const QString path = dir_.filePath(QStringLiteral("shrinking.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = jpegBytes(QSize(320, 240));
    f.write(bytes);
    f.flush();
    QVERIFY(f.resize(bytes.size() / 2));
    auto service = oneWorker();
    const DecodeResult cut =
        service->decode(f.handle(), bytes.size(), PictureFormat::Jpeg, 0, QSize(320, 240), QSize(32, 24), true);
    QVERIFY(isError(cut));
    QCOMPARE(errorOf(cut).number, int(kDamagedPicture));
    QVERIFY(f.resize(0) && f.seek(0) && f.write(bytes) == bytes.size() && f.flush());
    const DecodeResult whole =
        service->decode(f.handle(), bytes.size(), PictureFormat::Jpeg, 0, QSize(320, 240), QSize(32, 32), true);
    QVERIFY2(!isError(whole), qPrintable(isError(whole) ? errorOf(whole).description : QString()));
    QCOMPARE(pictureOf(whole).image().size(), QSize(32, 24));
    QCOMPARE(service->pool().helpersStarted(), 1);
}

// The workers of JPEG, PNG and the like map Qt's format plugins and none of
// the libraries of the formats decoded whole (with the encoders those bring).
void TestDecodeService::olderFormatsWorkersLoadLess()
{
    auto service = oneWorker();
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!isError(service->decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(640, 480), QSize())));
    QCOMPARE(service->wholePool().helpersStarted(), 0);
    const int worker = workerProcess(onlyWorker(*service));
    QVERIFY(worker > 0);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(worker));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libqjpeg.so"));
    for (const char* library : {"libavif.so", "libheif.so", "libjxl.so", "libaom.so"})
        QVERIFY2(!mapped.contains(library), library);
}

// A file that cannot be mapped (as on some network and user-space file
// systems) is read as it comes: a sysfs attribute is such a regular file,
// text, so its worker reads it and finds no picture, rather than failing
// to read it at all.
void TestDecodeService::filesThatCannotBeMappedAreRead()
{
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("no sysfs attribute to read here");
    struct stat st {};
    QVERIFY(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0);
    auto service = oneWorker();
    const DecodeResult r = service->decode(fd, st.st_size, PictureFormat::Png, 0, QSize(8, 8), QSize());
    ::close(fd);
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kDamagedPicture));
    QCOMPARE(service->pool().helpersStarted(), 1);
}

// Pictures are asked for on threads that come and go (a pool's, a
// prefetch's); the worker one of them started serves on after it ends.
void TestDecodeService::workerOutlivesTheThreadThatStartedIt()
{
    auto service = oneWorker();
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decode = [&] {
        return service->decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(640, 480), QSize(80, 60));
    };
    DecodeResult first = Failure{};
    QThread* thread = QThread::create([&] { first = decode(); });
    thread->start();
    QVERIFY(thread->wait(30000));
    delete thread;
    QVERIFY(!isError(first));
    const int worker = workerProcess(onlyWorker(*service));
    QVERIFY(worker > 0);
    QVERIFY(!isError(decode()));
    QCOMPARE(service->pool().helpersStarted(), 1);
    QCOMPARE(workerProcess(onlyWorker(*service)), worker);
}

// The allowance is per picture, not per worker: a worker that has used many
// pictures' allowances in all serves on. The pictures are large enough that
// their pixels come back mapped, not copied.
void TestDecodeService::eachPictureHasItsOwnCpuAllowance()
{
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 1;
    c.cpuSeconds = 1;
    DecodeService service(c, test::choiceOf());
    const QString path = dir_.filePath(QStringLiteral("large.jpg"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpegBytes(QSize(4400, 4400)));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    int worker = -1;
    QElapsedTimer timer;
    timer.start();
    while (worker < 0 || cpuSeconds(worker) < 2.5) {
        QVERIFY2(timer.elapsed() < 120000, "the worker used too little processor time to show anything");
        const DecodeResult r =
            service.decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(4400, 4400), QSize());
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
        QCOMPARE(pictureOf(r).image().size(), QSize(4400, 4400));
        const QRgb corner = pictureOf(r).image().pixel(4399, 4399);
        QVERIFY(qRed(corner) > 200 && qGreen(corner) > 200);
        if (worker < 0)
            worker = workerProcess(onlyWorker(service));
        QVERIFY(worker > 0);
    }
    QCOMPARE(service.pool().helpersStarted(), 1);
    QCOMPARE(workerProcess(onlyWorker(service)), worker);
}

// Of the idle workers, the one that served last takes the next request: its
// caches and memory are warm, and the others may sleep.
// Workers warmed up before any picture wait idle, one per place the pool
// has; pictures decoded after start none of their own.
void TestDecodeService::warmUpStartsIdleWorkersThatServe()
{
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 3;
    DecodeService service(c, test::choiceOf());
    service.warmUp();
    QTRY_COMPARE(service.pool().pids().size(), size_t(3));
    QCOMPARE(service.pool().helpersStarted(), 3);
    QVERIFY(service.pool().busyPids().empty());
    service.warmUp(); // once a run
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QFuture<DecodeResult>> decodes;
    for (int i = 0; i < 6; ++i)
        decodes << QtConcurrent::run([&] {
            return service.decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(640, 480), QSize(80, 60));
        });
    for (QFuture<DecodeResult>& d : decodes)
        QVERIFY(!isError(d.result()));
    QCOMPARE(service.pool().helpersStarted(), 3);
    QCOMPARE(service.pool().pids().size(), size_t(3));
}

void TestDecodeService::theWorkerThatServedLastServesNext()
{
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 2;
    DecodeService service(c, test::choiceOf());
    helpers::WorkerPool& pool = service.pool();
    QString error;
    bool noSandbox = false;
    // Two requests at once, so two workers: the first is held until the
    // second has started, and ends first.
    std::atomic<bool> holding{false}, release{false};
    int first = -1, second = -1;
    QFuture<void> held = QtConcurrent::run([&] {
        pool.exchange(
            [&](int, helpers::Clock::time_point) {
                first = pool.busyPids().front();
                holding = true;
                while (!release)
                    QThread::msleep(1);
                return true;
            },
            &error, &noSandbox);
    });
    QTRY_VERIFY(holding.load());
    QVERIFY(pool.exchange(
        [&](int, helpers::Clock::time_point) {
            for (const int pid : pool.busyPids())
                if (pid != first)
                    second = pid;
            release = true;
            held.waitForFinished();
            return true;
        },
        &error, &noSandbox));
    QVERIFY(first > 0 && second > 0 && first != second);
    QCOMPARE(pool.helpersStarted(), 2);
    for (int i = 0; i < 4; ++i) {
        int served = -1;
        QVERIFY(pool.exchange(
            [&](int, helpers::Clock::time_point) {
                served = pool.busyPids().front();
                return true;
            },
            &error, &noSandbox));
        QCOMPARE(served, second);
    }
}

// A worker is started with its standard streams on /dev/null and its
// socket, nothing else of the program's, even one that does not close what
// it was given (this stand-in closes nothing).
void TestDecodeService::workerStartsWithItsSocketAlone()
{
    const int planted = ::open("/dev/zero", O_RDONLY);
    QVERIFY(planted >= 0);
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.helperPath = QStringLiteral(MF_TEST_FAKE_WORKER);
    c.maxHelpers = 1;
    DecodeService service(c, test::choiceOf({}));
    QStringList held;
    QString error;
    bool noSandbox = false;
    QVERIFY(service.pool().exchange(
        [&](int, helpers::Clock::time_point) {
            held = descriptorsOfTree(service.pool().busyPids().front());
            return true;
        },
        &error, &noSandbox));
    ::close(planted);
    QCOMPARE(held.size(), 4);
    QCOMPARE(held.filter(QStringLiteral("=/dev/null")).size(), 3);
    QCOMPARE(held.filter(QStringLiteral(":3=socket:")).size(), 1);
}

// A helper started to be confined by Landlock alone that greets without
// saying Landlock holds it does no work: no request reaches it.
void TestDecodeService::greetingWithoutLandlockRefused()
{
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.helperPath = QStringLiteral(MF_TEST_FAKE_WORKER); // greets as filtered only
    c.serveUnsandboxed = false;
    c.maxHelpers = 1;
    helpers::WorkerPool pool(c, test::choiceOf({helpers::Sandbox::Landlock}));
    bool talked = false;
    QString error;
    bool noSandbox = false;
    const bool ran = pool.exchange(
        [&](int, helpers::Clock::time_point) {
            talked = true;
            return true;
        },
        &error, &noSandbox);
    QVERIFY(!ran);
    QVERIFY(!talked);
    QVERIFY(noSandbox);
    QCOMPARE(pool.sandbox(), helpers::Sandbox::None);
}

void TestDecodeService::malformedRepliesAreRefused_data()
{
    QTest::addColumn<int>("reply");   // what the bad worker sends: see FakeDecodeWorker.cpp
    QTest::addColumn<QSize>("asked"); // the size asked for; none: the picture's own (640 x 480)
    QTest::addColumn<bool>("sound");
    QTest::newRow("sound reply") << 1 << QSize() << true;
    QTest::newRow("sound reply, within the size asked for") << 1 << QSize(4, 8) << true;
    QTest::newRow("pixels not sealed") << 2 << QSize() << false;
    QTest::newRow("memory file larger than said") << 3 << QSize() << false;
    QTest::newRow("pixel format not allowed") << 4 << QSize() << false;
    QTest::newRow("beyond the pixel limit") << 5 << QSize() << false;
    QTest::newRow("unknown error number") << 6 << QSize() << false;
    QTest::newRow("wrong magic") << 7 << QSize() << false;
    QTest::newRow("no pixels sent") << 8 << QSize() << false;
    QTest::newRow("a metafile's kind") << 9 << QSize() << false;
    QTest::newRow("rows not four bytes a pixel") << 12 << QSize() << false;
    QTest::newRow("larger than the picture") << 11 << QSize() << false;
    QTest::newRow("larger than the size asked for") << 1 << QSize(3, 3) << false;
    QTest::newRow("larger than the box asked for") << 11 << QSize(100, 100) << false;
}

// The worker is trusted no more than the file: a reply that is not exactly
// what the protocol allows is an error for that picture, and the worker
// that sent it is replaced.
void TestDecodeService::malformedRepliesAreRefused()
{
    QFETCH(int, reply);
    QFETCH(QSize, asked);
    QFETCH(bool, sound);
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.helperPath = QStringLiteral(MF_TEST_FAKE_WORKER);
    c.maxHelpers = 1;
    DecodeService service(c, test::choiceOf({})); // the stand-in confines nothing
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decode = [&](int kind, QSize size, bool fit) {
        return service.decode(file.handle(), file.size(), PictureFormat::Jpeg, kind, QSize(640, 480), size, fit);
    };
    const DecodeResult r = decode(reply, asked, false);
    if (sound) {
        QVERIFY(!isError(r));
        QCOMPARE(pictureOf(r).image().size(), QSize(4, 4));
        QCOMPARE(service.pool().helpersStarted(), 1);
        return;
    }
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kDamagedPicture));
    QVERIFY2(errorOf(r).description.contains(QLatin1String("misbehaved")), qPrintable(errorOf(r).description));
    QVERIFY(!isError(decode(1, QSize(), false)));
    QCOMPARE(service.pool().helpersStarted(), 2);
    // Fitted into a box, the reply fits the box.
    QVERIFY(!asked.isValid() || isError(decode(reply, asked, true)));
}

void TestDecodeService::animationsDecodedByTheWorker_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("gif") << "colours.gif";
    QTest::newRow("webp") << "colours.webp";
}

// An animation plays through two plays and more, a batch of frames at a
// time from the worker, each frame its colour in order; this process
// decodes none of them. A batch asked for late in the animation, or before
// the last one, is composed as the frames before it make it.
void TestDecodeService::animationsDecodedByTheWorker()
{
    QFETCH(QString, name);
    if (!animations_)
        QSKIP("ImageMagick is not installed");
    auto service = oneWorker();
    AnimationPlayer player(*service);
    player.setBudget(4 * 32 * 32 * 4); // four frames held: each play decoded again
    QList<QPair<qint64, QRgb>> shown;
    connect(&player, &AnimationPlayer::frameShown, this, [&](const QImage& frame, qint64 position) {
        shown.append({position, frame.pixel(16, 16)});
    });
    QSignalSpy failed(&player, &AnimationPlayer::failed);
    player.start(dir_.filePath(name));
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 30, 10000);
    player.stop();
    QVERIFY(!player.plan().has_value());
    QCOMPARE(failed.size(), 0);
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i].first, qint64(i));
        QVERIFY2(near(shown[i].second, kColours[i % 3]), qPrintable(QString::number(i)));
    }
    QCOMPARE(local::decodedHere(), qint64(0));
    QCOMPARE(service->framesPool().helpersStarted(), 1);
    QVERIFY(onlyFramesWorker(*service) != int(::getpid()));

    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const int first : {7, 2}) {
        const FrameBatch batch = service->decodeFrames(file.handle(), file.size(),
                                                       name.endsWith("gif") ? PictureFormat::Gif : PictureFormat::Webp,
                                                       QSize(16, 16), first, 3, 3 * 16 * 16 * 4);
        QVERIFY2(batch.failure.ok(), qPrintable(batch.failure.description));
        QCOMPARE(batch.info.frameCount, 12);
        QCOMPARE(batch.info.canvas, QSize(32, 32));
        QCOMPARE(int(batch.frames.size()), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(batch.frames[size_t(i)].size(), QSize(16, 16));
            QVERIFY(near(batch.frames[size_t(i)].pixel(8, 8), kColours[(first + i) % 3]));
        }
    }
}

void TestDecodeService::workerDeathStopsTheAnimation_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("said");
    QTest::newRow("killed") << int(SIGKILL) << "its decoder stopped";
    QTest::newRow("hanging") << 0 << "took too long";
}

// A worker stopped while it holds an animation's batch, then killed or left
// hanging: the animation stops on its first frame and says why; the next
// one gets a new worker.
void TestDecodeService::workerDeathStopsTheAnimation()
{
    QFETCH(int, signal);
    QFETCH(QString, said);
    if (!animations_)
        QSKIP("ImageMagick is not installed");
    auto service = oneWorker(std::chrono::milliseconds(1500));
    AnimationPlayer player(*service);
    player.setBudget(4 * 32 * 32 * 4);
    QSignalSpy shown(&player, &AnimationPlayer::frameShown);
    QSignalSpy failed(&player, &AnimationPlayer::failed);
    player.start(dir_.filePath(QStringLiteral("colours.gif")));
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 3, 10000);
    const int pid = service->framesPool().pids().front();
    const int worker = onlyFramesWorker(*service);
    QVERIFY(worker > 0);
    QCOMPARE(::kill(worker, SIGSTOP), 0);
    QTRY_VERIFY(service->framesPool().busyPids() == std::vector<int>{pid});
    if (signal)
        QCOMPARE(::kill(worker, signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    ::kill(worker, SIGKILL);
    QVERIFY2(failed[0][0].toString().contains(said), qPrintable(failed[0][0].toString()));
    QVERIFY(!player.isAnimating());
    QCOMPARE(shown.last()[1].toLongLong(), qint64(0));
    QCOMPARE(shown.last()[0].value<QImage>().pixel(16, 16), kColours[0]);
    const int before = shown.size();
    // Nothing more is shown while another player, with a worker of its own,
    // shows five frames of the same file.
    {
        auto otherService = oneWorker();
        AnimationPlayer other(*otherService);
        QSignalSpy otherShown(&other, &AnimationPlayer::frameShown);
        other.start(dir_.filePath(QStringLiteral("colours.gif")));
        QTRY_VERIFY_WITH_TIMEOUT(otherShown.size() >= 5, 10000);
    }
    QCOMPARE(shown.size(), before);

    player.start(dir_.filePath(QStringLiteral("colours.gif")));
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= before + 5, 10000);
    QCOMPARE(service->framesPool().helpersStarted(), 2);
}

void TestDecodeService::lyingFrameBatchesAreRefused_data()
{
    QTest::addColumn<int>("reply"); // what the bad worker sends: see FakeDecodeWorker.cpp
    QTest::newRow("sound batch") << 1;
    QTest::newRow("pixels not sealed") << 2;
    QTest::newRow("memory file larger than the frames") << 3;
    QTest::newRow("frames not the canvas fitted to the box") << 4;
    QTest::newRow("more frames than asked for") << 5;
    QTest::newRow("frames past the animation's end") << 6;
    QTest::newRow("not the frames asked for") << 7;
    QTest::newRow("a negative delay") << 8;
    QTest::newRow("a still picture's reply") << 9;
    QTest::newRow("more bytes than asked for") << 10;
    QTest::newRow("no frames, yet not the end") << 11;
}

// A batch of frames is held to what was asked and to itself: anything else
// is an error for the animation, and the worker that sent it is replaced.
void TestDecodeService::lyingFrameBatchesAreRefused()
{
    QFETCH(int, reply);
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.helperPath = QStringLiteral(MF_TEST_FAKE_WORKER);
    DecodeService service(c, test::choiceOf({})); // the stand-in confines nothing
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Frames from the second, at most four of them and two frames' bytes.
    const auto decode = [&](int asked) {
        return service.decodeFrames(file.handle(), file.size(), PictureFormat::Gif, QSize(1000, 100 + asked), 1, 4,
                                    2 * 4 * 4 * 4);
    };
    const FrameBatch batch = decode(reply);
    if (reply == 1) {
        QVERIFY(batch.failure.ok());
        QCOMPARE(batch.info.frameCount, 10);
        QCOMPARE(batch.firstFrame, 1);
        QCOMPARE(int(batch.frames.size()), 2);
        QCOMPARE(batch.frames[1].size(), QSize(4, 4));
        QCOMPARE(batch.delays, (std::vector<int>{40, 60}));
        QCOMPARE(service.framesPool().helpersStarted(), 1);
        return;
    }
    QCOMPARE(batch.failure.number, int(kDamagedPicture));
    QVERIFY2(batch.failure.description.contains(QLatin1String("misbehaved")), qPrintable(batch.failure.description));
    QVERIFY(batch.frames.empty());
    QVERIFY(decode(1).failure.ok());
    QCOMPARE(service.framesPool().helpersStarted(), 2);
}

void TestDecodeService::checkedBytesReachTheWorker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sealed");
    // Formats decoded whole: the worker gets the very bytes checked, sealed.
    QTest::newRow("tiff") << "p.tif" << true;
    // The others: the worker reads the file itself.
    QTest::newRow("jpeg") << "p.jpg" << false;
    QTest::newRow("gif") << "p.gif" << false;
    QTest::newRow("png") << "p.png" << false;
    QTest::newRow("bmp") << "p.bmp" << false;
}

// Through Decode, in a child whose decode worker is the stand-in that
// answers with what it was handed (MF_DECODE_WORKER): a sealed memory file
// holding the file's bytes, or the file's own descriptor.
void TestDecodeService::checkedBytesReachTheWorker()
{
    QFETCH(QString, name);
    QFETCH(bool, sealed);
    mf::test::Sandbox box;
    const QString path = box.writePicture(name, QSize(40, 30));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MF_DECODE_WORKER"), QStringLiteral(MF_TEST_FAKE_WORKER));
    env.insert(QStringLiteral("MF_DECODE_SANDBOX"), QStringLiteral("none")); // the stand-in confines nothing
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--echo"), path});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray echo = QByteArray::fromHex(child.readAllStandardOutput().trimmed());
    QVERIFY2(echo.size() == 64, child.readAllStandardError().constData());
    std::int64_t seals = 0, size = 0;
    std::memcpy(&seals, echo.constData(), 8);
    std::memcpy(&size, echo.constData() + 8, 8);
    if (sealed) {
        QVERIFY(seals >= 0);
        QCOMPARE(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    } else {
        QCOMPARE(seals, std::int64_t(-1));
    }
    QCOMPARE(size, std::int64_t(bytes.size()));
    QCOMPARE(echo.mid(16), bytes.left(48));
}

// The copy the checks walk and the worker decodes is the file as it was when
// read: the file changed or cut short afterwards changes nothing, and nobody
// can write to the copy. A file shorter than it was said to be is told apart.
void TestDecodeService::sealedCopyOutlivesItsFile()
{
    const QString path = dir_.filePath(QStringLiteral("changing.jpg"));
    const QByteArray original = jpegBytes(QSize(64, 48));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    SealedBytes copy;
    QCOMPARE(SealedBytes::copyFile(fd, original.size(), copy), SealedBytes::Status::Ok);
    QVERIFY(::pwrite(fd, "garbage", 7, 0) == 7 && ::ftruncate(fd, 100) == 0);
    QCOMPARE(copy.bytes(), QByteArrayView(original));
    QVERIFY(::write(copy.fd(), "x", 1) < 0);
    QVERIFY(::ftruncate(copy.fd(), 10) < 0);
    // The worker's side maps it; an ordinary file or an unsealed memory file
    // it does not.
    SealedBytes mapped;
    QVERIFY(SealedBytes::mapSealed(copy.fd(), original.size(), mapped));
    QCOMPARE(mapped.bytes(), QByteArrayView(original));
    QVERIFY(!SealedBytes::mapSealed(copy.fd(), original.size() + 1, mapped));
    QVERIFY(!SealedBytes::mapSealed(fd, 100, mapped));
    const int open = ::memfd_create("unsealed", MFD_CLOEXEC);
    QVERIFY(open >= 0 && ::ftruncate(open, 100) == 0);
    QVERIFY(!SealedBytes::mapSealed(open, 100, mapped));
    ::close(open);
    SealedBytes cut;
    QCOMPARE(SealedBytes::copyFile(fd, original.size(), cut), SealedBytes::Status::Short);
    QCOMPARE(cut.fd(), -1);
    ::close(fd);
}

// The test, or with --echo FILE one Decode whose pixels go to standard output
// in hex (the child of checkedBytesReachTheWorker).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--echo") == 0) {
        const DecodeResult r = test::decoder().decode(QString::fromLocal8Bit(argv[2]), QSize(10, 4));
        if (isError(r)) {
            std::fprintf(stderr, "%s\n", qPrintable(errorOf(r).description));
            return 1;
        }
        const QImage& image = pictureOf(r).image();
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
        std::printf("%s\n", pixels.toHex().constData());
        return 0;
    }
    TestDecodeService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_decodeservice.moc"
