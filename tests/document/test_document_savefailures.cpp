// Saving that fails: every failure that can be provoked, in this process and
// in a child with a file-size limit, without permission or with an injecting
// preload, leaves the target byte for byte and the document unchanged.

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
// Saving: failures leave the target byte for byte and the document unchanged

class SaveFailure : public DocTest
{
protected:
    void SetUp() override
    {
        target = file("target.tlt");
        writeBytes(target, oldBytes);
        upper.text = u("верх");
        lower.text = u("niz");
        doc.SetTextModified(true);
        before = state();
        entriesBefore = folderEntries(dir.path());
    }
    void TearDown() override
    {
        Internal::fileOps() = Internal::systemFileOps();
        DocTest::TearDown();
    }

    /// Saves to `path` expecting failure with `message`, then checks that
    /// nothing changed.
    void expectFailure(const QString &path, const QString &message)
    {
        prompter.shown().clear();
        EXPECT_FALSE(doc.SaveTextFile(path));
        // Reported once, after the kind question if the name asked one.
        ASSERT_FALSE(prompter.shown().empty());
        EXPECT_EQ(prompter.shown().back().text, message);
        EXPECT_EQ(prompter.shown().back().icon, Icon::Exclamation);
        EXPECT_EQ(prompter.shown().size(), path.endsWith(QLatin1String(".tlt")) ? 1u : 2u);
        EXPECT_EQ(readBytes(target), oldBytes);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
    }

    const QByteArray oldBytes = "old contents\r\n";
    QString target;
    State before;
    QStringList entriesBefore;
};

// Failing system calls, each injected into the save at its own step: the
// rows every caller of the file-I/O module runs.
class InjectedSaveFailure : public SaveFailure, public ::testing::WithParamInterface<FileFault>
{
};

// The cause each injected errno is reported with, written out here rather
// than taken from the code under test.
int expectedCause(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return 13;
    case EIO:
        return 10;
    case EACCES:
        return 5;
    case EBUSY:
        return 11;
    }
    ADD_FAILURE() << "no cause written out for errno " << error;
    return 0;
}

TEST_P(InjectedSaveFailure, TargetAndDocumentStayAsTheyWere)
{
    GetParam().inject(Internal::fileOps());
    expectFailure(target, cause(expectedCause(GetParam().error), target));
}

INSTANTIATE_TEST_SUITE_P(Steps, InjectedSaveFailure, ::testing::ValuesIn(fileFaults()),
    [](const auto &info) { return faultName(info.param); });

TEST_F(SaveFailure, FolderIsSyncedAfterTheRename)
{
    recordFileOps();
    lower.text = u("new");
    ASSERT_TRUE(doc.SaveTextFile(target));
    EXPECT_TRUE(syncedInOrder(g_fileOpsSeen)) << ::testing::PrintToString(g_fileOpsSeen);
    EXPECT_EQ(readBytes(target), "new");
}

TEST_F(SaveFailure, FailedFolderSyncIsReported)
{
    recordFileOps();
    g_folderSyncError = EIO;
    lower.text = u("new");
    prompter.shown().clear();
    EXPECT_FALSE(doc.SaveTextFile(target));
    EXPECT_EQ(prompter.texts(), QStringList { cause(10, target) });
    // The new text is in place but may not survive a power cut: the document
    // still counts as unsaved, so that saving again is offered.
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_TRUE(doc.IsTextModified());
    EXPECT_EQ(folderEntries(dir.path()), entriesBefore);

    // A file system that does not offer folder syncs is no failure.
    g_folderSyncError = EINVAL;
    prompter.shown().clear();
    EXPECT_TRUE(doc.SaveTextFile(target));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(SaveFailure, InterruptedWritesAreResumed)
{
    g_faultWrites = 0;
    Internal::fileOps().write = [](int fd, const void *b, size_t n) -> ssize_t {
        if (g_faultWrites++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, b, n > 1 ? 1 : n);
    };
    lower.text = u("one byte at a time");
    ASSERT_TRUE(doc.SaveTextFile(target));
    EXPECT_EQ(readBytes(target), "one byte at a time");
}

TEST_F(SaveFailure, PathsThatCannotBeSavedTo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.tlt"));
    ASSERT_EQ(::mkfifo(file("pipe.tlt").toLocal8Bit().constData(), 0600), 0);
    entriesBefore = folderEntries(dir.path());
    expectFailure(file("folder.tlt"), cause(5, file("folder.tlt")));
    expectFailure(file("no/such/folder.tlt"), cause(2, file("no/such/folder.tlt")));
    expectFailure(file("target.tlt/x.tlt"), cause(3, file("target.tlt/x.tlt")));
    expectFailure(file("pipe.tlt"), cause(6, file("pipe.tlt")));
    answer({ Answer::Yes });
    expectFailure(QStringLiteral("/dev/full"), cause(6, QStringLiteral("/dev/full")));
}

TEST_F(SaveFailure, CharacterWithoutCodePageByteIsNotLost)
{
    // A file of its own encoding keeps it unless the person agrees to UTF-8.
    lower.text = u("niz \u2603");
    doc.setSaveEncoding(TextEncoding::Windows1251);
    before = state();
    prompter.shown().clear();
    answer({ Answer::No });
    EXPECT_FALSE(doc.SaveTextFile(target));
    EXPECT_EQ(prompter.texts(),
        QStringList { QStringLiteral("Текст содержит символ \u2603 (U+2603), которого нет в "
                                     "кодировке Windows-1251. Сохранить файл %1 в "
                                     "кодировке UTF-8?")
                          .arg(target) });
    EXPECT_EQ(readBytes(target), oldBytes);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
}

TEST_F(SaveFailure, FullFileSystem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString mountPoint = file("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs mount not permitted here: " << std::strerror(errno);
    const QString small = mountPoint + "/target.tlt";
    writeBytes(small, oldBytes);
    writeBytes(mountPoint + "/filler", QByteArray(40 * 1024, 'f'));
    lower.text = Text(30 * 1024, U'x');
    prompter.shown().clear();
    const bool saved = doc.SaveTextFile(small);
    const QByteArray after = readBytes(small);
    const QStringList left = folderEntries(mountPoint);
    ::umount(mountPoint.toLocal8Bit().constData());
    EXPECT_FALSE(saved);
    EXPECT_EQ(prompter.texts(), QStringList { cause(13, small) });
    EXPECT_EQ(after, oldBytes);
    EXPECT_EQ(left, (QStringList { "filler", "target.tlt" }));
    EXPECT_TRUE(doc.IsTextModified());
}

// ---------------------------------------------------------------------------
// Failures that need a process of their own

class ChildSave : public SaveFailure
{
protected:
    QString source(const QByteArray &bytes)
    {
        const QString p = file("source.bin");
        writeBytes(p, bytes);
        entriesBefore = folderEntries(dir.path());
        return p;
    }
    /// Makes the temporary folder usable by the unprivileged user.
    void shareFolder() { ::chmod(dir.path().toLocal8Bit().constData(), 0777); }
    static QStringList asNobody(QStringList args)
    {
        return QStringList { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" } + args;
    }
    static QStringList lines(const QByteArray &out)
    {
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(ChildSave, FileSizeLimitIsDiskFull)
{
    const QString src = source(QByteArray(64 * 1024, 'a'));
    const ProcessResult r = runProcess({ LEXORIA_SAVE_HELPER, "save", target, src, "4096" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out), QStringList { cause(13, target) });
    EXPECT_EQ(readBytes(target), oldBytes);
    EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
}

TEST_F(ChildSave, WithoutPermission)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "saving as another user (setpriv) needs root";
    // Run as an unprivileged user, since root passes every permission check.
    const QString src = source("new");
    shareFolder();
    const QByteArray t = target.toLocal8Bit();
    struct Row
    {
        const char *name;
        mode_t fileMode;
        uid_t owner;
        mode_t folderMode;
        const char *mode;
    };
    const Row rows[] = {
        { "readOnlyOwnFile", 0444, 65534, 0777, "save" },
        { "foreignFile", 0644, 0, 0777, "save" },
        { "writableFileInLockedFolder", 0666, 65534, 0555, "save" },
        { "unreadableFile", 0200, 0, 0777, "open" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::chown(t.constData(), row.owner, row.owner), 0);
        ASSERT_EQ(::chmod(t.constData(), row.fileMode), 0);
        ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), row.folderMode), 0);
        const ProcessResult r
            = runProcess(asNobody({ LEXORIA_SAVE_HELPER, row.mode, target, src }));
        ::chmod(dir.path().toLocal8Bit().constData(), 0777);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.out), QStringList { cause(5, target) });
        EXPECT_EQ(readBytes(target), oldBytes);
        EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
    }
}

TEST_F(ChildSave, InjectedByPreload)
{
    if (QStandardPaths::findExecutable(QStringLiteral("fiu-run")).isEmpty())
        GTEST_SKIP() << "fiu-run is not installed (Debian: fiu-utils)";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own wrappers of write, fsync and rename come before the
    // preloaded ones, which then never see the calls they are to fail.
    GTEST_SKIP() << "fiu-run's preloaded failures cannot reach calls that AddressSanitizer "
                    "intercepts; the failure table's rows check the same paths";
#endif
    const QString src = source("new contents");
    struct Row
    {
        const char *point;
        int error; // errno the failing call sets; 0: the point only shortens writes
        int cause;
    };
    // With writes failing the helper cannot print its message either; the
    // other rows check it.
    for (const Row &row :
        { Row { "posix/io/rw/write", ENOSPC, 0 }, Row { "posix/io/sync/fsync", EIO, 10 },
            Row { "posix/io/dir/rename", EACCES, 5 }, Row { "posix/io/rw/write/reduce", 0, 0 } }) {
        SCOPED_TRACE(row.point);
        writeBytes(target, oldBytes);
        const QString enable = row.error
            ? QStringLiteral("enable name=%1,failinfo=%2").arg(row.point).arg(row.error)
            : QStringLiteral("enable name=%1").arg(row.point);
        const ProcessResult r = runProcess(
            { "fiu-run", "-x", "-c", enable, LEXORIA_SAVE_HELPER, "save", target, src });
        // A short write is no failure: the rest must follow.
        EXPECT_EQ(r.status, row.error ? 1 : 0);
        EXPECT_EQ(readBytes(target), row.error ? oldBytes : QByteArray("new contents"));
        if (row.cause) {
            EXPECT_EQ(lines(r.out), QStringList { cause(row.cause, target) });
        }
        EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
    }
}

} // namespace
