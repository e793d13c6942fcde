/*
 * Checks atomic file replacement through its visible results: the bytes under the final name, the
 * kind of entry there, and the other names left in the folder. Each test works in its own
 * TemporaryFolder and first writes a known file, so a later step can show whether that file was
 * replaced or kept. The writer is driven through the one-call WriteFileAtomically or through
 * Begin, Write and Commit, where leaving out Commit stands for a write that stops early. The last
 * test adds a forked child and a second open writer to tell dead temporary files from live ones.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <csignal>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// The result of ReadTextFile is dropped, so a failed read shows up only as a text that differs
// from the expected one.
std::string ReadTextOf(const std::string& path)
{
    std::string text;
    ReadTextFile(path, text);
    return text;
}

size_t CountEntries(const std::string& folder)
{
    std::set<std::string> entries;
    ListDirectory(folder, entries);
    return entries.size();
}
} // namespace

TEST(AtomicFileWriter, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/out.bin";
    ASSERT_TRUE(WriteFileAtomically(path, "first", 5));
    // The second text is one byte longer than the first, so this also covers a file that grows
    // when it is replaced.
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6));
    EXPECT_EQ(ReadTextOf(path), "second");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // 0044 holds the read bits for group and others, and one of them is enough. Mode 0644 gives
    // 0044 and passes, while 0600 gives 0 and fails. A umask of 077 in the test environment would
    // fail this check too.
    EXPECT_NE(info.st_mode & 0044, 0u) << "a written file is readable as any created file, not private";
}

// A link at the final name is replaced by the file; the link's target keeps its bytes.
TEST(AtomicFileWriter, NeverWritesThroughALinkAtTheFinalName)
{
    TemporaryFolder folder;
    const std::string target = folder.Path() + "/precious.txt";
    const std::string link = folder.Path() + "/shot.png";
    ASSERT_TRUE(WriteBytesToFile("keep me", 7, target));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(link, "image", 5));
    EXPECT_EQ(ReadTextOf(target), "keep me");
    EXPECT_EQ(ReadTextOf(link), "image");
    struct stat info;
    // lstat looks at the entry itself. stat would follow a surviving link to precious.txt and
    // report a regular file either way.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A write that does not finish leaves the earlier file of that name as it was.
TEST(AtomicFileWriter, AnAbandonedOrFailedWriteKeepsTheEarlierFile)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/settings.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "earlier", 7));
    {
        // The inner block ends without Commit, so the writer's destructor has to abandon the write
        // before the checks that follow.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Begin(path));
        ASSERT_TRUE(writer.Write("half", 4));
        EXPECT_EQ(ReadTextOf(path), "earlier") << "the final name is untouched while the write runs";
    }
    EXPECT_EQ(ReadTextOf(path), "earlier");
    EXPECT_EQ(CountEntries(folder.Path()), 1u) << "the abandoned temporary file is removed";

    // One path fails because its parent folder is missing, the other because the final name is
    // itself an existing folder. The error must carry the system's reason as well as the writer's
    // own words.
    const struct
    {
        std::string path;
        const char* reason;
    } failures[] = {
        {folder.Path() + "/missing-folder/out.txt", "No such file or directory"},
        {folder.Path(), "Is a directory"},
    };
    for (const auto& failure : failures)
    {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(failure.path, "x", 1, &error)) << failure.path;
        EXPECT_NE(error.find(failure.reason), std::string::npos) << error;
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    // settings.txt is still the single entry, so the failed writes left nothing behind in this
    // folder.
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

namespace
{
// The temporary files of out.bin in the folder (".out.bin.tmp-" and six letters or digits).
std::set<std::string> TemporaryFilesOf(const std::string& folder)
{
    std::set<std::string> temporary;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        // The prefix has 13 characters, and 13 + 6 = 19. Searching backwards from position 0 can
        // match at the start only, which makes rfind a prefix test.
        if (name.rfind(".out.bin.tmp-", 0) == 0 && name.size() == 19)
            temporary.insert(name);
    }
    return temporary;
}
} // namespace

// A write killed half-way cannot remove its temporary file; the next write of the name does. A
// live writer's temporary file (locked while it writes) stays, and so does what is not a temporary
// file of ours: a link or a folder under such a name, a name that only looks alike.
TEST(AtomicFileWriter, TheNextWriteRemovesWhatAKilledWriteLeftAndNothingElse)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/out.bin";
    ASSERT_TRUE(WriteFileAtomically(path, "earlier", 7));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        AtomicFileWriter writer;
        // SIGKILL cannot be caught and runs no destructors, so the temporary file stays on disk
        // while the child's lock ends with the process.
        if (writer.Begin(path) && writer.Write("half", 4))
            kill(getpid(), SIGKILL);
        // Reached only if Begin or Write failed. _exit keeps the child out of the rest of the test
        // run, and the parent then sees a normal exit, which fails the WIFSIGNALED check.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::set<std::string> left = TemporaryFilesOf(folder.Path());
    ASSERT_EQ(left.size(), 1u) << "the killed write left its temporary file";

    folder.Write("precious.txt", "keep");
    // LINK00 and DIR000 have six characters each, so both names fit the temporary pattern and only
    // the kind of entry can spare them. "short" has five, giving 18 characters in place of 19.
    ASSERT_EQ(symlink((folder.Path() + "/precious.txt").c_str(), (folder.Path() + "/.out.bin.tmp-LINK00").c_str()), 0);
    ASSERT_EQ(mkdir((folder.Path() + "/.out.bin.tmp-DIR000").c_str(), 0700), 0);
    folder.Write(".out.bin.tmp-short", "mine");
    folder.Write(".other.bin.tmp-ABCDEF", "another name's");

    AtomicFileWriter live;
    // Begin is the step that clears leftovers, as the checks run before this writer has written or
    // committed anything.
    ASSERT_TRUE(live.Begin(path));
    std::set<std::string> now = TemporaryFilesOf(folder.Path());
    EXPECT_EQ(now.count(*left.begin()), 0u) << "the killed write's file is gone";
    EXPECT_EQ(now.size(), 3u) << "the live writer's, the link and the folder";

    // A second writer completes on the same name while the first is still open. Comparing whole
    // sets shows that it removed its own temporary file and left the live one alone.
    ASSERT_TRUE(WriteFileAtomically(path, "whole", 5));
    EXPECT_EQ(TemporaryFilesOf(folder.Path()), now) << "the live writer's file stays";
    ASSERT_TRUE(live.Write("live", 4));
    // The last commit wins: "live" replaces the "whole" that was put in place after this writer
    // began.
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(ReadTextOf(path), "live");
    EXPECT_EQ(TemporaryFilesOf(folder.Path()), (std::set<std::string>{".out.bin.tmp-DIR000", ".out.bin.tmp-LINK00"}));
    EXPECT_EQ(ReadTextOf(folder.Path() + "/precious.txt"), "keep");
    EXPECT_EQ(ReadTextOf(folder.Path() + "/.out.bin.tmp-short"), "mine");
    EXPECT_EQ(ReadTextOf(folder.Path() + "/.other.bin.tmp-ABCDEF"), "another name's");
}
