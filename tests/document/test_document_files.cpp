// Opening and saving files: kinds, panes, exact bytes, the size limit,
// failures to open, and what a save keeps of the old file.

#include "helper_docfixture.h"
#include "helper_process.h"

#include "document/rawfile.h"
#include "support/fileiofaults.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace lexoria;
using namespace lexoria::Testing;
using Answer = Prompter::Answer;
using Icon = Prompter::Icon;
using Buttons = Prompter::Buttons;

namespace {

// ---------------------------------------------------------------------------
// Kinds by extension

struct OpenKindRow
{
    const char *name;
    const char *relativePath;
    bool asks;
    // Queued only when `asks` is true; in the other rows it is a filler that must have no effect.
    Answer answer;
    bool lowerPane;
};

class OpenKind : public DocTest, public ::testing::WithParamInterface<OpenKindRow>
{
};

// The file always holds the same three bytes, so its name and the answer alone can decide the
// pane. Yes means the lower pane, No the upper one, and the pane not chosen must end up empty.
TEST_P(OpenKind, DecidesPaneByExactExtensionOrQuestion)
{
    const OpenKindRow &row = GetParam();
    const QString path = file(QString::fromUtf8(row.relativePath));
    // Creates the folders "v1.2" and "x.tlt" for the rows that need them. For a plain name the
    // folder is already there, and mkpath() succeeds just the same.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    writeBytes(path, "abc");
    if (row.asks)
        answer({ row.answer });

    ASSERT_TRUE(doc.OpenTextFile(path));

    EXPECT_EQ(prompter.texts(), row.asks ? QStringList { AskOpen } : QStringList {});
    if (row.asks) {
        EXPECT_EQ(prompter.shown()[0].buttons, Buttons::YesNo);
        EXPECT_EQ(prompter.shown()[0].icon, Icon::Question);
    }
    EXPECT_EQ(row.lowerPane ? lower.text : upper.text, u("abc"));
    EXPECT_TRUE((row.lowerPane ? upper.text : lower.text).empty());
    EXPECT_FALSE(doc.IsTextModified());
}

// Only a lower-case ".txt" or ".tlt" at the very end of the file's own name decides without a
// question. A dot in a folder's name does not count: "v1.2/notes" and "x.tlt/notes" both ask, as
// does "notes.txt.bak", whose last extension is another one.
INSTANTIATE_TEST_SUITE_P(Names, OpenKind,
    ::testing::Values(OpenKindRow { "txt", "notes.txt", false, Answer::Yes, false },
        OpenKindRow { "tlt", "notes.tlt", false, Answer::Yes, true },
        OpenKindRow { "upperTXT", "notes.TXT", true, Answer::No, false },
        OpenKindRow { "mixedTlt_yes", "notes.Tlt", true, Answer::Yes, true },
        OpenKindRow { "noDot", "notes", true, Answer::Yes, true },
        OpenKindRow { "tltWithoutDot", "notestlt", true, Answer::No, false },
        OpenKindRow { "dotInFolder", "v1.2/notes", true, Answer::No, false },
        OpenKindRow { "folderNamedTlt", "x.tlt/notes", true, Answer::No, false },
        OpenKindRow { "txtNotLast", "notes.txt.bak", true, Answer::Yes, true },
        OpenKindRow { "trailingDot", "notes.", true, Answer::No, false }),
    [](const auto &info) { return std::string(info.param.name); });

struct SaveKindRow
{
    const char *name;
    const char *fileName;
    bool asks;
    Answer answer;
    bool lowerPane;
};

class SaveKind : public DocTest, public ::testing::WithParamInterface<SaveKindRow>
{
};

// Only ".tlt" saves without a question. Even an exact ".txt" asks, because either pane may be
// written under that name, and the answer alone then picks the text.
TEST_P(SaveKind, WritesThePaneTheExtensionOrAnswerNames)
{
    const SaveKindRow &row = GetParam();
    upper.text = u("кириллица");
    lower.text = u("kirillica");
    doc.SetTextModified(true);
    if (row.asks)
        answer({ row.answer });

    ASSERT_TRUE(doc.SaveTextFile(file(row.fileName)));

    EXPECT_EQ(prompter.texts(), row.asks ? QStringList { AskSave } : QStringList {});
    // The two panes hold different bytes of the same length, nine letters each, so the content and
    // not the size shows which pane was written.
    const QByteArray expected = row.lowerPane ? QByteArray("kirillica")
                                              : QByteArray("\xEA\xE8\xF0\xE8\xEB\xEB\xE8\xF6\xE0");
    EXPECT_EQ(readBytes(file(row.fileName)), expected);
    // The exchange through the upper pane leaves both panes as they were.
    EXPECT_EQ(upper.text, u("кириллица"));
    EXPECT_EQ(lower.text, u("kirillica"));
    EXPECT_FALSE(doc.IsTextModified());
}

INSTANTIATE_TEST_SUITE_P(Names, SaveKind,
    ::testing::Values(SaveKindRow { "tltWithoutQuestion", "a.tlt", false, Answer::Yes, true },
        SaveKindRow { "txtAsksYes", "a.txt", true, Answer::Yes, true },
        SaveKindRow { "txtAsksNo", "a.txt", true, Answer::No, false },
        SaveKindRow { "upperTLTAsks", "a.TLT", true, Answer::No, false },
        SaveKindRow { "noDotAsks", "a", true, Answer::Yes, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocTest, QuestionComesBeforeTheFileIsTouched)
{
    const QString missing = file("missing");
    answer({ Answer::No });
    // Taken before the call, so the check covers the panes as well as the path, title and flag. A
    // file that is not there must change none of them, although the question has already been
    // answered.
    const State before = state();
    EXPECT_FALSE(doc.OpenTextFile(missing));
    EXPECT_EQ(prompter.texts(), (QStringList { AskOpen, cause(2, missing) }));
    EXPECT_EQ(state(), before);
}

// ---------------------------------------------------------------------------
// Panes after opening

TEST_F(DocTest, TransliteratedFileGoesToLowerPaneEvenInTerminalMode)
{
    // All three modes are on, so terminal mode would have every reason to convert. A
    // transliterated file must still fill the lower pane only and leave the upper one empty.
    app.setModes(1, app.DirectionCyrLat, 1);
    upper.text = u("старое");
    writeBytes(file("a.tlt"), "da");
    ASSERT_TRUE(doc.OpenTextFile(file("a.tlt")));
    EXPECT_TRUE(upper.text.empty());
    EXPECT_EQ(lower.text, u("da"));
}

TEST_F(DocTest, CyrillicFileIsTransliteratedOnlyInTerminalMode)
{
    writeBytes(file("a.txt"), "\xE4\xE0"); // "да"
    struct Row
    {
        std::int32_t terminal, cyrLat, latCyr;
        bool converted;
    };
    // The terminal mode alone decides. The first two rows convert whichever direction is set, and
    // the last does not convert although both directions are on.
    for (const Row &row :
        { Row { 1, 0, 1, true }, Row { 1, 1, 0, true }, Row { 0, 1, 1, false } }) {
        app.setModes(row.terminal, row.cyrLat, row.latCyr);
        // Old text in the lower pane shows that opening clears it when nothing is converted,
        // instead of leaving a transliteration that belongs to another text.
        lower.text = u("старое");
        ASSERT_TRUE(doc.OpenTextFile(file("a.txt")));
        EXPECT_EQ(upper.text, u("да"));
        EXPECT_EQ(lower.text, row.converted ? u("da") : Text()) << row.terminal << row.latCyr;
        EXPECT_FALSE(doc.IsTextModified());
    }
}

TEST_F(DocTest, ConversionsLeaveSourceAndModifiedFlag)
{
    for (bool modified : { false, true }) {
        doc.SetTextModified(modified);
        upper.text = u("да\r\nнет");
        doc.ConvertCyrToLat();
        EXPECT_EQ(upper.text, u("да\r\nнет"));
        EXPECT_EQ(lower.text, u("da\r\nnet"));
        // Shorter than what the first conversion wrote, so the result below shows that a
        // conversion replaces the whole target pane and does not merge into it.
        lower.text = u("net");
        doc.ConvertLatToCyr();
        EXPECT_EQ(upper.text, u("нет"));
        EXPECT_EQ(lower.text, u("net"));
        EXPECT_EQ(doc.IsTextModified(), modified);
    }
}

TEST_F(DocTest, EmptyFileOpensToTwoEmptyPanes)
{
    // Terminal mode makes the opening convert as well, so the conversion is tried on a text of no
    // length.
    app.setTerminalMode(1);
    upper.text = u("x");
    lower.text = u("y");
    writeBytes(file("e.txt"), "");
    ASSERT_TRUE(doc.OpenTextFile(file("e.txt")));
    EXPECT_TRUE(upper.text.empty());
    EXPECT_TRUE(lower.text.empty());
}

// ---------------------------------------------------------------------------
// Exact bytes

struct RoundTripRow
{
    const char *fixture;
    const char *extension;
    std::int32_t terminal;
};

class RoundTrip : public DocTest, public ::testing::WithParamInterface<RoundTripRow>
{
};

TEST_P(RoundTrip, SameKindWritesBackTheSameBytes)
{
    const RoundTripRow &row = GetParam();
    const QByteArray original = readBytes(fixture(row.fixture));
    // An empty fixture would make the final comparison hold without testing anything.
    ASSERT_FALSE(original.isEmpty());
    const QString ext = QString::fromLatin1(row.extension);
    writeBytes(file("in." + ext), original);
    app.setTerminalMode(row.terminal);

    ASSERT_TRUE(doc.OpenTextFile(file("in." + ext)));
    // Saving as .tlt asks nothing, so an answer is queued for .txt alone.
    if (ext == QLatin1String("txt"))
        answer({ Answer::No }); // saved as Cyrillic text again
    ASSERT_TRUE(doc.SaveTextFile(file("out." + ext)));

    EXPECT_EQ(readBytes(file("out." + ext)), original);
}

// The same fixture is opened under both extensions, since the extension changes the pane and not
// the bytes. The rows with terminal mode also fill the other pane, which must not leak into the
// saved file.
INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
    ::testing::Values(RoundTripRow { "all_bytes_crlf.txt", "txt", 0 },
        RoundTripRow { "all_bytes_crlf.txt", "txt", 1 },
        RoundTripRow { "all_bytes_crlf.txt", "tlt", 1 },
        RoundTripRow { "all_bytes_lf.txt", "txt", 0 },
        RoundTripRow { "all_bytes_lf.txt", "tlt", 0 },
        RoundTripRow { "all_bytes_cr.txt", "txt", 1 },
        RoundTripRow { "all_bytes_cr.txt", "tlt", 0 },
        RoundTripRow { "mixed_line_ends.txt", "txt", 1 },
        RoundTripRow { "mixed_line_ends.txt", "tlt", 0 }, RoundTripRow { "with_nul.txt", "txt", 0 },
        RoundTripRow { "with_nul.txt", "tlt", 0 }),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the part from
        // the dot on is cut off. "all_bytes_crlf.txt" as txt with terminal 1 becomes
        // "all_bytes_crlf_txt_terminal"; extension and suffix keep the names distinct.
        std::string n = info.param.fixture;
        n = n.substr(0, n.find('.')) + "_" + info.param.extension
            + (info.param.terminal ? "_terminal" : "");
        return n;
    });

// ---------------------------------------------------------------------------
// Size limit

TEST_F(DocTest, LargestFileOpensOneByteMoreIsRefused)
{
    // The limit is one byte short of 1024 × 1024 = 1048576, so the two sizes stand on either side
    // of it.
    for (const qsizetype size : { qsizetype(1048575), qsizetype(1048576) }) {
        SCOPED_TRACE(size);
        prompter.shown().clear();
        upper.text = u("старое");
        lower.text = u("old");
        writeBytes(file("big.txt"), QByteArray(size, 'a'));
        const bool fits = size <= 1048575;

        EXPECT_EQ(doc.OpenTextFile(file("big.txt")), fits);

        // A refused file does not bring the old texts back: both panes are empty afterwards,
        // unlike the failures to open further down, which leave everything as it was.
        EXPECT_EQ(upper.text.size(), fits ? std::size_t(size) : 0u);
        EXPECT_TRUE(lower.text.empty());
        if (!fits) {
            ASSERT_EQ(prompter.shown().size(), 1u);
            EXPECT_EQ(prompter.shown()[0].text, TooLarge);
            EXPECT_EQ(prompter.shown()[0].buttons, Buttons::Ok);
            EXPECT_EQ(prompter.shown()[0].icon, Icon::None);
            EXPECT_TRUE(doc.IsTextModified()); // the open sequence resets it
        } else {
            EXPECT_TRUE(prompter.shown().empty());
        }
    }
}

TEST_F(DocTest, TooLargeFileThroughOpenSequenceLeavesNewText)
{
    writeBytes(file("big.tlt"), QByteArray(1048576, 'a'));
    lower.text = u("old");
    EXPECT_FALSE(doc.OpenNamedFile(file("big.tlt")));
    // Unlike the bare OpenTextFile() above, the whole open sequence ends with the modified flag
    // cleared and the untitled name, so nothing is left that would need saving. The refused file
    // does not enter the recent list either.
    EXPECT_EQ(state(), (State { {}, {}, {}, QStringLiteral("Безымянный"), false }));
    EXPECT_TRUE(doc.recentFiles().entries().isEmpty());
}

// ---------------------------------------------------------------------------
// Opening what is not a readable regular file

TEST_F(DocTest, OpenFailuresReportCauseAndLeaveDocument)
{
    writeBytes(file("plain.txt"), "x");
    // An ordinary blocking open of a pipe nobody writes to would wait forever, so this row also
    // shows that opening does not hang.
    ASSERT_EQ(::mkfifo(file("pipe.txt").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = file("socket.txt").toLocal8Bit();
    // The path field of a socket address is short, and a deep temporary folder could overflow it.
    // Strictly less leaves room for the closing NUL, which the zeroed `addr` already supplies.
    ASSERT_LT(std::size_t(sockPath.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.constData(), std::size_t(sockPath.size()));
    // It is bind() that creates the socket file in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    struct Row
    {
        const char *name;
        QString path;
        int cause;
    };
    const Row rows[] = {
        { "missing", file("nothing.txt"), 2 },
        { "fileAsFolder", file("plain.txt/inner.txt"), 3 },
        { "directory", file("folder.txt"), 5 },
        { "fifoWithoutWriter", file("pipe.txt"), 6 },
        { "deviceZero", QStringLiteral("/dev/zero"), 6 },
        // A socket refuses to be opened at all; it is still a file that is
        // not a regular one, not a hardware fault.
        { "socket", file("socket.txt"), 6 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        upper.text = u("мой текст");
        lower.text = u("moj tekst");
        doc.SetTextModified(true);
        prompter.shown().clear();
        // Only /dev/zero lacks the extension and so brings the question first. That is why two
        // prompts are expected for it below and one for the others.
        if (!row.path.endsWith(QLatin1String(".txt")))
            answer({ Answer::No });
        const State before = state();

        EXPECT_FALSE(doc.OpenTextFile(row.path));

        EXPECT_EQ(state(), before);
        ASSERT_FALSE(prompter.shown().empty());
        EXPECT_EQ(prompter.shown().back().text, cause(row.cause, row.path));
        EXPECT_EQ(prompter.shown().back().icon, Icon::Exclamation);
        EXPECT_EQ(prompter.shown().size(), row.path.endsWith(QLatin1String(".txt")) ? 1u : 2u);
    }
}

TEST_F(DocTest, ProcFilesReadToTheirEndOrTheLimit)
{
    // /proc files report a size of 0: reading must go by end of file.
    answer({ Answer::No });
    ASSERT_TRUE(doc.OpenTextFile(QStringLiteral("/proc/self/status")));
    EXPECT_NE(toUtf8(upper.text).find("Pid:"), std::string::npos);

    // One that never ends is stopped at the limit and refused as too large.
    answer({ Answer::No });
    EXPECT_FALSE(doc.OpenTextFile(QStringLiteral("/proc/self/pagemap")));
    // The list holds both openings: the question for status at 0, the question for pagemap at 1,
    // the refusal at 2. value() gives an empty string when there are fewer, so a missing message
    // fails the check instead of going out of range.
    EXPECT_EQ(prompter.texts().value(2), TooLarge);
    EXPECT_TRUE(upper.text.empty());
}

// ---------------------------------------------------------------------------
// Saving: what is kept of the old file

TEST_F(DocTest, SaveKeepsModeAndWritesThroughSymbolicLink)
{
    const QString real = file("real.tlt");
    writeBytes(real, "old");
    ASSERT_EQ(::chmod(real.toLocal8Bit().constData(), 0640), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("links"));
    const QString link = file("links/link.tlt");
    // A relative target counts from the link's own folder, here "links", not from the working
    // folder. A save that resolved it wrongly would miss real.tlt.
    ASSERT_EQ(::symlink("../real.tlt", link.toLocal8Bit().constData()), 0);
    lower.text = u("new");

    ASSERT_TRUE(doc.SaveTextFile(link));

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Listing both folders shows that no temporary file stayed behind, neither beside the link nor
    // beside the real file.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList { "links", "real.tlt" }));
    EXPECT_EQ(folderEntries(file("links")), QStringList { "link.tlt" });
}

TEST_F(DocTest, NewFileGetsModeFromUmask)
{
    // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The mask belongs to
    // the whole process, so it is put back before the ASSERT, whose early return would otherwise
    // leave it changed for later tests.
    const mode_t old = ::umask(027);
    lower.text = u("x");
    const bool saved = doc.SaveTextFile(file("new.tlt"));
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st;
    ASSERT_EQ(::stat(file("new.tlt").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DocTest, SaveKeepsForeignOwnerAndAttributes)
{
    const QString path = file("owned.tlt");
    writeBytes(path, "old");
    const QByteArray native = path.toLocal8Bit();
    // Only root may give a file to another user. Without root the file stays this user's, and the
    // owner check below expects just that.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    }
    // The file system may refuse user attributes. The result is remembered, so that only what was
    // really set is checked after the save.
    const bool hasXattr = ::setxattr(native.constData(), "user.lexoria-test", "v", 1, 0) == 0;
    // An access ACL in the kernel's own form: owner rw, user 65534 rw, group
    // r, mask rw, others none.
    struct AclEntry
    {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    struct Acl
    {
        // The struct goes to the kernel as raw bytes, so its layout matters: 4 bytes of version
        // and five entries of 2 + 2 + 4 make 44, with no padding.
        std::uint32_t version = 2;
        AclEntry e[5] = { { 0x01, 6, ~0u }, { 0x02, 6, 65534 }, { 0x04, 4, ~0u }, { 0x10, 6, ~0u },
            { 0x20, 0, ~0u } };
    } acl;
    const bool hasAcl
        = ::setxattr(native.constData(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
    lower.text = u("new");

    ASSERT_TRUE(doc.SaveTextFile(path));

    struct stat st;
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid() == 0 ? 65534u : ::geteuid());
    if (hasXattr) {
        char value[4] = {};
        EXPECT_EQ(::getxattr(native.constData(), "user.lexoria-test", value, sizeof value), 1);
        EXPECT_EQ(value[0], 'v');
    }
    if (hasAcl) {
        // The zeros are needed: a plain `Acl after;` would start out equal to the expected value
        // through its default members, and a read that filled in nothing would pass.
        Acl after { 0, {} };
        EXPECT_EQ(::getxattr(native.constData(), "system.posix_acl_access", &after, sizeof after),
            ssize_t(sizeof after));
        EXPECT_EQ(std::memcmp(&after, &acl, sizeof acl), 0);
    }
    EXPECT_TRUE(hasXattr || hasAcl) << "nothing to carry over on this file system";
    // What could not be set up is said, rather than passed over in silence.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a foreign owner needs root: only this user's own file was checked";
    // Reached only as root and after all the checks, so skipping here reports what was left out
    // without hiding a failure.
    if (!hasXattr || !hasAcl)
        GTEST_SKIP() << "this file system refused " << (hasXattr ? "ACLs" : "user attributes")
                     << ": only the other was checked";
}

TEST_F(DocTest, HardLinkedTargetIsReplacedOtherNameKeepsOldText)
{
    // Decided behaviour: the save replaces the name it was given; another
    // hard link keeps the old text whole rather than sharing a file that was
    // rewritten in place (which a crash could leave half written).
    writeBytes(file("a.tlt"), "old");
    ASSERT_EQ(
        ::link(file("a.tlt").toLocal8Bit().constData(), file("b.tlt").toLocal8Bit().constData()),
        0);
    lower.text = u("new");
    ASSERT_TRUE(doc.SaveTextFile(file("a.tlt")));
    EXPECT_EQ(readBytes(file("a.tlt")), "new");
    EXPECT_EQ(readBytes(file("b.tlt")), "old");
}

TEST_F(DocTest, SaveRemovesOnlyStaleTemporariesOfDeadProcesses)
{
    // A pid far above any that the system hands out is surely dead.
    const QString dead = file(".a.tlt.lexoria-2147483646-abcdefgh.tmp");
    // The parent process is alive as long as it waits for this test, so its id stands for another
    // running program that may be in the middle of a save.
    const QString live = file(QStringLiteral(".a.tlt.lexoria-%1-abcdefgh.tmp").arg(::getppid()));
    // Has the same dead id but another mark, so a cleanup that looked at the number alone would
    // wrongly delete it.
    const QString foreign = file(".a.tlt.other-2147483646.tmp");
    for (const QString &p : { dead, live, foreign })
        writeBytes(p, "tmp");
    lower.text = u("x");
    ASSERT_TRUE(doc.SaveTextFile(file("a.tlt")));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

} // namespace
