// The settings dialog, the web links and the About window.

#include "browser/LTDirTree.h"
#include "categories/ModalDriver.h"
#include "categories/frmAddCategory.h"
#include "categories/frmEditCategories.h"
#include "common/ClippedTexts.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "core/AppPaths.h"
#include "core/MemorySettingsStore.h"
#include "core/Twips.h"
#include "decoder/Decoder.h"
#include "dialogs/frmSettings.h"
#include "fileops/frmBrowse.h"
#include "mainwindow/frmMain.h"
#include "ui/ButtonPictures.h"
#include "ui/OpenDocument.h"
#include "ui/frmAbout.h"
#include "ui/frmSplash.h"
#include "viewer/frmDisplay.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace mf;
using mf::test::onModal;

namespace {

// Searches the whole tree below parent by object name. A missing control ends the program instead
// of returning null, so callers use the result without a check.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// What the store holds for a key; "<absent>" when it was never written.
QString stored(const SettingsStore& settings, const char* key)
{
    // Keeps an empty stored text apart from a key that has no value: the first comes back as "",
    // the second as the marker.
    return settings.storedText(QLatin1String(key)).value_or(QStringLiteral("<absent>"));
}

// Counts the number warnings gathered since the list was last cleared, so later checks in one test
// see a running total. Any other message is fatal; a result of 0 therefore means that no message
// at all was shown.
int warnings(const test::RecordingMessages& msgs)
{
    int n = 0;
    for (const test::ShownMessage& m : msgs.shown) {
        if (m.text != QLatin1String("Please Enter A Valid Whole Number") || m.caption != QLatin1String("Warning:") ||
            m.icon != MsgIcon::Exclamation)
            qFatal("unexpected message %s", qPrintable(m.text));
        ++n;
    }
    return n;
}

// A main window over a sandbox, for the commands that open the dialogs.
struct MainFixture : test::MainWindowFixture {
    MainFixture()
    {
        // Written before open(), so the value is already in the store when the main window starts.
        settings.storeText(QStringLiteral("First"), QStringLiteral("False"));
        open();
    }
};

} // namespace

// Tests of a single dialog build it directly over their own store, message recorder and desktop;
// tests of commands go through MainFixture. No state passes from one test to the next, since the
// class has no fields and the fakes are local. Where a command opens a modal dialog, the answer is
// registered with onModal before the command is triggered, because the trigger does not return
// until the dialog has closed.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void splashShowsMainWindowOnce_data();
    void splashShowsMainWindowOnce();
    void settingsLoad_data();
    void settingsLoad();
    void numberTest_data();
    void numberTest();
    void numberTestWhileTyping();
    void settingsOkStores_data();
    void settingsOkStores();
    void settingsOkWithBadSizeStoresNothing();
    void settingsCancelAndFrameCloseStoreNothing();
    void settingsOpenedFromBothCommands_data();
    void settingsOpenedFromBothCommands();

    void mainWindowLinks_data();
    void mainWindowLinks();
    void helpFallsBackToWebSiteWithoutLocalPage();
    void helpPageNamesEveryCommandAndKey();
    void openDocumentForms_data();
    void openDocumentForms();
    void aboutLinks_data();
    void aboutLinks();
    void aboutClosesOnBackgroundClick();
    void aboutLooks();

    void noTextTouchesItsEdge_data();
    void noTextTouchesItsEdge();
    void splashTitleWhole();
    void labelsStandApartFromTheirBoxes_data();
    void labelsStandApartFromTheirBoxes();
    void aboutLinesUp();
};

// ---- Settings -------------------------------------------------------------------

void TestDialogs::settingsLoad_data()
{
    QTest::addColumn<QStringList>("store"); // key=value pairs written first
    QTest::addColumn<bool>("recycle");
    QTest::addColumn<bool>("alwaysLoad");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("width");
    // Warnings raised while the dialog is being built, before anyone has typed.
    QTest::addColumn<int>("warned");
    QTest::newRow("nothing stored") << QStringList() << true << false << "25"
                                    << "25" << 0;
    QTest::newRow("stored values") << QStringList({"DeleteMethod=Delete", "AlwaysLoad=True", "ThumbHeight=40",
                                                   "ThumbWidth=12.5"})
                                   << false << true << "40"
                                   << "12.5" << 0;
    // The comparison is exact: "recycle" is not "Recycle" and selects deletion, while a missing
    // key selects the recycle bin.
    QTest::newRow("recycle in lower case") << QStringList({"DeleteMethod=recycle"}) << false << false << "25"
                                           << "25" << 0;
    // A number is read as a truth value too, and -1 counts as true.
    QTest::newRow("always load as a number") << QStringList({"AlwaysLoad=-1"}) << true << true << "25"
                                             << "25" << 0;
    // Text that is no truth value falls back to false without a message.
    QTest::newRow("always load not a truth value") << QStringList({"AlwaysLoad=maybe"}) << true << false << "25"
                                                   << "25" << 0;
    // Stored sizes reach the boxes unchanged, even when they are not numbers, and each of the two
    // warns once. The empty width shows that an empty stored text is kept as it is and not
    // replaced by the default 25, as a missing key would be.
    QTest::newRow("sizes not numbers warn at load")
        << QStringList({"ThumbHeight=big", "ThumbWidth="}) << true << false << "big"
        << "" << 2;
}

void TestDialogs::settingsLoad()
{
    QFETCH(QStringList, store);
    QFETCH(bool, recycle);
    QFETCH(bool, alwaysLoad);
    QFETCH(QString, height);
    QFETCH(QString, width);
    QFETCH(int, warned);
    MemorySettingsStore settings;
    // Splits at the first equals sign, the rest being the value. "ThumbWidth=" thus stores an
    // empty text under ThumbWidth instead of storing nothing.
    for (const QString& kv : store)
        settings.storeText(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    // The recorder has to exist before the dialog, whose constructor may already report bad stored
    // sizes.
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    frmSettings d(nullptr, msgs, desk, settings);
    QCOMPARE(d.optRecycle->isChecked(), recycle);
    QCOMPARE(d.optDelete->isChecked(), !recycle);
    QCOMPARE(d.chkAlwaysLoad->isChecked(), alwaysLoad);
    QCOMPARE(d.txtHeight->text(), height);
    QCOMPARE(d.txtWidth->text(), width);
    QCOMPARE(warnings(msgs), warned);
}

void TestDialogs::numberTest_data()
{
    // Accepted is a decimal number with an optional sign, point and exponent, and with spaces
    // around it. At least one digit is needed before any exponent, and one after its "e".
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("whole") << "25" << true;
    QTest::newRow("spaces around") << "  25 " << true;
    QTest::newRow("plus sign") << "+3" << true;
    QTest::newRow("negative fraction") << "-3.5" << true;
    QTest::newRow("fraction") << "12.7" << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("trailing point") << "5." << true;
    QTest::newRow("exponent") << "1e3" << true;
    QTest::newRow("signed exponent") << "2.5E-1" << true;
    // The check concerns the form of the text and not its range, so a value above 32767 passes.
    QTest::newRow("beyond 16 bits") << "40000" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only spaces") << "   " << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("digits then letters") << "12a" << false;
    // The decimal separator is the point, whatever the language of the system.
    QTest::newRow("comma") << "1,5" << false;
    QTest::newRow("bare sign") << "-" << false;
    QTest::newRow("double sign") << "--1" << false;
    QTest::newRow("exponent without digits") << "1e" << false;
    QTest::newRow("hexadecimal") << "0x10" << false;
    QTest::newRow("lone point") << "." << false;
    QTest::newRow("inner space") << "1 2" << false;
}

void TestDialogs::numberTest()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    MemorySettingsStore settings;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    frmSettings d(nullptr, msgs, desk, settings);
    // An empty store gives the defaults, which are valid, so the counts below start from zero.
    QCOMPARE(warnings(msgs), 0);
    // Setting the text is enough to run the check; neither OK nor a change of focus is needed.
    d.txtHeight->setText(text);
    QCOMPARE(warnings(msgs), number ? 0 : 1);
    // The count runs on from the height box: bad text in both boxes gives 1 and then 2, which
    // shows that each box is checked on its own.
    d.txtWidth->setText(text);
    QCOMPARE(warnings(msgs), number ? 0 : 2);
    // The text stays as typed and the dialog stays.
    QCOMPARE(d.txtHeight->text(), text);
}

void TestDialogs::numberTestWhileTyping()
{
    MemorySettingsStore settings;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    frmSettings d(nullptr, msgs, desk, settings);
    d.show();
    d.txtWidth->setFocus();
    // With everything selected, one Backspace empties the box in a single change, so there is one
    // warning and not one for each digit of "25".
    d.txtWidth->selectAll();
    QTest::keyClick(d.txtWidth, Qt::Key_Backspace); // "" : warned
    QCOMPARE(warnings(msgs), 1);
    QTest::keyClicks(d.txtWidth, QStringLiteral("3")); // "3"
    QTest::keyClicks(d.txtWidth, QStringLiteral("x")); // "3x": warned
    QTest::keyClick(d.txtWidth, Qt::Key_Backspace);    // "3"
    // The total covers four changes since the show: "" warns, "3" does not, "3x" warns, and going
    // back to "3" does not.
    QCOMPARE(warnings(msgs), 2);
    // A warning does not undo or restore the text, so the user can go on typing from where they
    // were.
    QCOMPARE(d.txtWidth->text(), QStringLiteral("3"));
}

void TestDialogs::settingsOkStores_data()
{
    QTest::addColumn<bool>("recycle");
    QTest::addColumn<bool>("alwaysLoad");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("width");
    // The order must match the list of keys read back in settingsOkStores.
    QTest::addColumn<QStringList>("expected"); // DeleteMethod, AlwaysLoad, ThumbHeight, ThumbWidth
    QTest::newRow("defaults") << true << false << "25"
                              << "25" << QStringList({"Recycle", "False", "25", "25"});
    // Fractions go towards minus infinity and not towards zero: 12.7 becomes 12, but -3.5 becomes
    // -4.
    QTest::newRow("fractions round down") << false << true << "12.7"
                                          << "-3.5" << QStringList({"Delete", "True", "12", "-4"});
    // The same rule close to zero: -0.5 becomes -1, whereas 0.99 becomes 0.
    QTest::newRow("small negative") << true << true << "-0.5"
                                    << "0.99" << QStringList({"Recycle", "True", "-1", "0"});
    // The sign of a negative zero must not reach the store as "-0".
    QTest::newRow("negative zero") << true << false << "-0"
                                   << "-0.0" << QStringList({"Recycle", "False", "0", "0"});
    // What is stored is the number written anew, not the typed text: 1e3 becomes 1000 and the
    // spaces around 7 are gone.
    QTest::newRow("exponent and spaces") << false << false << "1e3"
                                         << " 7 " << QStringList({"Delete", "False", "1000", "7"});
    QTest::newRow("beyond 16 bits stored as typed") << true << false << "40000"
                                                    << "99999.9" << QStringList({"Recycle", "False", "40000", "99999"});
    // 1e20 is beyond a 64-bit integer, so rounding and writing must not pass through one, and the
    // result has to be spelled out in digits without an exponent.
    QTest::newRow("plain decimal for large") << true << false << "1e20"
                                             << "5" << QStringList({"Recycle", "False", "100000000000000000000", "5"});
}

void TestDialogs::settingsOkStores()
{
    QFETCH(bool, recycle);
    QFETCH(bool, alwaysLoad);
    QFETCH(QString, height);
    QFETCH(QString, width);
    QFETCH(QStringList, expected);
    MemorySettingsStore settings;
    // Starts from the opposite of the wanted value, so the box has to be clicked and OK has to
    // replace an existing entry. A dialog that stored nothing would leave the old value and fail.
    settings.storeText(QStringLiteral("AlwaysLoad"), booleanText(!alwaysLoad));
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    frmSettings d(nullptr, msgs, desk, settings);
    d.show();
    // Clicking the radio button that is already chosen leaves it chosen, so no check of the
    // current state is needed here, unlike for the check box below.
    QTest::mouseClick(recycle ? d.optRecycle : d.optDelete, Qt::LeftButton);
    if (d.chkAlwaysLoad->isChecked() != alwaysLoad)
        QTest::mouseClick(d.chkAlwaysLoad, Qt::LeftButton);
    d.txtHeight->setText(height);
    d.txtWidth->setText(width);
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(QStringList({stored(settings, "DeleteMethod"), stored(settings, "AlwaysLoad"),
                          stored(settings, "ThumbHeight"), stored(settings, "ThumbWidth")}),
             expected);
    // These texts are all valid numbers, so neither setting them nor pressing OK may warn.
    QCOMPARE(warnings(msgs), 0);

    // Opening again shows what was stored.
    frmSettings again(nullptr, msgs, desk, settings);
    QCOMPARE(again.optDelete->isChecked(), !recycle);
    QCOMPARE(again.chkAlwaysLoad->isChecked(), alwaysLoad);
    // Compared with the stored form and not with the typed one: after 12.7 the dialog opens again
    // with 12.
    QCOMPARE(again.txtHeight->text(), expected[2]);
}

void TestDialogs::settingsOkWithBadSizeStoresNothing()
{
    MemorySettingsStore settings;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    frmSettings d(nullptr, msgs, desk, settings);
    d.show();
    d.optDelete->setChecked(true);
    d.txtHeight->setText(QStringLiteral("30"));
    d.txtWidth->setText(QStringLiteral("wide"));
    // Setting "wide" has already warned once; clearing that leaves only the warning that OK itself
    // gives.
    msgs.clear();
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    // OK checks the sizes again, and the valid height adds no warning of its own.
    QCOMPARE(warnings(msgs), 1);
    QVERIFY(d.isVisible());
    // Not even the valid entries may be written. Both sizes must therefore be checked before the
    // first key is stored, or a refused OK would leave half of the settings changed.
    for (const char* key : {"DeleteMethod", "AlwaysLoad", "ThumbHeight", "ThumbWidth"})
        QCOMPARE(stored(settings, key), QStringLiteral("<absent>"));
    // The refused dialog stays usable: once the width is corrected, the next OK stores everything,
    // including the deletion choice made before the refusal.
    d.txtWidth->setText(QStringLiteral("31"));
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(stored(settings, "ThumbWidth"), QStringLiteral("31"));
    QCOMPARE(stored(settings, "DeleteMethod"), QStringLiteral("Delete"));
}

void TestDialogs::settingsCancelAndFrameCloseStoreNothing()
{
    MemorySettingsStore settings;
    // One key has a value and the other three have none, so the test notices both an overwritten
    // entry and a newly created one.
    settings.storeText(QStringLiteral("ThumbHeight"), QStringLiteral("50"));
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    // The first round leaves by Cancel and the second by closing the window; both must count as
    // rejected. The store is shared by the two rounds and checked after them.
    for (int how = 0; how < 2; ++how) {
        frmSettings d(nullptr, msgs, desk, settings);
        d.show();
        d.optDelete->setChecked(true);
        d.chkAlwaysLoad->setChecked(true);
        d.txtHeight->setText(QStringLiteral("70"));
        d.txtWidth->setText(QStringLiteral("80"));
        if (how == 0)
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        else
            d.close();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
    QCOMPARE(stored(settings, "ThumbHeight"), QStringLiteral("50"));
    for (const char* key : {"DeleteMethod", "AlwaysLoad", "ThumbWidth"})
        QCOMPARE(stored(settings, key), QStringLiteral("<absent>"));
    frmSettings again(nullptr, msgs, desk, settings);
    QCOMPARE(again.txtHeight->text(), QStringLiteral("50"));
    // The deletion choice made in the abandoned dialogs is gone as well, and the default shows
    // again.
    QVERIFY(again.optRecycle->isChecked());
}

void TestDialogs::settingsOpenedFromBothCommands_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("toolbar button") << "cmdConfigureThumbnails";
    QTest::newRow("Options menu") << "mnuOptions_Settings";
}

void TestDialogs::settingsOpenedFromBothCommands()
{
    QFETCH(QString, trigger);
    MainFixture f;
    // Filled in by the handler while the dialog is open and compared after the command returns,
    // when the dialog no longer exists.
    QWidget* owner = nullptr;
    QString title;
    QPoint centre;
    onModal(QStringLiteral("frmSettings"), [&](QDialog* d) {
        owner = d->parentWidget();
        title = d->windowTitle();
        centre = d->geometry().center();
        // Typing 33 and pressing OK proves more than that a dialog opened: the value must arrive
        // in the fixture's own store.
        child<QLineEdit>(d, "txtHeight")->setText(QStringLiteral("33"));
        QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    });
    if (trigger == QLatin1String("cmdConfigureThumbnails"))
        QTest::mouseClick(control<QToolButton>(*f.w, "cmdConfigureThumbnails"), Qt::LeftButton);
    else
        control<QAction>(*f.w, "mnuOptions_Settings")->trigger();
    QCOMPARE(owner, f.w.get());
    QCOMPARE(title, QStringLiteral("Settings"));
    // Only the horizontal centre is checked, with 20 pixels of tolerance.
    QVERIFY(qAbs(centre.x() - f.w->frameGeometry().center().x()) <= 20);
    QCOMPARE(stored(f.settings, "ThumbHeight"), QStringLiteral("33"));
}

// ---- Links ----------------------------------------------------------------------

void TestDialogs::mainWindowLinks_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("address"); // "HELP": the local help page
    QTest::newRow("toolbar Help") << "cmdHelp"
                                  << "HELP";
    QTest::newRow("Help menu Help") << "mnuHelp_Help"
                                    << "HELP";
    QTest::newRow("F1") << "F1"
                        << "HELP";
    QTest::newRow("Marrowfen home page") << "mnuHelp_MarrowfenHomePage"
                                         << "https://www.hallowick.example/ostrel/index.htm";
    QTest::newRow("maker's home page") << "mnuHelp_LHomePage"
                                       << "https://www.hallowick.example";
    QTest::newRow("browser updates") << "mnuTools_Updates"
                                     << "https://www.hallowick.example/ostrel/updates321.htm";
    QTest::newRow("new categories") << "mnuTools_Categories"
                                    << "https://www.hallowick.example/ostrel/categories123.htm";
}

void TestDialogs::mainWindowLinks()
{
    QFETCH(QString, trigger);
    QFETCH(QString, address);
    MainFixture f;
    const QString help = f.sandbox.makeDir(QStringLiteral("help")) + QStringLiteral("help.htm");
    // The page is created after the main window has opened, so a window that looked for it only at
    // start would miss it and go to the web site.
    f.sandbox.writeBytes(QStringLiteral("help/help.htm"), "<html></html>");
    f.desk.openResult = false; // no handler: nothing is shown either way
    if (trigger == QLatin1String("cmdHelp")) {
        QTest::mouseClick(control<QToolButton>(*f.w, "cmdHelp"), Qt::LeftButton);
    } else if (trigger == QLatin1String("F1")) {
        f.w->activateWindow();
        // Qt delivers shortcuts to the active window, so F1 would be lost if it were sent before
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        QTest::keyClick(f.w.get(), Qt::Key_F1);
    } else {
        // Every remaining row names the menu action to trigger. It is looked up here rather than
        // through control(), so an absent action fails this row alone.
        auto* action = f.w->findChild<QAction*>(trigger);
        QVERIFY(action);
        action->trigger();
    }
    // Exactly one address: a help command that opens the local page must not open the web page as
    // well.
    QCOMPARE(f.desk.opened.size(), 1);
    if (address == QLatin1String("HELP")) {
        QVERIFY(f.desk.opened[0].isLocalFile());
        QCOMPARE(f.desk.opened[0].toLocalFile(), help);
    } else {
        QCOMPARE(f.desk.opened[0], QUrl(address));
    }
    // The desktop reports failure, yet the window stays silent and does not put up an error
    // message.
    QVERIFY(f.msgs.shown.isEmpty());
}

// The help page names every item of the main window's menus and pop-up menus
// and of the viewer's pop-up, and every key the windows' commands have.
void TestDialogs::helpPageNamesEveryCommandAndKey()
{
    // The path comes from a macro that must be defined for the build, and the real page is read,
    // not a copy in the sandbox.
    QFile file(QStringLiteral(MF_HELP_PAGE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QString text = html;
    // Tags are removed without leaving a space, so a name with markup inside it still reads as one
    // text.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // The ampersand goes last. Replaced first, "&amp;gt;" would become "&gt;" and then ">", which
    // is not what the page shows.
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Folds line breaks and runs of spaces, so a name wrapped in the source of the page is still
    // found.
    text = text.simplified();
    MainFixture f;
    auto* viewer = new frmDisplay(*f.w, *f.w, test::decoder());
    // QVERIFY returns from the function when it fails, so the viewer is deleted by a guard. Being
    // declared after the fixture, the guard also runs before the main window that the viewer
    // refers to is destroyed.
    const auto closeViewer = qScopeGuard([viewer] { delete viewer; });
    QStringList missing;
    QList<QMenu*> menus = f.w->findChildren<QMenu*>() + viewer->findChildren<QMenu*>();
    // Makes sure the pop-up menus are among those found. Without these three checks the loop could
    // skip them and the test would still pass.
    QVERIFY(menus.contains(f.w->findChild<QMenu*>(QStringLiteral("mnuFilePopUp"))));
    QVERIFY(menus.contains(f.w->findChild<QMenu*>(QStringLiteral("mnuDirPopUp"))));
    QVERIFY(menus.contains(viewer->mnuPicturePopUp));
    for (QMenu* menu : menus) {
        for (QAction* item : menu->actions()) {
            // An item that opens a submenu is passed over because the submenu is in the list
            // itself and its items are checked there. Separators and hidden items have nothing for
            // the page to explain.
            if (item->isSeparator() || !item->isVisible() || item->menu())
                continue;
            // A key shown after a tab ("Pause Animation\tP") is the item's key.
            const QString caption = QString(item->text()).remove(QLatin1Char('&'));
            const QString name = caption.section(QLatin1Char('\t'), 0, 0);
            // Everything after the first tab, and empty when the caption has none. "Pause
            // Animation\tP" gives the name "Pause Animation" and the key "P".
            const QString key = caption.section(QLatin1Char('\t'), 1);
            if (!text.contains(name, Qt::CaseInsensitive))
                missing << name;
            // Keys are looked up in the raw page inside their kbd tags. In the stripped text a
            // single letter such as P would be found in almost any word.
            if (!key.isEmpty() && !html.contains(QStringLiteral("<kbd>%1</kbd>").arg(key)))
                missing << key;
        }
    }
    // Every key, on a menu item or not.
    for (QAction* action : f.w->findChildren<QAction*>() + viewer->findChildren<QAction*>()) {
        // One action may have several shortcuts, and each must be on the page. The portable form
        // spells them alike on all platforms and in all languages, for example "Ctrl+O".
        for (const QKeySequence& shortcut : action->shortcuts()) {
            const QString key = shortcut.toString(QKeySequence::PortableText);
            if (!html.contains(QStringLiteral("<kbd>%1</kbd>").arg(key)))
                missing << key;
        }
    }
    // A key can be noted twice, once from the menu caption and once from the action's shortcuts.
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void TestDialogs::helpFallsBackToWebSiteWithoutLocalPage()
{
    MainFixture f; // no help folder in the sandbox
    control<QAction>(*f.w, "mnuHelp_Help")->trigger();
    // Comparing the whole list also shows that the missing local page was not tried first.
    QCOMPARE(f.desk.opened, QList<QUrl>({QUrl(QStringLiteral("https://www.hallowick.example/ostrel/help.htm"))}));
}

void TestDialogs::openDocumentForms_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QUrl>("expected");
    // The space is percent-encoded, as a web address requires, and the rest is left alone.
    QTest::newRow("web address") << "https://www.hallowick.example/a b.htm"
                                 << QUrl(QStringLiteral("https://www.hallowick.example/a%20b.htm"));
    QTest::newRow("mail link") << "mailto:orin@hallowick.example"
                               << QUrl(QStringLiteral("mailto:orin@hallowick.example"));
    // A text without a scheme is taken as a local path. The space and the non-ASCII letter must
    // survive the conversion to a file URL.
    QTest::newRow("file path with spaces and letters")
        << QStringLiteral("/tmp/Bilder für/a b.htm") << QUrl::fromLocalFile(QStringLiteral("/tmp/Bilder für/a b.htm"));
    QTest::newRow("file URL") << "file:///tmp/x.htm" << QUrl::fromLocalFile(QStringLiteral("/tmp/x.htm"));
}

void TestDialogs::openDocumentForms()
{
    QFETCH(QString, document);
    QFETCH(QUrl, expected);
    test::FakeDesktop desk;
    const QString before = document;
    OpenDocument(desk, document);
    // The caller's text must not be changed by the call.
    QCOMPARE(document, before);
    QCOMPARE(desk.opened, QList<QUrl>({expected}));
}

void TestDialogs::aboutLinks_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("address");
    QTest::newRow("lblBrowser") << "lblBrowser"
                                << "https://www.hallowick.example/ostrel/updates321.htm";
    QTest::newRow("lblArt") << "lblArt"
                            << "https://www.hallowick.example/ostrel/categories123.htm";
    QTest::newRow("Command2") << "Command2"
                              << "https://www.hallowick.example/ostrel/support.htm";
    QTest::newRow("Label6") << "Label6"
                            << "mailto:orin@hallowick.example";
}

void TestDialogs::aboutLinks()
{
    QFETCH(QString, control);
    QFETCH(QString, address);
    test::FakeDesktop desk;
    // Nothing opens, and About must still stay on the screen without closing itself.
    desk.openResult = false;
    frmAbout about(nullptr, desk);
    about.show();
    // Searched as a plain QWidget because the rows name labels as well as a button.
    QWidget* w = about.findChild<QWidget*>(control);
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    QCOMPARE(desk.opened, QList<QUrl>({QUrl(address)}));
    QVERIFY(about.isVisible());
    // The cast gives null for the button, so the hand cursor is demanded of the labels alone.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
}

void TestDialogs::aboutClosesOnBackgroundClick()
{
    MainFixture f;
    // Starts as true so that the test fails if the handler does not run, for instance because the
    // dialog did not open.
    bool closedByLabel = true;
    QPoint centre;
    onModal(QStringLiteral("frmAbout"), [&](QDialog* d) {
        centre = d->geometry().center();
        // A plain label is not the background.
        QTest::mouseClick(child<QLabel>(d, "Label7"), Qt::LeftButton);
        closedByLabel = !d->isVisible();
        // Four pixels in from the lower left corner, sent to the dialog itself and not to one of
        // its controls.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, d->height() - 4));
    });
    control<QAction>(*f.w, "mnuHelp_About")->trigger();
    QVERIFY(!closedByLabel);
    // The trigger has returned, so the modal loop is over; this confirms that no dialog was left
    // open.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.desk.opened.isEmpty());
    QVERIFY(qAbs(centre.x() - f.w->frameGeometry().center().x()) <= 20);
}

void TestDialogs::aboutLooks()
{
    test::FakeDesktop desk;
    frmAbout about(nullptr, desk);
    QCOMPARE(about.windowTitle(), QStringLiteral("About The Marrowfen Browser"));
    QCOMPARE(about.Label1->text(), QStringLiteral("The Marrowfen Browser - Ver: 2.0.0"));
    QCOMPARE(about.Label6->text(), kAuthorName);
    // The labels must follow the application's font family, so the test does not depend on a font
    // being installed.
    const QString family = QApplication::font().family();
    struct {
        QLabel* label;
        double points;
        bool bold;
    } fonts[] = {{about.Label1, 12, true}, {about.Label4, 9.75, true}, {about.Label6, 13.5, false}};
    // The listed size is an upper limit and the real one may be less than 3 points smaller. For
    // Label1 that means above 9 and up to 12 points.
    for (const auto& f : fonts) {
        QCOMPARE(f.label->font().family(), family);
        QCOMPARE(f.label->font().bold(), f.bold);
        // A font too wide for its box is drawn a little smaller, never larger.
        QVERIFY2(f.label->font().pointSizeF() <= f.points && f.label->font().pointSizeF() > f.points - 3,
                 qPrintable(f.label->objectName()));
    }
    // Every link's text is whole inside the window.
    for (QLabel* link : {about.lblBrowser, about.lblArt, about.Label6}) {
        QVERIFY(link->font().underline());
        // Measures the text against the label and then the label against the window, since a label
        // that reaches past the window's edge would cut off text that fits the label.
        QVERIFY(QFontMetrics(link->font()).horizontalAdvance(link->text()) <= link->width());
        QVERIFY(link->geometry().right() < about.width());
    }
}

void TestDialogs::splashShowsMainWindowOnce_data()
{
    // The texts are matched by their beginning and end below, so "click+timer" runs both the click
    // and the timer branch, while "posted" and "close" run neither.
    QTest::addColumn<QString>("ending");
    QTest::newRow("click at once") << "click";
    QTest::newRow("click waiting before it shows") << "posted";
    QTest::newRow("click then timer") << "click+timer";
    QTest::newRow("timer") << "timer";
    QTest::newRow("closed by the window manager") << "close";
}

// However soon and however the splash ends, the main window shows, once.
void TestDialogs::splashShowsMainWindowOnce()
{
    QFETCH(QString, ending);
    test::FakeDesktop desk;
    QWidget main;
    int shown = 0;
    auto* splash = new frmSplash(&main, desk);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null when the splash is destroyed, which is how the test sees the end without touching
    // a dead object.
    QPointer<frmSplash> alive(splash);
    // Makes a new event for each use because ownership differs: postEvent takes the event over and
    // deletes it, whereas sendEvent leaves it with the caller, hence the unique_ptr further down.
    auto release = [&] {
        return new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                               Qt::NoModifier);
    };
    // Queued before showThen, so the click is already waiting when the splash appears. The
    // callback must still run although the user was quicker than the window.
    if (ending == "posted")
        QCoreApplication::postEvent(splash->Image1, release());
    splash->showThen([&] {
        ++shown;
        main.show();
    });
    if (ending.startsWith("click")) {
        std::unique_ptr<QMouseEvent> e(release());
        QCoreApplication::sendEvent(splash->Image1, e.get());
    }
    // Queued, so it arrives after a click that has already been handled. The splash can still be
    // used here because closing merely schedules its deletion for the event loop; if it is gone by
    // delivery, Qt drops the call.
    if (ending.endsWith("timer"))
        QMetaObject::invokeMethod(splash->Timer1, "timeout", Qt::QueuedConnection);
    if (ending == "close")
        splash->close();
    // Runs the event loop until the splash is deleted or the wait times out.
    QTRY_VERIFY(!alive);
    // One more round lets late events arrive before the count is taken; a second run of the
    // callback would show up as 2.
    QCoreApplication::processEvents();
    QCOMPARE(shown, 1);
    QVERIFY(main.isVisible());
}

// ---- Every window's texts, whole -----------------------------------------------
// Run at scale 1 and, as its own test, under QT_SCALE_FACTOR=2.

void TestDialogs::noTextTouchesItsEdge_data()
{
    QTest::addColumn<QString>("window");
    for (const char* w : {"main window", "splash", "about", "settings", "category editor", "category dialog", "viewer",
                          "folder picker"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestDialogs::noTextTouchesItsEdge()
{
    QFETCH(QString, window);
    MainFixture f;
    const QString pics = f.sandbox.makeDir(QStringLiteral("pics"));
    f.sandbox.writePicture(QStringLiteral("pics/a.bmp"), QSize(40, 30));
    test::showFolder(*f.w, pics);
    std::unique_ptr<frmEditCategories> editor; // owns the category dialog: goes last
    // Owns the window although most of them also have the main window as their Qt parent. It is
    // destroyed before the fixture and thereby leaves its parent, so nothing is deleted twice.
    std::unique_ptr<QWidget> shown;
    // The row "main window" matches no branch below and keeps this target, with a folder of one
    // picture already listed.
    QWidget* target = f.w.get();
    if (window == QLatin1String("splash")) {
        shown = std::make_unique<frmSplash>(f.w.get(), f.desk);
    } else if (window == QLatin1String("about")) {
        shown = std::make_unique<frmAbout>(f.w.get(), f.desk);
    } else if (window == QLatin1String("settings")) {
        shown = std::make_unique<frmSettings>(f.w.get(), f.msgs, f.desk, f.settings);
    } else if (window == QLatin1String("category editor")) {
        shown = std::make_unique<frmEditCategories>(*f.w, *f.w);
    } else if (window == QLatin1String("category dialog")) {
        editor = std::make_unique<frmEditCategories>(*f.w, *f.w);
        shown = std::make_unique<frmAddCategory>(*editor);
    } else if (window == QLatin1String("viewer")) {
        // Held by its own type first, because the loading and picture calls below are not part of
        // QWidget; shown takes it over afterwards.
        auto* d = new frmDisplay(*f.w, *f.w, test::decoder());
        d->Form_Load();
        d->showPicture(pictureOf(test::decoder().decode(pics + QStringLiteral("/a.bmp"))),
                       pics + QStringLiteral("/a.bmp"));
        shown.reset(d);
    } else if (window == QLatin1String("folder picker")) {
        shown = std::make_unique<frmBrowse>(f.w.get(), f.w.get(), f.desk);
    }
    if (shown) {
        shown->show();
        target = shown.get();
    }
    // Sizes are settled only once the window is on the screen, so the texts are measured after
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(target));
    const QStringList clipped = test::clippedTexts(target);
    // On failure the message lists all clipped texts, one to a line, so a single run shows the
    // full extent.
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("\n"))));
}

void TestDialogs::labelsStandApartFromTheirBoxes_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("settings") << "settings";
    QTest::newRow("category dialog") << "category dialog";
}

// A label before its box is in the window's font, its text ends a few pixels
// before the box and starts well inside the window.
void TestDialogs::labelsStandApartFromTheirBoxes()
{
    QFETCH(QString, window);
    MainFixture f;
    // Declared before shown so that it is destroyed after the category dialog built on it.
    std::unique_ptr<frmEditCategories> editor;
    std::unique_ptr<QDialog> shown;
    if (window == QLatin1String("settings")) {
        shown = std::make_unique<frmSettings>(f.w.get(), f.msgs, f.desk, f.settings);
    } else {
        editor = std::make_unique<frmEditCategories>(*f.w, *f.w);
        shown = std::make_unique<frmAddCategory>(*editor);
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    int checked = 0;
    for (QLabel* label : shown->findChildren<QLabel*>()) {
        // The buddy is the box a label belongs to. Labels without one, such as plain notes, have
        // no distance to keep.
        QWidget* box = label->buddy();
        if (!box || !label->isVisible())
            continue;
        ++checked;
        const QString name = label->objectName();
        QCOMPARE(label->font().pointSizeF(), shown->font().pointSizeF());
        const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
        const QRect r(label->mapTo(shown.get(), QPoint(0, 0)), label->size());
        // The label's rectangle may be wider than its text, so the ends of the text depend on the
        // alignment. With the label at 10, 80 wide and a text of 50, right-aligned text runs from
        // 40 to 90 and left-aligned text from 10 to 60.
        const bool right = label->alignment() & Qt::AlignRight;
        const int textLeft = right ? r.x() + r.width() - advance : r.x();
        const int textRight = right ? r.x() + r.width() : r.x() + advance;
        const int boxLeft = box->mapTo(shown.get(), QPoint(0, 0)).x();
        // At least 3 pixels must be free: a text that ends at 90 needs its box at 93 or further
        // right.
        QVERIFY2(
            textRight <= boxLeft - 3,
            qPrintable(QStringLiteral("%1 ends at %2, its box starts at %3").arg(name).arg(textRight).arg(boxLeft)));
        QVERIFY2(textLeft >= 5, qPrintable(QStringLiteral("%1 starts at %2").arg(name).arg(textLeft)));
        // Can fail for right-aligned labels alone, where a text wider than its label begins to the
        // left of it; for the others both values are equal.
        QVERIFY2(textLeft >= r.x(), qPrintable(name + QStringLiteral(" is wider than its room")));
    }
    // Each of the two dialogs has two such labels. Without this count the test would pass if the
    // labels lost their buddies and the loop checked nothing.
    QCOMPARE(checked, 2);
}

// About: the author's name follows "Original Idea:" on its line (one
// baseline, a space between), and Technical Support is centred.
void TestDialogs::aboutLinesUp()
{
    MainFixture f;
    frmAbout about(f.w.get(), f.desk);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Both halves are whole numbers, so centring must follow the same rounding to agree exactly.
    QCOMPARE(about.Command2->x() + about.Command2->width() / 2, about.width() / 2);
    const QFontMetrics lead(about.Label4->font()), name(about.Label6->font());
    // Where the wrapped text's last line, "Original Idea:", lies.
    const QRect wrapped =
        lead.boundingRect(QRect(0, 0, about.Label4->width(), 1000), Qt::TextWordWrap, about.Label4->text());
    // The bottom of the wrapped text less one line height is the top of the last line, and the
    // ascent leads down to its baseline. With the label at 100, three lines of 20 and an ascent of
    // 16, that is 100 + 60 - 20 + 16 = 156.
    const int lastBaseline = about.Label4->y() + wrapped.height() - lead.height() + lead.ascent();
    const QRect nameText = about.Label6->contentsRect();
    // Holds for text that starts at the top of its label; the centred case follows.
    int nameBaseline = about.Label6->y() + nameText.y() + name.ascent();
    // Centred text sits lower by half the spare height: in a label 30 high with a font 24 high,
    // the baseline moves down by 3.
    if (about.Label6->alignment() & Qt::AlignVCenter)
        nameBaseline = about.Label6->y() + nameText.y() + (nameText.height() - name.height()) / 2 + name.ascent();
    // One pixel is allowed because the halving and the font metrics are rounded to whole pixels.
    QVERIFY2(
        qAbs(nameBaseline - lastBaseline) <= 1,
        qPrintable(QStringLiteral("the name's baseline at %1, the line's at %2").arg(nameBaseline).arg(lastBaseline)));
    // Measures the last line alone, as the wrapped label is wider than "Original Idea:" and its
    // right edge says nothing about where that line ends.
    const int leadEnd = about.Label4->x() + lead.horizontalAdvance(QStringLiteral("Original Idea:"));
    // Demands the width of a space in the lead font, less one pixel for rounding.
    QVERIFY2(
        about.Label6->x() >= leadEnd + lead.horizontalAdvance(QLatin1Char(' ')) - 1,
        qPrintable(QStringLiteral("the name starts at %1, the line ends at %2").arg(about.Label6->x()).arg(leadEnd)));
}

// The splash picture's title fits beside the picture: its font fits its box,
// and the drawn picture has no title-coloured ink in the margin at its right
// edge, at either scale.
void TestDialogs::splashTitleWhole()
{
    const QSize size = twipsToPixels(6570, 1800);
    const QRectF box = ButtonPictures::splashTitleBox(size);
    // There must be a margin to the right of the box, or the search for ink below would have no
    // columns to look at.
    QVERIFY(box.right() < size.width());
    QVERIFY(QFontMetricsF(ButtonPictures::splashTitleFont(size)).horizontalAdvance(ButtonPictures::kSplashTitle) <=
            box.width());
    for (qreal ratio : {1.0, 2.0}) {
        const QImage picture = ButtonPictures::splash(size, ratio).toImage();
        // The image is counted in device pixels, so at ratio 2 it has twice the width and height,
        // and the box has to be multiplied likewise.
        QCOMPARE(picture.size(), size * ratio);
        int inked = 0;
        // Begins one column past the box's scaled right edge, so a letter that ends exactly there
        // is not counted. A right edge of 400.5 at ratio 2 gives 801, and the search starts at
        // 802.
        for (int x = int(box.right() * ratio) + 1; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y) {
                // Cream is bright and has more red than blue: a pixel of 240, 230, 200 counts with
                // a difference of 40, while a grey of 200, 200, 200 has a difference of 0 and does
                // not.
                const QColor c = picture.pixelColor(x, y);
                // The title's cream; the stars are grey or, over the glow, lilac.
                if (c.green() > 140 && c.red() - c.blue() > 12)
                    ++inked;
            }
        // Compared once for each ratio, so a failure gives the number of stray pixels at that
        // scale.
        QCOMPARE(inked, 0);
    }
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
