/*
 * Pins down which paths ReadRegularFile accepts and what it leaves in its outputs. Both tests
 * build their inputs in a TemporaryFolder and preload the text with "stale", so an output that was
 * merely left alone cannot pass for one that was written. The first covers successful reads,
 * through a link and of an empty file too; the second runs a table of refusals and compares
 * status, text and message.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

TEST(RegularFileReader, ReadsRegularFilesAndLinksToThem)
{
    TemporaryFolder folder;
    // The explicit length counts 7 characters, the NUL and 4 more; without it the string would
    // stop at the NUL.
    folder.Write("input.txt", std::string("down a\n\0tail", 12));
    ASSERT_EQ(symlink((folder / "input.txt").c_str(), (folder / "link.txt").c_str()), 0);
    for (const char* name : {"input.txt", "link.txt"})
    {
        std::string text = "stale";
        std::string error;
        // The limit equals the file's size, so exactly 12 bytes must still be read.
        EXPECT_EQ(ReadRegularFile(folder / name, 12, text, &error), RegularFileReadStatus::kRead) << error;
        EXPECT_EQ(text, std::string("down a\n\0tail", 12)) << name;
    }
    folder.Write("empty.txt", "");
    std::string text = "stale";
    EXPECT_EQ(ReadRegularFile(folder / "empty.txt", 0, text), RegularFileReadStatus::kRead);
    EXPECT_EQ(text, "");
}

// Each refusal comes back at once (a FIFO with no writer would block a plain open for ever; the
// alarm ends the program instead of hanging it), with the text empty and the reason named.
TEST(RegularFileReader, RefusesWhatIsNoRegularFileWithoutBlocking)
{
    TemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((folder / "fifo").c_str(), (folder / "link-to-fifo").c_str()), 0);
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);
    folder.Write("big.txt", "0123456789");
    struct Case
    {
        std::string path;
        RegularFileReadStatus status;
        const char* says;
    };
    const Case cases[] = {
        {folder / "fifo", RegularFileReadStatus::kNotRegular, "is a FIFO, not a regular file"},
        {folder / "link-to-fifo", RegularFileReadStatus::kNotRegular, "is a FIFO, not a regular file"},
        {folder / "folder", RegularFileReadStatus::kNotRegular, "is a folder, not a regular file"},
        {"/dev/null", RegularFileReadStatus::kNotRegular, "is a device, not a regular file"},
        {folder / "missing", RegularFileReadStatus::kMissing, "does not exist"},
        {folder / "dangling", RegularFileReadStatus::kMissing, "does not exist"},
        {folder / "big.txt/inside", RegularFileReadStatus::kMissing, "does not exist"},
        {folder / "big.txt", RegularFileReadStatus::kTooLarge, "is larger than 9 bytes"},
    };
    alarm(30);
    for (const Case& c : cases)
    {
        std::string text = "stale";
        std::string error;
        // big.txt holds 10 bytes, one over this limit.
        EXPECT_EQ(ReadRegularFile(c.path, 9, text, &error), c.status) << c.path;
        EXPECT_EQ(text, "") << c.path;
        EXPECT_EQ(error, "'" + c.path + "' " + c.says);
    }
    // Cancels the pending alarm, which would otherwise end the process during some later test.
    alarm(0);
}
