#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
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
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6));
    EXPECT_EQ(ReadTextOf(path), "second");
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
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
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Begin(path));
        ASSERT_TRUE(writer.Write("half", 4));
        EXPECT_EQ(ReadTextOf(path), "earlier") << "the final name is untouched while the write runs";
    }
    EXPECT_EQ(ReadTextOf(path), "earlier");
    EXPECT_EQ(CountEntries(folder.Path()), 1u) << "the abandoned temporary file is removed";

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
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}
