// The file list's orders in the real main window on a real X server: header
// clicks, the header's menu, the settings file across a restart, and the
// preview's and the viewer's stepping.

#include "common/MainWindowFixture.h"
#include "core/NativePath.h"
#include "viewer/frmDisplay.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cstdio>
#include <utime.h>

using namespace mf;

namespace {

// A name whose bytes are not UTF-8 (Latin-1 0xE9): shown as "\uFFFDt.bmp".
const QString kStray = QString(QChar(0xDCE9)) + QStringLiteral("t.bmp");

struct Sample {
    QString name;
    QSize size; // the file's bytes grow with it (a GIF of 5 x 5 is the smallest)
    int mtime;
};

const Sample kPictures[] = {
    {QStringLiteral("img10.bmp"), {40, 30}, 1000}, {QStringLiteral("img2.bmp"), {10, 10}, 6000},
    {QStringLiteral("IMG2.bmp"), {20, 10}, 3000},  {QStringLiteral("Img3.bmp"), {30, 30}, 2000},
    {QStringLiteral("a.bmp"), {50, 40}, 5000},     {kStray, {15, 15}, 4000},
    {QStringLiteral("b.gif"), {5, 5}, 7000},
};

// Digits as numbers, case ignored (the exact name breaks the tie), the stray
// byte after the letters.
const QStringList kByName{"a.bmp", "b.gif", "IMG2.bmp", "img2.bmp", "Img3.bmp", "img10.bmp", kStray};
const QStringList kBySize{"b.gif", "img2.bmp", "IMG2.bmp", kStray, "Img3.bmp", "img10.bmp", "a.bmp"};
const QStringList kByDate{"img10.bmp", "Img3.bmp", "IMG2.bmp", kStray, "a.bmp", "img2.bmp", "b.gif"};
const QStringList kByType{"a.bmp", "IMG2.bmp", "img2.bmp", "Img3.bmp", "img10.bmp", kStray, "b.gif"};

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// A click of the menu's Sort By Type in a list of header clicks.
constexpr int kTypeItem = -1;

struct Fixture : test::MainWindowFixture {
    QString pics;

    Fixture()
    {
        pics = sandbox.makeDir("pics");
        for (const Sample& p : kPictures) {
            const bool stray = p.name == kStray;
            const QString written =
                sandbox.writePicture("pics/" + (stray ? QStringLiteral("stray.bmp") : p.name), p.size, Qt::darkCyan);
            const QString path = pics + p.name;
            if (stray)
                std::rename(written.toUtf8().constData(), pathToNative(path).constData());
            const utimbuf times{p.mtime, p.mtime};
            ::utime(pathToNative(path).constData(), &times);
        }
    }

    frmMain& openAt()
    {
        frmMain& window = open();
        test::showFolder(window, pics);
        return window;
    }
    QTreeView* list() const { return control<QTreeView>(*w, "lvFiles"); }
    QHeaderView* header() const { return list()->header(); }

    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < w->fileModel().rowCount(); ++r)
            out << w->fileModel().text(r);
        return out;
    }
    QStringList hidden() const
    {
        QStringList out;
        for (int i = 0; i < w->files().ListCount(); ++i)
            out << w->files().List(i);
        return out;
    }

    // A person's click on a column's header.
    void clickHeader(int section) const
    {
        QHeaderView* h = header();
        const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    // A right-click on the header, then a click on an item of its menu.
    bool chooseFromMenu(const QString& text) const
    {
        QHeaderView* h = header();
        QMenu* menu = h->findChild<QMenu*>("mnuSortPopUp");
        const QPoint at(h->sectionViewportPosition(1) + 5, h->height() / 2);
        // What the window system makes of a right-button press there.
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, h->viewport()->mapToGlobal(at));
        QApplication::sendEvent(h->viewport(), &press);
        if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
            return false;
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
            }
        return false;
    }
    QString storedOrder() const
    {
        return QSettings(sandbox.settingsFile(), QSettings::IniFormat).value("Settings/FileOrder").toString();
    }
};

} // namespace

class tst_sortorders : public QObject {
    Q_OBJECT
private slots:
    void headerClicksReorderTheRows_data();
    void headerClicksReorderTheRows();
    void reSortKeepsTheCurrentFileInView();
    void orderSurvivesARestart();
    void steppingFollowsTheOrder();
};

void tst_sortorders::headerClicksReorderTheRows_data()
{
    QTest::addColumn<QList<int>>("clicks"); // header sections; kTypeItem for the menu's Type
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("indicator");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("stored");

    QTest::newRow("as listed") << QList<int>{} << kByName << 0 << false << "";
    QTest::newRow("name reversed") << QList<int>{0} << reversed(kByName) << 0 << true << "name descending";
    QTest::newRow("name twice") << QList<int>{0, 0} << kByName << 0 << false << "name ascending";
    QTest::newRow("size") << QList<int>{1} << kBySize << 1 << false << "size ascending";
    QTest::newRow("size reversed") << QList<int>{1, 1} << reversed(kBySize) << 1 << true << "size descending";
    QTest::newRow("date") << QList<int>{2} << kByDate << 2 << false << "date ascending";
    QTest::newRow("date after size") << QList<int>{1, 1, 2, 2} << reversed(kByDate) << 2 << true << "date descending";
    QTest::newRow("type") << QList<int>{kTypeItem} << kByType << 0 << false << "type ascending";
    QTest::newRow("type reversed on its column")
        << QList<int>{kTypeItem, 0} << reversed(kByType) << 0 << true << "type descending";
}

// The rows, the hidden list and the header's indicator follow the clicks;
// the current and selected file stays current and selected.
void tst_sortorders::headerClicksReorderTheRows()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, expected);
    QFETCH(int, indicator);
    QFETCH(bool, descending);
    QFETCH(QString, stored);
    Fixture f;
    frmMain& w = f.openAt();
    QCOMPARE(f.rows(), kByName);
    w.setCurrentRow(int(kByName.indexOf("Img3.bmp")), true);

    for (const int click : clicks) {
        if (click == kTypeItem)
            QVERIFY(f.chooseFromMenu("Sort By &Type"));
        else
            f.clickHeader(click);
    }
    QCOMPARE(f.rows(), expected);
    QCOMPARE(f.hidden(), expected);
    QCOMPARE(f.header()->sortIndicatorSection(), indicator);
    QCOMPARE(f.header()->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QVERIFY(f.header()->isSortIndicatorShown());
    const bool byType = stored.startsWith("type");
    QCOMPARE(w.fileModel().headerData(0, Qt::Horizontal).toString(),
             byType ? QStringLiteral("Type, Name") : QStringLiteral("File Name"));
    QCOMPARE(w.currentText(), QStringLiteral("Img3.bmp"));
    QVERIFY(f.list()->selectionModel()->isRowSelected(w.currentRow(), QModelIndex()));
    QCOMPARE(f.storedOrder(), stored);
}

// In a folder longer than the list, the current file stays in view when a
// re-sort takes it to the other end.
void tst_sortorders::reSortKeepsTheCurrentFileInView()
{
    Fixture f;
    for (int i = 0; i < 300; ++i)
        f.sandbox.writeBytes(QStringLiteral("pics/f%1.bmp").arg(i), QByteArray(i + 1, 'x'));
    frmMain& w = f.openAt();
    QCOMPARE(w.fileModel().rowCount(), 307);
    w.setCurrentRow(0, true);
    const QString first = w.currentText();
    QVERIFY(f.list()->viewport()->rect().intersects(f.list()->visualRect(f.list()->currentIndex())));
    f.clickHeader(0);
    QCOMPARE(w.currentText(), first);
    QCOMPARE(w.currentRow(), 306);
    QVERIFY(f.list()->viewport()->rect().contains(f.list()->visualRect(f.list()->currentIndex())));
}

// The order chosen is in the settings file and the next start lists by it;
// a stored order the program does not know lists by name and stays in the
// file until another order is chosen.
void tst_sortorders::orderSurvivesARestart()
{
    Fixture f;
    f.openAt();
    f.clickHeader(1);
    f.clickHeader(1);
    QCOMPARE(f.rows(), reversed(kBySize));
    f.w->close();
    f.w.reset();
    QCOMPARE(f.storedOrder(), QStringLiteral("size descending"));

    f.openAt();
    QCOMPARE(f.rows(), reversed(kBySize));
    QCOMPARE(f.header()->sortIndicatorSection(), 1);
    QCOMPARE(f.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    f.w->close();
    f.w.reset();

    QSettings(f.sandbox.settingsFile(), QSettings::IniFormat).setValue("Settings/FileOrder", "rating ascending");
    f.openAt();
    QCOMPARE(f.rows(), kByName);
    QCOMPARE(f.header()->sortIndicatorSection(), 0);
    QCOMPARE(f.storedOrder(), QStringLiteral("rating ascending"));
    f.clickHeader(2);
    QCOMPARE(f.storedOrder(), QStringLiteral("date ascending"));
}

// Down in the main window and Next in the viewer step in the order shown;
// a re-sort while the viewer is open makes Next go on from its picture's new
// place.
void tst_sortorders::steppingFollowsTheOrder()
{
    Fixture f;
    frmMain& w = f.openAt();
    f.clickHeader(1); // by size
    w.setCurrentRow(0, true);
    control<QToolButton>(w, "cmdDown")->click();
    QCOMPARE(w.currentText(), kBySize[1]);
    QVERIFY(test::previewSettled(w));

    control<QToolButton>(w, "cmdView")->click();
    frmDisplay* viewer = nullptr;
    QTRY_VERIFY((viewer = w.findChild<frmDisplay*>("frmDisplay")) && viewer->isVisible());
    auto shown = [&] {
        if (!QTest::qWaitFor([viewer] { return !viewer->isLoading(); }, 20000))
            return QSize();
        return viewer->picture().naturalSize();
    };
    auto sizeOf = [](const QString& name) {
        for (const Sample& p : kPictures)
            if (p.name == name)
                return p.size;
        return QSize();
    };
    QCOMPARE(shown(), sizeOf(kBySize[1]));
    QToolButton* next = viewer->findChild<QToolButton*>("cmdNext");
    for (int i = 2; i < 5; ++i) {
        next->click();
        QCOMPARE(shown(), sizeOf(kBySize[i]));
    }
    // The viewer shows Img3.bmp, 5th by size and 2nd by date: Next goes on
    // to the 3rd by date, not the 6th.
    QCOMPARE(kBySize[4], QStringLiteral("Img3.bmp"));
    f.clickHeader(2);
    next->click();
    QCOMPARE(shown(), sizeOf(kByDate[2]));
    QVERIFY(sizeOf(kByDate[2]) != sizeOf(kByDate[5]));
    viewer->close();
}

QTEST_MAIN(tst_sortorders)
#include "tst_sortorders.moc"
