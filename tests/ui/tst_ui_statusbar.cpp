// The status bar: idle text under the prompts, lock-key indicators.
#include "app/texts.h"
#include "ui/statusbar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusTipEvent>
#include <QTest>

using namespace lexoria;

namespace {

struct FakeLocks : LockKeyState
{
    bool known = true;
    bool on[3] = {};
    bool available() const override { return known; }
    bool isOn(Key key) const override { return on[int(key)]; }
};

} // namespace

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void idleTextComesBackAfterPrompts();
    void indicators_data();
    void indicators();
    void indicatorsFollowLockKeyEvents();
    void platformQueryIsSafe();
};

void TestStatusBar::idleTextComesBackAfterPrompts()
{
    QMainWindow window;
    auto *bar = new StatusBar(&window, std::make_unique<FakeLocks>());
    window.setStatusBar(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Two blanks before F1, as the table gives it.
    QCOMPARE(bar->idleText(), QStringLiteral("Для справок нажмите  F1"));
    QCOMPARE(bar->idleText(), text(TXT_IDLE_PROMPT));
    QVERIFY(bar->messagePane()->isVisible());

    // A status tip (menu highlight, pointer on a button) covers the idle text...
    QAction action;
    action.setStatusTip(QStringLiteral("Открытие существующего файла"));
    QStatusTipEvent tip(action.statusTip());
    QApplication::sendEvent(&window, &tip);
    QCOMPARE(bar->currentMessage(), action.statusTip());
    QVERIFY(!bar->messagePane()->isVisible());

    // ...and the empty tip sent when the pointer leaves brings it back.
    QStatusTipEvent leave(QString {});
    QApplication::sendEvent(&window, &leave);
    QVERIFY(bar->currentMessage().isEmpty());
    QVERIFY(bar->messagePane()->isVisible());
    QCOMPARE(bar->messagePane()->text(), text(TXT_IDLE_PROMPT));

    bar->setIdleText(text(TXT_CONTEXT_HELP_PROMPT));
    QCOMPARE(bar->messagePane()->text(), text(TXT_CONTEXT_HELP_PROMPT));
}

void TestStatusBar::indicators_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("caps");
    QTest::addColumn<bool>("num");
    QTest::addColumn<bool>("scroll");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("all off") << true << false << false << false << QStringList { "", "", "" };
    QTest::newRow("caps only") << true << true << false << false << QStringList { "CAP", "", "" };
    QTest::newRow("num and scroll")
        << true << false << true << true << QStringList { "", "NUM", "SCRL" };
    QTest::newRow("all on") << true << true << true << true << QStringList { "CAP", "NUM", "SCRL" };
    QTest::newRow("platform cannot tell")
        << false << true << true << true << QStringList { "", "", "" };
}

void TestStatusBar::indicators()
{
    QFETCH(bool, known);
    QFETCH(bool, caps);
    QFETCH(bool, num);
    QFETCH(bool, scroll);
    QFETCH(QStringList, shown);

    auto locks = std::make_unique<FakeLocks>();
    locks->known = known;
    locks->on[0] = caps;
    locks->on[1] = num;
    locks->on[2] = scroll;
    StatusBar bar(nullptr, std::move(locks));
    QCOMPARE(bar.indicator(LockKeyState::Key::CapsLock)->text(), shown[0]);
    QCOMPARE(bar.indicator(LockKeyState::Key::NumLock)->text(), shown[1]);
    QCOMPARE(bar.indicator(LockKeyState::Key::ScrollLock)->text(), shown[2]);
}

void TestStatusBar::indicatorsFollowLockKeyEvents()
{
    auto owned = std::make_unique<FakeLocks>();
    FakeLocks *locks = owned.get();
    QMainWindow window;
    auto *bar = new StatusBar(&window, std::move(owned));
    window.setStatusBar(bar);
    QLabel *caps = bar->indicator(LockKeyState::Key::CapsLock);
    QVERIFY(caps->text().isEmpty());

    // An ordinary key leaves the indicators alone (no query per keystroke).
    locks->on[0] = true;
    QKeyEvent letter(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&window, &letter);
    QVERIFY(caps->text().isEmpty());

    QKeyEvent lock(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
    QApplication::sendEvent(&window, &lock);
    QCOMPARE(caps->text(), QStringLiteral("CAP"));

    locks->on[0] = false;
    QEvent activate(QEvent::ApplicationActivate);
    QApplication::sendEvent(qApp, &activate);
    QVERIFY(caps->text().isEmpty());
}

void TestStatusBar::platformQueryIsSafe()
{
    const auto locks = createPlatformLockKeyState();
    QVERIFY(locks);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The X server of every xcb session has the keyboard extension.
        QVERIFY(locks->available());
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QVERIFY(!locks->available());
    }
    // Whatever the answer, the real bar shows only the indicator texts.
    StatusBar bar;
    const QString caps = bar.indicator(LockKeyState::Key::CapsLock)->text();
    QVERIFY(caps.isEmpty() || caps == QLatin1String("CAP"));
    if (!locks->available())
        QVERIFY(caps.isEmpty());
}

QTEST_MAIN(TestStatusBar)
#include "tst_ui_statusbar.moc"
