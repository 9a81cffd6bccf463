/*
 * Checks two questions asked of raw descriptors: whether a read would have to wait, and how many
 * bytes of a regular file are left. Each test makes real pipes and a temporary file and runs a
 * table of cases over them.
 */
#include "platform/descriptors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace lexoria::Internal;

namespace {

// Whether a read would wait decides when the filter writes out what it has
// converted before it reads again.
TEST(Descriptors, InputWouldWaitOnlyForAnEmptyOpenPipe)
{
    int empty[2], filled[2], ended[2];
    ASSERT_EQ(::pipe(empty), 0);
    ASSERT_EQ(::pipe(filled), 0);
    ASSERT_EQ(::pipe(ended), 0);
    ASSERT_EQ(::write(filled[1], "x", 1), 1);
    ::close(ended[1]);
    // mkstemp writes the chosen name over the X's, so this must be a writable array; once
    // unlinked, the file lives only as long as its descriptor.
    char path[] = "/tmp/test_platform_descriptors.XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    const struct
    {
        const char *name;
        int fd;
        bool waits;
    } rows[] = {
        { "a pipe with nothing in it", empty[0], true },
        { "a pipe with a byte in it", filled[0], false },
        { "a pipe whose writer has gone", ended[0], false },
        { "an empty regular file", file, false },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(inputWouldWait(row.fd, 0), row.waits) << row.name;
        EXPECT_EQ(inputWouldWait(row.fd, 20), row.waits) << row.name << ", waiting a moment";
    }
    // ended[1] is missing here because it was closed above to make the end of file.
    for (const int fd : { empty[0], empty[1], filled[0], filled[1], ended[0], file })
        ::close(fd);
}

// How much of a regular file is left decides whether the filter starts its
// threads at once.
TEST(Descriptors, BytesLeftOfARegularFileOnly)
{
    char path[] = "/tmp/test_platform_descriptors.XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    ASSERT_EQ(::write(file, "0123456789", 10), 10);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], "abc", 3), 3);
    const struct
    {
        const char *name;
        int fd;
        long long position; // -1: not set
        // -1 means there is no answer because this is no regular file; position 15 in the 10 bytes
        // gives 0, not -5.
        long long left;
    } rows[] = {
        { "a file read to its end", file, 10, 0 },
        { "a file at its start", file, 0, 10 },
        { "a file partly read", file, 3, 7 },
        { "a file read beyond its end", file, 15, 0 },
        { "a pipe", pipeFds[0], -1, -1 },
    };
    for (const auto &row : rows) {
        // A pipe has no position to set, so its row skips the seek.
        if (row.position >= 0) {
            ASSERT_TRUE(setPosition(row.fd, row.position)) << row.name;
        }
        EXPECT_EQ(regularFileBytesLeft(row.fd), row.left) << row.name;
    }
    for (const int fd : { file, pipeFds[0], pipeFds[1] })
        ::close(fd);
}

} // namespace
