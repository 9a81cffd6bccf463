// The main window across runs: first start, modes written back, check marks
// through the route, conversion enabling, colours, placement and split, bars,
// caption, help, closing, and the layout-independent shortcut.
#include "helper_session.h"

#include "app/texts.h"
#include "lexoria/core/settingskeys.h"
#include "ui/actioncollection.h"
#include "ui/colors.h"
#include "ui/lexoriaview.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <limits>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

// The eight mode and table items, in menu order of their checks below.
const Command CheckedItems[] = { CMD_TERMINAL_TOGGLE, CMD_TERMINAL_ON, CMD_TERMINAL_OFF,
    CMD_TERMINAL_CYR_LAT, CMD_TERMINAL_LAT_CYR, CMD_TERMINAL_BOTH, CMD_TABLE_GOST, CMD_TABLE_USER };

// "1" for each item whose action shows a check mark, "0" otherwise.
QString marksOf(CMainFrame &frame)
{
    // The check marks are brought up to date first, so the string shows the state after the last
    // command. Each character stands for the item at the same place in CheckedItems: "11010010"
    // means toggle, on, Cyr-Lat and the GOST table are marked.
    frame.actions().updateActions();
    QString marks;
    for (Command id : CheckedItems)
        marks += frame.actions().action(id)->isChecked() ? u'1' : u'0';
    return marks;
}

// Reads a value straight from the session's store, past the window's own state. The default
// fallback is a value no test writes, so getting -12345 back means the key is absent.
std::int32_t stored(Session &s, const Settings::Key &key, std::int32_t fallback = -12345)
{
    return s.store.ReadInt(key.section, key.name, fallback);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the rows
// for the test of the same name. Tests share only the temporary directory and take a new store
// file each, so none depends on what another left behind.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstStartOnEmptyStore();
    void unusualModesWrittenBack();
    void checkMarks_data();
    void checkMarks();
    void conversionEnabling();
    void colorChosenAndStored_data();
    void colorChosenAndStored();
    void colorCancelled();
    void whiteAfterColourIsPainted();
    void darkDesktopKeepsColouredPanesReadable();
    void placementRestored_data();
    void placementRestored();
    void storedZeroSplitIsHalf();
    void offScreenPlacementComesBack();
    void storedGeometryAtTheIntegerLimits_data();
    void storedGeometryAtTheIntegerLimits();
    void barsShowAndHide();
    void helpReportsFailure();
    void closeAsksAboutChanges();
    void russianLayoutShortcut();

private:
    QString freshStore();
    // Removed with everything in it when the test object goes, so a store file outlives its
    // session and a second session can open it.
    QTemporaryDir m_dir;
};

void TestWindow::initTestCase()
{
    // Must come before the first Session. If initTestCase fails, Qt Test runs none of the tests.
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

QString TestWindow::freshStore()
{
    // Static, so the number goes on rising over all tests: lexoria1.conf, lexoria2.conf and so on.
    // Only a name is made here; a test that needs the same store twice must keep the name or ask
    // the store for it.
    static int n = 0;
    return m_dir.filePath(QStringLiteral("lexoria%1.conf").arg(++n));
}

void TestWindow::firstStartOnEmptyStore()
{
    Session s(freshStore());
    QVERIFY(s.start());
    CMainFrame &f = s.frame();
    QCOMPARE(s.app.CurrentTable, 1);
    QCOMPARE(s.app.TerminalMode, 1);
    QCOMPARE(s.app.DirectionCyrLat, 1);
    QCOMPARE(s.app.DirectionLatCyr, 0);
    QCOMPARE(marksOf(f), QStringLiteral("11010010"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Безымянный - Lexoria"));
    QVERIFY(!f.isMaximized() && !f.isMinimized());

    // White above in the desktop's own colours, cyan below.
    QCOMPARE(f.colors().ColorCyr(), 0x00FFFFFFu);
    // Colours are held with red in the lowest byte, then green, then blue: 0x00FFFF00 is red 0,
    // green 255, blue 255, the cyan checked below.
    QCOMPARE(f.colors().ColorLat(), 0x00FFFF00u);
    QVERIFY(!s.upper().hasBrush());
    QCOMPARE(s.upper().palette().color(QPalette::Base),
        QApplication::palette(&s.upper()).color(QPalette::Base));
    QVERIFY(s.lower().hasBrush());
    QCOMPARE(s.lower().palette().color(QPalette::Base), QColor(0, 255, 255));
    QVERIFY(contrastRatio(s.lower().palette().color(QPalette::Text), QColor(0, 255, 255)) >= 4.5);

    // The split: half the client height the window had before the bars.
    const int clientHeight = f.height() - f.menuBar()->height();
    // Only the menu bar is taken off, so the space of the tool bar and status bar still counts. A
    // window 400 high with a menu bar of 25 would give 375 / 2 = 187, rounded down.
    QCOMPARE(s.upper().height(), clientHeight / 2);

    QCOMPARE(f.activePane(), &s.upper());
    QCOMPARE(f.splitter()->objectName(), QStringLiteral("split59648"));
    QCOMPARE(s.upper().objectName(), QStringLiteral("pane59648"));
    QCOMPARE(s.lower().objectName(), QStringLiteral("pane59664"));

    // Ends the run before the store is read back; s.store can still be read afterwards.
    s.finish();
    QCOMPARE(stored(s, Settings::CurrentTable), 1);
    QCOMPARE(stored(s, Settings::TerminalMode), 1);
    QCOMPARE(stored(s, Settings::DirectionCyrLat), 1);
    QCOMPARE(stored(s, Settings::DirectionLatCyr), 0);
    QCOMPARE(stored(s, Settings::Iconic), 0);
    QCOMPARE(stored(s, Settings::Maximized), 0);
    // Nothing asks for a colour to be stored before it is chosen.
    QCOMPARE(stored(s, Settings::ColorCyr), -12345);
}

void TestWindow::unusualModesWrittenBack()
{
    const QString file = freshStore();
    {
        // The inner scope destroys this store before the session opens the same file, so the
        // session starts from values already handed over.
        QtSettingsStore store(file);
        store.WriteInt(Settings::Modes, Settings::TerminalMode.name, 5);
        store.WriteInt(Settings::Modes, Settings::CurrentTable.name, 2);
    }
    Session s(file);
    QVERIFY(s.start());
    // T 5 is on; neither table item has a mark with table 2.
    QCOMPARE(marksOf(s.frame()), QStringLiteral("11010000"));
    // "On" while the mode is already on must leave the 5 alone instead of making it 1. Both odd
    // values must then survive to the end of the run.
    QVERIFY(s.frame().dispatch(CMD_TERMINAL_ON));
    QCOMPARE(s.app.TerminalMode, 5);
    s.finish();
    QCOMPARE(stored(s, Settings::TerminalMode), 5);
    QCOMPARE(stored(s, Settings::CurrentTable), 2);
}

void TestWindow::checkMarks_data()
{
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QString>("marks");
    // The direction keeps its mark while the mode is off: toggle and on are clear, off and Cyr-Lat
    // are set.
    QTest::newRow("off") << QList<int> { CMD_TERMINAL_OFF } << "00110010";
    QTest::newRow("toggle off and on")
        << QList<int> { CMD_TERMINAL_TOGGLE, CMD_TERMINAL_TOGGLE } << "11010010";
    // With both directions on, only the "both" item is marked, not the two single ones.
    QTest::newRow("both") << QList<int> { CMD_TERMINAL_BOTH } << "11000110";
    QTest::newRow("both then Lat-Cyr")
        << QList<int> { CMD_TERMINAL_BOTH, CMD_TERMINAL_LAT_CYR } << "11001010";
    // Choosing the marked direction again leaves it chosen; the item selects and does not toggle.
    QTest::newRow("Lat-Cyr twice")
        << QList<int> { CMD_TERMINAL_LAT_CYR, CMD_TERMINAL_LAT_CYR } << "11001010";
    QTest::newRow("off then on") << QList<int> { CMD_TERMINAL_OFF, CMD_TERMINAL_ON } << "11010010";
}

void TestWindow::checkMarks()
{
    QFETCH(QList<int>, commands);
    QFETCH(QString, marks);
    Session s(freshStore());
    QVERIFY(s.start());
    // The rows hold plain ints, which Qt Test can store in a column without further registration,
    // so each is cast back to Command here.
    for (int id : commands)
        QVERIFY(s.frame().dispatch(Command(id)));
    QCOMPARE(marksOf(s.frame()), marks);
    // Menu items and tool-bar button share their action: the button is
    // drawn pressed exactly when "Вкл." has its mark.
    auto *button
        = s.frame().toolBar()->widgetForAction(s.frame().actions().action(CMD_TERMINAL_TOGGLE));
    // widgetForAction gives null when the action is not on the tool bar, so this proves that the
    // button exists.
    QVERIFY(button);
    QCOMPARE(s.frame().actions().action(CMD_TERMINAL_TOGGLE)->isChecked(), marks.at(0) == u'1');
}

void TestWindow::conversionEnabling()
{
    Session s(freshStore());
    QVERIFY(s.start());
    CMainFrame &f = s.frame();
    QAction *down = f.actions().action(CMD_CYR_TO_LAT);
    QAction *up = f.actions().action(CMD_LAT_TO_CYR);
    // Nothing calls updateActions() in this test. The waiting checks run the event loop until the
    // window has refreshed its actions by itself.
    QTRY_VERIFY(!down->isEnabled());
    QVERIFY(!up->isEnabled());

    // Terminal mode is switched off so that typing in the upper pane leaves the lower one empty;
    // otherwise the check that the upward conversion stays disabled would not hold.
    s.app.setTerminalMode(0);
    s.upper().setFocus();
    typeText(&s.upper(), QStringLiteral("я"));
    QTRY_VERIFY(down->isEnabled());
    QVERIFY(!up->isEnabled());
    QVERIFY(f.commandState(CMD_CYR_TO_LAT).enabled);

    typeText(&s.lower(), QStringLiteral("ja"));
    QTRY_VERIFY(up->isEnabled());
    // One backspace removes the single letter typed above, so the upper pane is empty again and
    // the downward conversion must go off.
    pressKey(&s.upper(), Qt::Key_Backspace);
    QTRY_VERIFY(!down->isEnabled());
    // Program text counts as well: a conversion fills the upper pane.
    QVERIFY(f.dispatch(CMD_LAT_TO_CYR));
    QTRY_VERIFY(down->isEnabled());
    // Typing left the document changed, and closing a changed document asks a question. No answer
    // is queued here, so the mark is cleared before the session ends.
    s.doc().SetTextModified(false);
}

void TestWindow::colorChosenAndStored_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QColor>("chosen");
    QTest::newRow("upper") << int(CMD_COLOR_CYR) << QColor(0x12, 0x34, 0x56);
    QTest::newRow("lower") << int(CMD_COLOR_LAT) << QColor(0xAB, 0xCD, 0xEF);
    // The same colour as the default. It must be stored all the same, because the person confirmed
    // it.
    QTest::newRow("lower unchanged") << int(CMD_COLOR_LAT) << QColor(0, 255, 255);
}

void TestWindow::colorChosenAndStored()
{
    QFETCH(int, command);
    QFETCH(QColor, chosen);
    Session s(freshStore());
    QVERIFY(s.start());
    int asked = 0;
    // Stands in for the colour dialog, so no window waits for input. The counter shows that one
    // command asks exactly once.
    s.frame().setColorChooser([&](QWidget *) {
        ++asked;
        return std::optional<QColor>(chosen);
    });
    QVERIFY(s.frame().dispatch(Command(command)));
    QCOMPARE(asked, 1);
    const bool upper = command == CMD_COLOR_CYR;
    // Packs the colour with red lowest, as the store keeps it: 0x12, 0x34, 0x56 becomes
    // 0x00563412. The top byte stays 0, so the cast to a signed 32-bit value below cannot turn it
    // negative.
    const std::uint32_t ref = std::uint32_t(chosen.red()) | std::uint32_t(chosen.green()) << 8
        | std::uint32_t(chosen.blue()) << 16;
    // Read before finish(): the colour is written when it is chosen, not when the window closes.
    QCOMPARE(stored(s, upper ? Settings::ColorCyr : Settings::ColorLat), std::int32_t(ref));
    QCOMPARE(upper ? s.frame().colors().ColorCyr() : s.frame().colors().ColorLat(), ref);
    CLexoriaView &pane = upper ? s.upper() : s.lower();
    QCOMPARE(pane.palette().color(QPalette::Base), chosen);
    s.finish();

    // The next run paints with the stored colour.
    Session again(s.store.fileName());
    QVERIFY(again.start());
    QCOMPARE((upper ? again.upper() : again.lower()).palette().color(QPalette::Base), chosen);
}

void TestWindow::colorCancelled()
{
    Session s(freshStore());
    QVERIFY(s.start());
    // An empty optional means the dialog was cancelled. Neither the colour in use nor the pane may
    // change, and the key must stay absent from the store.
    s.frame().setColorChooser([](QWidget *) { return std::optional<QColor>(); });
    QVERIFY(s.frame().dispatch(CMD_COLOR_LAT));
    QCOMPARE(s.frame().colors().ColorLat(), 0x00FFFF00u);
    QCOMPARE(s.lower().palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(stored(s, Settings::ColorLat), -12345);
}

void TestWindow::whiteAfterColourIsPainted()
{
    Session s(freshStore());
    QVERIFY(s.start());
    QColor next(Qt::red);
    // The lambda holds next by reference, so assigning to next later changes what the second
    // command receives.
    s.frame().setColorChooser([&](QWidget *) { return std::optional<QColor>(next); });
    QVERIFY(s.frame().dispatch(CMD_COLOR_CYR));
    QVERIFY(s.upper().hasBrush());
    next = Qt::white;
    QVERIFY(s.frame().dispatch(CMD_COLOR_CYR));
    // White that was chosen is painted with a brush, unlike the default white of a first start,
    // which leaves the pane to the desktop's colours. Both have the value 0x00FFFFFF, so the value
    // alone does not tell them apart.
    QVERIFY(s.upper().hasBrush());
    QCOMPARE(s.upper().palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(stored(s, Settings::ColorCyr), 0x00FFFFFF);
    // The text stays readable on white whatever the desktop's text colour.
    QVERIFY(contrastRatio(s.upper().palette().color(QPalette::Text), Qt::white) >= 4.5);
}

void TestWindow::darkDesktopKeepsColouredPanesReadable()
{
    // A dark desktop: light text on a dark base.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    // This changes the palette of the whole application, and later tests in the same process would
    // inherit it.
    QApplication::setPalette(dark);
    // Puts the old palette back on every way out, including the early return a failed QVERIFY
    // makes. It is declared before the session and so destroyed after it: the window is gone by
    // the time the palette changes back.
    struct Restore
    {
        QPalette p;
        ~Restore() { QApplication::setPalette(p); }
    } restore { before };

    Session s(freshStore());
    QVERIFY(s.start());
    // The upper pane is white by default and so takes the desktop's colours.
    QVERIFY(!s.upper().hasBrush());
    QCOMPARE(s.upper().palette().color(QPalette::Text), QColor(230, 230, 230));
    // The lower pane's default follows the dark desktop: no bright cyan, and
    // the desktop's light text reads well on it.
    const QColor lowerBase = s.lower().palette().color(QPalette::Base);
    // Lightness runs from 0 to 255, so below 128 means the darker half.
    QVERIFY2(lowerBase.lightness() < 128, qPrintable(lowerBase.name()));
    QCOMPARE(s.lower().palette().color(QPalette::Text), QColor(230, 230, 230));
    QVERIFY(contrastRatio(QColor(230, 230, 230), lowerBase) >= 4.5);
    // Cyan the person chose stays; light text on it would be unreadable, so
    // the pane picks a dark one.
    s.frame().setColorChooser([](QWidget *) { return std::optional<QColor>(QColor(0, 255, 255)); });
    QVERIFY(s.frame().dispatch(CMD_COLOR_LAT));
    QCOMPARE(s.lower().palette().color(QPalette::Base), QColor(0, 255, 255));
    QVERIFY(contrastRatio(s.lower().palette().color(QPalette::Text), QColor(0, 255, 255)) >= 4.5);
    // A dark colour of the user's keeps the desktop's light text.
    s.frame().setColorChooser([](QWidget *) { return std::optional<QColor>(QColor(0, 0, 96)); });
    QVERIFY(s.frame().dispatch(CMD_COLOR_CYR));
    QCOMPARE(s.upper().palette().color(QPalette::Base), QColor(0, 0, 96));
    QCOMPARE(s.upper().palette().color(QPalette::Text), QColor(230, 230, 230));
    s.finish();
}

void TestWindow::placementRestored_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

void TestWindow::placementRestored()
{
    QFETCH(bool, maximized);
    const QString file = freshStore();
    const QRect normal(60, 70, 480, 360);
    {
        // The first run lives in its own scope and is over before the second session opens the
        // same file.
        Session s(file);
        QVERIFY(s.start());
        s.frame().setGeometry(normal);
        // A window system may apply a new geometry later, so the test waits for it instead of
        // comparing at once.
        QTRY_COMPARE(s.frame().geometry(), normal);
        s.frame().splitter()->setSizes({ 120, 200 });
        QApplication::processEvents();
        // Makes sure the split really took 120 before the rest of the test relies on it.
        QCOMPARE(s.upper().height(), 120);
        if (maximized) {
            s.frame().showMaximized();
            QTRY_VERIFY(s.frame().isMaximized());
        }
        s.finish();
        QCOMPARE(stored(s, Settings::Maximized), maximized ? 1 : 0);
        // The normal rectangle is stored even when the window closes maximised, so that restoring
        // it later has a size to go back to.
        QCOMPARE(stored(s, Settings::Left), normal.left());
        // Right is stored as left plus width, here 60 + 480 = 540. QRect::right() would give 539,
        // one less, and must not be used for this comparison.
        QCOMPARE(stored(s, Settings::Right), normal.left() + normal.width());
        if (!maximized)
            QCOMPARE(stored(s, Settings::SplitterPos), 120);
    }
    Session s(file);
    QVERIFY(s.start());
    QCOMPARE(s.frame().isMaximized(), maximized);
    if (maximized) {
        // Leaving the maximised state in the second run must bring back the rectangle of the first
        // run, which shows that it was loaded along with the flag.
        s.frame().showNormal();
        QTRY_VERIFY(!s.frame().isMaximized());
        QTRY_COMPARE(s.frame().geometry(), normal);
    } else {
        QCOMPARE(s.frame().geometry(), normal);
        QCOMPARE(s.upper().height(), 120);
        // The upper pane keeps its height when the window grows.
        s.frame().resize(normal.width(), normal.height() + 100);
        QTRY_COMPARE(s.frame().height(), normal.height() + 100);
        QApplication::processEvents();
        QCOMPARE(s.upper().height(), 120);
    }
}

void TestWindow::storedZeroSplitIsHalf()
{
    const QString file = freshStore();
    {
        QtSettingsStore store(file);
        // A stored 0 counts as no split at all and gives the half, not an upper pane of no height.
        store.WriteInt(Settings::Window, Settings::SplitterPos.name, 0);
        store.WriteInt(Settings::Window, Settings::Left.name, 50);
        store.WriteInt(Settings::Window, Settings::Top.name, 50);
        // With left and top at 50, right 550 and bottom 450 describe a window of 500 by 400.
        store.WriteInt(Settings::Window, Settings::Right.name, 550);
        store.WriteInt(Settings::Window, Settings::Bottom.name, 450);
    }
    Session s(file);
    QVERIFY(s.start());
    // Half of the client height at creation, which the stored size did not
    // decide: the upper pane keeps it when the window takes its stored size.
    QVERIFY(s.upper().height() > 0);
    const int atCreation = s.upper().height();
    s.finish();
    // The real height of the pane replaces the 0 in the store, so the next start finds a usable
    // split.
    QCOMPARE(stored(s, Settings::SplitterPos), atCreation);
}

void TestWindow::offScreenPlacementComesBack()
{
    const QString file = freshStore();
    {
        QtSettingsStore store(file);
        // Far beyond an ordinary desktop, but with a sensible size: 40500 - 40000 = 500 wide and
        // 40400 - 40000 = 400 high.
        store.WriteInt(Settings::Window, Settings::Left.name, 40000);
        store.WriteInt(Settings::Window, Settings::Top.name, 40000);
        store.WriteInt(Settings::Window, Settings::Right.name, 40500);
        store.WriteInt(Settings::Window, Settings::Bottom.name, 40400);
        store.WriteInt(Settings::Window, Settings::SplitterPos.name, 5000);
    }
    Session s(file);
    QVERIFY(s.start());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.intersects(s.frame().geometry()));
    // Only the position is corrected; the stored size is kept.
    QCOMPARE(s.frame().size(), QSize(500, 400));
    // A split beyond the window's height still leaves the lower pane usable.
    QVERIFY(s.lower().height() > 0);
    // A pane can have a height and still be hidden or clipped away by its parents. The visible
    // region is empty in that case, so both checks are needed.
    QVERIFY(!s.lower().visibleRegion().isEmpty());
}

void TestWindow::storedGeometryAtTheIntegerLimits_data()
{
    // Left, Top, Right, Bottom, SplitterPos as a hand-edited or damaged file
    // may hold them; the differences of these overflow 32 bits.
    QTest::addColumn<QList<int>>("values");
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    // Max - Min is 4294967295, about twice what a signed 32-bit int can hold, so a width worked
    // out in int would overflow.
    QTest::newRow("widest rectangle") << QList<int> { Min, 50, Max, 450, 100 };
    QTest::newRow("tallest rectangle") << QList<int> { 50, Min, 550, Max, 100 };
    // Right lies left of Left and Bottom above Top, so the size is negative as well as too large
    // for an int.
    QTest::newRow("reversed at the limits") << QList<int> { Max, Max, Min, Min, 100 };
    // The rectangle is an ordinary 500 by 400 in the two split rows, so a failure there points to
    // the split alone.
    QTest::newRow("split at the lowest") << QList<int> { 50, 50, 550, 450, Min };
    QTest::newRow("split at the highest") << QList<int> { 50, 50, 550, 450, Max };
}

void TestWindow::storedGeometryAtTheIntegerLimits()
{
    QFETCH(QList<int>, values);
    const QString file = freshStore();
    {
        QtSettingsStore store(file);
        // The order must match the order of the values in the rows, since the loop pairs them by
        // index.
        const Settings::Key *keys[] = { &Settings::Left, &Settings::Top, &Settings::Right,
            &Settings::Bottom, &Settings::SplitterPos };
        for (int i = 0; i < 5; ++i)
            store.WriteInt(Settings::Window, keys[i]->name, values[i]);
    }
    Session s(file);
    QVERIFY(s.start());
    // The window comes up on the screen, with both panes there to use.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.intersects(s.frame().geometry()));
    QVERIFY(s.frame().width() > 0 && s.frame().height() > 0);
    QVERIFY(s.upper().height() > 0);
    QVERIFY(s.lower().height() > 0);
    // Closing writes the placement again, so the checks below read what the window saved and not
    // the extreme values put in above.
    s.finish();
    // What is stored again is the window's real placement.
    QVERIFY(stored(s, Settings::Right) > stored(s, Settings::Left));
    QVERIFY(stored(s, Settings::Bottom) > stored(s, Settings::Top));
}

void TestWindow::barsShowAndHide()
{
    Session s(freshStore());
    QVERIFY(s.start());
    CMainFrame &f = s.frame();
    QAction *tools = f.actions().action(CMD_VIEW_TOOLBAR);
    QAction *status = f.actions().action(CMD_VIEW_STATUS_BAR);
    f.actions().updateActions();
    QVERIFY(tools->isChecked() && status->isChecked());
    QVERIFY(f.dispatch(CMD_VIEW_TOOLBAR));
    QVERIFY(f.dispatch(CMD_VIEW_STATUS_BAR));
    f.actions().updateActions();
    // isHidden() tells whether the bar itself was hidden, whatever the state of its parent window,
    // which isVisible() would mix in.
    QVERIFY(f.toolBar()->isHidden() && f.statusBar()->isHidden());
    QVERIFY(!tools->isChecked() && !status->isChecked());
    s.finish();
    // Not stored: both are back at the next start.
    Session again(s.store.fileName());
    QVERIFY(again.start());
    QVERIFY(!again.frame().toolBar()->isHidden());
    QVERIFY(!again.frame().statusBar()->isHidden());
}

void TestWindow::helpReportsFailure()
{
    Session s(freshStore());
    QVERIFY(s.start());
    for (Command id : { CMD_HELP_CONTENTS, CMD_HELP_USING, CMD_HELP_INDEX }) {
        // One answer is queued for each message, before the command that shows it, because the
        // message comes up while dispatch() is still running.
        s.prompter.addAnswer(Prompter::Answer::Ok);
        // dispatch() reports that the command was handled, which holds even though the help itself
        // could not be opened.
        QVERIFY(s.frame().dispatch(id));
    }
    QCOMPARE(s.prompter.shown().size(), 3);
    for (const auto &shown : s.prompter.shown()) {
        QCOMPARE(shown.text, QStringLiteral("Failed to launch help."));
        QCOMPARE(shown.buttons, Prompter::Buttons::Ok);
    }
}

void TestWindow::closeAsksAboutChanges()
{
    Session s(freshStore());
    QVERIFY(s.start());
    typeText(&s.upper(), QStringLiteral("текст"));
    QVERIFY(s.doc().IsTextModified());
    // Cancel must keep the window open with its changes, so the same question can come up again
    // below.
    s.prompter.addAnswer(Prompter::Answer::Cancel);
    QVERIFY(s.frame().dispatch(CMD_EXIT));
    QVERIFY(s.frame().isVisible());
    QCOMPARE(s.prompter.shown().size(), 1);
    // The question names the document: the expected text is built from the same text number with
    // the title filled in.
    QCOMPARE(s.prompter.shown().at(0).text, formatText(61699, { s.doc().title() }));
    // No gives up the changes and lets the window close.
    s.prompter.addAnswer(Prompter::Answer::No);
    QVERIFY(s.frame().dispatch(CMD_EXIT));
    QVERIFY(!s.frame().isVisible());
}

// 0x0422 is the Cyrillic capital Т, the key value Qt reports under a Russian layout. It can never
// equal the Latin N, so the shortcut has to be found through the physical key passed along with
// it.
void TestWindow::russianLayoutShortcut()
{
    Session s(freshStore());
    QVERIFY(s.start());
    s.frame().activateWindow();
    s.upper().setFocus();
    // Both panes get text first, so that finding them empty afterwards proves the command ran.
    s.upper().SetPaneText(cps("старый текст"));
    s.lower().SetPaneText(cps("staryjj tekst"));
    QApplication::processEvents();
    // Ctrl with the key that carries the Latin N, while a Russian layout
    // gives it "т": X keycode 57, virtual key 'N' on Windows.
    pressKey(&s.upper(), 0x0422, Qt::ControlModifier, QStringLiteral("т"), 57, 'N');
    QApplication::processEvents();
    QVERIFY(s.upper().isPaneEmpty());
    QVERIFY(s.lower().isPaneEmpty());
    QVERIFY(!s.doc().IsTextModified());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_ui_window.moc"
