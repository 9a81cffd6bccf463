// New, Open, Save and Save As as sequences: questions, dialogs, the document's
// path, title and modified flag, and the recent-file list with its store.

#include "helper_docfixture.h"

#include "lexoria/core/settingskeys.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace lexoria;
using namespace lexoria::Testing;
using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

namespace {

const QString Untitled = QStringLiteral("Безымянный");

QString saveChanges(const QString &name)
{
    return QStringLiteral("Сохранить изменения в %1?").arg(name);
}

class Commands : public DocTest
{
protected:
    /// A saved, then edited document at a.tlt.
    void editedFile()
    {
        writeBytes(file("a.tlt"), "saved");
        ASSERT_TRUE(doc.OpenNamedFile(file("a.tlt")));
        lower.text = u("edited");
        doc.SetTextModified(true);
        prompter.shown().clear();
    }
};

// ---------------------------------------------------------------------------
// The question before changes are lost

TEST_F(Commands, QuerySaveChangesWithEachAnswer)
{
    struct Row
    {
        const char *name;
        Answer answer;
        QString saveDialogAnswer; // for an untitled text
        bool goesOn;
        QByteArray fileAfter;
    };
    const Row rows[] = {
        { "no", Answer::No, {}, true, "saved" },
        { "cancel", Answer::Cancel, {}, false, "saved" },
        { "yesSaves", Answer::Yes, {}, true, "edited" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        editedFile();
        answer({ row.answer });
        EXPECT_EQ(doc.QuerySaveChanges(), row.goesOn);
        ASSERT_FALSE(prompter.shown().empty());
        EXPECT_EQ(prompter.shown()[0].text, saveChanges("a.tlt"));
        EXPECT_EQ(prompter.shown()[0].buttons, Buttons::YesNoCancel);
        EXPECT_EQ(prompter.shown()[0].icon, Icon::None);
        EXPECT_EQ(readBytes(file("a.tlt")), row.fileAfter);
        EXPECT_EQ(doc.IsTextModified(), row.answer != Answer::Yes);
    }
}

TEST_F(Commands, QueryOnUntitledTextAndCancelledSaveDialogStopsTheAction)
{
    lower.text = u("typed");
    doc.SetTextModified(true);
    answer({ Answer::Yes });
    dialogs.saveAnswer.clear(); // the user cancels the save dialog
    writeBytes(file("other.tlt"), "other");

    EXPECT_FALSE(doc.OpenNamedFile(file("other.tlt")));

    EXPECT_EQ(prompter.texts(), QStringList { saveChanges(Untitled) });
    EXPECT_EQ(dialogs.proposed, QStringList { Untitled + ".tlt" });
    EXPECT_EQ(state(), (State { {}, u("typed"), {}, Untitled, true }));
}

TEST_F(Commands, UnmodifiedDocumentIsNotAsked)
{
    lower.text = u("x");
    doc.ConvertLatToCyr(); // a conversion is no edit
    EXPECT_TRUE(doc.QuerySaveChanges());
    EXPECT_TRUE(prompter.shown().empty());
}

// ---------------------------------------------------------------------------
// New and Open

TEST_F(Commands, NewTextEmptiesEverything)
{
    editedFile();
    answer({ Answer::No });
    doc.NewTextCommand();
    EXPECT_EQ(state(), (State { {}, {}, {}, Untitled, false }));
    EXPECT_EQ(readBytes(file("a.tlt")), "saved");
}

TEST_F(Commands, OpenSequenceSetsPathTitleAndRecentFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    writeBytes(file("sub/b.tlt"), "bee");
    QDir::setCurrent(file("sub"));
    // A relative name becomes a full path.
    EXPECT_TRUE(doc.OpenNamedFile(QStringLiteral("b.tlt")));
    EXPECT_EQ(state(), (State { {}, u("bee"), file("sub/b.tlt"), "b.tlt", false }));
    EXPECT_EQ(doc.recentFiles().entries(), QStringList { file("sub/b.tlt") });
}

TEST_F(Commands, OwnFileOnlyRaisesTheWindow)
{
    editedFile();
    int raised = 0;
    QObject::connect(&doc, &CLexoriaDoc::raiseRequested, [&] { ++raised; });
    QDir::setCurrent(dir.path());
    for (const QString &same : { file("a.tlt"), file("./a.tlt"), QStringLiteral("a.tlt") }) {
        EXPECT_TRUE(doc.OpenNamedFile(same));
    }
    EXPECT_EQ(raised, 3);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(lower.text, u("edited"));
    EXPECT_TRUE(doc.IsTextModified());
}

TEST_F(Commands, QuotesArePartOfTheName)
{
    // Beside each name lies the file that cutting the name at its quotes
    // would reach; that one must be neither shown nor saved into.
    struct Row
    {
        const char *name;
        const char *decoy;
    };
    const Row rows[] = {
        { "my\".tlt", "my" },
        { "\"my.tlt", "my.tlt" },
        { "\"my\".tlt", "my" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromUtf8(row.name);
        writeBytes(file(name), "quoted");
        writeBytes(file(row.decoy), "decoy");
        ASSERT_TRUE(doc.OpenNamedFile(file(name)));
        EXPECT_EQ(state(), (State { {}, u("quoted"), file(name), name, false }));
        lower.text = u("edited");
        doc.SetTextModified(true);
        EXPECT_TRUE(doc.SaveCurrent());
        EXPECT_EQ(readBytes(file(name)), "edited");
        EXPECT_EQ(readBytes(file(row.decoy)), "decoy");
        EXPECT_EQ(doc.recentFiles().entries().value(0), file(name));
    }
}

TEST_F(Commands, DismissedKindQuestionCancelsTheOpen)
{
    // Escape or the close box on "Это транслитерированный текст?" answers
    // Cancel: the file is not loaded as either kind, the document and the
    // recent list stay as they were, also when the entry came from the list.
    writeBytes(file("a.tlt"), "saved");
    writeBytes(file("notes.dat"), "privet");
    answer({ Answer::No }); // Cyrillic: into the recent list
    ASSERT_TRUE(doc.OpenNamedFile(file("notes.dat")));
    ASSERT_TRUE(doc.OpenNamedFile(file("a.tlt")));
    prompter.shown().clear();
    const State before = state();
    const QStringList recentBefore = doc.recentFiles().entries();

    answer({ Answer::Cancel });
    EXPECT_FALSE(doc.OpenNamedFile(file("notes.dat")));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(doc.recentFiles().entries(), recentBefore);
    EXPECT_EQ(prompter.texts(), QStringList { QStringLiteral("Это транслитерированный текст?") });

    ASSERT_EQ(recentBefore.value(1), file("notes.dat"));
    answer({ Answer::Cancel });
    EXPECT_FALSE(doc.openRecent(1));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(doc.recentFiles().entries(), recentBefore);
}

TEST_F(Commands, DismissedKindQuestionWritesNothing)
{
    writeBytes(file("notes.dat"), "old");
    lower.text = u("new");
    doc.SetTextModified(true);
    answer({ Answer::Cancel });
    EXPECT_FALSE(doc.SaveDocument(file("notes.dat"), true));
    EXPECT_EQ(readBytes(file("notes.dat")), "old");
    EXPECT_TRUE(doc.IsTextModified());
    EXPECT_EQ(doc.path(), QString());
}

TEST_F(Commands, FailedOpenBeforeReadingKeepsDocument)
{
    editedFile();
    answer({ Answer::No }); // lose the changes? no question about the kind: .tlt
    const State before = state();
    EXPECT_FALSE(doc.OpenNamedFile(file("missing.tlt")));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(prompter.texts().size(), 2);
}

TEST_F(Commands, OpenCommandUsesTheDialog)
{
    writeBytes(file("c.tlt"), "c");
    dialogs.openAnswer.clear();
    doc.OpenCommand();
    EXPECT_EQ(doc.path(), QString());
    dialogs.openAnswer = file("c.tlt");
    doc.OpenCommand();
    EXPECT_EQ(doc.path(), file("c.tlt"));
    EXPECT_EQ(dialogs.opens, 2);
}

TEST_F(Commands, DialogsStartInTheDocumentsFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/deeper"));
    writeBytes(file("sub/b.tlt"), "bee");
    writeBytes(file("sub/deeper/c.tlt"), "sea");
    const QString elsewhere = QDir::currentPath();

    // Nothing opened yet: the dialogs choose (the working folder).
    dialogs.openAnswer.clear();
    doc.OpenCommand();
    EXPECT_EQ(dialogs.openFolders.value(0), QString());

    // The document's own folder, for opening and for saving under a name.
    ASSERT_TRUE(doc.OpenNamedFile(file("sub/deeper/c.tlt")));
    ASSERT_TRUE(doc.OpenNamedFile(file("sub/b.tlt")));
    doc.OpenCommand();
    EXPECT_EQ(dialogs.openFolders.value(1), file("sub"));
    dialogs.saveAnswer.clear();
    EXPECT_FALSE(doc.SaveDocument(QString(), true));
    EXPECT_EQ(dialogs.saveFolders.value(0), file("sub"));

    // A new text: the folder of the most recent file, where the proposed
    // "Безымянный.tlt" lands too, whatever the working folder.
    doc.NewTextCommand();
    ASSERT_NE(elsewhere, file("sub"));
    doc.OpenCommand();
    EXPECT_EQ(dialogs.openFolders.value(2), file("sub"));
    EXPECT_FALSE(doc.SaveDocument(QString(), true));
    EXPECT_EQ(dialogs.saveFolders.value(1), file("sub"));
    EXPECT_EQ(dialogs.proposed.value(1), Untitled + ".tlt");
}

// ---------------------------------------------------------------------------
// Save and Save As

TEST_F(Commands, SaveFallsBackToSaveAsWhenFileIsGoneOrReadOnly)
{
    struct Row
    {
        const char *name;
        void (*spoil)(const QString &path);
        bool asksForName;
    };
    const Row rows[] = {
        { "ordinary", [](const QString &) {}, false },
        { "deleted", [](const QString &p) { QFile::remove(p); }, true },
        { "noWriteBit", [](const QString &p) { ::chmod(p.toLocal8Bit().constData(), 0444); },
            true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.proposed.clear();
        editedFile();
        row.spoil(file("a.tlt"));
        dialogs.saveAnswer = file("b.tlt");

        EXPECT_TRUE(doc.SaveCurrent());

        const QString saved = row.asksForName ? file("b.tlt") : file("a.tlt");
        EXPECT_EQ(
            dialogs.proposed, row.asksForName ? QStringList { file("a.tlt") } : QStringList {});
        EXPECT_EQ(readBytes(saved), "edited");
        EXPECT_EQ(state(), (State { {}, u("edited"), saved, QFileInfo(saved).fileName(), false }));
        EXPECT_EQ(doc.recentFiles().at(0), saved);
        QFile::remove(file("b.tlt"));
        ::chmod(file("a.tlt").toLocal8Bit().constData(), 0644);
        doc.NewTextCommand(); // saved: nothing to ask
    }
}

TEST_F(Commands, SaveAsProposesTitleCutAtFirstSpecialCharacter)
{
    // The title is the untitled name here; the cut applies to any title.
    dialogs.saveAnswer.clear();
    EXPECT_TRUE(doc.onCommand(CMD_SAVE_AS));
    EXPECT_EQ(dialogs.proposed, QStringList { Untitled + ".tlt" });
}

TEST_F(Commands, FailedSaveAsKeepsPathTitleAndFlag)
{
    editedFile();
    dialogs.saveAnswer = file("no/folder/x.tlt");
    const State before = state();
    EXPECT_FALSE(doc.SaveDocument(QString(), true));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(doc.recentFiles().entries(), QStringList { file("a.tlt") });
}

TEST_F(Commands, SaveWithoutAdoptingKeepsTheDocumentsName)
{
    editedFile();
    ASSERT_TRUE(doc.SaveDocument(file("copy.tlt"), false));
    EXPECT_EQ(readBytes(file("copy.tlt")), "edited");
    EXPECT_EQ(doc.path(), file("a.tlt"));
    EXPECT_EQ(doc.recentFiles().entries(), QStringList { file("a.tlt") });
}

// ---------------------------------------------------------------------------
// Recent files

TEST_F(Commands, RecentFilesNewestFirstAtMostFourStoredFromFile1)
{
    QStringList names;
    for (const char *n : { "1.tlt", "2.tlt", "3.tlt", "4.tlt", "5.tlt" }) {
        writeBytes(file(n), n);
        ASSERT_TRUE(doc.OpenNamedFile(file(n)));
        names.prepend(file(n));
    }
    ASSERT_TRUE(doc.OpenNamedFile(file("5.tlt"))); // the document itself: no change
    writeBytes(file("2.tlt"), "2");
    ASSERT_TRUE(doc.OpenNamedFile(file("2.tlt"))); // moves up, not twice
    EXPECT_EQ(doc.recentFiles().entries(),
        (QStringList { file("2.tlt"), file("5.tlt"), file("4.tlt"), file("3.tlt") }));

    // An entry whose file is gone leaves the list when it fails to open.
    QFile::remove(file("4.tlt"));
    EXPECT_FALSE(doc.openRecent(2));
    EXPECT_EQ(
        doc.recentFiles().entries(), (QStringList { file("2.tlt"), file("5.tlt"), file("3.tlt") }));

    store.WriteString(Settings::RecentFiles, "File4", u("stale"));
    doc.recentFiles().save(store);
    const auto &section = store.sections.at(std::string(Settings::RecentFiles));
    ASSERT_EQ(section.size(), 3u);
    EXPECT_EQ(std::get<Text>(section.at("File1")), file("2.tlt").toStdU32String());
    EXPECT_EQ(std::get<Text>(section.at("File3")), file("3.tlt").toStdU32String());

    RecentFileList reloaded;
    reloaded.load(store);
    EXPECT_EQ(reloaded.entries(), doc.recentFiles().entries());
}

// Stored names come back as they were, also one that begins with a U+FEFF,
// which is no byte-order mark in a name.
TEST_F(Commands, StoredRecentNamesComeBackWhole)
{
    const char *names[]
        = { "\xEF\xBB\xBFnotes.tlt", "/home/a/\xEF\xBB\xBF.tlt", "/home/\xF0\x9F\x98\x80" };
    for (int n = 0; n < 3; ++n)
        store.WriteString(Settings::RecentFiles, Settings::recentFileName(n + 1), u(names[n]));
    RecentFileList list;
    list.load(store);
    // Not QString::fromUtf8, which drops a U+FEFF at the start as well.
    EXPECT_EQ(list.entries(),
        (QStringList { QStringLiteral("\uFEFFnotes.tlt"), QStringLiteral("/home/a/\uFEFF.tlt"),
            QStringLiteral("/home/\U0001F600") }));
}

TEST_F(Commands, EmptyListLeavesAnEmptySection)
{
    store.WriteString(Settings::RecentFiles, "File1", u("/old"));
    RecentFileList list;
    list.save(store);
    EXPECT_EQ(store.sections.count(std::string(Settings::RecentFiles)), 0u);
}

TEST(RecentFileMenu, TextsAreNumberedAndShortenedToThirtyCharacters)
{
    struct Row
    {
        const char *name;
        int index;
        QString path;
        QString text;
    };
    const Row rows[] = {
        { "short", 0, "/home/a/notes.tlt", "&1 /home/a/notes.tlt" },
        { "exactlyThirty", 1, "/home/anna/texts/abcdefgh.tlt", "&2 /home/anna/texts/abcdefgh.tlt" },
        { "middleFolders", 2, "/home/anna/projects/2024/letters/notes.tlt",
            "&3 /.../2024/letters/notes.tlt" },
        { "onlyName", 3, "/home/anna/projects/a-rather-long-name.tlt",
            "&4 /.../a-rather-long-name.tlt" },
        { "longName", 0, "/x/" + QString(40, 'n') + ".tlt", "&1 " + QString(27, 'n') + "..." },
        { "ampersand", 0, "/home/R&D/a.tlt", "&1 /home/R&&D/a.tlt" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RecentFileList::menuText(row.index, row.path), row.text);
        EXPECT_LE(RecentFileList::shortenPath(row.path).size(), 30);
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Conversion by command

TEST_F(Commands, ConversionTooLargeForMemoryIsRefusedWithAMessage)
{
    // Each letter's entry doubles the next letter: А alone would give 2^65
    // characters. The conversion refuses, says so, and touches nothing.
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = i + 1 < TableSize ? app.CyrLetters[i + 1] + app.CyrLetters[i + 1] : Text(U"x");
    app.UseUserTable(t);
    upper.text = u("мир А");
    lower.text = u("before");
    const State before = state();
    ASSERT_TRUE(doc.onCommand(CMD_CYR_TO_LAT));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Недостаточно памяти."));
    EXPECT_EQ(prompter.shown()[0].buttons, Buttons::Ok);
    EXPECT_EQ(state(), before);

    // A text without the runaway letters still converts with the same table.
    upper.text = u("я");
    prompter.shown().clear();
    ASSERT_TRUE(doc.onCommand(CMD_CYR_TO_LAT));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(lower.text, u("x"));
}

TEST_F(Commands, ConversionLargerThanAPaneHoldsIsRefusedAtItsBound)
{
    // а -> 256 x: 2^15 letters give exactly the largest result a pane takes.
    Table t = app.activeTable();
    t[1] = Text(256, U'x');
    app.UseUserTable(t);
    const std::size_t letters = CLexoriaDoc::MaxPaneResult / 256;
    ASSERT_EQ(letters * 256, CLexoriaDoc::MaxPaneResult);
    upper.text = Text(letters, U'а');
    ASSERT_TRUE(doc.onCommand(CMD_CYR_TO_LAT));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(lower.text.size(), CLexoriaDoc::MaxPaneResult);

    upper.text += U'а';
    lower.text = u("before");
    const State before = state();
    ASSERT_TRUE(doc.onCommand(CMD_CYR_TO_LAT));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Недостаточно памяти."));
    EXPECT_EQ(state(), before);
}

} // namespace
