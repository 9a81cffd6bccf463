// The transliteration table dialog in the real window, worked by keys and
// clicks: both forms, in-place editing, the initial values, and what OK and
// Cancel do to the table in use, the stored user table, the menu check marks
// and the panes.
#include "helper_tabledlg.h"

#include <QScrollBar>
#include <QStyle>

using namespace lexoria;
using namespace lexoria::testing;

class TestTableDlg : public QObject, public TableDialogSessions
{
    Q_OBJECT

private slots:
    void initTestCase() { startAll(); }
    void init() { startOne(); }
    void cleanup() { endOne(); }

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
    void sizeAndKeyboard();
    void looks();
};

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

void TestTableDlg::looks()
{
    Session &s = startSession();
    openForm(s, Form::User, [&](CTableDlg &d) {
        // The label of the button with the menu keeps a space's room on both
        // sides beside the menu's arrow.
        QPushButton *standard = d.standardButton();
        const QFontMetrics fm = standard->fontMetrics();
        const int room = standard->width()
            - standard->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, standard)
            - fm.horizontalAdvance(standard->text());
        const int wanted = 2
            * (standard->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, standard)
                + fm.horizontalAdvance(QLatin1Char(' ')));
        QVERIFY2(room >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(room).arg(wanted)));

        // A representation longer than the list is wide is shown whole: its
        // column widens and the list scrolls.
        const QString longForm = QString(60, QLatin1Char('w')) + QStringLiteral("END");
        QVERIFY(editEntry(d, 3, longForm));
        const QModelIndex at = d.TableList->model()->index(3, 0);
        const int textWidth = d.TableList->fontMetrics().horizontalAdvance(longForm);
        QTRY_VERIFY2(d.TableList->columnWidth(0) > textWidth,
            qPrintable(QStringLiteral("%1 <= %2").arg(d.TableList->columnWidth(0)).arg(textWidth)));
        QTRY_VERIFY(d.TableList->horizontalScrollBar()->maximum() > 0);
        QVERIFY(at.isValid());
        // Short again: the column fills the list as before, nothing to scroll.
        QVERIFY(editEntry(d, 3, QStringLiteral("b")));
        QTRY_COMPARE(d.TableList->horizontalScrollBar()->maximum(), 0);
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
}

QTEST_MAIN(TestTableDlg)
#include "tst_ui_tabledlg.moc"
