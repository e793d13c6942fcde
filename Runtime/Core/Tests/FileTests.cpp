// File: the open modes, positioned reads and writes with their failure positions, the open's
// retries and reports, files that vanish between calls, the whole-file helpers, existence tests
// and how odd paths resolve.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Tests/FifoWatch.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
std::string ReadAll(File& file, int64_t position = 0, size_t size = 256)
{
    std::string text(size, '\0');
    text.resize(file.Read(position, text.data(), text.size()));
    return text;
}

// Counts the waits between open attempts instead of sleeping; on the wait numbered createOnWait
// it creates the file the open is waiting for.
struct RetryProbe
{
    static inline int s_Waits = 0;
    static inline double s_LastDelay = 0;
    static inline int s_CreateOnWait = -1;
    static inline std::string s_PathToCreate;

    static void Wait(double seconds)
    {
        ++s_Waits;
        s_LastDelay = seconds;
        if (s_Waits == s_CreateOnWait)
            WriteBytesToFile("late", 4, s_PathToCreate);
    }

    explicit RetryProbe(int createOnWait = -1, std::string path = std::string())
    {
        s_Waits = 0;
        s_LastDelay = 0;
        s_CreateOnWait = createOnWait;
        s_PathToCreate = std::move(path);
        m_Previous = File::SetOpenRetryWait(&Wait);
    }
    ~RetryProbe() { File::SetOpenRetryWait(m_Previous); }

    File::RetryWaitFunction m_Previous;
};
} // namespace

TEST(File, OpenModes)
{
    struct Case
    {
        int mode;
        bool existing;
        bool opens;
        int64_t position;     // after the open
        const char* readBack; // what Read(0) gives, null when reading must fail
        bool writes;          // whether Write(0, "XY") succeeds
        const char* contents; // the file afterwards
    };
    const Case cases[] = {
        {kReadPermission, true, true, 0, "hello", false, "hello"},
        {kWritePermission, true, true, 0, nullptr, true, "XY"}, // truncated, then written
        {kReadWritePermission, true, true, 0, "hello", true, "XYllo"},
        {kAppendPermission, true, true, 5, nullptr, true, "helloXY"}, // every write lands at the end
        {kReadPermission, false, false, 0, nullptr, false, "<missing>"},
        {kWritePermission, false, true, 0, nullptr, true, "XY"},
        {kReadWritePermission, false, false, 0, nullptr, false, "<missing>"},
        {kAppendPermission, false, true, 0, nullptr, true, "XY"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.existing ? " on an existing file" : " on a new file"));
        TemporaryFolder folder;
        if (c.existing)
            folder.Write("f", "hello");
        CapturedReports reports;
        File file;
        ASSERT_EQ(file.Open(folder / "f", c.mode, kSilentReturnOnOpenFail), c.opens);
        if (c.opens)
        {
            EXPECT_EQ(file.GetPosition(), c.position);
            EXPECT_EQ(file.GetLength(), c.mode == kWritePermission || !c.existing ? 0 : 5);
            if (c.readBack != nullptr)
            {
                EXPECT_EQ(ReadAll(file), c.readBack);
            }
            else
            {
                char byte;
                EXPECT_EQ(file.Read(0, &byte, 1), 0u);
                EXPECT_EQ(file.GetPosition(), -1);
                EXPECT_TRUE(reports.Contains("Reading from file " + folder / "f"));
            }
            EXPECT_EQ(file.Write(0, "XY", 2), c.writes);
            EXPECT_EQ(file.GetPosition(), c.writes ? 2 : -1);
            EXPECT_TRUE(file.Close());
        }
        else
        {
            EXPECT_TRUE(reports.Empty()); // silenced
        }
        EXPECT_EQ(folder.Contents("f"), c.contents);
    }
}

TEST(File, PositionedReadStopsAtTheEndOfTheFile)
{
    TemporaryFolder folder;
    std::string bytes(120, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    folder.Write("f", bytes);

    CapturedReports reports;
    File file;
    ASSERT_TRUE(file.Open(folder / "f", kReadPermission));
    char buffer[100];
    EXPECT_EQ(file.Read(50, buffer, 100), 70u);
    EXPECT_EQ(std::string(buffer, 70), bytes.substr(50));
    EXPECT_EQ(file.GetPosition(), 120);
    EXPECT_EQ(file.Read(120, buffer, 10), 0u); // at the end: nothing, and no failure
    EXPECT_EQ(file.GetPosition(), 120);
    EXPECT_EQ(file.Read(1000, buffer, 10), 0u); // past the end: the same
    EXPECT_EQ(file.GetPosition(), 1000);
    EXPECT_EQ(file.Read(3, buffer, 2), 2u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_TRUE(reports.Empty());
}

TEST(File, WritesAtPositionsAndAppends)
{
    TemporaryFolder folder;
    File file;
    ASSERT_TRUE(file.Open(folder / "f", kWritePermission));
    EXPECT_TRUE(file.Write(0, "abc", 3));
    EXPECT_TRUE(file.Append("def", 3));
    EXPECT_EQ(file.GetPosition(), 6);
    EXPECT_TRUE(file.Write(10, "Z", 1)); // beyond the end: the gap reads as zeros
    EXPECT_TRUE(file.Append("!", 1));
    EXPECT_EQ(file.GetPosition(), 12);
    EXPECT_EQ(file.GetLength(), 12);
    file.Close();
    EXPECT_EQ(folder.Contents("f"), std::string("abcdef\0\0\0\0Z!", 12));
}

TEST(File, FailuresAreReportedAndLeaveThePositionUnknown)
{
    TemporaryFolder folder;
    folder.Write("f", "0123456789");
    File file;
    char buffer[4];
    {
        CapturedReports reports;
        EXPECT_EQ(file.Read(0, buffer, 4), 0u);
        EXPECT_FALSE(file.Write(0, "x", 1));
        EXPECT_FALSE(file.Append("x", 1));
        EXPECT_EQ(reports.Text(), "Reading failed because the file was not opened (Filename: Runtime/Core/File.cpp Line: 391)\n"
                                  "Writing failed because the file was not opened (Filename: Runtime/Core/File.cpp Line: 465)\n"
                                  "Writing failed because the file was not opened (Filename: Runtime/Core/File.cpp Line: 423)\n");
    }

    ASSERT_TRUE(file.Open(folder / "f", kReadWritePermission));
    struct Case
    {
        const char* name;
        bool (*call)(File&, char*);
        const char* report;
    };
    const Case cases[] = {
        {"negative read position", [](File& f, char* b) { return f.Read(-1, b, 4) != 0; }, "Seeking in file "},
        {"negative write position", [](File& f, char*) { return f.Write(-5, "x", 1); }, "Seeking in file "},
        {"null read buffer", [](File& f, char*) { return f.Read(0, nullptr, 4) != 0; }, "Reading from file "},
        {"null write data", [](File& f, char*) { return f.Write(0, nullptr, 4); }, "Writing to file "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(file.Read(2, buffer, 1), 1u); // a known position first
        CapturedReports reports;
        EXPECT_FALSE(c.call(file, buffer));
        EXPECT_EQ(file.GetPosition(), -1);
        EXPECT_TRUE(reports.Contains(c.report + folder / "f")) << reports.Text();
        // With the position unknown, Append refuses until a positioned access sets it again.
        EXPECT_FALSE(file.Append("x", 1));
        EXPECT_TRUE(reports.Contains("the position is unknown"));
    }
    EXPECT_TRUE(file.Write(10, "!", 1));
    EXPECT_TRUE(file.Append("?", 1));
    file.Close();
    EXPECT_EQ(folder.Contents("f"), "0123456789!?");
}

TEST(File, OpenFailureReportsAndRetries)
{
    TemporaryFolder folder;
    const std::string missing = folder / "missing.bin";
    struct Case
    {
        int options;
        int waits;
        bool reported;
    };
    const Case cases[] = {
        {kFileOpenDefault, 0, true},
        {kSilentReturnOnOpenFail, 0, false},
        {kRetryOnOpenFail, File::kOpenAttempts - 1, true},
        {kRetryOnOpenFail | kSilentReturnOnOpenFail, File::kOpenAttempts - 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "options " << c.options);
        RetryProbe probe;
        CapturedReports reports;
        File file;
        EXPECT_FALSE(file.Open(missing, kReadPermission, c.options));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(RetryProbe::s_Waits, c.waits);
        if (c.waits > 0)
        {
            EXPECT_DOUBLE_EQ(RetryProbe::s_LastDelay, 0.2);
        }
        EXPECT_EQ(reports.Text(),
                  c.reported ? "Failed to open file at path: " + missing + " (Filename: Runtime/Core/File.cpp Line: 294)\n" : "");
    }
}

TEST(File, RetriedOpenSucceedsWhenTheFileAppearsMeanwhile)
{
    TemporaryFolder folder;
    const std::string path = folder / "late.bin";
    RetryProbe probe(2, path);
    CapturedReports reports;
    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission, kRetryOnOpenFail));
    EXPECT_EQ(RetryProbe::s_Waits, 2);
    EXPECT_EQ(ReadAll(file), "late");
    EXPECT_TRUE(reports.Empty());
}

TEST(File, AFileDeletedBetweenCalls)
{
    TemporaryFolder folder;
    folder.Write("f", "still here");
    File file;
    ASSERT_TRUE(file.Open(folder / "f", kReadWritePermission));
    ASSERT_EQ(unlink((folder / "f").c_str()), 0);

    // The open file lives on until it is closed: reads and writes keep working.
    CapturedReports reports;
    EXPECT_EQ(ReadAll(file), "still here");
    EXPECT_TRUE(file.Write(0, "S", 1));
    EXPECT_EQ(file.GetLength(), 10);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(reports.Empty());

    // By name it is gone.
    EXPECT_FALSE(FileExists(folder / "f"));
    EXPECT_EQ(GetFileLength(folder / "f"), 0);
    std::string text = "stale";
    EXPECT_FALSE(ReadTextFile(folder / "f", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(file.Open(folder / "f", kReadPermission));
    EXPECT_TRUE(reports.Contains("Failed to open file at path: " + folder / "f"));
}

TEST(File, WholeFileHelpers)
{
    TemporaryFolder folder;
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>(i * 7)); // zeros and high bytes included
    const std::string path = folder / "blob";

    CapturedReports reports;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(GetFileLength(path), 3000);

    std::string text;
    EXPECT_TRUE(ReadTextFile(path, text));
    EXPECT_EQ(text, bytes);

    dynamic_array<uint8_t> array(kMemTempAlloc);
    EXPECT_TRUE(ReadFileIntoArray(path, array));
    ASSERT_EQ(array.size(), bytes.size());
    EXPECT_EQ(memcmp(array.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(array.get_label(), kMemTempAlloc);

    std::vector<char> buffer(3001, 'x');
    EXPECT_TRUE(ReadFileIntoBuffer(path, buffer.data(), 3000));
    EXPECT_EQ(std::string(buffer.data(), 3000), bytes);
    EXPECT_TRUE(ReadFileIntoBuffer(path, buffer.data(), 10));
    EXPECT_FALSE(ReadFileIntoBuffer(path, buffer.data(), 3001)); // the file is shorter

    // Writing again replaces the whole file; an empty file reads back as empty, successfully.
    ASSERT_TRUE(WriteBytesToFile("", 0, path));
    EXPECT_EQ(GetFileLength(path), 0);
    EXPECT_TRUE(ReadTextFile(path, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ReadFileIntoArray(path, array));
    EXPECT_TRUE(array.empty());
    EXPECT_TRUE(reports.Empty());

    // Missing files and folders: false or 0, silently.
    const std::string missing = folder / "none";
    for (const std::string& p : {missing, folder.Path()})
    {
        text = "stale";
        EXPECT_FALSE(ReadTextFile(p, text));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(ReadFileIntoArray(p, array));
        EXPECT_FALSE(ReadFileIntoBuffer(p, buffer.data(), 1));
        EXPECT_EQ(GetFileLength(p), 0);
    }
    EXPECT_FALSE(WriteBytesToFile("x", 1, folder / "no/such/folder/f"));
    EXPECT_TRUE(reports.Empty());

    // Null data or buffers with a size are refused with a report.
    EXPECT_FALSE(WriteBytesToFile(nullptr, 4, path));
    EXPECT_FALSE(ReadFileIntoBuffer(path, nullptr, 4));
    EXPECT_TRUE(reports.Contains("no data given for 4 bytes"));
    EXPECT_TRUE(reports.Contains("no buffer given for 4 bytes"));
}

TEST(File, PathsResolveUnderTheBaseFolder)
{
    TemporaryFolder folder;
    folder.Write("a/b.txt", "inside");
    folder.Write("other.txt", "other");
    SetBaseFolder(folder.Path());

    struct Case
    {
        std::string path;
        const char* contents; // null when the open must fail
        bool isFile;
        bool isFolder;
    };
    const Case cases[] = {
        {"a/b.txt", "inside", true, false},
        {folder / "a/b.txt", "inside", true, false}, // absolute: the base folder plays no part
        {"a//b.txt", "inside", true, false},         // empty components are no components
        {"./a/./b.txt", "inside", true, false},
        {"a/../other.txt", "other", true, false},    // ".." goes up, by the kernel's rules
        {"a/b.txt/", nullptr, false, false},         // a file's name with a trailing "/" names no file
        {"a", nullptr, false, true},                 // a folder is no file
        {"a/", nullptr, false, true},
        {"", nullptr, false, true},                  // the empty path is the base folder itself
        {"a/missing", nullptr, false, false},
        {std::string("a/b.txt\0.png", 12), nullptr, false, false}, // a zero byte is refused
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("path '" + c.path + "'");
        CapturedReports reports;
        File file;
        ASSERT_EQ(file.Open(c.path, kReadPermission), c.contents != nullptr);
        if (c.contents != nullptr)
        {
            EXPECT_EQ(ReadAll(file), c.contents);
            EXPECT_TRUE(reports.Empty());
        }
        else
        {
            EXPECT_FALSE(reports.Empty());
        }
        EXPECT_EQ(FileExists(c.path), c.isFile);
        EXPECT_EQ(DirectoryExists(c.path), c.isFolder);
    }

    CapturedReports reports;
    File file;
    EXPECT_FALSE(file.Open(std::string("a\0b", 3), kReadPermission));
    EXPECT_TRUE(reports.Contains("the path holds a zero byte and is refused"));
}

TEST(File, StdioStreamsAndRenames)
{
    TemporaryFolder folder;
    folder.Write("f", "stream");
    SetBaseFolder(folder.Path());

    FILE* stream = OpenStdioFile("f", kReadPermission);
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof(buffer), stream), 6u);
    fclose(stream);
    EXPECT_STREQ(buffer, "stream");
    EXPECT_EQ(OpenStdioFile("missing", kReadPermission), nullptr);
    EXPECT_EQ(OpenStdioFile("", kReadPermission), nullptr); // the base folder is no file

    stream = OpenStdioFile("f", kAppendPermission);
    ASSERT_NE(stream, nullptr);
    fputs("!", stream);
    fclose(stream);
    EXPECT_EQ(folder.Contents("f"), "stream!");

    CapturedReports reports;
    EXPECT_TRUE(RenameFile("f", "g"));
    EXPECT_FALSE(FileExists("f"));
    EXPECT_EQ(folder.Contents("g"), "stream!");
    EXPECT_TRUE(reports.Empty());
    EXPECT_FALSE(RenameFile("f", "h"));
    EXPECT_TRUE(reports.Contains("Renaming " + folder / "f" + " to " + folder / "h" + ": "));
}

TEST(File, InvalidModesAndReopening)
{
    TemporaryFolder folder;
    folder.Write("one", "1");
    folder.Write("two", "2");
    {
        CapturedReports reports;
        File file;
        EXPECT_FALSE(file.Open(folder / "one", 4));
        EXPECT_FALSE(file.Open(folder / "one", -1, kSilentReturnOnOpenFail)); // a bad mode is never silent
        EXPECT_EQ(OpenStdioFile(folder / "one", 9), nullptr);
        EXPECT_EQ(reports.Console().size(), 3u);
        EXPECT_TRUE(reports.Contains("Invalid file open mode 4"));
    }

    // Opening again closes the first file; the path is the one given.
    CapturedReports reports;
    File file;
    ASSERT_TRUE(file.Open(folder / "one", kReadPermission));
    ASSERT_TRUE(file.Open(folder / "two", kReadPermission));
    EXPECT_EQ(file.GetPath(), folder / "two");
    EXPECT_EQ(ReadAll(file), "2");
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.GetPath().empty());
    EXPECT_TRUE(file.Close()); // closing a closed file is harmless
    EXPECT_EQ(file.GetLength(), -1);
    EXPECT_TRUE(reports.Contains("the file was not opened"));
}

// Data files are read only from regular files: a FIFO, a device or a folder at the name fails the
// open at once, in every mode that reads and in the whole-file helpers and stdio streams, where a
// plain open of a FIFO would wait for a writer for ever (the watch lets such a reader go, so the
// test fails instead of hanging). Writing to a FIFO that nobody reads fails at once too; a device
// still takes writes.
TEST(File, WhatIsNoRegularFileIsNeverReadNorWaitedOn)
{
    TemporaryFolder folder;
    FifoWatch fifo(folder / "fifo");
    ASSERT_TRUE(fifo.Made());
    ASSERT_EQ(symlink("/dev/zero", (folder / "device").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
    for (const std::string& path : {fifo.Path(), folder / "device", folder / "folder"})
    {
        SCOPED_TRACE(path);
        File file;
        EXPECT_FALSE(file.Open(path, kReadPermission, kSilentReturnOnOpenFail));
        EXPECT_FALSE(file.Open(path, kReadWritePermission, kSilentReturnOnOpenFail));
        EXPECT_EQ(OpenStdioFile(path, kReadPermission), nullptr);
        std::string text = "stale";
        EXPECT_FALSE(ReadTextFile(path, text));
        EXPECT_EQ(text, "");
        dynamic_array<uint8_t> bytes;
        EXPECT_FALSE(ReadFileIntoArray(path, bytes));
        char buffer[4];
        EXPECT_FALSE(ReadFileIntoBuffer(path, buffer, sizeof(buffer)));
        EXPECT_EQ(GetFileLength(path), 0);
    }
    File writer;
    EXPECT_FALSE(writer.Open(fifo.Path(), kWritePermission, kSilentReturnOnOpenFail)) << "no one reads the FIFO";
    EXPECT_FALSE(writer.Open(fifo.Path(), kAppendPermission, kSilentReturnOnOpenFail));
    EXPECT_FALSE(fifo.Stop()) << "an open waited on the FIFO";
    ASSERT_TRUE(writer.Open("/dev/null", kWritePermission));
    EXPECT_TRUE(writer.Write(0, "x", 1));
}
