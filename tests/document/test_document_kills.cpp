// Saves killed at random moments: afterwards the file is whole in its old or
// its new form, and the next save leaves no temporary file behind.

#include "helper_docfixture.h"
#include "helper_process.h"

#include "document/rawfile.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

// Two texts of the same length that differ everywhere, so that any mixture,
// truncation or padding is told apart from both.
QByteArray pattern(char a, char b, int size)
{
    QByteArray out(size, a);
    for (int i = 0; i < size; i += 64)
        out[i] = b;
    return out;
}

pid_t startLoop(const QString &target, const QString &a, const QString &b)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const QByteArray helper = LEXORIA_SAVE_HELPER, t = target.toLocal8Bit(),
                         sa = a.toLocal8Bit(), sb = b.toLocal8Bit();
        ::execl(helper.constData(), helper.constData(), "loop", t.constData(), sa.constData(),
            sb.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(DocumentKills, SaveKilledAtRandomMomentsLeavesOldOrNewFileWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target.tlt");
    const QByteArray oldText = pattern('o', 'O', 512 * 1024);
    const QByteArray newText = pattern('n', 'N', 512 * 1024);
    writeBytes(dir.filePath("old.src"), oldText);
    writeBytes(dir.filePath("new.src"), newText);
    writeBytes(target, oldText);

    // Kill moments spread over start-up, the first save and the ones after
    // it, measured on this machine as it is loaded right now.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runProcess({ LEXORIA_SAVE_HELPER, "save", dir.filePath("scratch.tlt"),
                             dir.filePath("new.src") })
                  .status,
        0);
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start)
                             .count();
    QFile::remove(dir.filePath("scratch.tlt"));
    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> delayUs(0, 3 * oneSave);
    constexpr int Kills = 240;
    int temporariesSeen = 0;
    int newSeen = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        // Each round saves new.src first, then old.src, and so on.
        const pid_t pid = (kill % 2 == 0)
            ? startLoop(target, dir.filePath("new.src"), dir.filePath("old.src"))
            : startLoop(target, dir.filePath("old.src"), dir.filePath("new.src"));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself at kill " << kill;

        const QByteArray now = readBytes(target);
        ASSERT_TRUE(now == oldText || now == newText)
            << "kill " << kill << ": " << now.size() << " bytes, neither old nor new";
        newSeen += now == newText ? 1 : 0;
        for (const QString &name : folderEntries(dir.path()))
            temporariesSeen += Internal::isTemporaryName(name.toStdString()) ? 1 : 0;
    }

    // The leftovers of the killed saves go with the next save that completes.
    DocumentRig rig(true);
    rig.lower.text = text1251(newText);
    ASSERT_TRUE(rig.doc.SaveTextFile(target));
    EXPECT_EQ(readBytes(target), newText);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList { "new.src", "old.src", "target.tlt" }));
    // The campaign is only worth something if kills landed inside saves.
    EXPECT_GT(temporariesSeen, 0);
    EXPECT_GT(newSeen, 0);
    EXPECT_LT(newSeen, Kills);
    std::printf(
        "kills %d, left a temporary file %d, new text seen %d\n", Kills, temporariesSeen, newSeen);
}

} // namespace
