// The encoding a file came in, as the window shows and changes it: the status
// bar's encoding and line-end panes, reading the file again in another
// encoding, and the encoding the next save writes, all through the menu.
#include "helper_session.h"

#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"
#include "ui/statusbar.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString shownEncoding(CMainFrame &f)
{
    return f.findChild<QLabel *>(QStringLiteral("encodingIndicator"))->text();
}

QString shownLineEnd(CMainFrame &f)
{
    return f.findChild<QLabel *>(QStringLiteral("lineEndIndicator"))->text();
}

} // namespace

class TestEncodings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusBarFollowsTheFile();
    void reopenAndSaveThroughTheMenu();

private:
    QTemporaryDir m_dir;
};

void TestEncodings::initTestCase()
{
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

void TestEncodings::statusBarFollowsTheFile()
{
    Session s(m_dir.filePath(QStringLiteral("status.conf")));
    QVERIFY(s.start());
    CMainFrame &f = s.frame();
    QCOMPARE(shownEncoding(f), QStringLiteral("Windows-1251"));
    QCOMPARE(shownLineEnd(f), QStringLiteral("LF"));

    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString encoding, lineEnd;
    };
    const Row rows[] = {
        { "utf-8 with mark, CRLF", "\xEF\xBB\xBF\xD0\xAF\r\n", "UTF-8 BOM", "CRLF" },
        { "utf-8, CR", "\xD0\xAF\r\xD0\xAF", "UTF-8", "CR" },
        { "windows-1251, LF", "\xDF\n", "Windows-1251", "LF" },
        { "ascii, CRLF", "a\r\nb\n", "Windows-1251", "CRLF" },
    };
    int n = 0;
    for (const Row &row : rows) {
        const QString path = m_dir.filePath(QStringLiteral("status%1.txt").arg(++n));
        writeFile(path, row.bytes);
        QVERIFY2(s.doc().OpenNamedFile(path), row.name);
        QCOMPARE(shownEncoding(f), row.encoding);
        QCOMPARE(shownLineEnd(f), row.lineEnd);
    }
    s.finish();
}

void TestEncodings::reopenAndSaveThroughTheMenu()
{
    Session s(m_dir.filePath(QStringLiteral("menu.conf")));
    QVERIFY(s.start());
    CMainFrame &f = s.frame();
    ActionCollection &actions = f.actions();

    // Reading again needs a file of the document's own.
    actions.updateActions();
    QVERIFY(!actions.action(CMD_REOPEN_KOI8_R)->isEnabled());
    QVERIFY(actions.action(CMD_SAVE_WINDOWS_1251)->isChecked());

    // "Щука" in KOI8-R, which detection takes for Windows-1251.
    const QByteArray koi = "\xFD\xD5\xCB\xC1";
    const QString path = m_dir.filePath(QStringLiteral("dos.txt"));
    writeFile(path, koi);
    QVERIFY(s.doc().OpenNamedFile(path));
    QVERIFY(s.doc().fileFormat().encoding == TextEncoding::Windows1251);
    actions.updateActions();
    QVERIFY(actions.action(CMD_REOPEN_KOI8_R)->isEnabled());
    actions.action(CMD_REOPEN_KOI8_R)->trigger();
    QCOMPARE(show(s.upper().GetPaneText()), show(cps("Щука")));
    QCOMPARE(shownEncoding(f), QStringLiteral("KOI8-R"));
    actions.updateActions();
    QVERIFY(actions.action(CMD_SAVE_KOI8_R)->isChecked());
    QVERIFY(!actions.action(CMD_SAVE_WINDOWS_1251)->isChecked());

    // The next save writes the encoding chosen in the menu.
    actions.action(CMD_SAVE_IBM866)->trigger();
    QCOMPARE(shownEncoding(f), QStringLiteral("IBM866 (DOS)"));
    s.prompter.addAnswer(Prompter::Answer::No); // the kind question: Cyrillic
    actions.action(CMD_SAVE)->trigger();
    QCOMPARE(readFile(path), QByteArray("\x99\xE3\xAA\xA0"));

    // The menu holds the encoding items under "Кодировка".
    auto *menu = f.findChild<QMenu *>(QStringLiteral("menuEncoding"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("Ко&дировка"));
    QVERIFY(menu->actions().contains(actions.action(CMD_REOPEN_UTF8)));
    QVERIFY(menu->actions().contains(actions.action(CMD_SAVE_UTF8)));
    // Exactly one encoding is the one to save in: the items are one
    // exclusive group (shown as radio items), and choosing one in the menu
    // leaves it alone checked.
    const QActionGroup *group = actions.action(CMD_SAVE_UTF8)->actionGroup();
    QVERIFY(group);
    QVERIFY(group->isExclusive());
    for (Command id : { CMD_SAVE_WINDOWS_1251, CMD_SAVE_UTF8, CMD_SAVE_KOI8_R, CMD_SAVE_IBM866 })
        QCOMPARE(actions.action(id)->actionGroup(), group);
    actions.action(CMD_SAVE_UTF8)->trigger();
    actions.updateActions();
    QCOMPARE(group->checkedAction(), actions.action(CMD_SAVE_UTF8));
    int checked = 0;
    for (QAction *a : group->actions())
        checked += a->isChecked();
    QCOMPARE(checked, 1);
    s.finish();
}

QTEST_MAIN(TestEncodings)
#include "tst_ui_encodings.moc"
