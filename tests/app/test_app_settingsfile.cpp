// The settings file and what stands in its place: links, things that are not
// a file, values of other programs, batches, syncs, injected failures, a
// full disk and writes killed at random moments.
#include "helper_settings.h"

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

// ---------------------------------------------------------------------------
// What stands in the settings file's place, and what the file holds besides
// this program's values

// The bytes of `path` as written, or nothing when it is not a regular file.
QByteArray bytesOf(const QString &path)
{
    return QFileInfo(path).isFile() ? readBytes(path) : QByteArray();
}

TEST_F(SettingsStoreTest, SymbolicLinkIsWrittenThroughAndKeepsTheTargetsMode)
{
    const QString dotfile = dir.path() + "/dotfiles/lexoria.conf";
    writeBytes(dotfile, "[Window]\nLeft=4\n");
    ASSERT_EQ(::chmod(QFile::encodeName(dotfile).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(dotfile, path()));

    QtSettingsStore store(path());
    ASSERT_TRUE(store.WriteInt(Settings::Modes, "TerminalMode", 0));

    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), dotfile);
    EXPECT_EQ(QtSettingsStore(dotfile).ReadInt(Settings::Modes, "TerminalMode", 1), 0);
    EXPECT_EQ(QtSettingsStore(dotfile).ReadInt(Settings::Window, "Left", -7), 4);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dotfile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A rewrite changes the one line it must: the last of repeated keys, which
// is what is read, and no earlier one is left to come back; the line keeps
// its own line end; a continued value takes in no more lines than QSettings
// reads as its own.
TEST_F(SettingsStoreTest, RewriteChangesOnlyTheLineOfTheKey)
{
    const struct
    {
        const char *name;
        QByteArray before, after;
    } rows[] = {
        { "repeated key", "[Modes]\nCurrentTable=0\nTerminalMode=1\nCurrentTable=1\n",
            "[Modes]\nTerminalMode=1\nCurrentTable=2\n" },
        { "CR LF lines", "[Modes]\r\nCurrentTable=0\r\nTerminalMode=1\r\n",
            "[Modes]\r\nCurrentTable=2\r\nTerminalMode=1\r\n" },
        // A value continued by a backslash onto an empty line ends there.
        { "continued onto an empty line", "[Modes]\nCurrentTable=1\\\r\n\nkept\n",
            "[Modes]\nCurrentTable=2\nkept\n" },
    };
    for (const auto &row : rows) {
        writeBytes(path(), row.before);
        QtSettingsStore store(path());
        ASSERT_TRUE(store.WriteInt(Settings::Modes, "CurrentTable", 2)) << row.name;
        EXPECT_EQ(readBytes(path()).toStdString(), row.after.toStdString()) << row.name;
    }
}

// A new settings file is the person's alone, whatever the umask allows; and
// each write gives the file a later time, also after one dated in the
// future, so that a reader that caches by time sees it.
TEST_F(SettingsStoreTest, NewFileIsPrivateAndEveryWriteIsLater)
{
    const mode_t mask = ::umask(022);
    {
        QtSettingsStore store(path());
        ASSERT_TRUE(store.WriteInt(Settings::Modes, "CurrentTable", 0));
    }
    ::umask(mask);
    struct stat st;
    const QByteArray name = QFile::encodeName(path());
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const timespec future[2]
        = { { std::time(nullptr) + 3600, 0 }, { std::time(nullptr) + 3600, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), future, 0), 0);
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    const timespec before = st.st_mtim;
    QtSettingsStore store(path());
    ASSERT_TRUE(store.WriteInt(Settings::Modes, "CurrentTable", 1));
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_TRUE(st.st_mtim.tv_sec > before.tv_sec
        || (st.st_mtim.tv_sec == before.tv_sec && st.st_mtim.tv_nsec > before.tv_nsec))
        << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " after " << before.tv_sec << "."
        << before.tv_nsec;
}

// A settings path that is not a regular file: every read gives its default
// at once (a FIFO must not wait for a writer), nothing is written, and the
// thing itself stays what it was.
TEST_F(SettingsStoreTest, PathThatIsNotARegularFileReadsAsDefaultsAndIsNotWritten)
{
    const struct
    {
        const char *name;
        void (*make)(const QString &path);
        bool (*stillThere)(const QString &path);
    } rows[] = {
        { "fifo",
            [](const QString &p) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
            },
            [](const QString &p) {
                struct stat st;
                return ::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
            } },
        { "link-to-dev-full", [](const QString &p) { ASSERT_TRUE(QFile::link("/dev/full", p)); },
            [](const QString &p) { return QFileInfo(p).symLinkTarget() == "/dev/full"; } },
        { "link-to-dev-zero", [](const QString &p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); },
            [](const QString &p) { return QFileInfo(p).symLinkTarget() == "/dev/zero"; } },
        { "folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); },
            [](const QString &p) { return QFileInfo(p).isDir(); } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = dir.path() + "/" + row.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString p = folder + "/Lexoria.conf";
        row.make(p);
        // In a child with an alarm, so that a hang fails instead of blocking
        // the suite: 1 the read, 2 the write claimed success.
        const int status = inChild([&] {
            ::alarm(20);
            QtSettingsStore store(p);
            if (store.ReadInt(Settings::Modes, "TerminalMode", 42) != 42
                || store.ReadString(Settings::UserTable, "Щ_U", U"dflt") != U"dflt")
                return 1;
            if (store.WriteInt(Settings::Modes, "TerminalMode", 0))
                return 2;
            store.BeginBatch();
            store.WriteInt(Settings::Modes, "TerminalMode", 0);
            return store.EndBatch() ? 2 : 0;
        });
        EXPECT_EQ(status, 0) << "1: a read did not give the default; 2: a write claimed success; "
                                "142: it hung";
        EXPECT_TRUE(row.stillThere(p));
        EXPECT_EQ(strayFiles(folder, "Lexoria.conf"), QStringList());
    }
}

TEST_F(SettingsStoreTest, UndecodableValueReadsAsDefaultAndIsKeptUntilChanged)
{
    // А_U in Windows-1251 bytes, as a hand edit in the wrong encoding leaves it.
    const QByteArray undecodable("%U0410_U=\xc0\xc1\n");
    const QByteArray other("; a comment of the person's\n[Window]\nLeft=5\n");
    writeBytes(path(), "[CodeTableQuorvane]\n" + undecodable + other);
    QtSettingsStore store(path());
    EXPECT_EQ(store.ReadString(Settings::UserTable, "А_U", U"dflt"), U"dflt");

    ASSERT_TRUE(store.WriteInt(Settings::Window, "Left", 6));
    ASSERT_TRUE(store.WriteString(Settings::UserTable, "Б_U", U"B"));
    const QByteArray after = bytesOf(path());
    EXPECT_TRUE(after.contains("\n" + undecodable)) << after.toStdString();
    EXPECT_TRUE(after.contains("; a comment of the person's\n")) << after.toStdString();
    EXPECT_EQ(store.ReadInt(Settings::Window, "Left", -7), 6);
    EXPECT_EQ(store.ReadString(Settings::UserTable, "Б_U", U"dflt"), U"B");
    EXPECT_EQ(store.ReadString(Settings::UserTable, "А_U", U"dflt"), U"dflt");

    // Once the person changes the entry, it holds the new value.
    ASSERT_TRUE(store.WriteString(Settings::UserTable, "А_U", U"A"));
    EXPECT_EQ(store.ReadString(Settings::UserTable, "А_U", U"dflt"), U"A");
    EXPECT_FALSE(bytesOf(path()).contains("\xc0\xc1"));
    // A real U+FFFD is a value like any other.
    ASSERT_TRUE(store.WriteString(Settings::UserTable, "А_U", U"\uFFFD"));
    EXPECT_EQ(store.ReadString(Settings::UserTable, "А_U", U"dflt"), U"\uFFFD");
}

// QSettings lets a quote that is left open run on over line ends: a value
// written after such a line would be swallowed by it, and one rewritten in
// the middle of a quoted value would open a quote over the rest; and
// QSettings, asked for one key, looks only in the greatest section name not
// above it, which a damaged header can be, and keeps what it parsed for the
// next reader, so another value read one way before a write and another way
// after it. A write either reads back with every other value as before, or
// is refused and leaves the file as it was (found by the settings fuzz
// target).
TEST_F(SettingsStoreTest, WriteReadsBackOrLeavesTheFileAsItWas)
{
    const struct
    {
        const char *name;
        QByteArray content;
        const char *section, *key;
    } rows[] = {
        { "open quote at the end, a new section", "[Window]\nLeft=5\n[General]\nk=\"open,", "Modes",
            "TerminalMode" },
        { "open quote at the end, its section", "[Window]\nLeft=5\nk=\"open,", "Window", "Top" },
        { "a quoted value over two lines rewritten", "[Window]\nk=\"a\nb\"\nLeft=5\n", "Window",
            "k" },
        { "a damaged header of the same section before", "[a]\nb=2\n[Modes\\\nx", "Modes", "ba" },
        { "a header between a section and its keys", "[Window]\nLeft=5\n[Window\\L]\n", "Window",
            "Abc" },
        // Only the store's own parse reads the value there already.
        { "the value as if set after an open quote",
            "[Window]\nLeft=5\nk=\"open\n[Modes]\nTerminalMode=42\n", "Modes", "TerminalMode" },
    };
    for (const auto &row : rows) {
        writeBytes(path(), row.content);
        QtSettingsStore store(path());
        const std::int32_t left = store.ReadInt(Settings::Window, "Left", -7);
        if (store.WriteInt(row.section, row.key, 42)) {
            EXPECT_EQ(store.ReadInt(row.section, row.key, -1), 42) << row.name;
            EXPECT_EQ(store.ReadInt(Settings::Window, "Left", -7), left) << row.name;
        } else {
            EXPECT_EQ(readBytes(path()), row.content) << row.name;
        }
    }
}

TEST_F(SettingsStoreTest, BatchIsOneReplacementAndSeenByReadsBeforeIt)
{
    QtSettingsStore store(path());
    ASSERT_TRUE(store.WriteString(Settings::RecentFiles, "File1", U"/old"));
    const QByteArray before = bytesOf(path());
    Testing::RestoreFileOps restore;
    Testing::recordFileOps();
    {
        SettingsBatch batch(&store);
        EXPECT_TRUE(store.WriteInt(Settings::Modes, "TerminalMode", 0));
        EXPECT_TRUE(store.DeleteSection(Settings::RecentFiles));
        EXPECT_TRUE(store.WriteString(Settings::RecentFiles, "File2", U"/new"));
        {
            // Nested: only the outermost end stores.
            SettingsBatch inner(&store);
            EXPECT_TRUE(store.WriteInt(Settings::Window, "Left", 9));
        }
        EXPECT_EQ(bytesOf(path()), before) << "a batch wrote before its end";
        EXPECT_EQ(store.ReadInt(Settings::Modes, "TerminalMode", 1), 0);
        EXPECT_EQ(store.ReadString(Settings::RecentFiles, "File1", U"gone"), U"gone");
        EXPECT_EQ(store.ReadString(Settings::RecentFiles, "File2", U""), U"/new");
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(
        std::count(Testing::g_fileOpsSeen.begin(), Testing::g_fileOpsSeen.end(), "rename"), 1);
    QtSettingsStore fresh(path());
    EXPECT_EQ(fresh.ReadInt(Settings::Modes, "TerminalMode", 1), 0);
    EXPECT_EQ(fresh.ReadInt(Settings::Window, "Left", -7), 9);
    EXPECT_EQ(fresh.ReadString(Settings::RecentFiles, "File1", U"gone"), U"gone");
    EXPECT_EQ(fresh.ReadString(Settings::RecentFiles, "File2", U""), U"/new");
}

TEST_F(SettingsStoreTest, BatchThatChangesNothingMakesNoFile)
{
    QtSettingsStore store(path());
    store.BeginBatch();
    EXPECT_TRUE(store.DeleteSection(Settings::RecentFiles));
    EXPECT_TRUE(store.EndBatch());
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(SettingsStoreTest, WritesWorkWithoutATemporaryFolder)
{
    // A file where the temporary folder should be: nothing can be made in it,
    // also not by root.
    const QString notAFolder = QFileInfo(dir.path()).absolutePath() + "/"
        + QFileInfo(dir.path()).fileName() + ".tmpdir-file";
    writeBytes(notAFolder, "x");
    const int status = inChild([&] {
        setenv("TMPDIR", QFile::encodeName(notAFolder).constData(), 1);
        QtSettingsStore store(path());
        if (!store.WriteString(Settings::UserTable, "Щ_U", U"x"))
            return 1;
        return store.ReadString(Settings::UserTable, "Щ_U", U"") == U"x" ? 0 : 2;
    });
    QFile::remove(notAFolder);
    EXPECT_EQ(status, 0) << "1: the write failed; 2: it did not read back";
    EXPECT_EQ(strayFiles(dir.path(), "Lexoria.conf"), QStringList());
}

TEST_F(SettingsStoreTest, WriteSyncsTheFileBeforeAndTheFolderAfterTheRename)
{
    QtSettingsStore store(path());
    Testing::RestoreFileOps restore;
    Testing::recordFileOps();
    ASSERT_TRUE(store.WriteInt(Settings::Modes, "TerminalMode", 0));
    EXPECT_TRUE(Testing::syncedInOrder(Testing::g_fileOpsSeen))
        << ::testing::PrintToString(Testing::g_fileOpsSeen);
    // A folder that cannot be synced leaves a value that may not survive a
    // power cut: reported.
    Testing::g_folderSyncError = EIO;
    EXPECT_FALSE(store.WriteInt(Settings::Modes, "TerminalMode", 1));
}

// The failures every caller of the file-I/O module must survive.
class InjectedWriteFailure : public FailedWriteTest,
                             public ::testing::WithParamInterface<Testing::FileFault>
{
};

TEST_P(InjectedWriteFailure, FileStaysAsItWas)
{
    QtSettingsStore store(path());
    {
        Testing::RestoreFileOps restore;
        GetParam().inject(Internal::fileOps());
        EXPECT_FALSE(store.WriteInt(Settings::Modes, "CurrentTable", 3));
        store.BeginBatch();
        store.WriteInt(Settings::Modes, "CurrentTable", 3);
        store.WriteString(Settings::UserTable, "Я_U", U"x");
        EXPECT_FALSE(store.EndBatch());
    }
    expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Steps, InjectedWriteFailure, ::testing::ValuesIn(Testing::fileFaults()),
    [](const auto &info) { return Testing::faultName(info.param); });

// A file system with room for the settings file once, not twice: a write
// that replaces the file cannot be done there and must say so, leaving the
// old file whole. Copying into the old file instead would "succeed" or stop
// halfway, with the file damaged either way on a power cut or a full disk.
TEST_F(FailedWriteTest, RoomForOneCopyOnly)
{
    if (getuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const struct
    {
        const char *name;
        Text value; // the new Щ_U; the old one is 2000 × Щ
    } rows[] = {
        { "same length", Text(2000, U'Ш') },
        { "shorter", Text(1000, U'Ш') },
        { "longer", Text(3000, U'Ш') },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString mountPoint = dir.path() + "/one-copy";
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const QByteArray mp = QFile::encodeName(mountPoint);
        if (mount("tmpfs", mp.constData(), "tmpfs", 0, "size=32k") != 0)
            GTEST_SKIP() << "cannot mount tmpfs here: " << strerror(errno);
        const QString file = mountPoint + "/Lexoria.conf";
        const bool wroteOld
            = QtSettingsStore(file).WriteString(Settings::UserTable, "Щ_U", Text(2000, U'Щ'));
        // Full: the old file is all that fits besides the filler.
        {
            QFile filler(mountPoint + "/filler");
            const bool opened = filler.open(QIODevice::WriteOnly);
            const QByteArray block(512, 'x');
            while (opened && filler.write(block) == block.size() && filler.flush()) { }
        }
        const QByteArray old = readBytes(file);
        const bool wrote = QtSettingsStore(file).WriteString(Settings::UserTable, "Щ_U", row.value);
        const QByteArray after = readBytes(file);
        const QStringList stray = strayFiles(mountPoint, "Lexoria.conf");
        umount(mp.constData());

        ASSERT_TRUE(wroteOld);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(after, old);
        EXPECT_EQ(stray, QStringList { "filler" });
    }
}

// Writes killed at random moments: afterwards the file holds the old or the
// new value whole, with the rest of it untouched, and the next write leaves
// no temporary file behind.
TEST_F(SettingsStoreTest, WriteKilledAtRandomMomentsLeavesOldOrNewFileWhole)
{
    const Text a(100000, U'a'), b(100000, U'b');
    {
        QtSettingsStore store(path());
        ASSERT_TRUE(store.WriteInt(Settings::Window, "Left", 12));
        ASSERT_TRUE(store.WriteString(Settings::UserTable, "Я_U", a));
    }
    // The writer says when its store is open and the writes begin, so that
    // the kill moments count from there: a loaded machine may start the
    // child late, and kills before its first write would test nothing.
    const auto loop = [&](const Text &first, const Text &second) {
        int started[2];
        if (::pipe(started) != 0)
            return pid_t(-1);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(started[0]);
            // The temporary file lives a little longer in each write than it
            // would, so that kills land in that stage often even where a
            // write takes long (a slow build): those are the kills that
            // leave a temporary behind.
            static int (*const realRename)(const char *, const char *) = Internal::fileOps().rename;
            Internal::fileOps().rename = [](const char *from, const char *to) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return realRename(from, to);
            };
            QtSettingsStore store(path());
            if (::write(started[1], "w", 1) != 1)
                _exit(2);
            for (unsigned long n = 0;; ++n) {
                if (!store.WriteString(Settings::UserTable, "Я_U", n % 2 == 0 ? first : second))
                    _exit(1);
            }
        }
        ::close(started[1]);
        char ready = 0;
        const bool began = pid > 0 && ::read(started[0], &ready, 1) == 1;
        ::close(started[0]);
        if (pid > 0 && !began) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return pid_t(-1);
        }
        return pid;
    };
    // Kill moments spread over a few writes, measured here as loaded now.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QtSettingsStore(path()).WriteString(Settings::UserTable, "Я_U", b));
    ASSERT_TRUE(QtSettingsStore(path()).WriteString(Settings::UserTable, "Я_U", a));
    const long oneWriteUs = long(clock.nsecsElapsed() / 2000) + 1;
    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> delayUs(0, 3 * oneWriteUs);
    // A temporary file lives only for the last part of a write (reading and
    // rendering come first, and take longer in a slow build), so the
    // campaign goes on past its planned kills until one has landed there.
    constexpr int Kills = 80;
    constexpr int MaxKills = 800;
    int temporariesSeen = 0;
    int newSeen = 0;
    int kill = 0;
    for (; kill < Kills || (temporariesSeen == 0 && kill < MaxKills); ++kill) {
        const pid_t pid = kill % 2 == 0 ? loop(b, a) : loop(a, b);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself at kill " << kill;

        QtSettingsStore store(path());
        const Text now = store.ReadString(Settings::UserTable, "Я_U", U"none");
        ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " letters";
        ASSERT_EQ(store.ReadInt(Settings::Window, "Left", -7), 12) << "kill " << kill;
        newSeen += now == b ? 1 : 0;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            temporariesSeen += Internal::isTemporaryName(name.toStdString()) ? 1 : 0;
    }
    ASSERT_TRUE(QtSettingsStore(path()).WriteInt(Settings::Modes, "TerminalMode", 0));
    EXPECT_EQ(strayFiles(dir.path(), "Lexoria.conf"), QStringList());
    // The campaign is only worth something if kills landed inside writes.
    EXPECT_GT(temporariesSeen, 0);
    EXPECT_GT(newSeen, 0);
    EXPECT_LT(newSeen, kill);
}

} // namespace
