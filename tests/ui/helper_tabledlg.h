#pragma once

// What the table dialog's tests share: the dialog driven as a person drives
// it, what it shows and what the store holds, and a window started with the
// settings a test prepares.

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
#include <memory>

#include <sys/stat.h>

Q_DECLARE_METATYPE(lexoria::Table)
Q_DECLARE_METATYPE(lexoria::Text)

namespace lexoria::testing {

enum class Form { Gost, User };

inline const Text Absent = cps("<absent>");

// Runs `command`, which is to open a modal dialog of type D; `drive` works
// the dialog as a person would and ends it. A dialog still open afterwards (a
// check inside `drive` failed) is cancelled, so the test goes on to report.
template<typename D>
inline bool whileOpen(const std::function<void()> &command, const std::function<void(D &)> &drive)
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

inline QAction *menuAction(Session &s, Command id)
{
    return s.frame().actions().action(id);
}

// Chooses the form's menu item, as a person does.
inline void openForm(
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

inline QString cell(const CTableDlg &d, int row, int column)
{
    const QTableWidgetItem *item = d.TableList->item(row, column);
    return item ? item->text() : QStringLiteral("<no item>");
}

inline Table shownValues(const CTableDlg &d)
{
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = Internal::cellToText(cell(d, i, 0));
    return t;
}

inline QPoint cellCenter(const CTableDlg &d, int row, int column)
{
    d.TableList->scrollTo(d.TableList->model()->index(row, column));
    return d.TableList->visualRect(d.TableList->model()->index(row, column)).center();
}

inline void clickCell(CTableDlg &d, int row, int column)
{
    QTest::mouseClick(d.TableList->viewport(), Qt::LeftButton, {}, cellCenter(d, row, column));
}

// QTest's double click is the second press of one: the first comes before.
inline void doubleClickCell(CTableDlg &d, int row, int column)
{
    const QPoint at = cellCenter(d, row, column);
    QTest::mouseClick(d.TableList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(d.TableList->viewport(), Qt::LeftButton, {}, at);
}

// The editor of an edit in progress; one that has ended is hidden at once
// and deleted later.
inline QLineEdit *openEditor(CTableDlg &d)
{
    for (QLineEdit *e : d.TableList->findChildren<QLineEdit *>()) {
        if (e->isVisible())
            return e;
    }
    return nullptr;
}

// Double click on the row's representation, replace its text by typing,
// Enter: the way a person edits one entry.
inline bool editEntry(CTableDlg &d, int row, const QString &typed)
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

inline void setBox(CTableDlg &d, bool ticked)
{
    if (d.useTableBox()->isChecked() != ticked)
        QTest::mouseClick(
            d.useTableBox(), Qt::LeftButton, {}, QPoint(4, d.useTableBox()->height() / 2));
}

inline Text stored(Session &s, int index)
{
    return s.store.ReadString(Settings::UserTable, Settings::userTableValueName(index), Absent);
}

inline int storedValueCount(Session &s)
{
    int n = 0;
    for (int i = 0; i < TableSize; ++i)
        n += stored(s, i) != Absent;
    return n;
}

inline std::int32_t storedCurrentTable(Session &s)
{
    return s.store.ReadInt(Settings::Modes, Settings::CurrentTable.name, -12345);
}

inline void storeUserValue(SettingsStore &store, int index, const Text &value)
{
    store.WriteString(Settings::UserTable, Settings::userTableValueName(index), value);
}

inline QString describe(const Table &t)
{
    QStringList out;
    for (const Text &e : t)
        out << show(e);
    return out.join(QLatin1Char(' '));
}

inline Table withEntry(Table t, int index, const Text &value)
{
    t[index] = value;
    return t;
}

// What the upper pane's text becomes in the lower pane, typed key by key.
inline Text typedConversion(Session &s, const QString &typed)
{
    s.upper().SetPaneText({});
    s.lower().SetPaneText({});
    typeText(&s.upper(), typed);
    return s.lower().GetPaneText();
}

/// A window for each test function, started by the test with the settings
/// it prepares; the test class calls these from its initTestCase, init and
/// cleanup.
class TableDialogSessions
{
protected:
    void startAll() { isolateUserConfig(); }
    void startOne()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void endOne()
    {
        if (m_s) {
            m_s->prompter.clear();
            // Nothing typed is to be kept: the window closes without a question.
            m_s->doc().SetTextModified(false);
            m_s.reset();
        }
        m_dir.reset();
    }
    Session &startSession(const std::function<void(SettingsStore &)> &prepare = {})
    {
        m_s = std::make_unique<Session>(m_dir->filePath(QStringLiteral("settings.conf")));
        if (prepare)
            prepare(m_s->store);
        if (!m_s->start())
            qFatal("the window did not start");
        return *m_s;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Session> m_s;
};

} // namespace lexoria::testing
