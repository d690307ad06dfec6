// Printing from the viewer, into Qt's own PDF and through a real CUPS PDF
// queue: the picture lands 100 twips right of and below the printable area's
// corner (the printer's smallest margins, not Qt's default ones), at its
// natural size, one page per copy.
#include "common/MainWindowFixture.h"

#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "mainwindow/frmMain.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <unistd.h>

using namespace mf;

namespace {

// At 144 dpi a twip is a tenth of a pixel and a 96 per inch picture pixel becomes 1.5 rendered
// ones, so the 100 twip offset is exactly 10 pixels.
constexpr int kDpi = 144;

// Renders every page of the PDF at kDpi; empty on failure.
QList<QImage> renderPages(const QString& pdf, const QString& prefix)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"), pdf, prefix});
    // waitForFinished also returns false when the program could not start or ran past 60 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QList<QImage> pages;
    for (int i = 1; i < 100; ++i) {
        QImage page;
        // pdftoppm pads the page number to the width of the page count: page 1 is "-1.png" in a
        // two-page file but "-01.png" in a twelve-page one, so both spellings are tried.
        for (const QString& name : {QStringLiteral("%1-%2.png").arg(prefix).arg(i),
                                    QStringLiteral("%1-%2.png").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))})
            if (page.load(name))
                break;
        // The first missing number ends the list.
        if (page.isNull())
            break;
        pages << page;
    }
    return pages;
}

// The bounding box of the strongly red pixels.
QRect redBox(const QImage& page)
{
    QRect box;
    // RGB32 makes each pixel one QRgb, which the cast of the scan line below relies on.
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 60 && qBlue(line[x]) < 60)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Where the printable area starts on the page, in rendered pixels: Qt's PDF
// (no queue named) or the queue's smallest margins.
QPointF printableCorner(const QString& queue)
{
    QPrinter printer(QPrinter::HighResolution);
    if (queue.isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    else
        printer.setPrinterName(queue);
    const QMarginsF m = printer.pageLayout().minimumMargins();
    const double perUnit = kDpi / (printer.pageLayout().units() == QPageLayout::Point ? 72.0 : 25.4);
    return QPointF(m.left(), m.top()) * perUnit;
}

// A CUPS scheduler of the test's own: its configuration, spool and socket in
// a temporary folder, and one queue on the CUPS-PDF driver (whose printable
// area is the whole page). Its jobs are sent under a user name no account
// has, so CUPS-PDF writes them to its anonymous folder.
class PrivateCups {
public:
    static constexpr const char* kQueue = "mf-pdf";
    static constexpr const char* kUser = "mf-print-test-nobody";
    static constexpr const char* kAnonymousFolder = "/var/spool/cups-pdf/ANONYMOUS";

    // Empty when the queue is ready, else why not.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/bin"}).isEmpty())
            return QStringLiteral("cupsd is not installed (scripts/setup --test installs cups)");
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            return QStringLiteral("the CUPS-PDF backend is not installed (printer-driver-cups-pdf)");
        // The backend is the scheduler's to run as root (its file is root's alone).
        if (::geteuid() != 0)
            return QStringLiteral("the CUPS-PDF backend runs only under a scheduler started as root");
        const QString root = dir_.path();
        for (const char* sub : {"spool", "cache", "state", "log"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        socket_ = root + QStringLiteral("/cups.sock");
        write(QStringLiteral("cupsd.conf"),
              "Listen " + socket_.toUtf8() +
                  "\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        const QByteArray r = root.toUtf8();
        write(QStringLiteral("cups-files.conf"), "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                                                     "/cache\nStateDir " + r + "/state\nTempDir " + r +
                                                     "/spool\nErrorLog " + r + "/log/error_log\nAccessLog " + r +
                                                     "/log/access_log\nPageLog " + r +
                                                     "/log/page_log\nServerBin /usr/lib/cups\n"
                                                     "DataDir /usr/share/cups\nSandboxing Relaxed\n");
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(QStringLiteral("cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), root + "/cupsd.conf",
                                               QStringLiteral("-s"), root + "/cups-files.conf"});
        if (!cupsd_.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
        if (!QTest::qWaitFor([this] { return QFile::exists(socket_) || cupsd_.state() != QProcess::Running; }, 15000) ||
            !QFile::exists(socket_))
            return QStringLiteral("cupsd did not open its socket: ") + QString::fromLocal8Bit(cupsd_.readAll()) +
                   errorLog();
        QProcess lpadmin;
        lpadmin.setProcessEnvironment(environment());
        lpadmin.start(QStringLiteral("lpadmin"),
                      {QStringLiteral("-p"), QString::fromLatin1(kQueue), QStringLiteral("-E"), QStringLiteral("-v"),
                       QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                       QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
        if (!lpadmin.waitForFinished(30000) || lpadmin.exitCode() != 0)
            return QStringLiteral("lpadmin could not add the queue: ") + QString::fromLocal8Bit(lpadmin.readAll());
        return {};
    }

    ~PrivateCups()
    {
        if (cupsd_.state() == QProcess::Running) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000))
                cupsd_.kill();
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socket_);
        env.insert(QStringLiteral("CUPS_USER"), QString::fromLatin1(kUser));
        return env;
    }
    const QString& socket() const { return socket_; }
    // No job of the queue is waiting or printing.
    bool queueEmpty() const
    {
        QProcess lpstat;
        lpstat.setProcessEnvironment(environment());
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("not-completed"),
                                                QStringLiteral("-o"), QString::fromLatin1(kQueue)});
        return lpstat.waitForFinished(10000) && lpstat.exitCode() == 0 &&
               lpstat.readAllStandardOutput().trimmed().isEmpty();
    }
    QString errorLog() const
    {
        QFile f(dir_.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(2000)) : QString();
    }

private:
    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir_.path() + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }

    QTemporaryDir dir_;
    QProcess cupsd_;
    QString socket_;
};

} // namespace

class TestViewerPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsAtNaturalSize_data();
    void printsAtNaturalSize();
    void cancelPrintsNothing();

private:
    std::unique_ptr<PrivateCups> cups_;
    QString noCups_; // why there is no CUPS queue to print to
};

void TestViewerPrint::initTestCase()
{
    // The scheduler is named before Qt's print support first asks CUPS for
    // anything (it keeps the server it found).
    cups_ = std::make_unique<PrivateCups>();
    noCups_ = cups_->start();
    if (noCups_.isEmpty()) {
        qputenv("CUPS_SERVER", cups_->socket().toUtf8());
        qputenv("CUPS_USER", PrivateCups::kUser);
    }
    // The printed page is read back through pdftoppm; without it nothing here
    // would be checked, so its absence fails (scripts/setup installs it).
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QFAIL("pdftoppm (poppler-utils) is not installed: run scripts/setup");
}

void TestViewerPrint::printsAtNaturalSize_data()
{
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("cups");
    QTest::newRow("natural, one copy") << false << 1 << false;
    QTest::newRow("shown fitted, two copies") << true << 2 << false;
    QTest::newRow("cups pdf queue") << false << 1 << true;
}

void TestViewerPrint::printsAtNaturalSize()
{
    QFETCH(bool, fitted);
    QFETCH(int, copies);
    QFETCH(bool, cups);
    if (cups && !noCups_.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no private CUPS queue: ") + noCups_));
    test::MainWindowFixture f;
    test::Sandbox& sandbox = f.sandbox;
    test::FakeDesktop& desk = f.desk;
    desk.screen = QSize(400 * 15, 300 * 15); // the picture is too big for it
    const QString folder = sandbox.makeDir(QStringLiteral("pics"));
    QImage red(600, 450, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A name of this run's own: CUPS-PDF names its file after the job's title.
    const QString name = QStringLiteral("red-%1.bmp").arg(QCoreApplication::applicationPid());
    QVERIFY(QImageWriter(folder + QLatin1Char('/') + name, "bmp").write(red));

    frmMain& w = f.open();
    test::showFolder(w, folder);
    w.setCurrentRow(0, true);
    control<PreviewPane>(w, "imgImage")->doubleClicked();
    auto* d = w.findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
    QVERIFY(d);
    if (fitted) {
        d->mnuPicturePopUp_AutoFit->trigger();
        QVERIFY(d->layoutTwips().stretch);
        QVERIFY(d->Picture2->width() < 400);
    }

    QString pdf = sandbox.filePath(QStringLiteral("out.pdf"));
    const QDir anonymous(QString::fromLatin1(PrivateCups::kAnonymousFolder));
    auto printed = [&] {
        const QStringList found = anonymous.entryList({name.section('.', 0, 0) + QStringLiteral("*.pdf")}, QDir::Files);
        return found.isEmpty() ? QString() : anonymous.filePath(found.first());
    };
    if (cups) {
        for (QString old = printed(); !old.isEmpty(); old = printed())
            QVERIFY(QFile::remove(old));
        desk.printerName = QString::fromLatin1(PrivateCups::kQueue);
    } else {
        desk.printPdfPath = pdf;
    }
    desk.printCopies = copies;
    d->findChild<QToolButton*>(QStringLiteral("cmdPrint"))->click();
    if (cups) {
        // The job is done once the queue holds no job that is not completed;
        // CUPS-PDF has then written the whole file.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         pdf = printed();
                         return !pdf.isEmpty() && cups_->queueEmpty();
                     },
                     60000),
                 qPrintable(QStringLiteral("the queue wrote no PDF; its log ends:\n") + cups_->errorLog()));
    }
    const QList<QImage> pages = renderPages(pdf, sandbox.filePath(QStringLiteral("page")));
    if (cups)
        QFile::remove(pdf);
    QCOMPARE(pages.size(), copies);
    const QPointF corner = printableCorner(desk.printerName) + QPointF(100.0 / 1440 * kDpi, 100.0 / 1440 * kDpi);
    for (const QImage& page : pages) {
        const QRect box = redBox(page);
        QVERIFY(!box.isEmpty());
        QVERIFY2(qAbs(box.left() - corner.x()) <= 1.5 && qAbs(box.top() - corner.y()) <= 1.5,
                 qPrintable(QStringLiteral("picture at %1,%2, expected %3,%4")
                                .arg(box.left())
                                .arg(box.top())
                                .arg(corner.x())
                                .arg(corner.y())));
        // 600 x 450 pixels at 96 per inch.
        QVERIFY(qAbs(box.width() - 600.0 * kDpi / 96) <= 2);
        QVERIFY(qAbs(box.height() - 450.0 * kDpi / 96) <= 2);
    }
    QVERIFY(f.msgs.shown.isEmpty());
}

void TestViewerPrint::cancelPrintsNothing()
{
    test::MainWindowFixture f;
    test::Sandbox& sandbox = f.sandbox;
    test::FakeDesktop& desk = f.desk;
    sandbox.makeDir(QStringLiteral("pics"));
    sandbox.writePicture(QStringLiteral("pics/a.bmp"));
    frmMain& w = f.open();
    test::showFolder(w, sandbox.filePath(QStringLiteral("pics")));
    w.setCurrentRow(0, true);
    control<PreviewPane>(w, "imgImage")->doubleClicked();
    auto* d = w.findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
    QVERIFY(d);
    desk.printAccept = false;
    desk.printPdfPath = sandbox.filePath(QStringLiteral("out.pdf"));
    d->findChild<QToolButton*>(QStringLiteral("cmdPrint"))->click();
    QVERIFY(!QFile::exists(desk.printPdfPath));
    QVERIFY(f.msgs.shown.isEmpty());
    QVERIFY(d->isVisible());
}

// Widgets and QPrinter need an application object, which this macro creates.
QTEST_MAIN(TestViewerPrint)
#include "tst_viewerprint.moc"
