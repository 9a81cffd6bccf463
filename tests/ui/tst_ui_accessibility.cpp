// What a screen reader is told: every control of the window and of the table
// dialog has a name (in Russian, like the rest of the program), the panes say
// which text each holds, and the panes come in the order of the screen.
#include "helper_session.h"

#include "ui/lexoriaview.h"
#include "ui/tabledlg.h"

#include <QAccessible>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

using namespace lexoria;
using namespace lexoria::testing;

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panesAreNamedInScreenOrder();
    void everyControlOfTheWindowIsNamed();
    void theTableDialogsTableIsNamed();

private:
    QString freshStore();
    QTemporaryDir m_dir;
};

namespace {

QString accessibleText(QObject *object, QAccessible::Text what)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(what) : QStringLiteral("<no interface>");
}

// The roles a person operates; each needs a name to be told apart.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// Every visible control below `iface` that has no name, as role@path.
void unnamedControls(QAccessibleInterface *iface, const QString &path, QStringList *found)
{
    if (!iface || iface->state().invisible)
        return;
    if (isControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        found->append(QStringLiteral("%1@%2").arg(int(iface->role())).arg(path));
    if (iface->role() == QAccessible::Table)
        return; // the cells are the table's content
    for (int i = 0; i < iface->childCount(); ++i)
        unnamedControls(iface->child(i), path + u'/' + QString::number(i), found);
}

} // namespace

void TestAccessibility::initTestCase()
{
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

QString TestAccessibility::freshStore()
{
    static int n = 0;
    return m_dir.filePath(QStringLiteral("store%1.conf").arg(++n));
}

void TestAccessibility::panesAreNamedInScreenOrder()
{
    Session s(freshStore());
    QVERIFY(s.start());
    QCOMPARE(accessibleText(&s.upper(), QAccessible::Name), QStringLiteral("Кириллический текст"));
    QCOMPARE(
        accessibleText(&s.lower(), QAccessible::Name), QStringLiteral("Транслитерированный текст"));
    QVERIFY(accessibleText(&s.upper(), QAccessible::Description).contains(u"Верхнее окно"));
    QVERIFY(accessibleText(&s.lower(), QAccessible::Description).contains(u"Нижнее окно"));

    // The panes' place among their parent's children is their place on the
    // screen, top to bottom.
    QAccessibleInterface *upper = QAccessible::queryAccessibleInterface(&s.upper());
    QAccessibleInterface *lower = QAccessible::queryAccessibleInterface(&s.lower());
    QVERIFY(upper && lower);
    QCOMPARE(upper->parent(), lower->parent());
    QAccessibleInterface *split = upper->parent();
    QVERIFY(split->indexOfChild(upper) >= 0);
    QVERIFY(split->indexOfChild(upper) < split->indexOfChild(lower));
    QVERIFY(upper->rect().bottom() < lower->rect().top());
    s.finish();
}

void TestAccessibility::everyControlOfTheWindowIsNamed()
{
    Session s(freshStore());
    QVERIFY(s.start());
    QStringList unnamed;
    unnamedControls(QAccessible::queryAccessibleInterface(&s.frame()), QString(), &unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));

    // The tool-bar toggles by their tool tips, with the prompt as description.
    QToolBar *bar = s.frame().toolBar();
    const struct
    {
        const char *command;
        QString name;
    } toggles[] = {
        { "CMD_TERMINAL_TOGGLE", QStringLiteral("Режим \"терминала\"") },
        { "CMD_CONTEXT_HELP", QStringLiteral("Справки") },
        { "CMD_COLOR_LAT", QStringLiteral("Цвет нижнего окна") },
    };
    for (const auto &toggle : toggles) {
        QAction *a = s.frame().findChild<QAction *>(QLatin1String(toggle.command));
        QVERIFY(a);
        QWidget *button = bar->widgetForAction(a);
        QVERIFY(button);
        QCOMPARE(accessibleText(button, QAccessible::Name), toggle.name);
        QCOMPARE(accessibleText(button, QAccessible::Description), a->statusTip());
    }
    s.finish();
}

void TestAccessibility::theTableDialogsTableIsNamed()
{
    Session s(freshStore());
    QVERIFY(s.start());
    CTableDlg dialog(s.prompter);
    dialog.Caption = QStringLiteral("Пользовательская таблица");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableList"));
    QVERIFY(table);
    QCOMPARE(accessibleText(table, QAccessible::Name), QStringLiteral("Таблица транслитерации"));
    QVERIFY(!accessibleText(table, QAccessible::Description).isEmpty());
    QStringList unnamed;
    unnamedControls(QAccessible::queryAccessibleInterface(&dialog), QString(), &unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
    dialog.reject();
    s.finish();
}

QTEST_MAIN(TestAccessibility)
#include "tst_ui_accessibility.moc"
