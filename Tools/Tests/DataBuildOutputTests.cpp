// The built data builder's outputs on disk: every file is written atomically, so a build killed
// while writing leaves each earlier file whole, a link at an output is replaced rather than
// written through, and a FIFO at an output is replaced rather than waited on.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct BuildOutcome
{
    bool exited = false;
    int status = -1; // the exit status, or the signal that ended the build
};

// Runs the built orvel-databuild on folder, its output thrown away, with at most fileSizeLimit
// bytes per file written (the kernel's limit: a write beyond it ends the build with SIGXFSZ). A
// build that waits (on a FIFO) is ended by an alarm after 20 s, which survives the exec.
BuildOutcome RunDataBuild(const fs::path& folder, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    const std::string path = folder.string();
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        alarm(20);
        execl(ORVEL_DATABUILD_EXECUTABLE, "orvel-databuild", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    BuildOutcome outcome;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return outcome;
}

// Every entry below folder (relative path) with its size; -1 for what is no regular file.
std::map<std::string, int64_t> Listing(const fs::path& folder)
{
    std::map<std::string, int64_t> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() && !entry.is_symlink() ? static_cast<int64_t>(entry.file_size()) : -1;
    return entries;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DataBuildOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "orvel-databuild-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    fs::path m_Root;
};
} // namespace

// A build killed in the middle of a file (the file-size limit stops it inside the 1 MB of the
// built-in resource file, the first it writes, which carries the built-in font's bytes) leaves
// every file of the previous build whole, where a write in place would leave the resource file
// cut short; the next build removes what the killed one left half-written and leaves just the
// outputs.
TEST_F(DataBuildOutputTest, ABuildKilledWhileWritingLeavesEveryEarlierFileWhole)
{
    const fs::path data = m_Root / "Data";
    const BuildOutcome first = RunDataBuild(data);
    ASSERT_TRUE(first.exited && first.status == 0) << first.status;
    const std::map<std::string, int64_t> whole = Listing(data);
    ASSERT_GT(whole.at("Library/orvel default resources"), 900000);
    ASSERT_LT(whole.at("Library/orvel default resources"), 1300000);
    ASSERT_GT(whole.at("mainData"), 800000);

    const BuildOutcome killed = RunDataBuild(data, 700000);
    ASSERT_FALSE(killed.exited);
    ASSERT_EQ(killed.status, SIGXFSZ);
    for (const auto& [name, size] : whole)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(data / name) || size < 0);
        if (size >= 0)
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(data / name)), size) << "whole after the killed build";
    }

    const BuildOutcome again = RunDataBuild(data);
    ASSERT_TRUE(again.exited && again.status == 0) << again.status;
    EXPECT_EQ(Listing(data), whole) << "nothing of the killed build is left";
}

// A link at an output (to a user's file) and FIFOs at outputs are replaced by the built files: the
// user's file keeps its bytes, and the build neither writes into a FIFO nor waits for a reader of
// one (the alarm would end it).
TEST_F(DataBuildOutputTest, LinksAndFifosAtTheOutputsAreReplaced)
{
    const fs::path data = m_Root / "Data";
    fs::create_directories(data / "Library");
    const fs::path precious = m_Root / "precious.txt";
    std::ofstream(precious) << "the user's notes";
    fs::create_symlink(precious, data / "mainData");
    ASSERT_EQ(mkfifo((data / "level0").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((data / "Library/orvel default resources").c_str(), 0600), 0);

    const BuildOutcome build = RunDataBuild(data);
    ASSERT_TRUE(build.exited) << "ended by signal " << build.status;
    EXPECT_EQ(build.status, 0);
    EXPECT_TRUE(ReadWholeFile(precious) == "the user's notes") << "the link's target was written through";
    for (const char* name : {"mainData", "level0", "Library/orvel default resources"})
    {
        SCOPED_TRACE(name);
        struct stat info;
        ASSERT_EQ(lstat((data / name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_GT(info.st_size, 0);
    }
}
