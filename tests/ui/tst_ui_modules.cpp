// The window's services that come from modules loaded on first use
// (ui/servicemodule.h): with a module that is not there, or one that is not
// this version's, every command of it says so and loses nothing, and the
// window goes on. Each case points the search at a folder of its own; a
// module that could be used would stay loaded for the process, and none is.
#include "helper_session.h"

#include "app/commands.h"
#include "app/texts.h"
#include "lexoria/version.h"
#include "ui/helpcontroller.h"
#include "ui/lexoriaview.h"
#include "ui/mainframe.h"
#include "ui/servicemodule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lexoria;
using namespace lexoria::testing;

// Runs the window against three folders, one per data row: an empty one, one holding files that
// carry another version, and one whose files load but lack the expected symbol. A row names its
// folder and the exact reasons expected for printing and for help; the test builds that folder,
// points ServiceModule at it, starts a session and dispatches the print and help commands. The
// data function and the test both build paths from m_dir and the folder name, so the two must
// agree. The search folders are process-wide, so the end of the run puts the built ones back.
class TestModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void commandsOfAnUnusableModuleSaySo_data();
    void commandsOfAnUnusableModuleSaySo();

private:
    // Holds every row's folder, settings file and mark; deleted with the test object.
    QTemporaryDir m_dir;
};

void TestModules::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserConfig();
}

void TestModules::cleanupTestCase()
{
    ServiceModule::setFolders({ QStringLiteral(LEXORIA_MODULE_FOLDER) });
}

void TestModules::commandsOfAnUnusableModuleSaySo_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("copied"); // the file put there under both names
    QTest::addColumn<QString>("printWhy");
    QTest::addColumn<QString>("helpWhy");
    QTest::addColumn<bool>("codeRan");

    // Gives the full path as the message shows it: at("none", "lexoria-print.so") is
    // "none/lexoria-print.so" under m_dir. The first argument must equal the row's folderName.
    const auto at = [this](const char *folder, const char *file) {
        return m_dir.filePath(QLatin1String(folder) + QLatin1Char('/') + QLatin1String(file));
    };
    const QString version = QStringLiteral(LEXORIA_VERSION);
    // An empty `copied` leaves the folder created but with nothing in it.
    QTest::newRow("no modules")
        << "none" << QString()
        << formatText(TXT_MODULE_NOT_FOUND,
               { QStringLiteral("lexoria-print.so"), at("none", "lexoria-print.so") })
        << formatText(TXT_MODULE_NOT_FOUND,
               { QStringLiteral("lexoria-help.so"), at("none", "lexoria-help.so") })
        << false;
    // Refused from the note in its file: none of its code runs.
    QTest::newRow("modules of another version")
        << "other" << QStringLiteral(LEXORIA_MARKING_MODULE_OTHER)
        << formatText(TXT_MODULE_OTHER_VERSION,
               { at("other", "lexoria-print.so"), QStringLiteral("0.9-other"), version })
        << formatText(TXT_MODULE_OTHER_VERSION,
               { at("other", "lexoria-help.so"), QStringLiteral("0.9-other"), version })
        << false;
    // The path appears twice in the result: once as the message's own argument and once at the
    // start of the dynamic loader's error text, whose wording is matched exactly.
    QTest::newRow("other libraries of this version")
        << "same" << QStringLiteral(LEXORIA_MARKING_MODULE_SAME)
        << formatText(TXT_MODULE_NOT_OURS,
               { at("same", "lexoria-print.so"),
                   at("same", "lexoria-print.so")
                       + QStringLiteral(": undefined symbol: lexoria_module_version") })
        << formatText(TXT_MODULE_NOT_OURS,
               { at("same", "lexoria-help.so"),
                   at("same", "lexoria-help.so")
                       + QStringLiteral(": undefined symbol: lexoria_module_version") })
        << true;
}

void TestModules::commandsOfAnUnusableModuleSaySo()
{
    QFETCH(QString, folderName);
    QFETCH(QString, copied);
    QFETCH(QString, printWhy);
    QFETCH(QString, helpWhy);
    QFETCH(bool, codeRan);

    const QString folder = m_dir.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : { "lexoria-print.so", "lexoria-help.so" }) {
        if (!copied.isEmpty())
            QVERIFY(QFile::copy(copied, folder + QLatin1Char('/') + QLatin1String(name)));
    }
    // One mark per row, so a file left by an earlier row can't count for this one. The variable is
    // set before any command can load a module.
    const QString mark = m_dir.filePath(folderName + QStringLiteral(".mark"));
    qputenv("LEXORIA_TEST_MODULE_MARK", QFile::encodeName(mark));
    ServiceModule::setFolders({ folder });

    Session s(m_dir.filePath(folderName + QStringLiteral(".conf")));
    QVERIFY(s.start());
    s.upper().SetPaneText(cps("текст"));
    const QList<Command> commands = { CMD_PRINT, CMD_PRINT_DIRECT, CMD_PRINT_PREVIEW,
        CMD_PRINT_SETUP, CMD_HELP_CONTENTS, CMD_HELP_INDEX, CMD_HELP };
    // One answer for each command, as each is expected to open one box.
    s.prompter.setAnswers(QList<Prompter::Answer>(commands.size(), Prompter::Answer::Ok));
    for (const Command command : commands)
        QVERIFY(s.frame().dispatch(command));

    const QString printing = text(TXT_PRINTING_UNAVAILABLE) + QStringLiteral("\n\n") + printWhy;
    const QString help = text(TXT_HELP_NOT_STARTED) + QStringLiteral("\n\n") + helpWhy;
    QStringList shown;
    for (const ScriptedPrompter::Shown &box : s.prompter.shown())
        shown << box.text;
    // Comparing the whole list checks order and number too: a command that stayed silent, or
    // showed two boxes, would fail here.
    QCOMPARE(shown, QStringList({ printing, printing, printing, printing, help, help, help }));
    QCOMPARE(s.frame().help().window(), nullptr);
    QVERIFY(s.frame().isVisible());
    QVERIFY(s.upper().GetPaneText() == cps("текст"));
    // The mark tells a refusal before loading from one after it: only the third row expects the
    // file.
    QCOMPARE(QFile::exists(mark), codeRan);
}

QTEST_MAIN(TestModules)
#include "tst_ui_modules.moc"
