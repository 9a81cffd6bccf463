// The file-I/O module on its own: what reading accepts, and what each option
// of a replacement changes. Its callers' tests run the shared failure rows.

#include "platform/fileio.h"
#include "support/fileiofaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lexoria;
using namespace lexoria::Internal;

namespace {

// Each test runs in a directory of its own under /tmp, made before the body and removed after it.
// The helpers reach files through standard streams and plain system calls, not through the module
// being tested, so the checks stand apart from the code they judge.
class FileIoTest : public ::testing::Test
{
public:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/test_platform_fileio.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    static void put(const std::string &path, const std::string &bytes)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it, so the bytes are in the file before the caller goes on. An existing file is
        // truncated and keeps its mode.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string get(const std::string &path)
    {
        // A file that cannot be opened yields an empty string, the same as an empty file, so a
        // comparison with "" cannot tell the two apart.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static mode_t modeOf(const std::string &path)
    {
        struct stat st;
        // The mask 07777 keeps the set-id and sticky bits along with the nine permission bits. A
        // failed stat gives 0, which none of the modes expected here equals.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(FileIoTest, ReadingTakesRegularFilesUpToTheLimit)
{
    put(file("ten"), "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are TooLarge with 9. The rows
    // that fail expect empty output as well as the right kind.
    const struct
    {
        const char *name;
        std::string path;
        std::size_t limit;
        FileResult::Kind kind;
        std::string bytes;
    } rows[] = {
        { "at the limit", file("ten"), 10, FileResult::Kind::Ok, "0123456789" },
        { "one past the limit", file("ten"), 9, FileResult::Kind::TooLarge, "" },
        { "FIFO, without waiting for a writer", file("fifo"), 100, FileResult::Kind::NotRegular,
            "" },
        { "character device", "/dev/zero", 100, FileResult::Kind::NotRegular, "" },
        { "missing", file("none"), 100, FileResult::Kind::SystemError, "" },
    };
    // Nobody opens this FIFO for writing, so a reader that opened it in blocking mode would hang
    // here instead of reporting NotRegular.
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        const FileResult r = readRegularFile(row.path, out, row.limit);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_EQ(out, row.bytes);
    }

    // A file whose reported size is 0 is read to its end all the same.
    std::string status;
    ASSERT_TRUE(readRegularFile("/proc/self/status", status, 1 << 20).ok());
    EXPECT_NE(status.find("Pid:"), std::string::npos);
}

TEST_F(FileIoTest, EachOptionOfAReplacementDoesWhatItSays)
{
    // Each row runs twice, once with the options as the loop prepares them and once after turnOff
    // has changed one of them, and check must see a different outcome. For newFileMode and
    // modifiedTimeMs, "off" means another value is set, not that something is disabled. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Row
    {
        const char *name;
        void (*turnOff)(ReplaceOptions &);
        // Checks the outcome with the option on (`on`) or off.
        void (*check)(const FileIoTest &t, bool on);
    };
    const Row rows[] = {
        { "writeThroughLinks", [](ReplaceOptions &o) { o.writeThroughLinks = false; },
            [](const FileIoTest &t, bool on) {
                struct stat st;
                // lstat examines the name itself, where stat would follow it. With the option on,
                // "target" stays a link and "real" gets the new bytes; with it off, "target" stops
                // being a link and "real" keeps "old".
                ASSERT_EQ(::lstat(t.file("target").c_str(), &st), 0);
                EXPECT_EQ(S_ISLNK(st.st_mode), on);
                EXPECT_EQ(get(t.file("real")), on ? "new" : "old");
            } },
        { "keepMode", [](ReplaceOptions &o) { o.keepMode = false; },
            [](const FileIoTest &t, bool on) {
                EXPECT_EQ(modeOf(t.file("real")), on ? 07640u : 0644u);
            } },
        { "newFileMode", [](ReplaceOptions &o) { o.newFileMode = 0600; },
            [](const FileIoTest &t, bool on) {
                EXPECT_EQ(modeOf(t.file("fresh")), on ? 0644u : 0600u);
            } },
        { "syncFolder", [](ReplaceOptions &o) { o.syncFolder = false; },
            [](const FileIoTest &, bool on) {
                EXPECT_EQ(Testing::syncedInOrder(Testing::g_fileOpsSeen), on)
                    << ::testing::PrintToString(Testing::g_fileOpsSeen);
            } },
        { "modifiedTimeMs", [](ReplaceOptions &o) { o.modifiedTimeMs = 1234567890123; },
            [](const FileIoTest &t, bool on) {
                struct stat st;
                ASSERT_EQ(::stat(t.file("real").c_str(), &st), 0);
                // 1234567890123 ms is 1234567890 s and 123 ms, that is 123000000 ns. The time is
                // set only in the "off" pass, hence the negated flag.
                EXPECT_EQ(st.st_mtim.tv_sec == 1234567890 && st.st_mtim.tv_nsec == 123000000, !on);
            } },
    };
    // A fixed mask keeps the expected modes independent of the caller's environment; 022 takes
    // nothing from 0644 or 0600. It belongs to the whole process, so the old one is put back at
    // the end.
    const mode_t mask = ::umask(022);
    for (const Row &row : rows) {
        for (const bool on : { true, false }) {
            SCOPED_TRACE(std::string(row.name) + (on ? " on" : " off"));
            ::unlink(file("target").c_str());
            ::unlink(file("fresh").c_str());
            put(file("real"), "old");
            // Set-id and sticky bits are part of the mode too.
            ::chmod(file("real").c_str(), 07640);
            // The link text is relative and resolves within the test's directory. symlink fails if
            // the name exists, which is why "target" is unlinked first: an earlier pass may have
            // left a regular file there.
            ASSERT_EQ(::symlink("real", file("target").c_str()), 0);
            ReplaceOptions options;
            // Set before turnOff runs, so that the newFileMode row can replace it with 0600.
            options.newFileMode = 0644;
            if (!on)
                row.turnOff(options);
            Testing::RestoreFileOps restore;
            Testing::recordFileOps();
            ASSERT_TRUE(replaceFile(file("target"), "new", options).ok());
            // Drops what the first replacement recorded, so the syncFolder check judges the
            // operations of the second one alone.
            Testing::g_fileOpsSeen.clear();
            ASSERT_TRUE(replaceFile(file("fresh"), "new", options).ok());
            row.check(*this, on);
        }
    }
    ::umask(mask);
}

TEST_F(FileIoTest, UnwritableTargetIsRefusedUnlessAsked)
{
    // Root may write any file, so the checks run as an unprivileged user in
    // a child; the folder is theirs, the file read-only.
    put(file("locked"), "old");
    ::chmod(file("locked").c_str(), 0444);
    if (::geteuid() == 0) {
        // Ownership is handed over before the fork, because the child can no longer do it once it
        // has given up root.
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(file("locked").c_str(), 65534, 65534), 0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group is changed first: after setuid the process lacks the privilege to change it.
        // Every path through the child ends in _exit, so it neither runs TearDown on the shared
        // directory nor reports test results a second time; its verdict travels as the exit
        // status.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(3);
        const FileResult refused = replaceFile(file("locked"), "new");
        if (refused.kind != FileResult::Kind::SystemError || refused.error != EACCES
            || get(file("locked")) != "old")
            _exit(1);
        // User, file and folder are the same as in the refused call, so the option alone accounts
        // for the different result.
        ReplaceOptions options;
        options.refuseUnwritable = false;
        if (!replaceFile(file("locked"), "new", options).ok() || get(file("locked")) != "new")
            _exit(2);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A status of 3 means that the child could not drop root, so the replacement was not tried.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused; 2: refused though asked not to";
}

TEST_F(FileIoTest, AnotherUsersFileKeepsItsGroupWhereTheOwnerCannotBeKept)
{
    // Only root can make a file of another user and a user of its group:
    // user 65534 with 65530 among its groups writes the group-writable file
    // of user 65533 and group 65530 (no accounts need exist for the numbers).
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file and a member of its group";
    put(file("shared"), "old");
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file("shared").c_str(), 65533, 65530), 0);
    ASSERT_EQ(::chmod(file("shared").c_str(), 0664), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = { 65530 };
        // The supplementary groups must be set while still root, so setgroups precedes setgid and
        // setuid.
        if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(3);
        if (!replaceFile(file("shared"), "new").ok())
            _exit(1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the replacement failed; 3: no such user";
    EXPECT_EQ(get(file("shared")), "new");
    struct stat st;
    ASSERT_EQ(::stat(file("shared").c_str(), &st), 0);
    // The owner could not be kept; the group could, and with it the mode.
    EXPECT_EQ(st.st_uid, 65534u);
    // The child's own group is 65534, so finding 65530 here shows that the replacement carried the
    // old file's group over instead of leaving the writer's.
    EXPECT_EQ(st.st_gid, 65530u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

} // namespace
