// How a start finds the running program and what crosses between them: the
// hand-over's message on the per-user socket, the paths the running program
// opens from it, the runtime folder the socket lives in, and the socket
// itself between two threads (the running program's and a second start's).
// The whole road between two real programs, on the session bus and without
// it, is tried by handover-test.sh.
#include "core/FileUri.h"
#include "core/NativePath.h"
#include "instance/HandOverWire.h"
#include "instance/LocalDelivery.h"
#include "instance/LocalListener.h"
#include "instance/RuntimeFolder.h"

#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mf;

// Being a metatype lets a HandOver travel in a QVariant, which both the data column read by QFETCH
// and the argument recorded by QSignalSpy need.
Q_DECLARE_METATYPE(mf::HandOver)

class tst_instance : public QObject {
    Q_OBJECT
private slots:
    void messagesRoundTrip_data();
    void messagesRoundTrip();
    void everyBeginningIsIncomplete();
    void invalidMessagesAreVoid_data();
    void invalidMessagesAreVoid();
    void handedOverPathsOpenAsAFirstStart_data();
    void handedOverPathsOpenAsAFirstStart();
    void runtimeFolderMustBePrivate();
    void socketHandsOverBetweenThreads();
    void staleSocketIsReplaced();
    void badMessageIsDroppedAndTheNextTaken();
    void anotherUserIsRefused();
};

namespace {

// The byte 0xE9 would open a three-byte UTF-8 sequence, but a space follows, so it cannot be
// decoded. The name comes through only if the path functions carry the raw byte into text and
// back. The space also ends the hex escape in the literal.
QString weirdName()
{
    // A name that is not UTF-8 (Latin-1 "café") with a space and a percent sign.
    return pathFromNative(QByteArray("caf\xe9 100%"));
}

} // namespace

void tst_instance::messagesRoundTrip_data()
{
    QTest::addColumn<HandOver>("handOver");
    QTest::newRow("come to the front only") << HandOver{};
    QTest::newRow("a folder") << HandOver{{QString::fromLatin1(fileUri("/pics/walls/"))}, {}, {}};
    // The URI has to hide all three odd characters: a field of the message takes no space and no
    // byte above ASCII, and a bare percent sign would read as the start of an escape.
    QTest::newRow("non-UTF-8 picture, tokens")
        << HandOver{{QString::fromLatin1(fileUri("/pics/" + weirdName() + ".bmp"))},
                    "launcher-1234-host-marrowfen_TIME98765",
                    "wl:token/abc=="};
    QTest::newRow("several") << HandOver{{"file:///a", "file:///b%20c", "file:///d"}, {}, "t"};
}

void tst_instance::messagesRoundTrip()
{
    QFETCH(HandOver, handOver);
    HandOver read;
    QString why;
    QCOMPARE(HandOverWire::decode(HandOverWire::encode(handOver), &read, &why), HandOverWire::Read::Complete);
    QCOMPARE(read, handOver);
}

void tst_instance::everyBeginningIsIncomplete()
{
    // The message comes in pieces: none of them is taken for a whole or for garbage.
    const QByteArray whole = HandOverWire::encode({{"file:///x/y"}, "id_TIME1", {}});
    // n starts at 0 and stops one short of the whole, so no bytes at all also count as a message
    // still coming. A reader can therefore call decode after each piece it gets.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        HandOver read;
        QCOMPARE(HandOverWire::decode(whole.left(n), &read), HandOverWire::Read::Incomplete);
    }
}

void tst_instance::invalidMessagesAreVoid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = "marrowfen-browser hand-over 1\n";
    QTest::newRow("another program's") << QByteArray("GET / HTTP/1.0\r\n");
    QTest::newRow("another version") << QByteArray("marrowfen-browser hand-over 2\nend\n");
    QTest::newRow("a control byte") << head + "uri file:///a\tb\nend\n";
    // The line has no end yet, but the bad byte already decides: the answer is Invalid, not
    // Incomplete, so nobody waits for the rest.
    QTest::newRow("a control byte, unfinished") << head + "uri file:///a\x01";
    QTest::newRow("a space in a field") << head + "uri file:///a b\nend\n";
    QTest::newRow("a byte above ASCII") << head + "uri file:///caf\xc3\xa9\nend\n";
    QTest::newRow("an empty field") << head + "uri \nend\n";
    QTest::newRow("an unknown line") << head + "exec rm -rf /\nend\n";
    QTest::newRow("a token twice") << head + "startup-id a\nstartup-id b\nend\n";
    QTest::newRow("bytes after the end") << head + "end\nuri file:///a\n";
    // The filler alone is as long as the limit, so with the lines around it the message goes over.
    // It is well formed otherwise, which leaves its length as the ground for refusing it.
    QTest::newRow("too long") << head + "uri file:///" + QByteArray(HandOverWire::kMaxBytes, 'a') + "\nend\n";
}

void tst_instance::invalidMessagesAreVoid()
{
    QFETCH(QByteArray, bytes);
    HandOver read;
    QString why;
    QCOMPARE(HandOverWire::decode(bytes, &read, &why), HandOverWire::Read::Invalid);
    QVERIFY(!why.isEmpty());
}

void tst_instance::handedOverPathsOpenAsAFirstStart_data()
{
    QTest::addColumn<QString>("uri"); // "%1": the test's folder
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a folder") << "%1/pics"
                              << "%1/pics/"
                              << ""
                              << "" << false;
    QTest::newRow("a picture") << "%1/pics/a.bmp"
                               << "%1/pics/"
                               << "a.bmp"
                               << "" << false;
    QTest::newRow("a picture not UTF-8") << "%1/pics/" + weirdName() << "%1/pics/" << weirdName() << "" << false;
    QTest::newRow("gone") << "%1/gone"
                          << ""
                          << ""
                          << "%1/gone" << false;
    // Never an option, a path of the running program's own, or another scheme.
    QTest::newRow("an option") << "--set-background=%1/pics/a.bmp"
                               << ""
                               << ""
                               << "" << true;
    QTest::newRow("a relative path") << "pics"
                                     << ""
                                     << ""
                                     << "" << true;
    QTest::newRow("another scheme") << "https://example.org/a.bmp"
                                    << ""
                                    << ""
                                    << "" << true;
    QTest::newRow("a zero byte") << "file://%1/pics%00/a.bmp"
                                 << ""
                                 << ""
                                 << "" << true;
    QTest::newRow("another machine") << "file://elsewhere%1/pics"
                                     << ""
                                     << ""
                                     << "" << true;
}

void tst_instance::handedOverPathsOpenAsAFirstStart()
{
    QFETCH(QString, uri);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, missing);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("pics")));
    // Should open fail it gives -1, and closing -1 fails as well, so the one comparison covers
    // both calls.
    for (const QString& name : {QStringLiteral("a.bmp"), weirdName()})
        QCOMPARE(::close(::open(pathToNative(dir.filePath("pics/" + name)).constData(), O_CREAT | O_WRONLY, 0600)), 0);
    // Qt's own removal cannot reach a name that is not UTF-8.
    const auto removeWeird =
        qScopeGuard([&] { ::unlink(pathToNative(dir.filePath("pics/" + weirdName())).constData()); });
    const QString root = dir.path();
    const auto in = [&root](QString text) { return text.replace(QLatin1String("%1"), root); };
    // Paths go as their URIs, the way a second start sends them.
    const QString sent = uri.startsWith(QLatin1Char('%')) ? QString::fromLatin1(fileUri(in(uri))) : in(uri);
    const StartRequest r = HandOver{{sent}, {}, {}}.request();
    QCOMPARE(r.action == StartRequest::Action::Refuse, refused);
    if (refused) {
        QVERIFY(!r.output.isEmpty());
        return;
    }
    QCOMPARE(r.folder, in(folder));
    QCOMPARE(r.file, file);
    QCOMPARE(r.missing, in(missing));
}

void tst_instance::runtimeFolderMustBePrivate()
{
    QTemporaryDir dir;
    const QString priv = dir.filePath("private"), open = dir.filePath("open"), link = dir.filePath("link"),
                  file = dir.filePath("file");
    QVERIFY(QDir().mkpath(priv) && QDir().mkpath(open));
    QCOMPARE(::chmod(pathToNative(priv).constData(), 0700), 0);
    QCOMPARE(::chmod(pathToNative(open).constData(), 0755), 0);
    // The link's target is the folder that passes, so what is refused here is the link itself.
    QVERIFY(QFile::link(priv, link));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    const struct {
        QString value;
        QString path; // empty: not used
        bool said;    // a notice says why
    } cases[] = {
        {{}, {}, false},  {priv, priv, true}, {priv + "//", priv, true}, {"run", {}, true},
        {open, {}, true}, {link, {}, true},   {file, {}, true},          {dir.filePath("gone"), {}, true},
    };
    for (const auto& c : cases) {
        // An environment made from nothing, so the real XDG_RUNTIME_DIR of whoever runs the test
        // plays no part. The row without a value leaves the variable unset.
        QProcessEnvironment e;
        if (!c.value.isEmpty())
            e.insert("XDG_RUNTIME_DIR", c.value);
        const RuntimeFolder found = RuntimeFolder::find(e);
        QVERIFY2(found.path == c.path, qPrintable(c.value));
        // A reason is expected just where no path is found and the row asks for one. For the
        // private folder the path is set, so why must be empty; for "run" the path is empty and
        // said is true, so why must hold text. An unset variable gives neither path nor reason.
        QVERIFY2(found.why.isEmpty() == (!c.said || !c.path.isEmpty()), qPrintable(c.value + ": " + found.why));
    }
}

void tst_instance::socketHandsOverBetweenThreads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s");
    LocalListener listener;
    QString why;
    QVERIFY2(listener.listen(path, &why), qPrintable(why));
    struct stat st {};
    QCOMPARE(::stat(pathToNative(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u); // the owner's only
    QSignalSpy arrived(&listener, &LocalListener::arrived);
    const HandOver sent{{QString::fromLatin1(fileUri("/p/" + weirdName()))}, "id_TIME5", {}};
    // The sender waits for the answer, so it runs on a pool thread, while QTRY_VERIFY keeps this
    // thread's event loop going for the listener. Called directly, it would hold up the very
    // thread that has to answer it.
    QFuture<Delivery> delivery = QtConcurrent::run([&] { return deliverLocally(path, sent, 5000); });
    QTRY_VERIFY(delivery.isFinished());
    QCOMPARE(delivery.result().outcome, Delivery::Outcome::Delivered);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.at(0).at(0).value<HandOver>(), sent);
    // Nobody there: no socket at all.
    QCOMPARE(deliverLocally(dir.filePath("none"), sent, 1000).outcome, Delivery::Outcome::NoneThere);
}

void tst_instance::staleSocketIsReplaced()
{
    // A run that crashed left its socket file: nobody answers there, and the
    // next first start listens in its place.
    QTemporaryDir dir;
    const QString path = dir.filePath("s");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, pathToNative(path).constData());
        // bind creates the file and close does not remove it, which leaves the same state as a
        // crash: a socket file with no process behind it.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::listen(fd, 1), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(deliverLocally(path, {}, 1000).outcome, Delivery::Outcome::NoneThere);
    LocalListener listener;
    QString why;
    // bind fails on a path that already exists, so listen can succeed here only by getting the
    // leftover file out of the way.
    QVERIFY2(listener.listen(path, &why), qPrintable(why));
    QSignalSpy arrived(&listener, &LocalListener::arrived);
    QFuture<Delivery> delivery = QtConcurrent::run([&] { return deliverLocally(path, {}, 5000); });
    QTRY_VERIFY(delivery.isFinished());
    QCOMPARE(delivery.result().outcome, Delivery::Outcome::Delivered);
    QCOMPARE(arrived.size(), 1);
}

void tst_instance::badMessageIsDroppedAndTheNextTaken()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s");
    LocalListener listener;
    QString why;
    QVERIFY2(listener.listen(path, &why), qPrintable(why));
    QSignalSpy arrived(&listener, &LocalListener::arrived);
    // Garbage, then a message left unfinished: neither is answered nor taken.
    auto raw = [&](const QByteArray& bytes) {
        return QtConcurrent::run([path, bytes] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strcpy(a.sun_path, pathToNative(path).constData());
            // The comparisons below expect an empty array, so a failed connection cannot pass for
            // a message that was dropped.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                return QByteArray("no connection");
            (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
            ::shutdown(fd, SHUT_WR);
            QByteArray answer(16, '\0');
            // With the writing side shut the listener sees the end of the input, and this read
            // waits until it answers or closes. Closing gives 0 and an error gives -1; both come
            // back as an empty array.
            const ssize_t n = ::read(fd, answer.data(), size_t(answer.size()));
            ::close(fd);
            return answer.left(n < 0 ? 0 : n);
        });
    };
    QFuture<QByteArray> garbage = raw("GET / HTTP/1.0\r\n\r\n");
    QFuture<QByteArray> unfinished = raw("marrowfen-browser hand-over 1\nuri file:///a\n");
    QTRY_VERIFY(garbage.isFinished());
    QCOMPARE(garbage.result(), QByteArray());
    // The wait is longer than the macro's usual five seconds, to leave the listener time to give
    // up on a message that stays unfinished.
    QTRY_VERIFY_WITH_TIMEOUT(unfinished.isFinished(), 8000);
    QCOMPARE(unfinished.result(), QByteArray());
    QCOMPARE(arrived.size(), 0);
    QFuture<Delivery> delivery = QtConcurrent::run([&] { return deliverLocally(path, {{"file:///b"}, {}, {}}, 5000); });
    QTRY_VERIFY(delivery.isFinished());
    QCOMPARE(delivery.result().outcome, Delivery::Outcome::Delivered);
    QCOMPARE(arrived.size(), 1);
}

void tst_instance::anotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to connect as another user");
    // The socket's and its folder's permissions keep other users out; should
    // they ever let one in (here: opened on purpose), the listener still
    // refuses a peer that is not this user.
    QTemporaryDir dir;
    const QString path = dir.filePath("s");
    LocalListener listener;
    QString why;
    QVERIFY2(listener.listen(path, &why), qPrintable(why));
    // On Linux, connecting takes write permission on the socket file and search permission on its
    // folder. Both are granted here, so the refusal has to come from the listener.
    QCOMPARE(::chmod(pathToNative(path).constData(), 0666), 0);
    QCOMPARE(::chmod(pathToNative(dir.path()).constData(), 0711), 0);
    QSignalSpy arrived(&listener, &LocalListener::arrived);
    // Made before the fork, so the child is left with little more than system calls. The message
    // is a valid one, which leaves the sender's user as the ground for refusing it.
    const QByteArray folder = pathToNative(dir.path()), message = HandOverWire::encode({{"file:///x"}, {}, {}});
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: the folder is entered while still root, because folders above it may
        // be closed to the other user, and the groups are set before setuid, which gives up the
        // right to change them.
        if (::chdir(folder.constData()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0)
            ::_exit(126);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, "s");
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            ::_exit(125);
        (void)!::write(fd, message.constData(), size_t(message.size()));
        // The exit status carries the outcome to the parent: 126 for a failed change of user, 125
        // for no connection, 1 for an answer, 0 for none. _exit ends the child without running the
        // exit handlers it copied from the parent.
        char answer[8];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    int status = -1;
    bool ended = false; // waitpid reaps once: the macro asks again after success
    // WNOHANG keeps the parent from blocking: the child is waiting for the listener, which lives
    // in this thread and works while the macro runs the event loop. A plain wait would leave each
    // waiting for the other.
    QTRY_VERIFY(ended || (ended = ::waitpid(child, &status, WNOHANG) == child));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // connected, and answered nothing
    QCOMPARE(arrived.size(), 0);
}

QTEST_GUILESS_MAIN(tst_instance)
#include "tst_instance.moc"
