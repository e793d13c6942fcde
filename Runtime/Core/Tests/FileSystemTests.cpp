// Folders: the base folder, listing with its ignored names, creation with parents, recursive
// deletion that never follows links out of the tree, the in-use test, and the standard folders
// from the environment and from a shell table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
std::set<std::string> List(const std::string& path, bool* ok = nullptr)
{
    std::set<std::string> entries;
    const bool listed = ListDirectory(path, entries);
    if (ok != nullptr)
        *ok = listed;
    return entries;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}
} // namespace

TEST(FileSystem, BaseFolderAndAbsolutePaths)
{
    TemporaryFolder restoresBaseFolder;
    ClearBaseFolder();
    EXPECT_EQ(GetBaseFolder(), "");
    EXPECT_EQ(MakeAbsolutePath("a/b"), "a/b"); // no base folder: relative to the working folder

    SetBaseFolder("/base");
    EXPECT_EQ(GetBaseFolder(), "/base");
    struct Case
    {
        const char* path;
        const char* absolute;
    };
    const Case cases[] = {
        {"a/b.txt", "/base/a/b.txt"}, {"/abs/c", "/abs/c"}, {"", "/base"},
        {"../up", "/base/../up"},     {"/", "/"},           {"a/", "/base/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path), c.absolute) << c.path;
    SetBaseFolder("/base/");
    EXPECT_EQ(MakeAbsolutePath("a"), "/base/a");

    ClearBaseFolder();
    EXPECT_EQ(GetBaseFolder(), "");
}

TEST(FileSystem, IgnoredFileNames)
{
    struct Case
    {
        const char* name;
        bool ignored;
    };
    const Case cases[] = {
        {"", true},          {".git", true},      {".", true},          {"cvs", true},      {"CVS", true},
        {"cVs", true},       {"notes~", true},    {"data.TMP", true},   {"x.tmp", true},    {".tmp", true},
        {"data.bin", false}, {"cvsx", false},     {"xcvs", false},      {"x.tmpl", false},  {"tmp", false},
        {"~notes", false},   {"a.b.c", false},    {"Data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIgnoredFileName(c.name, strlen(c.name)), c.ignored) << "'" << c.name << "'";
    EXPECT_TRUE(IsIgnoredFileName(nullptr, 5));
    // Only length bytes count: "data.tmp" cut to "data" is a plain name.
    EXPECT_FALSE(IsIgnoredFileName("data.tmp", 4));
    EXPECT_TRUE(IsIgnoredFileName("cvs.bin", 3));
}

TEST(FileSystem, ListDirectory)
{
    TemporaryFolder folder;
    for (const char* name : {".git/config", "cvs", "CVS/x", "notes~", "data.TMP", "data.bin", "sub/inner"})
        folder.Write(name, "x");

    CapturedReports reports;
    bool ok = false;
    const std::set<std::string> entries = List(folder.Path(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(entries, (std::set<std::string> {folder / "data.bin", folder / "sub"})); // one level only

    // A relative path lists under the base folder and still gives full paths.
    SetBaseFolder(folder.Path());
    EXPECT_EQ(List("sub"), std::set<std::string> {folder / "sub/inner"});

    // Entries are added to what the set holds already.
    std::set<std::string> more {"kept"};
    EXPECT_TRUE(ListDirectory("sub", more));
    EXPECT_EQ(more.size(), 2u);

    // A missing folder and a file answer false, silently.
    EXPECT_TRUE(List("missing", &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(List("data.bin", &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(reports.Empty());
}

TEST(FileSystem, CreateDirectory)
{
    TemporaryFolder folder;
    folder.Write("file", "x");
    SetBaseFolder(folder.Path());

    CapturedReports reports;
    EXPECT_TRUE(CreateDirectory("made"));
    struct stat info;
    ASSERT_EQ(stat((folder / "made").c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0755u & ~mask);
    EXPECT_TRUE(CreateDirectory("made")); // exists already
    EXPECT_TRUE(reports.Empty());

    EXPECT_FALSE(CreateDirectory("file"));
    EXPECT_TRUE(reports.Contains("Could not create folder " + folder / "file"));
    EXPECT_FALSE(CreateDirectory("no/parent"));
    EXPECT_FALSE(DirectoryExists("no"));
}

TEST(FileSystem, CreateDirectoryRecursive)
{
    TemporaryFolder folder;
    SetBaseFolder(folder.Path());
    CapturedReports reports;

    EXPECT_TRUE(CreateDirectoryRecursive(folder / "x/y/z"));
    EXPECT_TRUE(DirectoryExists(folder / "x/y/z"));
    EXPECT_TRUE(CreateDirectoryRecursive(folder / "x/y/z")); // already there
    EXPECT_TRUE(CreateDirectoryRecursive("rel/a"));           // under the base folder
    EXPECT_TRUE(DirectoryExists(folder / "rel/a"));
    EXPECT_TRUE(CreateDirectoryRecursive("double//slash///end/")); // empty components add nothing
    EXPECT_TRUE(DirectoryExists(folder / "double/slash/end"));
    EXPECT_TRUE(CreateDirectoryRecursive("/"));
    EXPECT_TRUE(reports.Empty());

    // A file on the way stops the walk, wherever it is.
    folder.Write("p/q", "file");
    EXPECT_FALSE(CreateDirectoryRecursive("p/q"));
    EXPECT_FALSE(CreateDirectoryRecursive("p/q/r/s"));
    EXPECT_FALSE(Exists(folder / "p/q/r"));
    EXPECT_TRUE(reports.Contains(folder / "p/q is not a folder"));
}

TEST(FileSystem, DeleteFileOrDirectoryNeverFollowsLinksOutOfTheTree)
{
    TemporaryFolder folder;
    folder.Write("outside/keep.txt", "precious");
    folder.Write("outside/sub/deep.txt", "precious too");
    folder.Write("tree/a.txt", "a");
    folder.Write("tree/.hidden", "h"); // names the listing ignores are deleted all the same
    folder.Write("tree/sub/b.txt", "b");
    folder.Write("tree/sub/subsub/c.txt", "c");
    ASSERT_EQ(mkdir((folder / "tree/empty").c_str(), 0755), 0);
    ASSERT_EQ(symlink((folder / "outside").c_str(), (folder / "tree/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((folder / "outside/keep.txt").c_str(), (folder / "tree/sub/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", (folder / "tree/dangling").c_str()), 0);

    CapturedReports reports;
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "tree"));
    EXPECT_FALSE(Exists(folder / "tree"));
    EXPECT_EQ(folder.Contents("outside/keep.txt"), "precious");
    EXPECT_EQ(folder.Contents("outside/sub/deep.txt"), "precious too");

    // A link named directly is removed itself, its folder kept.
    ASSERT_EQ(symlink((folder / "outside").c_str(), (folder / "top-link").c_str()), 0);
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "top-link"));
    EXPECT_FALSE(Exists(folder / "top-link"));
    EXPECT_EQ(folder.Contents("outside/keep.txt"), "precious");
    // Also when the name ends in "/", which would make the kernel look through the link.
    ASSERT_EQ(symlink((folder / "outside").c_str(), (folder / "top-link").c_str()), 0);
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "top-link//"));
    EXPECT_FALSE(Exists(folder / "top-link"));
    EXPECT_EQ(folder.Contents("outside/keep.txt"), "precious");
    folder.Write("plain/x", "x");
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "plain/"));
    EXPECT_FALSE(Exists(folder / "plain"));

    // A file, relative to the base folder.
    SetBaseFolder(folder.Path());
    EXPECT_TRUE(DeleteFileOrDirectory("outside/keep.txt"));
    EXPECT_FALSE(Exists(folder / "outside/keep.txt"));
    EXPECT_TRUE(reports.Empty());

    // Nothing to delete: false, silently. The empty path would name the base folder: refused.
    EXPECT_FALSE(DeleteFileOrDirectory("missing"));
    EXPECT_FALSE(DeleteFileOrDirectory("outside/sub/deep.txt/below"));
    EXPECT_TRUE(reports.Empty());
    EXPECT_FALSE(DeleteFileOrDirectory(""));
    EXPECT_TRUE(reports.Contains("Refusing to delete the empty path"));
    EXPECT_TRUE(DirectoryExists(folder.Path()));
}

TEST(FileSystem, DeleteStopsAtTheFirstFailureAndReportsIt)
{
    // Each folder level holds one descriptor while its contents go, so a low limit on open files
    // makes a deep tree fail part-way, for root too (which permissions would not stop).
    TemporaryFolder folder;
    std::string deep = "tree";
    for (int i = 0; i < 12; ++i)
        deep += "/d";
    folder.Write(deep + "/f", "x");
    folder.Write("tree/top.txt", "x");

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(lowestFree + 3);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    bool deleted;
    {
        CapturedReports reports;
        deleted = DeleteFileOrDirectory(folder / "tree");
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_TRUE(reports.Contains("Could not open folder " + folder / "tree/d")) << reports.Text();
        EXPECT_TRUE(reports.Contains("Too many open files"));
        EXPECT_EQ(reports.Console().size(), 1u); // the first failure ends the deletion
    }
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(Exists(folder / (deep + "/f")));
    EXPECT_TRUE(DirectoryExists(folder / "tree"));

    // With descriptors enough the same tree goes.
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "tree"));
    EXPECT_FALSE(Exists(folder / "tree"));
}

TEST(FileSystem, IsPathInUse)
{
    TemporaryFolder folder;
    folder.Write("free.bin", "x");
    folder.Write("tree/a/b/held.bin", "x");
    folder.Write("tree/other.bin", "x");
    ASSERT_EQ(symlink(folder.Path().c_str(), (folder / "tree/loop").c_str()), 0); // must not trap the walk

    CapturedReports reports;
    EXPECT_FALSE(IsPathInUse(folder / "free.bin"));
    EXPECT_FALSE(IsPathInUse(folder / "tree"));
    EXPECT_FALSE(IsPathInUse(folder / "missing"));

    // A lock held through another open file description: in use, for the file and every folder
    // above it. Merely holding the file open is no use.
    const int held = open((folder / "tree/a/b/held.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(IsPathInUse(folder / "tree"));
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_TRUE(IsPathInUse(folder / "tree/a/b/held.bin"));
    EXPECT_TRUE(IsPathInUse(folder / "tree"));
    EXPECT_TRUE(IsPathInUse(folder.Path()));
    EXPECT_FALSE(IsPathInUse(folder / "tree/other.bin"));
    close(held);
    EXPECT_FALSE(IsPathInUse(folder / "tree"));
    // The test's own lock was dropped again: a lock can be taken now.
    File file;
    ASSERT_TRUE(file.Open(folder / "free.bin", kReadPermission));
    EXPECT_EQ(flock(file.GetDescriptor(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(reports.Empty());
}

namespace
{
// Sets environment variables for one test and puts every one back afterwards; also starts and
// ends with the default shell table.
class EnvironmentScope
{
public:
    EnvironmentScope()
    {
        for (const char* name : kNames)
        {
            const char* value = getenv(name);
            m_Saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        SetShellServices(ShellServices());
    }
    ~EnvironmentScope()
    {
        for (const auto& [name, value] : m_Saved)
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        SetShellServices(ShellServices());
    }
    static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
    static void Unset(const char* name) { unsetenv(name); }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                             "ORVEL_APP_PATH"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_Saved;
};
} // namespace

TEST(FileSystem, StandardFoldersFollowTheXdgVariables)
{
    TemporaryFolder folder;
    EnvironmentScope environment;
    EnvironmentScope::Set("HOME", folder / "home");
    EnvironmentScope::Set("XDG_DATA_HOME", folder / "data");
    EnvironmentScope::Set("XDG_CACHE_HOME", folder / "cache");
    EnvironmentScope::Set("XDG_CONFIG_HOME", folder / "config");

    CapturedReports reports;
    EXPECT_EQ(GetDocumentsPath(), folder / "data/orvel");
    EXPECT_EQ(GetCachesPath(), folder / "cache/orvel");
    EXPECT_EQ(GetLibraryPath(), folder / "config/orvel");
    // The persistent and cache folders are made, with their parents, when asked for.
    EXPECT_FALSE(DirectoryExists(folder / "data"));
    EXPECT_EQ(GetPersistentDataPath(), folder / "data/orvel");
    EXPECT_TRUE(DirectoryExists(folder / "data/orvel"));
    EXPECT_EQ(GetTemporaryCachePath(), folder / "cache/orvel");
    EXPECT_TRUE(DirectoryExists(folder / "cache/orvel"));

    // Unset, empty or relative variables fall back to the home folder.
    EnvironmentScope::Unset("XDG_DATA_HOME");
    EnvironmentScope::Set("XDG_CACHE_HOME", "");
    EnvironmentScope::Set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(GetDocumentsPath(), folder / "home/.local/share/orvel");
    EXPECT_EQ(GetCachesPath(), folder / "home/.cache/orvel");
    EXPECT_EQ(GetLibraryPath(), folder / "home/.config/orvel");
    EXPECT_EQ(GetPersistentDataPath(), folder / "home/.local/share/orvel");
    EXPECT_TRUE(DirectoryExists(folder / "home/.local/share/orvel"));
    EXPECT_TRUE(reports.Empty());

    // A folder that cannot be made gives the empty path.
    folder.Write("blocked", "a file");
    EnvironmentScope::Set("XDG_DATA_HOME", folder / "blocked");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_TRUE(reports.Contains("is not a folder"));
}

TEST(FileSystem, WithoutAHomeFolderTheUserFoldersAreEmpty)
{
    EnvironmentScope environment;
    EnvironmentScope::Unset("HOME");
    EnvironmentScope::Unset("XDG_DATA_HOME");
    EnvironmentScope::Unset("XDG_CACHE_HOME");
    EnvironmentScope::Set("XDG_CONFIG_HOME", "/cfg");

    CapturedReports reports;
    EXPECT_EQ(GetDocumentsPath(), "");
    EXPECT_EQ(GetCachesPath(), "");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_EQ(GetTemporaryCachePath(), "");
    EXPECT_EQ(GetLibraryPath(), "/cfg/orvel"); // its variable needs no home
    EXPECT_EQ(reports.Console().size(), 1u);    // reported once, not per call
    EXPECT_TRUE(reports.Contains("home folder is unknown"));

    EnvironmentScope::Set("HOME", "not/absolute");
    EXPECT_EQ(GetDocumentsPath(), "");
    EXPECT_EQ(reports.Console().size(), 1u);
}

TEST(FileSystem, ApplicationBundleAndDataFolders)
{
    EnvironmentScope environment;
    EnvironmentScope::Set("ORVEL_APP_PATH", "/opt/orvel");
    EXPECT_EQ(GetApplicationBundlePath(), "/opt/orvel");
    EXPECT_EQ(GetDataFolderPath(), "/opt/orvel/Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/opt/orvel/Data/Raw");

    // Worked out once and kept, until a new shell table is registered.
    EnvironmentScope::Set("ORVEL_APP_PATH", "/elsewhere");
    EXPECT_EQ(GetApplicationBundlePath(), "/opt/orvel");
    SetShellServices(ShellServices());
    EXPECT_EQ(GetApplicationBundlePath(), "/elsewhere");

    // Without the variable: the folder of the running program.
    EnvironmentScope::Unset("ORVEL_APP_PATH");
    SetShellServices(ShellServices());
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    ASSERT_GT(length, 0);
    program[length] = '\0';
    const std::string expected = std::string(program).substr(0, std::string(program).rfind('/'));
    EXPECT_EQ(GetApplicationBundlePath(), expected);
    EXPECT_EQ(GetDataFolderPath(), expected + "/Data");
}

namespace
{
std::string ShellBundle()
{
    return "/shell/app";
}
std::string ShellDocuments()
{
    return "";
}
std::string ShellCaches()
{
    return "/shell/caches";
}
int ShellProcessors()
{
    return 3;
}
} // namespace

TEST(FileSystem, TheDefaultProcessorCountIsThatOfTheProcessorsTheProcessMayRunOn)
{
    // In a child pinned to one processor (the parent's affinity stays as it is).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0)
            _exit(2);
        _exit(GetProcessorCount() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the count ignored the affinity; 2: the child could not be pinned";
}

TEST(FileSystem, AShellTableReplacesTheDefaultsEntryByEntry)
{
    EnvironmentScope environment;
    EnvironmentScope::Set("XDG_CONFIG_HOME", "/cfg");
    ShellServices services;
    services.getApplicationBundlePath = &ShellBundle;
    services.getDocumentsPath = &ShellDocuments;
    services.getCachesPath = &ShellCaches;
    services.getProcessorCount = &ShellProcessors;
    SetShellServices(services);

    EXPECT_EQ(GetProcessorCount(), 3);
    EXPECT_EQ(GetDataFolderPath(), "/shell/app/Data");
    EXPECT_EQ(GetCachesPath(), "/shell/caches");
    EXPECT_EQ(GetLibraryPath(), "/cfg/orvel"); // left null: the default serves
    CapturedReports reports;
    EXPECT_EQ(GetPersistentDataPath(), ""); // the shell has no documents folder
    EXPECT_TRUE(reports.Empty());

    SetShellServices(ShellServices());
    EXPECT_GE(GetProcessorCount(), 1);
}
