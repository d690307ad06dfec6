#include "backgrounds/BackgroundRotation.h"
#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "browser/FolderChanges.h"
#include "browser/ImageList.h"
#include "browser/SortHeader.h"
#include "common/TestSupport.h"
#include "core/FileOrder.h"
#include "core/NativePath.h"

#include <QItemSelectionModel>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

using namespace mf;

namespace {

// Two names whose bytes are not UTF-8 (Latin-1 0x80 and 0xFF before "x"):
// both are shown as "\uFFFDx.jpg", so only their exact names tell them apart.
const QString kStray80 = QString(QChar(0xDC80)) + QStringLiteral("x.jpg");
const QString kStrayFF = QString(QChar(0xDCFF)) + QStringLiteral("x.jpg");

// The files every order is tried on: sizes and times with ties, names with
// digits, letter case, several extensions, none, and stray bytes.
QVector<FileEntry> fixture()
{
    return {
        {QStringLiteral("img10.jpg"), 300, 50, {}},
        {QStringLiteral("img2.jpg"), 100, 40, {}},
        {QStringLiteral("IMG2.jpg"), 100, 10, {}},
        {QStringLiteral("Img3.png"), 200, 30, {}},
        {QStringLiteral("b.GIF"), 300, 20, {}},
        {QStringLiteral("a.gif"), 50, 60, {}},
        {QStringLiteral("README"), 10, 70, {}},
        {kStrayFF, 5, 80, {}},
        {kStray80, 5, 80, {}},
    };
}

QStringList namesOf(const QVector<FileEntry>& files)
{
    QStringList names;
    for (const FileEntry& f : files)
        names << f.name;
    return names;
}

QStringList namesOf(const FileListModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.text(r);
    return names;
}

QVector<FileRow> rowsOf(const QVector<FileEntry>& files)
{
    QVector<FileRow> rows;
    for (const FileEntry& f : files)
        rows.append(FileRow{f, 0});
    return rows;
}

bool writeNative(const QString& path, int bytes)
{
    const int fd = ::open(pathToNative(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray data(bytes, 'x');
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

} // namespace

class tst_fileorder : public QObject {
    Q_OBJECT
private slots:
    void orderText_data();
    void orderText();
    void headerClicks_data();
    void headerClicks();
    void sorts_data();
    void sorts();
    void cLocaleStillSortsNaturally();
    void insertsAtItsPlace();
    void reSortKeepsSelectionAndThumbnails();
    void rotationFollowsTheOrder();
};

void tst_fileorder::orderText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("written"); // as written back

    QTest::newRow("default") << "name ascending" << true << "name ascending";
    QTest::newRow("column alone") << "size" << true << "size ascending";
    QTest::newRow("any case, spaces") << "  Date   DESCENDING " << true << "date descending";
    QTest::newRow("type") << "type descending" << true << "type descending";
    QTest::newRow("unknown column") << "rating ascending" << false << "";
    QTest::newRow("unknown direction") << "name upwards" << false << "";
    QTest::newRow("too many words") << "name ascending now" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void tst_fileorder::orderText()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(QString, written);
    const std::optional<SortOrder> order = SortOrder::fromText(text);
    QCOMPARE(bool(order), known);
    if (order)
        QCOMPARE(order->toText(), written);
}

// A click on a column sorts by it, a second one reverses it; the name
// column reverses the Type order while it is shown there.
void tst_fileorder::headerClicks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("after");

    QTest::newRow("name again") << "name ascending" << 0 << "name descending";
    QTest::newRow("name back") << "name descending" << 0 << "name ascending";
    QTest::newRow("to size") << "name descending" << 1 << "size ascending";
    QTest::newRow("size again") << "size ascending" << 1 << "size descending";
    QTest::newRow("to date") << "size descending" << 2 << "date ascending";
    QTest::newRow("type reversed") << "type ascending" << 0 << "type descending";
    QTest::newRow("type to size") << "type descending" << 1 << "size ascending";
}

void tst_fileorder::headerClicks()
{
    QFETCH(QString, before);
    QFETCH(int, section);
    QFETCH(QString, after);
    const SortOrder from = *SortOrder::fromText(before);
    QCOMPARE(from.clicked(SortHeader::columnOf(section, from)).toText(), after);
}

void tst_fileorder::sorts_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("expected");

    // Digits as numbers, letter case ignored (ties by the exact name, upper
    // case first), stray bytes shown as U+FFFD after the letters and told
    // apart by their bytes.
    const QStringList byName{"a.gif",     "b.GIF",  "IMG2.jpg", "img2.jpg", "Img3.png",
                             "img10.jpg", "README", kStray80,   kStrayFF};
    QStringList reversed = byName;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("name") << "name ascending" << byName;
    QTest::newRow("name descending") << "name descending" << reversed;
    QTest::newRow("size") << "size ascending" << QStringList{kStray80,   kStrayFF,   "README", "a.gif",    "IMG2.jpg",
                                                             "img2.jpg", "Img3.png", "b.GIF",  "img10.jpg"};
    QTest::newRow("size descending") << "size descending"
                                     << QStringList{"img10.jpg", "b.GIF",  "Img3.png", "img2.jpg", "IMG2.jpg",
                                                    "a.gif",     "README", kStrayFF,   kStray80};
    QTest::newRow("date") << "date ascending" << QStringList{"IMG2.jpg", "b.GIF",  "Img3.png", "img2.jpg", "img10.jpg",
                                                             "a.gif",    "README", kStray80,   kStrayFF};
    // By extension without regard to case (none first), then by name.
    QTest::newRow("type") << "type ascending" << QStringList{"README",    "a.gif",  "b.GIF",  "IMG2.jpg", "img2.jpg",
                                                             "img10.jpg", kStray80, kStrayFF, "Img3.png"};
}

// Each order, from the listing's order, its reverse and shuffles: one
// result every time, which the model, a binary search and the hidden list agree on.
void tst_fileorder::sorts()
{
    QFETCH(QString, order);
    QFETCH(QStringList, expected);
    const FileOrder by(*SortOrder::fromText(order), QLocale(QLocale::English));
    QVector<FileEntry> files = fixture();
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 4; ++attempt) {
        QVector<FileEntry> sorted = files;
        by.sort(sorted);
        QCOMPARE(namesOf(sorted), expected);
        // Ranked as a listing ranks them, they sort as numbers: the same order.
        QVector<FileEntry> ranked = files;
        by.rank(ranked);
        by.sort(ranked);
        QCOMPARE(namesOf(ranked), expected);
        // Without keys made in advance the comparison works them out: the same order.
        QVector<FileEntry> unkeyed = files;
        for (FileEntry& f : unkeyed)
            f.keys = {};
        std::sort(unkeyed.begin(), unkeyed.end(),
                  [&by](const FileEntry& a, const FileEntry& b) { return by.less(a, b); });
        QCOMPARE(namesOf(unkeyed), expected);
        // Each file's place in the others is where it is.
        for (int i = 0; i < sorted.size(); ++i) {
            QVector<FileEntry> others = sorted;
            others.remove(i);
            QCOMPARE(by.placeOf(others, sorted[i]), i);
        }
        if (attempt == 0)
            std::reverse(files.begin(), files.end());
        else
            std::shuffle(files.begin(), files.end(), random);
    }
}

// Where the locale is C (a bare environment), names still sort as people
// read them, not by their bytes.
void tst_fileorder::cLocaleStillSortsNaturally()
{
    const FileOrder by(SortOrder{}, QLocale::c());
    QVector<FileEntry> files{{"img10.jpg", 0, 0, {}}, {"b.jpg", 0, 0, {}}, {"A.jpg", 0, 0, {}}, {"img9.jpg", 0, 0, {}}};
    by.sort(files);
    QCOMPARE(namesOf(files), (QStringList{"A.jpg", "b.jpg", "img9.jpg", "img10.jpg"}));
}

// A new file goes to its place under the order in force, whatever it is.
void tst_fileorder::insertsAtItsPlace()
{
    FileListModel model;
    model.setOrder(*SortOrder::fromText("size descending"));
    QVector<FileEntry> files = fixture();
    model.order().rank(files); // as listed
    model.order().sort(files);
    model.setRows(rowsOf(files));
    QSignalSpy inserted(&model, &FileListModel::rowsInserted);
    const FileEntry added{QStringLiteral("new.jpg"), 150, 0, {}};
    // As the folder watch takes it in: seen by a listing before, settled now.
    QVector<FileEntry> listed = files;
    listed.append(added);
    const FolderChanges changes = FolderChanges::compare(model.rows(), listed, {{added.name, added}}, model.order());
    QCOMPARE(changes.added.size(), 1);
    model.applyChanges(changes);
    const int at = changes.added.front().before;
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.text(at), added.name);
    // The hidden list's place for it is the same.
    QCOMPARE(model.order().placeOf(files, added), at);
    QCOMPARE(namesOf(model).mid(at - 1, 3), (QStringList{"Img3.png", "new.jpg", "img2.jpg"}));
    // A re-sort after it (the listed rows ranked, the new one not) keeps
    // the new row where the order puts it.
    model.setOrder(*SortOrder::fromText("name ascending"));
    QCOMPARE(namesOf(model).indexOf("new.jpg"), namesOf(model).indexOf("img10.jpg") + 1);
    model.setOrder(*SortOrder::fromText("date ascending"));
    QCOMPARE(model.text(0), QStringLiteral("new.jpg")); // the oldest

    // Rows a thumbnail build brings in an older order (the list was
    // re-sorted while it ran) go to their places as they come.
    FileListModel built;
    built.setOrder(*SortOrder::fromText("size ascending"));
    QVector<FileEntry> byName = fixture();
    FileOrder(SortOrder{}).sort(byName);
    built.appendRows(rowsOf(byName.mid(0, 4)));
    built.appendRows(rowsOf(byName.mid(4)));
    QVector<FileEntry> bySize = fixture();
    built.order().sort(bySize);
    QCOMPARE(namesOf(built), namesOf(bySize));
}

// A re-sort moves the rows as one layout change: the selection and the
// current row stay on their files, and a thumbnail made again repaints the
// row that shows it now.
void tst_fileorder::reSortKeepsSelectionAndThumbnails()
{
    FileListModel model;
    ImageList images;
    images.setBudget(1, 1); // holds only the picture added last
    QImage picture(25, 25, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVector<FileEntry> files = fixture();
    model.order().sort(files);
    QVector<FileRow> rows = rowsOf(files);
    for (int i = 0; i < rows.size(); ++i)
        rows[i].image = images.add(picture, rows[i].file.name);
    model.setRows(rows);
    model.setImageList(&images);
    QItemSelectionModel selection(&model);
    const auto rowOf = [&model](const QString& name) { return int(namesOf(model).indexOf(name)); };
    selection.setCurrentIndex(model.index(rowOf("img2.jpg"), 0), QItemSelectionModel::NoUpdate);
    for (const char* name : {"a.gif", "img10.jpg"})
        selection.select(model.index(rowOf(name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy resets(&model, &FileListModel::modelReset);

    for (const char* order : {"size ascending", "size descending", "type ascending", "name ascending"}) {
        model.setOrder(*SortOrder::fromText(order));
        QCOMPARE(model.order().order().toText(), QString::fromLatin1(order));
        QCOMPARE(model.text(selection.currentIndex().row()), QStringLiteral("img2.jpg"));
        QStringList selected;
        for (const QModelIndex& i : selection.selectedRows())
            selected << model.text(i.row());
        selected.sort();
        QCOMPARE(selected, (QStringList{"a.gif", "img10.jpg"}));
        QVector<FileEntry> expected = fixture();
        model.order().sort(expected);
        QCOMPARE(namesOf(model), namesOf(expected));
    }
    QCOMPARE(resets.size(), 0);

    // Reversed, the rows showing images 1 and 2 are at the bottom now.
    model.setOrder(*SortOrder::fromText("name descending"));
    QVERIFY(images.image(1).isNull()); // let go: asked for again
    QSignalSpy changed(&model, &FileListModel::dataChanged);
    images.restore(1, picture);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), model.rowCount() - 1);
}

// An in-order rotation steps through its folder in the file list's order.
void tst_fileorder::rotationFollowsTheOrder()
{
    test::Sandbox box;
    const QString folder = box.makeDir("pictures");
    const struct {
        QString name;
        int bytes;
    } files[] = {{"img10.jpg", 30}, {"img2.jpg", 10}, {"Img3.png", 20}, {kStray80, 40}, {"notes.txt", 50}};
    for (const auto& f : files)
        QVERIFY(writeNative(folder + f.name, f.bytes));
    QCOMPARE(BackgroundRotation::picturesIn(folder), (QStringList{"img2.jpg", "Img3.png", "img10.jpg", kStray80}));
    QCOMPARE(BackgroundRotation::picturesIn(folder, *SortOrder::fromText("size descending")),
             (QStringList{kStray80, "img10.jpg", "Img3.png", "img2.jpg"}));
}

QTEST_MAIN(tst_fileorder)
#include "tst_fileorder.moc"
