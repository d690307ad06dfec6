/*
 * Moves real files to the trash with Trash and checks what is left on disk. Paths are built and
 * compared as raw bytes through small POSIX helpers, so names that are not valid UTF-8 go through
 * unchanged. Tests mostly work in temporary folders: they hand Trash a data folder and the user
 * id, then read back the files and info folders below it. trash-cli serves as an independent
 * reader of the same layout, which is why its programs are looked up before the tests run. Folder
 * permissions, refused trash folders, a second mount and the record's text format are covered too.
 */
#include "core/NativePath.h"
#include "core/Trash.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;

namespace {

QByteArray nativeIn(const QTemporaryDir& dir, const QByteArray& rel)
{
    return QFile::encodeName(dir.path()) + '/' + rel;
}

bool writeBytes(const QByteArray& path, const QByteArray& data)
{
    // An existing file is emptied first, so a test can reuse a path without old bytes left behind.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, so a test never goes on with half a file.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

QByteArray readBytes(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    // A file that cannot be opened gives a marker instead of empty bytes, so a comparison tells a
    // missing file from an empty one.
    if (fd < 0)
        return "<missing>";
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

bool exists(const QByteArray& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return ::lstat(path.constData(), &st) == 0;
}

// Runs a trash-cli command with the test's data folder; its standard output.
QByteArray trashCli(const QString& program, const QStringList& args, const QByteArray& dataHome,
                    const QByteArray& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points trash-cli at the test's data folder in place of the user's home trash; the rest of
    // the environment is inherited.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(dataHome));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    // Signals end of input, so a program that prompts cannot wait for more than it was given.
    p.closeWriteChannel();
    // A program that fails to start ends up here too, not just one that runs past 30 seconds. The
    // exit code is not looked at, so callers judge by the output or by the files.
    if (!p.waitForFinished(30000))
        return "<timeout>";
    return p.readAllStandardOutput();
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the test
// of the same name.
class tst_trash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void otherToolsRestoreExactly_data();
    void otherToolsRestoreExactly();
    void sameNameTwiceKeepsBoth();
    void unusableTrashLeavesFileAndWorkingFolder_data();
    void unusableTrashLeavesFileAndWorkingFolder();
    void topdirTrashRules_data();
    void topdirTrashRules();
    void fileOnAnotherMountUsesThatMountsTrash();
    void encodingAndDate();

private:
    // Full paths of the two programs, set once by initTestCase.
    QString trashList, trashRestore;
};

void tst_trash::initTestCase()
{
    trashList = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
    trashRestore = QStandardPaths::findExecutable(QStringLiteral("trash-restore"));
    // A failure here makes Qt Test run none of the other tests.
    QVERIFY2(!trashList.isEmpty() && !trashRestore.isEmpty(), "trash-cli is missing: scripts/setup installs it");
}

void tst_trash::otherToolsRestoreExactly_data()
{
    QTest::addColumn<QByteArray>("name");
    // Stored without encoding its percent sign, this name would come back with a space in place of
    // "%20".
    QTest::newRow("percent-in-name") << QByteArray("50%20off.jpg");
    QTest::newRow("space-and-marks") << QByteArray("a b#?&+.jpg");
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // would become part of \x9f.
    QTest::newRow("umlaut") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                          "e.gif");
    QTest::newRow("not-utf8") << QByteArray("\xff.bmp");
}

// A file trashed here is listed and restored by trash-cli at its exact path.
void tst_trash::otherToolsRestoreExactly()
{
    QFETCH(QByteArray, name);
    // Declared before the guard below, so the guard runs first on leaving and empties the folder
    // ahead of this object's own removal.
    QTemporaryDir dir;
    // Qt cannot remove names that are not UTF-8.
    const auto cleanup = qScopeGuard([&] { std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString()); });
    const QByteArray data = nativeIn(dir, "data");
    const QByteArray folder = nativeIn(dir, "pics");
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const QByteArray file = folder + '/' + name;
    QVERIFY(writeBytes(file, "picture bytes"));
    // A neighbour that would look the same once decoded lossily.
    const QByteArray twin = folder + "/\xef\xbf\xbd.bmp";
    // EF BF BD is U+FFFD, which Qt puts in place of a lone FF byte. Had the "not-utf8" path gone
    // through text, it would have named this file instead.
    QVERIFY(writeBytes(twin, "twin"));

    QString error;
    QVERIFY2(Trash({data, ::getuid()}).moveToTrash(pathFromNative(file), &error), qPrintable(error));
    QVERIFY(!exists(file));
    QCOMPARE(readBytes(twin), QByteArray("twin"));
    QVERIFY(exists(data + "/Trash/files/" + name));
    struct stat st;
    QVERIFY(::stat((data + "/Trash").constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    const QByteArray info = readBytes(data + "/Trash/info/" + name + ".trashinfo");
    // Skips the newline and "Path=", 1 + 5 characters, to reach the first byte of the value.
    const qsizetype at = info.indexOf("\nPath=") + 6;
    QCOMPARE(QByteArray::fromPercentEncoding(info.mid(at, info.indexOf('\n', at) - at)), file);
    // trash-cli reads the recorded path as UTF-8 text, so it can only bring
    // back names that are text; the record itself holds the exact bytes.
    if (!QString::fromUtf8(name).contains(QChar::ReplacementCharacter)) {
        QVERIFY2(trashCli(trashList, {}, data).contains(file), trashCli(trashList, {}, data).constData());
        // Answers the prompt with entry 0, the single file this test trashed from that folder.
        trashCli(trashRestore, {QFile::decodeName(folder)}, data, "0\n");
        QCOMPARE(readBytes(file), QByteArray("picture bytes"));
        QCOMPARE(readBytes(twin), QByteArray("twin"));
    }
}

void tst_trash::sameNameTwiceKeepsBoth()
{
    QTemporaryDir dir;
    const QByteArray data = nativeIn(dir, "data");
    const QByteArray file = nativeIn(dir, "sky.jpg");
    const Trash trash({data, ::getuid()});
    QString error;
    QVERIFY(writeBytes(file, "first"));
    QVERIFY2(trash.moveToTrash(pathFromNative(file), &error), qPrintable(error));
    QVERIFY(writeBytes(file, "second"));
    QVERIFY2(trash.moveToTrash(pathFromNative(file), &error), qPrintable(error));
    QCOMPARE(readBytes(data + "/Trash/files/sky.jpg"), QByteArray("first"));
    // The number goes before the suffix, so the second sky.jpg is kept as sky.2.jpg and still ends
    // in .jpg.
    QCOMPARE(readBytes(data + "/Trash/files/sky.2.jpg"), QByteArray("second"));
    // Each file keeps its own info file: the second request must not take over the first one's.
    for (const char* entry : {"sky.jpg", "sky.2.jpg"})
        QVERIFY2(readBytes(data + "/Trash/info/" + entry + ".trashinfo").contains("Path=" + file + '\n'), entry);
}

void tst_trash::unusableTrashLeavesFileAndWorkingFolder_data()
{
    QTest::addColumn<QByteArray>("plainFile"); // what is a plain file where a folder must be
    QTest::addColumn<QByteArray>("dataHome");
    QTest::newRow("data-home-is-a-file") << QByteArray("data") << QByteArray("data");
    QTest::newRow("trash-is-a-file") << QByteArray("data/Trash") << QByteArray("data");
    QTest::newRow("files-is-a-file") << QByteArray("data/Trash/files") << QByteArray("data");
    QTest::newRow("info-is-a-file") << QByteArray("data/Trash/info") << QByteArray("data");
    // An empty data home makes the test pass "relative/share", which would resolve inside the
    // working folder.
    QTest::newRow("relative-data-home") << QByteArray() << QByteArray();
}

// No usable trash: the file stays, nothing appears in the working folder.
void tst_trash::unusableTrashLeavesFileAndWorkingFolder()
{
    QFETCH(QByteArray, plainFile);
    QFETCH(QByteArray, dataHome);
    QTemporaryDir dir, work;
    if (!plainFile.isEmpty()) {
        // For "data" there is no slash, so -1 is raised to 0 and the parent is empty;
        // "data/Trash/files" gives "data/Trash", which has to exist before the plain file can be
        // written.
        const QByteArray parent = plainFile.left(qMax<qsizetype>(0, plainFile.lastIndexOf('/')));
        if (!parent.isEmpty())
            QVERIFY(QDir().mkpath(QFile::decodeName(nativeIn(dir, parent))));
        QVERIFY(writeBytes(nativeIn(dir, plainFile), "not a folder"));
    }
    const QByteArray file = nativeIn(dir, "keep.jpg");
    QVERIFY(writeBytes(file, "keep me"));
    const QString old = QDir::currentPath();
    // An empty working folder shows up anything created through a relative path.
    QDir::setCurrent(work.path());
    QString error;
    const bool moved = Trash({dataHome.isEmpty() ? QByteArray("relative/share") : nativeIn(dir, dataHome), ::getuid()})
                           .moveToTrash(pathFromNative(file), &error);
    // Put back before the checks: a failing check returns at once, and later tests would start in
    // a folder that is removed with this one.
    QDir::setCurrent(old);
    QVERIFY(!moved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(file), QByteArray("keep me"));
    QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // A refused move must leave no record behind, even where the info folder itself was usable, as
    // in the "files-is-a-file" row.
    QVERIFY(!exists(nativeIn(dir, "data/Trash/info/keep.jpg.trashinfo")));
}

void tst_trash::topdirTrashRules_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected"); // relative to the top folder; empty: refused
    QTest::newRow("no-shared-trash") << ""
                                     << ".Trash-UID";
    QTest::newRow("sticky-shared-trash") << "sticky"
                                         << ".Trash/UID";
    QTest::newRow("shared-trash-not-sticky") << "plain"
                                             << ".Trash-UID";
    QTest::newRow("shared-trash-is-a-link") << "link"
                                            << ".Trash-UID";
    QTest::newRow("own-trash-is-a-link") << "own-link"
                                         << "";
}

void tst_trash::topdirTrashRules()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray elsewhere = top + "/elsewhere";
    // chmod follows mkdir because the umask can strip bits from mkdir's mode. The folder is sticky
    // so that the "link" row is turned down for being a link, not for lacking the sticky bit.
    QVERIFY(::mkdir(elsewhere.constData(), 01777) == 0 && ::chmod(elsewhere.constData(), 01777) == 0);
    if (setup == "sticky")
        QVERIFY(::mkdir((top + "/.Trash").constData(), 0777) == 0 &&
                ::chmod((top + "/.Trash").constData(), 01777) == 0);
    else if (setup == "plain")
        QVERIFY(::mkdir((top + "/.Trash").constData(), 0777) == 0);
    else if (setup == "link")
        QVERIFY(::symlink(elsewhere.constData(), (top + "/.Trash").constData()) == 0);
    else if (setup == "own-link")
        QVERIFY(::symlink(elsewhere.constData(), (top + "/.Trash-" + uid).constData()) == 0);
    QString error;
    const QByteArray got = Trash::topdirTrash(top, ::getuid(), &error);
    if (expected.isEmpty()) {
        QVERIFY(got.isEmpty());
        QVERIFY(!error.isEmpty());
    } else {
        // With user id 1000, ".Trash/UID" stands for .Trash/1000 below the top folder.
        QCOMPARE(got, top + '/' + expected.toUtf8().replace("UID", uid));
        struct stat st;
        // The returned folder must already exist, and lstat makes sure it is a real folder and not
        // a link to one.
        QVERIFY(::lstat(got.constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
    QVERIFY(!exists(elsewhere + '/' + uid)); // nothing followed a link
}

// /dev/shm is a separate mount on Linux: a file there goes to its own trash,
// recorded relative to the mount's top folder.
void tst_trash::fileOnAnotherMountUsesThatMountsTrash()
{
    QTemporaryDir dir;
    struct stat tmp, shm;
    // If the temporary folder is on the same device as /dev/shm, no mount is crossed and there is
    // nothing to test.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0)
        QSKIP("needs /dev/shm as a writable mount of its own");
    QTemporaryDir other(QStringLiteral("/dev/shm/mf-trash-XXXXXX"));
    QVERIFY(other.isValid());
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray mountTrash = "/dev/shm/.Trash-" + uid;
    // This is the user's real trash on that mount, so its folders are removed afterwards only if
    // they were not there before.
    const bool hadTrash = exists(mountTrash);
    const QByteArray folder = QFile::encodeName(other.path());
    const QByteArray file = folder + "/50 off.jpg";
    QVERIFY(writeBytes(file, "on tmpfs"));
    QString error;
    const bool moved = Trash({nativeIn(dir, "data"), ::getuid()}).moveToTrash(pathFromNative(file), &error);
    const QByteArray entry = mountTrash + "/files/50 off.jpg";
    // The record is read before the clean-up deletes it, and the checks wait until after, so a
    // failure leaves nothing on the shared mount.
    const QByteArray info = readBytes(mountTrash + "/info/50 off.jpg.trashinfo");
    // Drops the mount's prefix: /dev/shm/mf-trash-abc becomes mf-trash-abc.
    const QByteArray rel = folder.mid(QByteArrayLiteral("/dev/shm/").size());
    ::unlink(entry.constData());
    ::unlink((mountTrash + "/info/50 off.jpg.trashinfo").constData());
    if (!hadTrash) {
        ::rmdir((mountTrash + "/files").constData());
        ::rmdir((mountTrash + "/info").constData());
        ::rmdir(mountTrash.constData());
    }
    QVERIFY2(moved, qPrintable(error));
    QVERIFY(!exists(file));
    QVERIFY2(info.contains("\nPath=" + Trash::encodePath(rel + "/50 off.jpg") + '\n'), info.constData());
    // The home trash must not even be created when the mount's own trash takes the file.
    QVERIFY(!exists(nativeIn(dir, "data/Trash")));
}

void tst_trash::encodingAndDate()
{
    // The percent sign itself becomes %25, so "%20" in a name turns into "%2520", while slashes
    // stay as separators.
    QCOMPARE(Trash::encodePath("/p/50%20off & more.jpg"), QByteArray("/p/50%2520off%20%26%20more.jpg"));
    // Bytes are encoded one by one without decoding, so an invalid FF survives next to a valid
    // two-byte character.
    QCOMPARE(Trash::encodePath("/p/\xff\xc3\xbc"), QByteArray("/p/%FF%C3%BC"));
    // Single-digit hour, minute and second show that the fields are padded with zeros.
    const QDateTime when(QDate(2026, 12, 22), QTime(7, 5, 9), Qt::LocalTime);
    QCOMPARE(Trash::trashInfo("/p/a b.jpg", when),
             QByteArray("[Trash Info]\nPath=/p/a%20b.jpg\nDeletionDate=2026-12-22T07:05:09\n"));
    // Only the shape is checked, since the local hour depends on the machine's time zone. The
    // newline must follow the seconds directly, so a trailing "Z" or offset would fail the match.
    const QByteArray utcNoon = Trash::trashInfo("/x", QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    QVERIFY(QRegularExpression(QStringLiteral("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"))
                .match(QString::fromLatin1(utcNoon))
                .hasMatch());
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(tst_trash)
#include "tst_trash.moc"
