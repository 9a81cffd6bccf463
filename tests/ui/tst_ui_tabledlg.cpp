// The transliteration table dialog in the real window, worked by keys and
// clicks: both forms, in-place editing, the initial values, table files, and
// what OK and Cancel do to the table in use, the stored user table, the menu
// check marks, the panes and the filter.
#include "helper_session.h"

#include "app/texts.h"
#include "lexoria/core/codepage.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"
#include "ui/tabledlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

using namespace lexoria;
using namespace lexoria::testing;

Q_DECLARE_METATYPE(lexoria::Table)
Q_DECLARE_METATYPE(lexoria::Text)

namespace {

enum class Form { Gost, User };

const Text Absent = cps("<absent>");

// Runs `command`, which is to open a modal dialog of type D; `drive` works
// the dialog as a person would and ends it. A dialog still open afterwards (a
// check inside `drive` failed) is cancelled, so the test goes on to report.
template<typename D>
bool whileOpen(const std::function<void()> &command, const std::function<void(D &)> &drive)
{
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll.stop();
        opened = true;
        dlg->activateWindow();
        if (QTest::qWaitForWindowActive(dlg))
            drive(*dlg);
        else
            QTest::qFail("the dialog never became active", __FILE__, __LINE__);
        if (dlg->isVisible())
            dlg->reject();
    });
    poll.start();
    command();
    return opened;
}

QAction *menuAction(Session &s, Command id)
{
    return s.frame().actions().action(id);
}

// Chooses the form's menu item, as a person does.
void openForm(
    Session &s, Form form, const std::function<void(CTableDlg &)> &drive, bool *opened = nullptr)
{
    QAction *item = menuAction(s, form == Form::Gost ? CMD_TABLE_GOST : CMD_TABLE_USER);
    s.frame().actions().updateActions();
    const bool o = whileOpen<CTableDlg>(
        [&] {
            if (item->isEnabled())
                item->trigger();
        },
        drive);
    if (opened)
        *opened = o;
}

QString cell(const CTableDlg &d, int row, int column)
{
    const QTableWidgetItem *item = d.TableList->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

Table shownValues(const CTableDlg &d)
{
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = Internal::cellToText(cell(d, i, 0));
    return t;
}

QPoint cellCenter(const CTableDlg &d, int row, int column)
{
    d.TableList->scrollTo(d.TableList->model()->index(row, column));
    return d.TableList->visualRect(d.TableList->model()->index(row, column)).center();
}

void clickCell(CTableDlg &d, int row, int column)
{
    QTest::mouseClick(d.TableList->viewport(), Qt::LeftButton, {}, cellCenter(d, row, column));
}

// QTest's double click is the second press of one: the first comes before.
void doubleClickCell(CTableDlg &d, int row, int column)
{
    const QPoint at = cellCenter(d, row, column);
    QTest::mouseClick(d.TableList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(d.TableList->viewport(), Qt::LeftButton, {}, at);
}

// The editor of an edit in progress; one that has ended is hidden at once
// and deleted later.
QLineEdit *openEditor(CTableDlg &d)
{
    for (QLineEdit *e : d.TableList->findChildren<QLineEdit *>()) {
        if (e->isVisible())
            return e;
    }
    return nullptr;
}

// Double click on the row's representation, replace its text by typing,
// Enter: the way a person edits one entry.
bool editEntry(CTableDlg &d, int row, const QString &typed)
{
    doubleClickCell(d, row, 0);
    QLineEdit *editor = openEditor(d);
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    typeText(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return openEditor(d) == nullptr;
}

void setBox(CTableDlg &d, bool ticked)
{
    if (d.useTableBox()->isChecked() != ticked)
        QTest::mouseClick(
            d.useTableBox(), Qt::LeftButton, {}, QPoint(4, d.useTableBox()->height() / 2));
}

Text stored(Session &s, int index)
{
    return s.store.ReadString(Settings::UserTable, Settings::userTableValueName(index), Absent);
}

int storedValueCount(Session &s)
{
    int n = 0;
    for (int i = 0; i < TableSize; ++i)
        n += stored(s, i) != Absent;
    return n;
}

std::int32_t storedCurrentTable(Session &s)
{
    return s.store.ReadInt(Settings::Modes, Settings::CurrentTable.name, -12345);
}

void storeUserValue(SettingsStore &store, int index, const Text &value)
{
    store.WriteString(Settings::UserTable, Settings::userTableValueName(index), value);
}

QString describe(const Table &t)
{
    QStringList out;
    for (const Text &e : t)
        out << show(e);
    return out.join(QLatin1Char(' '));
}

Table withEntry(Table t, int index, const Text &value)
{
    t[index] = value;
    return t;
}

// What the upper pane's text becomes in the lower pane, typed key by key.
Text typedConversion(Session &s, const QString &typed)
{
    s.upper().SetPaneText({});
    s.lower().SetPaneText({});
    typeText(&s.upper(), typed);
    return s.lower().GetPaneText();
}

} // namespace

class TestTableDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gostFormIsReadOnly();
    void userFormOnEmptyStore();
    void shchEditedToEmpty();
    void editOfTableInUseReachesPanes();
    void resetThenCancelChangesNothing();
    void cancelWays_data();
    void cancelWays();
    void effects_data();
    void effects();
    void editingKeys();
    void charactersBeyondWindows1251AreKept();
    void standardTablesFillTheList();
    void loadTableFile();
    void loadMalformedTableFile_data();
    void loadMalformedTableFile();
    void tableFileThatIsNotARegularFileIsRefused();
    void savedFileReadsBackInFilter();
    void saveRefusesWhatTheFileCannotHold_data();
    void saveRefusesWhatTheFileCannotHold();
    void filterFollowsAfterOk();
    void sizeAndKeyboard();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Session> m_s;
    Session &startSession(const std::function<void(SettingsStore &)> &prepare = {});
};

void TestTableDlg::initTestCase()
{
    isolateUserConfig();
}

void TestTableDlg::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTableDlg::cleanup()
{
    if (m_s) {
        m_s->prompter.clear();
        // Nothing typed is to be kept: the window closes without a question.
        m_s->doc().SetTextModified(false);
        m_s.reset();
    }
    m_dir.reset();
}

Session &TestTableDlg::startSession(const std::function<void(SettingsStore &)> &prepare)
{
    m_s = std::make_unique<Session>(m_dir->filePath(QStringLiteral("settings.conf")));
    if (prepare)
        prepare(m_s->store);
    if (!m_s->start())
        qFatal("the window did not start");
    return *m_s;
}

void TestTableDlg::gostFormIsReadOnly()
{
    Session &s = startSession();
    QCOMPARE(s.app.CurrentTable, 1);
    const Table before = s.app.activeTable();
    bool opened = false;
    openForm(
        s, Form::Gost,
        [&](CTableDlg &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Таблица транслитерации"));
            QCOMPARE(d.captionLabel()->text(), QStringLiteral("Таблица ГОСТ 16876"));
            QCOMPARE(d.useTableBox()->text(), QStringLiteral("Использовать эту таблицу"));
            QVERIFY(d.useTableBox()->isChecked());
            QVERIFY(!d.resetButton()->isVisible());
            QVERIFY(!d.loadButton()->isVisible());
            QVERIFY(!d.saveButton()->isVisible());
            QCOMPARE(d.okButton()->text(), QStringLiteral("OK"));
            QVERIFY(d.okButton()->isDefault());
            QCOMPARE(d.cancelButton()->text(), QStringLiteral("Отмена"));

            // Letter on the left, representation on the right, 66 rows in
            // table order, grid lines.
            QCOMPARE(d.TableList->rowCount(), TableSize);
            QHeaderView *h = d.TableList->horizontalHeader();
            QCOMPARE(d.TableList->horizontalHeaderItem(0)->text(), QStringLiteral("Представление"));
            QCOMPARE(d.TableList->horizontalHeaderItem(1)->text(),
                QStringLiteral("Кириллический символ"));
            QCOMPARE(h->logicalIndex(0), 1);
            QCOMPARE(h->logicalIndex(1), 0);
            QVERIFY(d.TableList->showGrid());
            for (int i = 0; i < TableSize; ++i) {
                QCOMPARE(Internal::cellToText(cell(d, i, 1)), builtinCyrLetters()[i]);
                QCOMPARE(Internal::cellToText(cell(d, i, 0)), builtinGostTable()[i]);
            }
            QCOMPARE(cell(d, 0, 1), QStringLiteral("А"));
            QCOMPARE(cell(d, 52, 1), QStringLiteral("Щ"));
            QCOMPARE(cell(d, 52, 0), QStringLiteral("SHH"));
            QCOMPARE(cell(d, 13, 0), QStringLiteral("jo"));

            // Both columns show their header and their longest text whole.
            for (int column : { 0, 1 }) {
                const QAbstractItemView *view = d.TableList;
                const int widest
                    = std::max(h->sectionSizeHint(column), view->sizeHintForColumn(column));
                QVERIFY2(h->sectionSize(column) >= widest,
                    qPrintable(QStringLiteral("column %1: %2 < %3")
                                   .arg(column)
                                   .arg(h->sectionSize(column))
                                   .arg(widest)));
            }

            // No way of editing opens an editor.
            clickCell(d, 52, 0);
            QTest::keyClick(d.TableList, Qt::Key_F2);
            QVERIFY(!openEditor(d));
            doubleClickCell(d, 52, 0);
            QVERIFY(!openEditor(d));
            doubleClickCell(d, 52, 1);
            QVERIFY(!openEditor(d));
            QTest::keyClicks(d.TableList, QStringLiteral("x"));
            QVERIFY(!openEditor(d));
            QCOMPARE(shownValues(d), builtinGostTable());

            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            QVERIFY(!d.isVisible());
            QCOMPARE(d.Values, builtinGostTable());
        },
        &opened);
    QVERIFY(opened);
    QCOMPARE(s.app.CurrentTable, 1);
    QCOMPARE(s.app.activeTable(), before);
    QCOMPARE(storedValueCount(s), 0);
}

void TestTableDlg::userFormOnEmptyStore()
{
    Session &s = startSession();
    bool opened = false;
    openForm(
        s, Form::User,
        [&](CTableDlg &d) {
            QCOMPARE(d.captionLabel()->text(), QStringLiteral("Таблица заданная пользователем"));
            QVERIFY(!d.useTableBox()->isChecked());
            QVERIFY(d.resetButton()->isVisible());
            QCOMPARE(d.resetButton()->text(), QStringLiteral("Исходная"));
            QCOMPARE(d.loadButton()->text(), QStringLiteral("Загрузить…"));
            QCOMPARE(d.saveButton()->text(), QStringLiteral("Сохранить…"));
            QCOMPARE(shownValues(d), builtinDefaultUserTable());
            QCOMPARE(cell(d, 52, 0), QStringLiteral("S`H"));
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
        },
        &opened);
    QVERIFY(opened);
    // All 66 written, the box cleared: the GOST table stays in use.
    QCOMPARE(storedValueCount(s), TableSize);
    for (int i = 0; i < TableSize; ++i)
        QCOMPARE(stored(s, i), builtinDefaultUserTable()[i]);
    QCOMPARE(s.app.CurrentTable, 1);
    QCOMPARE(s.app.activeTable(), builtinGostTable());
}

void TestTableDlg::shchEditedToEmpty()
{
    Session &s = startSession();
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 52, QString()));
        QCOMPARE(cell(d, 52, 0), QString());
        setBox(d, true);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(stored(s, 52), Text());
    QCOMPARE(stored(s, 53), builtinDefaultUserTable()[53]);
    QCOMPARE(s.app.CurrentTable, 0);
    QCOMPARE(s.app.activeTable(), withEntry(builtinDefaultUserTable(), 52, {}));
    QCOMPARE(typedConversion(s, QStringLiteral("Щи")), cps("i"));
    QTRY_VERIFY(menuAction(s, CMD_TABLE_USER)->isChecked());
    QVERIFY(!menuAction(s, CMD_TABLE_GOST)->isChecked());
}

void TestTableDlg::editOfTableInUseReachesPanes()
{
    Session &s = startSession([](SettingsStore &store) {
        store.WriteInt(Settings::Modes, Settings::CurrentTable.name, 0);
    });
    QCOMPARE(typedConversion(s, QStringLiteral("жук")), cps("zhuk"));
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(d.useTableBox()->isChecked());
        QVERIFY(editEntry(d, 15, QStringLiteral("zz")));
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(s.app.CurrentTable, 0);
    // The very next keystroke converts with the edited entry.
    QCOMPARE(typedConversion(s, QStringLiteral("жук")), cps("zzuk"));
}

void TestTableDlg::resetThenCancelChangesNothing()
{
    Session &s = startSession([](SettingsStore &store) {
        store.WriteInt(Settings::Modes, Settings::CurrentTable.name, 0);
        storeUserValue(store, 0, cps("QQ"));
    });
    const Table inUse = s.app.activeTable();
    QCOMPARE(inUse[0], cps("QQ"));
    openForm(s, Form::User, [&](CTableDlg &d) {
        QCOMPARE(cell(d, 0, 0), QStringLiteral("QQ"));
        QVERIFY(editEntry(d, 7, QStringLiteral("gg")));
        setBox(d, false);
        const int widthBefore = d.TableList->columnWidth(0);
        QTest::mouseClick(d.resetButton(), Qt::LeftButton);
        QCOMPARE(shownValues(d), builtinDefaultUserTable());
        QCOMPARE(d.TableList->columnWidth(0), widthBefore);
        QVERIFY(!d.useTableBox()->isChecked());
        QCOMPARE(storedValueCount(s), 1);
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(storedValueCount(s), 1);
    QCOMPARE(stored(s, 0), cps("QQ"));
    QCOMPARE(s.app.CurrentTable, 0);
    QCOMPARE(s.app.activeTable(), inUse);
}

void TestTableDlg::cancelWays_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Отмена") << QStringLiteral("button");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

void TestTableDlg::cancelWays()
{
    QFETCH(QString, way);
    Session &s = startSession();
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 9, QStringLiteral("dd")));
        setBox(d, true);
        if (way == QLatin1String("button"))
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(d.TableList, Qt::Key_Escape);
        else
            d.close();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    });
    QCOMPARE(storedValueCount(s), 0);
    QCOMPARE(s.app.CurrentTable, 1);
    QCOMPARE(s.app.activeTable(), builtinGostTable());
    QCOMPARE(storedCurrentTable(s), -12345);
}

// Every way OK can end, both forms. The stored user table differs from the
// initial values in entry 1 and the dialog's edit changes entry 2, so the
// table in use shows which values reached it.
void TestTableDlg::effects_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("currentOnOpen");
    QTest::addColumn<bool>("boxOnOpen");
    QTest::addColumn<bool>("boxOnOk");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("tableAfter"); // gost, stored, confirmed, unchanged
    QTest::addColumn<bool>("stores");

    const int g = int(Form::Gost), u = int(Form::User);
    QTest::newRow("gost: in use, ticked") << g << 1 << true << true << 1 << "gost" << false;
    QTest::newRow("gost: in use, cleared") << g << 1 << true << false << 0 << "stored" << false;
    QTest::newRow("gost: not in use, ticked") << g << 0 << false << true << 1 << "gost" << false;
    QTest::newRow("gost: not in use, cleared")
        << g << 0 << false << false << 0 << "unchanged" << false;
    QTest::newRow("user: in use, ticked") << u << 0 << true << true << 0 << "confirmed" << true;
    QTest::newRow("user: in use, cleared") << u << 0 << true << false << 1 << "gost" << true;
    QTest::newRow("user: not in use, ticked")
        << u << 1 << false << true << 0 << "confirmed" << true;
    QTest::newRow("user: not in use, cleared")
        << u << 1 << false << false << 1 << "unchanged" << true;
    // A stored 2 means the user table without either check mark.
    QTest::newRow("gost: CurrentTable 2, ticked")
        << g << 2 << false << true << 1 << "gost" << false;
    QTest::newRow("gost: CurrentTable 2, cleared")
        << g << 2 << false << false << 2 << "unchanged" << false;
    QTest::newRow("user: CurrentTable 2, ticked")
        << u << 2 << false << true << 0 << "confirmed" << true;
    QTest::newRow("user: CurrentTable 2, cleared")
        << u << 2 << false << false << 2 << "unchanged" << true;
}

void TestTableDlg::effects()
{
    QFETCH(int, form);
    QFETCH(int, currentOnOpen);
    QFETCH(bool, boxOnOpen);
    QFETCH(bool, boxOnOk);
    QFETCH(int, currentAfter);
    QFETCH(QString, tableAfter);
    QFETCH(bool, stores);

    Session &s = startSession([&](SettingsStore &store) {
        store.WriteInt(Settings::Modes, Settings::CurrentTable.name, currentOnOpen);
        storeUserValue(store, 1, cps("stored-a"));
    });
    const Table storedTable = withEntry(builtinDefaultUserTable(), 1, cps("stored-a"));
    const Table confirmed = withEntry(storedTable, 2, cps("edited-B"));
    const Table before = s.app.activeTable();
    QCOMPARE(s.app.CurrentTable, currentOnOpen);
    QCOMPARE(menuAction(s, CMD_TABLE_GOST)->isChecked(), currentOnOpen == 1);
    QCOMPARE(menuAction(s, CMD_TABLE_USER)->isChecked(), currentOnOpen == 0);

    bool opened = false;
    openForm(
        s, Form(form),
        [&](CTableDlg &d) {
            QCOMPARE(d.useTableBox()->isChecked(), boxOnOpen);
            if (Form(form) == Form::User)
                QVERIFY(editEntry(d, 2, QStringLiteral("edited-B")));
            setBox(d, boxOnOk);
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        },
        &opened);
    QVERIFY(opened);

    QCOMPARE(s.app.CurrentTable, currentAfter);
    const Table expected = tableAfter == QLatin1String("gost") ? builtinGostTable()
        : tableAfter == QLatin1String("stored")                ? storedTable
        : tableAfter == QLatin1String("confirmed")             ? confirmed
                                                               : before;
    QVERIFY2(s.app.activeTable() == expected, qPrintable(describe(s.app.activeTable())));
    if (stores) {
        QCOMPARE(storedValueCount(s), TableSize);
        for (int i = 0; i < TableSize; ++i)
            QCOMPARE(stored(s, i), confirmed[i]);
    } else {
        QCOMPARE(storedValueCount(s), 1);
        QCOMPARE(stored(s, 1), cps("stored-a"));
    }
    // The check marks and the stored choice follow at once.
    QTRY_COMPARE(menuAction(s, CMD_TABLE_GOST)->isChecked(), currentAfter == 1);
    QTRY_COMPARE(menuAction(s, CMD_TABLE_USER)->isChecked(), currentAfter == 0);
    QCOMPARE(storedCurrentTable(s), currentAfter);
    // And the panes convert with the table now in use.
    QCOMPARE(typedConversion(s, QStringLiteral("аБ")), expected[1] + expected[2]);
}

void TestTableDlg::editingKeys()
{
    Session &s = startSession();
    const QString longText(40000, QLatin1Char('w'));
    openForm(s, Form::User, [&](CTableDlg &d) {
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));

        // F2 on the selected row edits its representation, whichever cell
        // was clicked; Escape abandons the edit and leaves the dialog open.
        clickCell(d, 3, 1);
        QTest::keyClick(d.TableList, Qt::Key_F2);
        QLineEdit *editor = openEditor(d);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("b"));
        QTest::keyClicks(editor, QStringLiteral("xyz"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
        QVERIFY(!openEditor(d));
        QVERIFY(d.isVisible());
        QCOMPARE(cell(d, 3, 0), QStringLiteral("b"));

        // Typing on a selected row replaces its representation; Enter ends
        // the edit, not the dialog.
        clickCell(d, 4, 0);
        QTest::keyClicks(d.TableList, QStringLiteral("W"));
        editor = openEditor(d);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("h"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(!openEditor(d));
        QVERIFY(d.isVisible());
        QCOMPARE(cell(d, 4, 0), QStringLiteral("Wh"));

        // A long text, pasted in whole.
        clickCell(d, 5, 0);
        QTest::keyClick(d.TableList, Qt::Key_F2);
        editor = openEditor(d);
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(longText);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(cell(d, 5, 0).size(), longText.size());

        // An edit still open when OK is pressed by its key counts.
        clickCell(d, 6, 0);
        QTest::keyClick(d.TableList, Qt::Key_F2);
        editor = openEditor(d);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("gh"));
        d.okButton()->click();
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(stored(s, 3), cps("b"));
    QCOMPARE(stored(s, 4), cps("Wh"));
    QCOMPARE(stored(s, 5), fromUtf8(longText.toStdString()));
    QCOMPARE(stored(s, 6), cps("gh"));
}

void TestTableDlg::charactersBeyondWindows1251AreKept()
{
    Session &s = startSession([](SettingsStore &store) {
        store.WriteInt(Settings::Modes, Settings::CurrentTable.name, 0);
    });
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 15, QStringLiteral("ž"))); // ж
        QVERIFY(editEntry(d, 49, QStringLiteral("č"))); // ч
        QVERIFY(editEntry(d, 40, QStringLiteral("Ūŭ"))); // У
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(s.prompter.shown().isEmpty());
    QCOMPARE(stored(s, 15), cps("ž"));
    QCOMPARE(stored(s, 49), cps("č"));
    QCOMPARE(stored(s, 40), cps("Ūŭ"));
    // In use at once, both ways.
    QCOMPARE(typedConversion(s, QStringLiteral("жуч")), cps("žuč"));
    s.upper().SetPaneText({});
    s.lower().SetPaneText(cps("žuč"));
    s.doc().ConvertLatToCyr();
    QCOMPARE(show(s.upper().GetPaneText()), show(cps("жуч")));
}

void TestTableDlg::standardTablesFillTheList()
{
    Session &s = startSession();
    openForm(s, Form::Gost, [&](CTableDlg &d) { QVERIFY(!d.standardButton()->isVisible()); });
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(d.standardButton()->isVisible());
        QMenu *menu = d.standardButton()->menu();
        QVERIFY(menu);
        QStringList titles;
        for (QAction *a : menu->actions())
            titles << a->text();
        QCOMPARE(titles,
            (QStringList { QStringLiteral("ISO 9:1995 (ГОСТ 7.79-2000, система А)"),
                QStringLiteral("ICAO Doc 9303 (заграничный паспорт)"),
                QStringLiteral("Научная транслитерация") }));
        menu->findChild<QAction *>(QStringLiteral("iso9"))->trigger();
        QCOMPARE(describe(shownValues(d)), describe(*presetTable("iso9")));
        QCOMPARE(cell(d, 52, 0), QStringLiteral("Ŝ")); // Щ
        // The list only: Cancel leaves the stored table as it was.
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(storedValueCount(s), 0);
    openForm(s, Form::User, [&](CTableDlg &d) {
        d.standardButton()->menu()->findChild<QAction *>(QStringLiteral("icao"))->trigger();
        setBox(d, true);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(s.app.LoadUserTable(), *presetTable("icao"));
    QCOMPARE(s.app.CurrentTable, 0);
    QCOMPARE(typedConversion(s, QStringLiteral("Щукин")), cps("Shchukin"));
}

void TestTableDlg::loadTableFile()
{
    Session &s = startSession();
    Table fromFile = builtinGostTable();
    fromFile[0] = cps("Ah");
    fromFile[53] = {};
    const QString path = m_dir->filePath(QStringLiteral("mine.table"));
    {
        // CR LF line ends and comments, as a hand-written file may have.
        std::string bytes = *formatTableFile(fromFile);
        std::string crlf;
        for (char c : bytes)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(crlf.data(), qint64(crlf.size()));
    }
    QList<CTableDlg::FileRole> asked;
    openForm(s, Form::User, [&](CTableDlg &d) {
        d.setFileChooser([&](QWidget *, CTableDlg::FileRole role) {
            asked << role;
            return asked.size() == 1 ? QString() : path;
        });
        // Cancelled file dialog: nothing changes.
        QTest::mouseClick(d.loadButton(), Qt::LeftButton);
        QCOMPARE(shownValues(d), builtinDefaultUserTable());
        QTest::mouseClick(d.loadButton(), Qt::LeftButton);
        QCOMPARE(shownValues(d), fromFile);
        // Loading changes only the list.
        QCOMPARE(storedValueCount(s), 0);
        QCOMPARE(s.app.activeTable(), builtinGostTable());
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(asked,
        (QList<CTableDlg::FileRole> { CTableDlg::FileRole::Load, CTableDlg::FileRole::Load }));
    QCOMPARE(s.prompter.shown().size(), 0);
    for (int i = 0; i < TableSize; ++i)
        QCOMPARE(stored(s, i), fromFile[i]);
    QCOMPARE(s.app.CurrentTable, 1);
}

void TestTableDlg::loadMalformedTableFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shows"); // a part of the message

    const QByteArray good = QByteArray::fromStdString(*formatTableFile(builtinGostTable()));
    QByteArray noTab = good;
    noTab.replace("Б\tB\n", "Б B\n");
    QByteArray duplicate = good;
    duplicate.replace("Б\tB\n", "А\tB\n");
    QByteArray missing = good;
    missing.replace("я\tja\n", "");
    QTest::newRow("no tab") << noTab
                            << QStringLiteral(
                                   "строка 5: между буквой и представлением нет знака табуляции");
    QTest::newRow("letter twice") << duplicate
                                  << QStringLiteral("строка 5: буква А уже была в строке 3");
    QTest::newRow("not a letter") << QByteArray("Q\tq\n")
                                  << QStringLiteral("строка 1: «Q» — не одна из 66 русских букв");
    QTest::newRow("bad UTF-8") << QByteArray("# x\n\xC0\xC1\tq\n")
                               << QStringLiteral("строка 2: текст не в кодировке UTF-8");
    QTest::newRow("letter missing") << missing << QStringLiteral(": нет букв: я");
    QTest::newRow("too large") << QByteArray((1 << 20) + 1, '#') << QStringLiteral("слишком велик");
}

void TestTableDlg::loadMalformedTableFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shows);
    Session &s = startSession();
    const QString path = m_dir->filePath(QStringLiteral("bad.table"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 0, QStringLiteral("edited")));
        const Table before = shownValues(d);
        d.setFileChooser([&](QWidget *, CTableDlg::FileRole) { return path; });
        s.prompter.addAnswer(Prompter::Answer::Ok);
        QTest::mouseClick(d.loadButton(), Qt::LeftButton);
        QCOMPARE(s.prompter.shown().size(), 1);
        const QString message = s.prompter.shown().constFirst().text;
        QVERIFY2(message.contains(shows) && message.contains(QDir::toNativeSeparators(path)),
            qPrintable(message));
        QCOMPARE(shownValues(d), before);
        QVERIFY(d.isVisible());
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(storedValueCount(s), 0);
}

void TestTableDlg::tableFileThatIsNotARegularFileIsRefused()
{
    // A FIFO would block the window for as long as nobody writes to it.
    Session &s = startSession();
    const QString path = m_dir->filePath(QStringLiteral("fifo.table"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    openForm(s, Form::User, [&](CTableDlg &d) {
        const Table before = shownValues(d);
        d.setFileChooser([&](QWidget *, CTableDlg::FileRole) { return path; });
        for (QPushButton *button : { d.loadButton(), d.saveButton() }) {
            s.prompter.addAnswer(Prompter::Answer::Ok);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(
                s.prompter.shown().constLast().text.contains(QStringLiteral("это не обычный файл")),
                qPrintable(s.prompter.shown().constLast().text));
        }
        QCOMPARE(shownValues(d), before);
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(s.prompter.shown().size(), 2);
    QFileInfo info(path);
    QVERIFY(!info.isFile() && info.exists());
}

void TestTableDlg::savedFileReadsBackInFilter()
{
    Session &s = startSession();
    const QString path = m_dir->filePath(QStringLiteral("saved.table"));
    Table expected = builtinDefaultUserTable();
    expected[52] = cps("Sh\tch #1");
    expected[1] = {};
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 1, QString()));
        QVERIFY(editEntry(d, 52, QStringLiteral("Sh")));
        // A tab cannot be typed into the cell (it moves the focus); paste it.
        doubleClickCell(d, 52, 1); // the letter's cell edits the representation too
        QLineEdit *editor = openEditor(d);
        QVERIFY(editor);
        editor->end(false);
        editor->insert(QStringLiteral("\tch #1"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(shownValues(d), expected);
        d.setFileChooser([&](QWidget *, CTableDlg::FileRole role) {
            return role == CTableDlg::FileRole::Save ? path : QString();
        });
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
        QCOMPARE(s.prompter.shown().size(), 0);
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    // Saving alone stores nothing.
    QCOMPARE(storedValueCount(s), 0);

    QProcess filter;
    filter.start(QStringLiteral(LEXORIA_BINARY_DIR "/lexoria-translit"),
        { QStringLiteral("--table-file"), path, QStringLiteral("--print-table") });
    QVERIFY(filter.waitForFinished(30000));
    QCOMPARE(filter.exitCode(), 0);
    const QByteArray out = filter.readAllStandardOutput();
    TableFileError error;
    const auto readBack = parseTableFile(std::string_view(out.constData(), out.size()), &error);
    QVERIFY2(readBack, error.reason.c_str());
    QVERIFY2(*readBack == expected, qPrintable(describe(*readBack)));
}

void TestTableDlg::saveRefusesWhatTheFileCannotHold_data()
{
    QTest::addColumn<Text>("entry");
    QTest::addColumn<QString>("shows");
    QTest::newRow("line break") << cps("S\nH")
                                << QStringLiteral("представление буквы Щ содержит перевод строки");
    QTest::newRow("lone surrogate")
        << Text { U'S', char32_t(0xDC80) }
        << QStringLiteral(
               "представление буквы Щ содержит символ U+DC80, который нельзя записать в UTF-8");
}

void TestTableDlg::saveRefusesWhatTheFileCannotHold()
{
    // A stored entry may hold what the file format cannot; it reaches the
    // list unchanged and is refused on saving, with nothing written.
    QFETCH(Text, entry);
    QFETCH(QString, shows);
    Session &s = startSession([&](SettingsStore &store) { storeUserValue(store, 52, entry); });
    const QString path = m_dir->filePath(QStringLiteral("never.table"));
    openForm(s, Form::User, [&](CTableDlg &d) {
        QCOMPARE(shownValues(d)[52], entry);
        d.setFileChooser([&](QWidget *, CTableDlg::FileRole) { return path; });
        s.prompter.addAnswer(Prompter::Answer::Ok);
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
        QCOMPARE(s.prompter.shown().size(), 1);
        const QString message = s.prompter.shown().constFirst().text;
        QVERIFY2(message.contains(shows) && message.contains(QDir::toNativeSeparators(path)),
            qPrintable(message));
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    QVERIFY(!QFile::exists(path));
}

void TestTableDlg::filterFollowsAfterOk()
{
    // The filter reads the user's own store, the one the window writes.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(!config.isEmpty());
    const QString storeFile = config + QStringLiteral("/Quorvane/Lexoria.conf");
    QFile::remove(storeFile);
    m_s = std::make_unique<Session>(storeFile);
    QVERIFY(m_s->start());
    Session &s = *m_s;
    const auto runFilter = [] {
        QProcess filter;
        filter.start(QStringLiteral(LEXORIA_BINARY_DIR "/lexoria-translit"), {});
        filter.write("\xF9\xE8\n"); // щи in Windows-1251
        filter.closeWriteChannel();
        filter.waitForFinished(30000);
        return filter.readAllStandardOutput();
    };
    QCOMPARE(runFilter(), QByteArray("shhi\n"));
    openForm(s, Form::User, [&](CTableDlg &d) {
        QVERIFY(editEntry(d, 53, QStringLiteral("sc")));
        setBox(d, true);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(runFilter(), QByteArray("sci\n"));
    openForm(s, Form::Gost, [&](CTableDlg &d) {
        setBox(d, true);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QCOMPARE(runFilter(), QByteArray("shhi\n"));
    m_s.reset();
    QFile::remove(storeFile);
}

void TestTableDlg::sizeAndKeyboard()
{
    Session &s = startSession();
    openForm(s, Form::User, [&](CTableDlg &d) {
        // Fits a small screen and may be made larger; the list takes the room.
        QVERIFY(d.minimumSizeHint().width() <= 1024 && d.minimumSizeHint().height() <= 600);
        QVERIFY2(d.width() <= 1024 && d.height() <= 600,
            qPrintable(QStringLiteral("%1x%2").arg(d.width()).arg(d.height())));
        const QSize listBefore = d.TableList->size();
        d.resize(d.width() + 100, d.height() + 100);
        QTRY_VERIFY(d.TableList->height() > listBefore.height());
        QVERIFY(d.TableList->width() > listBefore.width());

        // Tab reaches every control, in the order of the buttons, the list
        // and the box.
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.okButton()->setFocus();
        QList<QWidget *> reached;
        for (int i = 0; i < 9; ++i) {
            reached << d.focusWidget();
            QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        }
        const QList<QWidget *> expected { d.okButton(), d.cancelButton(), d.resetButton(),
            d.loadButton(), d.saveButton(), d.standardButton(), d.TableList, d.useTableBox(),
            d.okButton() };
        QCOMPARE(reached, expected);

        // Home and End reach the first and the last entry.
        d.TableList->setFocus();
        QTest::keyClick(d.TableList, Qt::Key_End);
        QCOMPARE(d.TableList->currentRow(), TableSize - 1);
        QTest::keyClick(d.TableList, Qt::Key_Home);
        QCOMPARE(d.TableList->currentRow(), 0);
        QVERIFY(!openEditor(d));

        // Space on the box ticks it; Enter on the list presses OK.
        d.useTableBox()->setFocus();
        QTest::keyClick(d.useTableBox(), Qt::Key_Space);
        QVERIFY(d.useTableBox()->isChecked());
        d.TableList->setFocus();
        QTest::keyClick(d.TableList, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    QCOMPARE(s.app.CurrentTable, 0);
}

QTEST_MAIN(TestTableDlg)
#include "tst_ui_tabledlg.moc"
