// The decode service from the program's side: pictures are decoded in a
// worker process and never in this one; a worker killed or hanging while it
// holds a request, or handed something that is not a file, costs that one
// picture and the service carries on.
#include "decoder/Decoder.h"
#include "decoder/LocalDecode.h"
#include "decoder/service/DecodeService.h"
#include "wmfcommon/DecodeProtocol.h"
#include "wmfcommon/WmfProtocol.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;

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

// A service of the test's own with one worker, so that its pid is the one.
std::unique_ptr<DecodeService> oneWorker(std::chrono::milliseconds wallLimit = std::chrono::milliseconds(30000))
{
    wmf::WmfHelperPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 1;
    c.wallLimit = wallLimit;
    return std::make_unique<DecodeService>(c);
}

int onlyWorker(const DecodeService& service)
{
    const std::vector<int> pids = const_cast<DecodeService&>(service).pool().pids();
    return pids.size() == 1 ? pids.front() : -1;
}

// The decode worker itself among pid and its descendants: inside bubblewrap
// the pool's pid is bubblewrap's, and the worker runs two levels below.
int workerProcess(int pid)
{
    QList<int> look = {pid};
    while (!look.isEmpty()) {
        const int p = look.takeFirst();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(p));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("marrowfen-decod"))
            return p;
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& c : children.readAll().split(' '))
                if (c.trimmed().toInt() > 0)
                    look << c.trimmed().toInt();
        }
    }
    return -1;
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
    void onlyFilesReachAWorker_data();
    void onlyFilesReachAWorker();
    void workerRefusesWhatIsNotAFile();
    void workerOutlivesTheThreadThatStartedIt();
    void eachPictureHasItsOwnCpuAllowance();
    void theWorkerThatServedLastServesNext();
    void malformedRepliesAreRefused_data();
    void malformedRepliesAreRefused();

private:
    QTemporaryDir dir_;
    QString jpeg_;
};

void TestDecodeService::initTestCase()
{
    QVERIFY(dir_.isValid());
    jpeg_ = dir_.filePath(QStringLiteral("photo.jpg"));
    QFile f(jpeg_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpegBytes(QSize(640, 480)));
}

// Through the decoder's own functions, from a path and from bytes: the
// pixels come back, and this process decoded none of them.
void TestDecodeService::decodedByTheWorker()
{
    const int startedBefore = DecodeService::shared().pool().helpersStarted();
    const DecodeResult fromPath = Decode(jpeg_, QSize(160, 120));
    QVERIFY2(!isError(fromPath), qPrintable(isError(fromPath) ? errorOf(fromPath).description : QString()));
    QCOMPARE(pictureOf(fromPath).image().size(), QSize(160, 120));
    QCOMPARE(pictureOf(fromPath).naturalSize(), QSize(640, 480));
    const QRgb corner = pictureOf(fromPath).image().pixel(159, 119);
    QVERIFY2(qRed(corner) > 200 && qGreen(corner) > 200, "the worker's pixels arrive as decoded");

    const DecodeResult fromBytes = DecodeBytes(jpegBytes(QSize(64, 48)));
    QVERIFY(!isError(fromBytes));
    QCOMPARE(pictureOf(fromBytes).image().size(), QSize(64, 48));
    const DecodeResult fitted = DecodeFit(jpeg_, QSize(100, 100));
    QVERIFY(!isError(fitted));
    QCOMPARE(pictureOf(fitted).image().size(), QSize(100, 75));

    QCOMPARE(local::decodedHere(), qint64(0));
    QVERIFY(DecodeService::shared().pool().helpersStarted() > startedBefore ||
            !DecodeService::shared().pool().pids().empty());
    for (const int pid : DecodeService::shared().pool().pids())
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
    const DecodeResult byPath = Decode(path);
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
            wmf::DecodeRequest req;
            req.format = int(format);
            req.storedWidth = req.storedHeight = 10;
            req.byteCount = 1 << 20;
            wmf::DecodeReply reply{};
            QString error;
            bool noSandbox = false;
            const bool ran = service->pool().exchange(
                [&](int socket, wmf::WmfHelperPool::Clock::time_point) {
                    int none = -1;
                    if (!wmf::sendWithFd(socket, &req, sizeof req, fd) ||
                        wmf::receiveWithFd(socket, &reply, sizeof reply, &none, 0) != ssize_t(sizeof reply) ||
                        none >= 0 || reply.descriptionBytes > wmf::kMaxDescriptionBytes)
                        return false;
                    QByteArray description(reply.descriptionBytes, Qt::Uninitialized);
                    return wmf::readAll(socket, description.data(), std::size_t(description.size()));
                },
                &error, &noSandbox);
            QVERIFY2(ran, qPrintable(error));
            QCOMPARE(reply.magic, wmf::kDecodeReplyMagic);
            QCOMPARE(reply.error, int(kPathFileAccessError));
        }
        ::close(fd);
    }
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
    wmf::WmfHelperPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 1;
    c.cpuSeconds = 1;
    DecodeService service(c);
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
void TestDecodeService::theWorkerThatServedLastServesNext()
{
    wmf::WmfHelperPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 2;
    DecodeService service(c);
    wmf::WmfHelperPool& pool = service.pool();
    QString error;
    bool noSandbox = false;
    // Two requests at once, so two workers: the first is held until the
    // second has started, and ends first.
    std::atomic<bool> holding{false}, release{false};
    int first = -1, second = -1;
    QFuture<void> held = QtConcurrent::run([&] {
        pool.exchange(
            [&](int, wmf::WmfHelperPool::Clock::time_point) {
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
        [&](int, wmf::WmfHelperPool::Clock::time_point) {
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
            [&](int, wmf::WmfHelperPool::Clock::time_point) {
                served = pool.busyPids().front();
                return true;
            },
            &error, &noSandbox));
        QCOMPARE(served, second);
    }
}

void TestDecodeService::malformedRepliesAreRefused_data()
{
    QTest::addColumn<int>("reply"); // what the bad worker sends: see FakeDecodeWorker.cpp
    QTest::addColumn<bool>("sound");
    QTest::newRow("sound reply") << 1 << true;
    QTest::newRow("pixels not sealed") << 2 << false;
    QTest::newRow("memory file larger than said") << 3 << false;
    QTest::newRow("pixel format not allowed") << 4 << false;
    QTest::newRow("beyond the pixel limit") << 5 << false;
    QTest::newRow("unknown error number") << 6 << false;
    QTest::newRow("wrong magic") << 7 << false;
    QTest::newRow("no pixels sent") << 8 << false;
    QTest::newRow("a metafile's kind") << 9 << false;
}

// The worker is trusted no more than the file: a reply that is not exactly
// what the protocol allows is an error for that picture, and the worker
// that sent it is replaced.
void TestDecodeService::malformedRepliesAreRefused()
{
    QFETCH(int, reply);
    QFETCH(bool, sound);
    wmf::WmfHelperPool::Config c = DecodeService::defaultConfig();
    c.helperPath = QStringLiteral(MF_TEST_FAKE_WORKER);
    c.sandboxes = {}; // the stand-in confines nothing
    c.maxHelpers = 1;
    DecodeService service(c);
    QFile file(jpeg_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decode = [&](int asked) {
        return service.decode(file.handle(), file.size(), PictureFormat::Jpeg, 0, QSize(640, 480), QSize(asked, 1));
    };
    const DecodeResult r = decode(reply);
    if (sound) {
        QVERIFY(!isError(r));
        QCOMPARE(pictureOf(r).image().size(), QSize(4, 4));
        QCOMPARE(service.pool().helpersStarted(), 1);
        return;
    }
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kDamagedPicture));
    QVERIFY2(errorOf(r).description.contains(QLatin1String("misbehaved")), qPrintable(errorOf(r).description));
    QVERIFY(!isError(decode(1)));
    QCOMPARE(service.pool().helpersStarted(), 2);
}

QTEST_GUILESS_MAIN(TestDecodeService)
#include "tst_decodeservice.moc"
