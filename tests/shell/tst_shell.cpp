/*
 * Tests the core parts that need no window: number rounding and parsing, settings on file and in
 * memory, file names between bytes and text, the reading of a start's arguments, tickets by which
 * the newest request wins, and the file type filter. Many tests come in pairs, where a _data slot
 * fills a table and Qt Test runs its partner once for each row. Tests that touch settings or files
 * make a test::Sandbox first, and that order has to stay, because the store's file lies where the
 * sandbox says.
 */
#include "common/TestSupport.h"
#include "core/FileTypeFilter.h"
#include "core/IniSettingsStore.h"
#include "core/LatestRequest.h"
#include "core/MemorySettingsStore.h"
#include "core/NativePath.h"
#include "core/Settings.h"
#include "core/StartRequest.h"
#include "core/Twips.h"
#include "core/WildcardPattern.h"

#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;

class tst_shell : public QObject {
    Q_OBJECT
private slots:
    void roundingHalfEven_data();
    void roundingHalfEven();
    void numbers_data();
    void numbers();
    void booleans_data();
    void booleans();
    void readAbsentPresentAndEmpty();
    void typedReadsOfStoredTexts_data();
    void typedReadsOfStoredTexts();
    void typedWritesStoreTheTexts();
    void writeIsDurableAndIniNamed();
    void textWithCommasSurvives();
    void nativePathRoundTrips_data();
    void nativePathRoundTrips();
    void startRequests_data();
    void startRequests();
    void backgroundScreenNamed();
    void latestRequest_data();
    void latestRequest();
    void latestWorkSkippedAndNeverDelivered();
    void fileTypeClicks_data();
    void fileTypeClicks();
};

void tst_shell::roundingHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fits");
    // A half goes to the even neighbour: 1440.5 lies between 1440 and 1441 and gives 1440, while
    // 1441.5 gives 1442. Rounding halves up would give 1441 here.
    QTest::newRow("half-down-to-even") << 1440.5 << 1440 << true;
    QTest::newRow("half-up-to-even") << 1441.5 << 1442 << true;
    QTest::newRow("negative-half") << -2.5 << -2 << true;
    QTest::newRow("below-half") << 10.49 << 10 << true;
    QTest::newRow("above-half") << 10.51 << 11 << true;
    QTest::newRow("max") << 32767.0 << 32767 << true;
    // The range applies after rounding: 32767.5 goes to the even 32768, one past the largest
    // 16-bit value.
    QTest::newRow("overflow") << 32767.5 << 0 << false;
    QTest::newRow("underflow") << -32769.0 << 0 << false;
}

void tst_shell::roundingHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QFETCH(bool, fits);
    const auto r = toInt16(value);
    QCOMPARE(r.has_value(), fits);
    // A value out of range gives no result from toInt16, while toInt16Clamped takes the nearer
    // end: 32767.5 gives 32767 and -32769 gives -32768.
    if (fits)
        QCOMPARE(int(*r), expected);
    else
        QVERIFY(toInt16Clamped(value) == (value > 0 ? 32767 : -32768));
}

void tst_shell::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "6315" << true << 6315.0;
    QTest::newRow("spaces-sign") << "  -12 " << true << -12.0;
    QTest::newRow("fraction") << "12.7" << true << 12.7;
    QTest::newRow("leading-dot") << ".5" << true << 0.5;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("plus-exponent") << "+2.5E-1" << true << 0.25;
    // Empty and blank texts are no number, which is not the same as zero; the 0.0 in these rows is
    // a filler that the test does not read.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    QTest::newRow("trailing-junk") << "12px" << false << 0.0;
    QTest::newRow("sign-only") << "-" << false << 0.0;
    QTest::newRow("bad-exponent") << "1e" << false << 0.0;
    QTest::newRow("two-dots") << "1.2.3" << false << 0.0;
    // Qt's own conversion to double accepts "inf", so toNumber has to refuse it by itself.
    QTest::newRow("inf") << "inf" << false << 0.0;
}

void tst_shell::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto n = toNumber(text);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void tst_shell::booleans_data()
{
    QTest::addColumn<QString>("text");
    // One int column holds the three outcomes of toBoolean: 1 for true, 0 for false, -1 for an
    // empty optional.
    QTest::addColumn<int>("expected"); // -1: not a boolean
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("false-lower") << "false" << 0;
    QTest::newRow("TRUE-upper") << "TRUE" << 1;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("number") << "-1" << 1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_shell::booleans()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto b = toBoolean(text);
    if (expected < 0)
        QVERIFY(!b.has_value());
    else
        QCOMPARE(int(b.value()), expected);
}

void tst_shell::readAbsentPresentAndEmpty()
{
    test::Sandbox sb;
    IniSettingsStore store;
    // storedText tells an absent key from a stored one, while text puts in the key's default, so
    // the same key gives nullopt here and "6315" on the next line.
    QCOMPARE(store.storedText("Width"), std::nullopt);
    QCOMPARE(store.text("Width"), QString("6315"));
    QCOMPARE(store.text("AutoFit"), QString("False"));
    QCOMPARE(store.text("DeleteMethod"), QString("Recycle"));
    QCOMPARE(store.text("ThumbHeight"), QString("25"));
    // A present empty text is kept: the fallback is for an absent key only.
    QVERIFY(store.storeText("LastDir", ""));
    QCOMPARE(store.lastDir("/somewhere/"), QString());
    // text gives back the letters as stored. The typed deleteMethod is stricter: it reads this
    // same "recycle" as Delete, as a row of the next table shows.
    QVERIFY(store.storeText("DeleteMethod", "recycle"));
    QCOMPARE(store.text("DeleteMethod"), QString("recycle"));
}

// What each typed read makes of a stored text, the same on the file and in
// memory. An empty `text` leaves the key absent.
void tst_shell::typedReadsOfStoredTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("always-load-absent") << "AlwaysLoad"
                                        << ""
                                        << "false";
    QTest::newRow("always-load-any-case") << "AlwaysLoad"
                                          << "tRUE"
                                          << "true";
    QTest::newRow("always-load-number") << "AlwaysLoad"
                                        << "-1"
                                        << "true";
    QTest::newRow("always-load-zero") << "AlwaysLoad"
                                      << "0"
                                      << "false";
    // A word that is no boolean falls back to the setting's own default, which is why "yes" gives
    // false here, while "maybe" gives true for First and "off" gives true for AutoCenter.
    QTest::newRow("always-load-word") << "AlwaysLoad"
                                      << "yes"
                                      << "false";
    QTest::newRow("first-absent") << "First"
                                  << ""
                                  << "true";
    QTest::newRow("first-false") << "First"
                                 << "False"
                                 << "false";
    QTest::newRow("first-not-boolean") << "First"
                                       << "maybe"
                                       << "true";
    QTest::newRow("auto-center-absent") << "AutoCenter"
                                        << ""
                                        << "true";
    QTest::newRow("auto-center-word") << "AutoCenter"
                                      << "off"
                                      << "true";
    QTest::newRow("auto-center-false") << "AutoCenter"
                                       << "false"
                                       << "false";
    QTest::newRow("auto-fit-absent") << "AutoFit"
                                     << ""
                                     << "false";
    QTest::newRow("auto-fit-word") << "AutoFit"
                                   << "on"
                                   << "false";
    QTest::newRow("auto-fit-two") << "AutoFit"
                                  << "2"
                                  << "true";
    QTest::newRow("delete-absent") << "DeleteMethod"
                                   << ""
                                   << "Recycle";
    // An absent key means Recycle, but a stored text has to match exactly: another case or another
    // word reads as Delete, not as the default.
    QTest::newRow("delete-exact-only") << "DeleteMethod"
                                       << "recycle"
                                       << "Delete";
    QTest::newRow("delete-other") << "DeleteMethod"
                                  << "Shred"
                                  << "Delete";
    QTest::newRow("thumb-absent") << "ThumbHeight"
                                  << ""
                                  << "25";
    // The stored number is rounded half to even, as in the first table: 40.5 gives 40, where
    // rounding up would give 41.
    QTest::newRow("thumb-half-even") << "ThumbHeight"
                                     << "40.5"
                                     << "40";
    QTest::newRow("thumb-spaces") << "ThumbWidth"
                                  << " 1e2 "
                                  << "100";
    // The thumbnail sides report what is wrong instead of falling back. An absent height gives 25,
    // but a word or a number past 32767 comes back as a fault.
    QTest::newRow("thumb-word") << "ThumbWidth"
                                << "big"
                                << "not a number";
    QTest::newRow("thumb-overflow") << "ThumbHeight"
                                    << "32768"
                                    << "out of range";
    QTest::newRow("splitter-absent") << "Splitter"
                                     << ""
                                     << "2565";
    QTest::newRow("splitter-fraction") << "Splitter"
                                       << "12.25"
                                       << "12.25";
    // A stored text that is no number gives no value at all, not the default of an absent key.
    QTest::newRow("splitter-word") << "SplitterH"
                                   << "wide"
                                   << "none";
    // The position comes from the fallback point (10, 20) passed by typedRead, the size from the
    // defaults 6315 and 6785. Each part is looked up by itself, so the next row replaces the left
    // side alone.
    QTest::newRow("rect-absent") << "Width"
                                 << ""
                                 << "10,20,6315,6785";
    QTest::newRow("rect-left-stored") << "Left"
                                      << "-30"
                                      << "-30,20,6315,6785";
    // A single space, because an empty text in this table means an absent key. One part that
    // cannot be read voids the whole rectangle, though the other three have something to fall back
    // on.
    QTest::newRow("rect-left-empty-text") << "Left"
                                          << " "
                                          << "none";
    QTest::newRow("rect-zero-height") << "Height"
                                      << "0"
                                      << "none";
    QTest::newRow("rect-height-word") << "Height"
                                      << "tall"
                                      << "none";
    QTest::newRow("last-dir-absent") << "LastDir"
                                     << ""
                                     << "/fallback/";
    QTest::newRow("last-dir-commas") << "LastDir"
                                     << "/a, b; c=d/"
                                     << "/a, b; c=d/";
    QTest::newRow("slideshow-seconds-absent") << "SlideshowSeconds"
                                              << ""
                                              << "5";
    // Seconds are held between 1 and 60: 90 gives 60, and the 0 in the next row gives 1. A word is
    // no number to hold, so it gives the default 5.
    QTest::newRow("slideshow-seconds-above-a-minute") << "SlideshowSeconds"
                                                      << "90"
                                                      << "60";
    QTest::newRow("slideshow-seconds-zero") << "SlideshowSeconds"
                                            << "0"
                                            << "1";
    QTest::newRow("slideshow-seconds-word") << "SlideshowSeconds"
                                            << "often"
                                            << "5";
    QTest::newRow("slideshow-shuffle-absent") << "SlideshowShuffle"
                                              << ""
                                              << "false";
    QTest::newRow("slideshow-loop-absent") << "SlideshowLoop"
                                           << ""
                                           << "true";
    QTest::newRow("slideshow-loop-false") << "SlideshowLoop"
                                          << "False"
                                          << "false";
}

namespace {

// Calls the typed read that belongs to the key and gives its result as text, so one column can
// hold what is expected. A key that no branch names falls through to the window rectangle, which
// serves Left, Width and Height; a new setting therefore needs its branch before that last read.
QString typedRead(const SettingsStore& store, const QString& key)
{
    const auto optionalNumber = [](std::optional<double> n) { return n ? QString::number(*n) : QString("none"); };
    const auto side = [](ThumbSide s) {
        switch (s.fault) {
        case ThumbSide::Fault::NotANumber:
            return QString("not a number");
        case ThumbSide::Fault::OutOfRange:
            return QString("out of range");
        case ThumbSide::Fault::None:
            break;
        }
        return QString::number(s.value);
    };
    const auto flag = [](bool b) { return b ? QString("true") : QString("false"); };
    if (key == "AlwaysLoad")
        return flag(store.alwaysLoad());
    if (key == "First")
        return flag(store.firstStart());
    if (key == "AutoCenter")
        return flag(store.autoCenter());
    if (key == "AutoFit")
        return flag(store.autoFit());
    if (key == "DeleteMethod")
        return store.deleteMethod() == DeleteMethod::Recycle ? "Recycle" : "Delete";
    if (key == "ThumbHeight")
        return side(store.thumbHeight());
    if (key == "ThumbWidth")
        return side(store.thumbWidth());
    if (key == "Splitter")
        return optionalNumber(store.splitter());
    if (key == "SplitterH")
        return optionalNumber(store.splitterH());
    if (key == "LastDir")
        return store.lastDir("/fallback/");
    if (key == "SlideshowSeconds")
        return QString::number(store.slideshowSeconds());
    if (key == "SlideshowShuffle")
        return flag(store.slideshowShuffle());
    if (key == "SlideshowLoop")
        return flag(store.slideshowLoop());
    const auto r = store.mainWindowRect(QPointF(10, 20));
    if (!r)
        return "none";
    return QString("%1,%2,%3,%4").arg(r->left()).arg(r->top()).arg(r->width()).arg(r->height());
}

} // namespace

void tst_shell::typedReadsOfStoredTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    test::Sandbox sb;
    IniSettingsStore file;
    MemorySettingsStore memory;
    for (SettingsStore* store : {static_cast<SettingsStore*>(&file), static_cast<SettingsStore*>(&memory)}) {
        if (!text.isEmpty())
            QVERIFY(store->storeText(key, text));
        QCOMPARE(typedRead(*store, key), expected);
    }
}

// Each typed write leaves the text the program has always written, so files
// written before read the same and files written now read in older copies.
void tst_shell::typedWritesStoreTheTexts()
{
    test::Sandbox sb;
    IniSettingsStore store;
    QVERIFY(store.setMainWindowRect(QRectF(-15, 30.5, 9000, 7500)));
    QVERIFY(store.setSplitter(2565));
    QVERIFY(store.setSplitterH(1e20));
    QVERIFY(store.setFirstStart(false));
    QVERIFY(store.setAlwaysLoad(true));
    QVERIFY(store.setDeleteMethod(DeleteMethod::Delete));
    // Seven digits: the default precision of QString::number would make this 1.23457e+06. The
    // write also takes a value that thumbHeight would report as out of range; that limit belongs
    // to the read.
    QVERIFY(store.setThumbHeight(1234567));
    QVERIFY(store.setThumbWidth(-0.0));
    QVERIFY(store.setAutoCenter(false));
    QVERIFY(store.setAutoFit(true));
    // Read through QSettings directly, so the texts themselves are compared and a typed read
    // cannot even out a difference such as "false" for "False".
    QSettings file(sb.settingsFile(), QSettings::IniFormat);
    const QList<QPair<QString, QString>> expected = {
        {"Left", "-15"},
        {"Top", "30.5"},
        {"Width", "9000"},
        {"Height", "7500"},
        {"Splitter", "2565"},
        {"SplitterH", "1e+20"},
        {"First", "False"},
        {"AlwaysLoad", "True"},
        {"DeleteMethod", "Delete"},
        {"ThumbHeight", "1234567"},
        {"ThumbWidth", "0"},
        {"AutoCenter", "False"},
        {"AutoFit", "True"},
    };
    for (const auto& [key, text] : expected)
        QCOMPARE(file.value("Settings/" + key).toString(), text);
}

void tst_shell::writeIsDurableAndIniNamed()
{
    test::Sandbox sb;
    IniSettingsStore store;
    QVERIFY(store.storeText("Splitter", "2565"));
    // On disk at once, in the INI file under the application's name.
    QFile f(sb.settingsFile());
    // The file is opened while the store is still alive and without a turn of the event loop, so
    // storeText itself has to bring the text to disk.
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(sb.settingsFile()));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("[Settings]"));
    QVERIFY(text.contains("Splitter=2565"));
    QCOMPARE(store.filePath(), sb.settingsFile());
}

void tst_shell::textWithCommasSurvives()
{
    test::Sandbox sb;
    // In an INI file QSettings takes an unquoted comma as the border between list items and a
    // semicolon as the start of a comment, so this folder name would come back changed or cut if
    // it were stored bare.
    const QString folder = "/pictures/a, b; c=d/";
    QVERIFY(IniSettingsStore().setLastDir(folder));
    QCOMPARE(IniSettingsStore().lastDir(QString()), folder);
}

void tst_shell::nativePathRoundTrips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("escaped");
    QTest::addColumn<QString>("shown");
    const QString fffd = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("ascii") << QByteArray("/a/b.jpg") << false << QStringLiteral("/a/b.jpg");
    QTest::newRow("invalid-byte") << QByteArray("/a/\xff.bmp") << true << "/a/" + fffd + ".bmp";
    // EF BF BD is the valid UTF-8 form of U+FFFD, the very mark shown for a byte that cannot be
    // decoded. The name looks like the one above, but nothing in it is escaped, and its three
    // bytes have to come back.
    QTest::newRow("real-replacement-char") << QByteArray("/a/\xef\xbf\xbd.bmp") << false << "/a/" + fffd + ".bmp";
    QTest::newRow("nfc") << QByteArray("caf\xc3\xa9") << false << QStringLiteral("caf\u00e9");
    // The same word with a separate combining accent. Neither form may be normalised into the
    // other, because on Linux the two are different file names.
    QTest::newRow("nfd") << QByteArray("cafe\xcc\x81") << false << QStringLiteral("cafe\u0301");
    QTest::newRow("astral") << QByteArray("\xf0\x9f\x8c\x84.gif") << false << QString::fromUtf8("\xf0\x9f\x8c\x84.gif");
    // C0 AF is an overlong form of "/", which UTF-8 forbids. Decoding it would put a separator
    // into the name, so both bytes are escaped and shown as one mark each.
    QTest::newRow("overlong-slash") << QByteArray("\xc0\xaf") << true << fffd + fffd;
    // ED B2 80 would decode to U+DC80, half of a surrogate pair, which UTF-8 may not hold. Its
    // three bytes are escaped one by one.
    QTest::newRow("encoded-surrogate") << QByteArray("\xed\xb2\x80") << true << fffd + fffd + fffd;
    QTest::newRow("truncated-sequence") << QByteArray("x\xe2\x82") << true << "x" + fffd + fffd;
    // An escaped byte beside a character outside the BMP: the character's low
    // surrogate is not an escape.
    QTest::newRow("invalid-byte-and-astral")
        << QByteArray("\xff\xf0\x9f\x93\xb7.jpg") << true << fffd + QString::fromUtf8("\xf0\x9f\x93\xb7.jpg");
    // The literal is split because a hex escape takes in each hex digit that follows it, and the
    // letter e is one.
    QTest::newRow("latin1-name") << QByteArray("Gr\xfc\xdf"
                                               "e.jpg")
                                 << true << "Gr" + fffd + fffd + "e.jpg";
}

void tst_shell::nativePathRoundTrips()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, escaped);
    QFETCH(QString, shown);
    const QString path = pathFromNative(bytes);
    QCOMPARE(pathToNative(path), bytes);
    QCOMPARE(hasEscapedBytes(path), escaped);
    // The shown name is for reading and cannot be turned back: the rows with an invalid byte and
    // with a real replacement character show the same text for different bytes.
    QCOMPARE(displayName(path), shown);
}

void tst_shell::startRequests_data()
{
    // An @ in an argument stands for the sandbox folder, which is not known yet here;
    // startRequests puts it in before parsing.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("folder"); // relative to the sandbox; "-" for none
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("output"); // a part of what is printed
    const int run = int(StartRequest::Action::Run), print = int(StartRequest::Action::Print),
              refuse = int(StartRequest::Action::Refuse);
    QTest::newRow("nothing") << QStringList() << run << "-"
                             << ""
                             << ""
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << print << "-"
                          << ""
                          << ""
                          << "Usage: marrowfen-browser [options] [FOLDER | PICTURE]";
    QTest::newRow("version") << QStringList{"--version"} << print << "-"
                             << ""
                             << ""
                             << "marrowfen-browser 2.0.0\n";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << refuse << "-"
                                    << ""
                                    << ""
                                    << "frobnicate";
    QTest::newRow("folder") << QStringList{"@/pics"} << run << "pics/"
                            << ""
                            << ""
                            << "";
    QTest::newRow("relative folder") << QStringList{"pics/"} << run << "pics/"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("dot-dot") << QStringList{"pics/../pics/./"} << run << "pics/"
                             << ""
                             << ""
                             << "";
    QTest::newRow("picture") << QStringList{"@/pics/sky 1.jpg"} << run << "pics/"
                             << "sky 1.jpg"
                             << ""
                             << "";
    QTest::newRow("uri") << QStringList{"file://@/pics/sky%201.jpg"} << run << "pics/"
                         << "sky 1.jpg"
                         << ""
                         << "";
    // A byte that is not UTF-8 stays that byte.
    QTest::newRow("uri with a non-UTF-8 byte")
        << QStringList{"file://@/pics/%FFsky.jpg"} << run << "pics/" << pathFromNative("\xffsky.jpg") << ""
        << "";
    QTest::newRow("several") << QStringList{"@/pics/sky 1.jpg", "@/other"} << run << "pics/"
                             << "sky 1.jpg"
                             << ""
                             << "/pics/sky 1.jpg only; one path is opened at a time, so these are left alone: ";
    // The line break belongs to the help's own layout, so wrapping that text anew means changing
    // this row.
    QTest::newRow("help on several") << QStringList{"--help"} << print << "-"
                                     << ""
                                     << ""
                                     << "Of several paths only the\nfirst is opened";
    // A path that is gone does not stop the start: the action stays Run, with the path given in
    // missing and no folder. With --set-background the same path is refused, as a row below shows.
    QTest::newRow("missing") << QStringList{"@/gone.jpg"} << run << "-"
                             << ""
                             << "gone.jpg"
                             << "";
    // The background commands: what goes together, and what does not.
    const int setBackground = int(StartRequest::Action::SetBackground), rotate = int(StartRequest::Action::Rotate);
    // Each entry pairs the arguments with the action and a part of the message. The limits of
    // --every are tried from both sides: 5 is taken, while 4 and 1441 are refused.
    const QList<std::pair<QStringList, std::pair<int, QString>>> background{
        {{"--set-background", "@/pics/sky 1.jpg", "--fit", "tile"}, {setBackground, ""}},
        {{"--set-background", "@/gone.jpg"}, {refuse, "gone.jpg does not exist."}},
        {{"--set-background", "@/pics"}, {refuse, "is a folder, not a picture"}},
        {{"--set-background", "/dev/zero"}, {refuse, "/dev/zero is a device, not a picture file."}},
        {{"--set-background", "@/pics/pipe.jpg"}, {refuse, "pipe.jpg is a named pipe (FIFO), not a picture file."}},
        // A zero byte would cut the path to a file that is there.
        {{"--set-background", "file://@/pics/sky%201.jpg%00.png"}, {refuse, "its path holds a zero byte"}},
        {{"file://@/pics/sky%201.jpg%00"}, {refuse, "its path holds a zero byte"}},
        {{"--set-background", "file://elsewhere/pics/sky%201.jpg"}, {refuse, "on another machine (elsewhere)"}},
        {{"--set-background", "file://localhost@/pics/sky%201.jpg"}, {setBackground, ""}},
        {{"--set-background", "@/pics/sky 1.jpg", "@/other"}, {refuse, "one too many"}},
        {{"--set-background", "@/pics/sky 1.jpg", "--lock-screen", "--both"}, {refuse, "exclude each other"}},
        {{"--fit", "tile"}, {refuse, "--fit goes with --set-background"}},
        {{"--set-background", "@/pics/sky 1.jpg", "--style", "Dark", "--this-workspace"}, {setBackground, ""}},
        {{"--set-background", "@/pics/sky 1.jpg", "--style", "dim"}, {refuse, "--style takes light, dark or both"}},
        {{"--this-workspace"}, {refuse, "--this-workspace goes with --set-background"}},
        {{"--rotate", "@/pics", "--every", "30", "--shuffle"}, {rotate, ""}},
        {{"--rotate", "Wood"}, {refuse, "--rotate needs --every MINUTES"}},
        {{"--rotate", "Wood", "--every", "1441"}, {refuse, "from 5 to 1440, not \"1441\""}},
        {{"--rotate", "Wood", "--every", "4"}, {refuse, "from 5 to 1440, not \"4\""}},
        {{"--rotate", "Wood", "--every", "1"}, {refuse, "from 5 to 1440, not \"1\""}},
        {{"--rotate", "Wood", "--every", "5"}, {rotate, ""}},
        {{"--rotate", "Wood", "--every", "soon"}, {refuse, "from 5 to 1440"}},
        {{"--rotate", "Wood", "--every", "5", "--screen", "HDMI-1"}, {refuse, "--per-screen"}},
        {{"--shuffle"}, {refuse, "--shuffle goes with --rotate"}},
        {{"--next-background", "--stop-rotating"}, {refuse, "go one at a time"}},
        {{"--set-background", "@/pics/sky 1.jpg", "--next-background"}, {refuse, "go one at a time"}},
        {{"--next-background", "@/pics"}, {refuse, "is not taken with a background command"}},
        {{"--previous-background", "--fit", "fill"}, {refuse, "go with --set-background"}},
        {{"--stop-rotating"}, {int(StartRequest::Action::StopRotating), ""}},
        // What the session bus's service file runs: told what to open by the bus's call only.
        {{"--dbus-service"}, {int(StartRequest::Action::Serve), ""}},
        {{"--dbus-service", "@/pics"}, {refuse, "takes nothing else"}},
        {{"--dbus-service", "--next-background"}, {refuse, "takes nothing else"}},
    };
    // The arguments name the row and go in through "%s", because some hold percent signs, as in
    // sky%201.jpg, that a format string would take as directives. These rows expect folder, file
    // and missing to stay empty.
    for (const auto& [args, expected] : background)
        QTest::addRow("%s", qPrintable(args.join(' '))) << args << expected.first << "-"
                                                        << ""
                                                        << "" << expected.second;
}

void tst_shell::startRequests()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, missing);
    QFETCH(QString, output);
    test::Sandbox box;
    box.makeDir(QStringLiteral("pics"));
    box.makeDir(QStringLiteral("other"));
    // One letter is enough of a picture here: the rows that accept this file show that parse does
    // not ask for valid contents.
    box.writeBytes(QStringLiteral("pics/sky 1.jpg"), "x");
    // Opening a FIFO for reading waits for a writer, and none comes here, so parse has to tell
    // what it is without a plain open, or the test would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(box.filePath(QStringLiteral("pics/pipe.jpg"))).constData(), 0600), 0);
    // A name that is not UTF-8, made by its bytes (Qt's file names are text).
    const int fd = ::open((pathToNative(box.path()) + "pics/\xffsky.jpg").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // The sandbox's path ends in a slash and the rows write "@/pics"; without the cut the paths
    // would hold two.
    QString root = box.path();
    root.chop(1);
    for (QString& a : args)
        a.replace(QLatin1Char('@'), root);
    // The second argument is the folder that relative paths start from: "pics/" and
    // "pics/../pics/./" both have to end as the sandbox's pics/.
    const StartRequest r = StartRequest::parse(args, root);
    QCOMPARE(int(r.action), action);
    // An empty expected text is contained in whatever was printed, so rows without one check
    // nothing here; the next step looks closer when the action is Run.
    QVERIFY2(r.output.contains(output), qPrintable(r.output));
    // A start that opens a path says nothing unless paths were left alone.
    if (action == int(StartRequest::Action::Run) && args.size() > 1)
        QVERIFY2(r.output.endsWith(args.last() + '\n'), qPrintable(r.output));
    else if (action == int(StartRequest::Action::Run))
        QCOMPARE(r.output, QString());
    QCOMPARE(r.folder, folder == "-" ? QString() : box.filePath(folder));
    QCOMPARE(r.file, file);
    QCOMPARE(r.missing, missing.isEmpty() ? QString() : box.filePath(missing));
}

// --screen all means every screen, not one named "all"; a name is kept as given.
void tst_shell::backgroundScreenNamed()
{
    test::Sandbox box;
    const QString picture = box.writeBytes(QStringLiteral("sky.jpg"), "x");
    for (const auto& [given, screen] : {std::pair{"all", ""}, std::pair{"HDMI-1", "HDMI-1"}}) {
        const StartRequest r =
            StartRequest::parse({"--set-background", picture, "--screen", QString::fromLatin1(given)}, box.path());
        QCOMPARE(int(r.action), int(StartRequest::Action::SetBackground));
        QCOMPARE(r.screen, QString::fromLatin1(screen));
    }
    // Leaving --screen out gives the same empty name as "all" does, so an empty screen stands for
    // every screen.
    const StartRequest every = StartRequest::parse({"--set-background", picture}, box.path());
    QCOMPARE(every.screen, QString());
}

void tst_shell::latestRequest_data()
{
    // Steps: "i" issues a ticket; "aN+" / "aN-" accepts ticket N, taken or
    // refused; "wN+" / "wN-" asks whether N is awaited; "d" drops the request.
    QTest::addColumn<QString>("steps");
    // Ticket 1 is out of date once ticket 2 is issued, so its answer is refused, and refusing it
    // does not use up ticket 2.
    QTest::newRow("stale refused, latest taken") << "i i a1- a2+";
    QTest::newRow("taken once") << "i a1+ a1-";
    QTest::newRow("one after another") << "i a1+ i a2+";
    QTest::newRow("answer after a later request") << "i i a2+ a1-";
    QTest::newRow("only the latest awaited") << "i i w1- w2+";
    QTest::newRow("dropped") << "i d w1- a1-";
    QTest::newRow("nothing issued") << "a0- w0- c0-";
    // A step "cN+" or "cN-" asks ticket N itself, by isCurrent, whether it is still the newest
    // one.
    QTest::newRow("current until the next") << "i c1+ i c1- c2+";
    QTest::newRow("dropped is stale, the next current") << "i d c1- i c2+ w2+";
    // Current and awaited are two things: after a1+ the ticket is still the latest, but its answer
    // has come, so awaits says no.
    QTest::newRow("taken stays current") << "i a1+ c1+ w1-";
}

void tst_shell::latestRequest()
{
    QFETCH(QString, steps);
    LatestRequest latest;
    std::vector<LatestRequest::Ticket> issued{LatestRequest::Ticket()}; // ticket 0: none issued
    for (const QString& step : steps.split(' ')) {
        const QChar op = step[0];
        if (op == 'i') {
            issued.push_back(latest.issue());
        } else if (op == 'd') {
            latest.drop();
        } else {
            // The first letter and the last sign are cut off, so "a2+" gives "2". at() throws when
            // a row names a ticket that has not been issued yet.
            const LatestRequest::Ticket& ticket = issued.at(step.mid(1, step.size() - 2).toULongLong());
            const bool expected = step.endsWith('+');
            const bool got = op == 'a' ? latest.accept(ticket) : op == 'c' ? ticket.isCurrent() : latest.awaits(ticket);
            QVERIFY2(got == expected, qPrintable(step));
        }
    }
}

void tst_shell::latestWorkSkippedAndNeverDelivered()
{
    // One worker: the first request's work is held running while a second
    // and a third request are made; only the third's result arrives, and the
    // second's queued work never runs.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QObject owner;
    LatestRequest latest;
    QSemaphore started, release;
    std::atomic<int> ran{0};
    QStringList delivered;
    const auto deliver = [&](const LatestRequest::Ticket&, QString r) { delivered << r; };
    // Holds the single worker: it reports that it has started, then waits for release, so what is
    // asked for meanwhile stays in the queue.
    runForLatest(
        pool, &owner, latest.issue(),
        [&] {
            ++ran;
            started.release();
            release.acquire();
            return QStringLiteral("first");
        },
        deliver);
    // Without this wait the later requests could be made before the worker took up the first,
    // which would then be skipped as stale, and ran would end at 1.
    started.acquire();
    runForLatest(
        pool, &owner, latest.issue(), [&] { return ++ran, QStringLiteral("second"); }, deliver);
    const LatestRequest::Ticket third = latest.issue();
    runForLatest(
        pool, &owner, third, [&] { return ++ran, QStringLiteral("third"); }, deliver);
    // Work may return an optional; an empty one delivers nothing even though its ticket is the
    // current one.
    runForLatest(
        pool, &owner, third, [&] { return std::optional<QString>(); }, deliver);
    release.release();
    // The result is delivered to the owner in this thread, so the event loop has to run for it to
    // arrive; the macro does that.
    QTRY_COMPARE(delivered, QStringList{"third"});
    // Once the pool is idle and the posted events are handled, nothing can come late, so the two
    // comparisons below are final.
    pool.waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(ran.load(), 2);
    QCOMPARE(delivered, QStringList{"third"});
}

void tst_shell::fileTypeClicks_data()
{
    // Clicks from the start ("all" or a format's number), then what is shown.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("status");
    const QString all =
        "*.BMP;*.GIF;*.JPG;*.JPEG;*.JPE;*.JFIF;*.ICO;*.WMF;*.PNG;*.WEBP;*.AVIF;*.HEIC;*.HEIF;*.JXL;*.TIF;"
        "*.TIFF;*.SVG;*.SVGZ";
    QTest::newRow("start") << QStringList() << all << "All Supported Formats ";
    QTest::newRow("bmp") << QStringList{"Bmp"} << "*.BMP"
                         << "*.BMP";
    // A format with several spellings filters by all of them, while the status names just the
    // first.
    QTest::newRow("jpeg spellings") << QStringList{"Jpg"} << "*.JPG;*.JPEG;*.JPE;*.JFIF"
                                    << "*.JPG";
    QTest::newRow("png") << QStringList{"Png"} << "*.PNG"
                         << "*.PNG";
    QTest::newRow("webp") << QStringList{"Webp"} << "*.WEBP"
                          << "*.WEBP";
    QTest::newRow("heic spellings") << QStringList{"Heic"} << "*.HEIC;*.HEIF"
                                    << "*.HEIC";
    QTest::newRow("svg spellings") << QStringList{"Svg"} << "*.SVG;*.SVGZ"
                                   << "*.SVG";
    QTest::newRow("tiff spellings") << QStringList{"Tiff"} << "*.TIF;*.TIFF"
                                    << "*.TIF";
    // A second click on the chosen type lifts the choice and shows all formats again, while "all"
    // clicked twice stays at all.
    QTest::newRow("same type again") << QStringList{"Gif", "Gif"} << all << "All Supported Formats ";
    QTest::newRow("another type") << QStringList{"Gif", "Wmf"} << "*.WMF"
                                  << "*.WMF";
    QTest::newRow("all after a type") << QStringList{"Ico", "all"} << all << "All Supported Formats ";
    QTest::newRow("all again") << QStringList{"all", "all"} << all << "All Supported Formats ";
}

void tst_shell::fileTypeClicks()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, pattern);
    QFETCH(QString, status);
    // value() gives a default-made FileType for a name that is not here, so a row with a new name
    // needs its entry first.
    static const QMap<QString, FileType> types{
        {"Bmp", FileType::Bmp},   {"Gif", FileType::Gif}, {"Jpg", FileType::Jpg},   {"Ico", FileType::Ico},
        {"Wmf", FileType::Wmf},   {"Png", FileType::Png}, {"Webp", FileType::Webp}, {"Heic", FileType::Heic},
        {"Tiff", FileType::Tiff}, {"Svg", FileType::Svg}};
    FileTypeFilter f;
    // Each click returns the filter that follows from it, and the next click starts from that one.
    for (const QString& c : clicks)
        f = c == "all" ? f.clickedAll() : f.clicked(types.value(c));
    QCOMPARE(f.pattern(), pattern);
    QCOMPARE(f.statusText(), status);
    // "*.JPG" loses its first two characters and gives "x.jpg", which the pattern has to match in
    // spite of the case. The status for all formats has no such form, so isAll lets those rows
    // pass.
    QVERIFY(WildcardPattern(f.pattern()).matches(QStringLiteral("x.") + status.mid(2).toLower()) || f.isAll());
}

QTEST_GUILESS_MAIN(tst_shell)
#include "tst_shell.moc"
