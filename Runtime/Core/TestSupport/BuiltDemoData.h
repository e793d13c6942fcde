#pragma once
// The data builder's demo data for the tests that run the built player, built once per build of
// the data builder rather than once per test: running the builder costs a second and more (several
// under a loaded machine), and every test process of these programs needs the same data.
//
// The first process to need it runs the builder into a private folder under the build tree's
// "TestDemoData" folder, writes a manifest of every file (its size and a 64-bit FNV-1a hash), and
// renames the folder to the builder's stamp (its size and modification time), so a process sees
// either the whole entry or none; two processes building at once keep the first rename. Every
// use copies the entry and checks the copy against the manifest, so an entry that was damaged or
// left half-written since is never what a test runs on: a mismatch removes the entry and the data
// is built straight into the test's folder, as it was before the cache. A new builder's first
// entry removes the older entries.
//
// MakeDemoDataFolder(data[, cacheFolder]): fills the folder "data" (it must not exist) with the demo
// data and the built managed modules (OrvelEngine, OrvelGameBase, OrvelGame in data/Managed); ""
// on success, else what failed (the cache folder that cannot be made, the builder's output). The
// cache folder is the build tree's (DemoDataCacheFolder()) unless one is given.
// Needs ORVEL_DATABUILD_EXECUTABLE and ORVEL_BUILD_MANAGED_FOLDER.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "Runtime/Core/TestSupport/CommandRun.h"

namespace built_demo_data
{
namespace fs = std::filesystem;

// 64-bit FNV-1a of a file's bytes; false when it cannot be read.
inline bool HashFile(const fs::path& path, uint64_t& hash, uint64_t& size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    hash = 14695981039346656037ull;
    size = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
    {
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        size += static_cast<uint64_t>(got);
    }
    return in.eof();
}

// Every regular file under the folder by its path relative to it, with its size and hash; false
// when a file cannot be read or something else than a file or a folder is there.
inline bool ListFolder(const fs::path& folder, std::map<std::string, std::pair<uint64_t, uint64_t>>& files)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_directory(error))
            continue;
        if (!it->is_regular_file(error))
            return false;
        uint64_t hash = 0, size = 0;
        if (!HashFile(it->path(), hash, size))
            return false;
        files[fs::relative(it->path(), folder).string()] = {size, hash};
    }
    return !error;
}

inline std::string ManifestText(const std::map<std::string, std::pair<uint64_t, uint64_t>>& files)
{
    std::ostringstream text;
    for (const auto& [name, file] : files)
        text << file.first << ' ' << std::hex << file.second << std::dec << ' ' << name << '\n';
    return text.str();
}

inline bool ReadFileText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

inline std::string RunBuilder(const fs::path& data)
{
    const CommandRun build = RunShellCommand("'" + std::string(ORVEL_DATABUILD_EXECUTABLE) + "' '" + data.string() + "' 2>&1");
    return build.status == 0 ? std::string() : "the data builder failed on '" + data.string() + "':\n" + build.output;
}

// The cache entry's name for this build of the data builder; "" when the builder is not there.
inline std::string BuilderStamp()
{
    struct stat info = {};
    if (stat(ORVEL_DATABUILD_EXECUTABLE, &info) != 0)
        return std::string();
    return std::to_string(static_cast<long long>(info.st_size)) + "-" + std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(info.st_mtim.tv_nsec));
}

// Makes the cache entry for the stamp unless it is there; "" or the error.
inline std::string PublishEntry(const fs::path& cache, const std::string& stamp)
{
    const fs::path entry = cache / stamp;
    std::error_code error;
    if (fs::exists(entry / "manifest", error))
        return std::string();
    std::string pattern = (cache / ".build-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return "the test data cache '" + cache.string() + "' cannot be written: " + std::strerror(errno);
    const fs::path building = pattern;
    std::string failure = RunBuilder(building / "Data");
    std::map<std::string, std::pair<uint64_t, uint64_t>> files;
    if (failure.empty() && !ListFolder(building / "Data", files))
        failure = "the data builder's output in '" + building.string() + "' cannot be read";
    if (failure.empty())
    {
        std::ofstream manifest(building / "manifest", std::ios::binary);
        manifest << ManifestText(files);
        if (!manifest.flush())
            failure = "the test data cache's manifest cannot be written in '" + building.string() + "'";
    }
    // The rename fails when another process published first: its entry is the same data.
    if (!failure.empty() || std::rename(building.c_str(), entry.c_str()) != 0)
    {
        fs::remove_all(building, error);
        return failure;
    }
    for (const fs::directory_entry& old : fs::directory_iterator(cache, error))
        if (old.path().filename() != stamp && old.path().filename().string().rfind(".build-", 0) != 0)
            fs::remove_all(old.path(), error);
    return std::string();
}

// Copies the entry into data and checks the copy; false (data removed) when it does not match.
inline bool CopyCheckedEntry(const fs::path& entry, const fs::path& data)
{
    std::string manifest;
    std::error_code error;
    std::map<std::string, std::pair<uint64_t, uint64_t>> files;
    if (ReadFileText(entry / "manifest", manifest) && !manifest.empty())
    {
        fs::copy(entry / "Data", data, fs::copy_options::recursive, error);
        if (!error && ListFolder(data, files) && ManifestText(files) == manifest)
            return true;
    }
    fs::remove_all(data, error);
    return false;
}

inline std::string CopyManagedModules(const fs::path& data)
{
    std::error_code error;
    fs::create_directories(data / "Managed", error);
    for (const char* module : {"OrvelEngine.dll", "OrvelGameBase.dll", "OrvelGame.dll"})
        if (!fs::copy_file(fs::path(ORVEL_BUILD_MANAGED_FOLDER) / module, data / "Managed" / module, error))
            return std::string("the built managed module ") + module + " cannot be copied: " + error.message();
    return std::string();
}
} // namespace built_demo_data

// The build tree's cache folder of the demo data.
inline std::string DemoDataCacheFolder()
{
    return (std::filesystem::path(ORVEL_DATABUILD_EXECUTABLE).parent_path().parent_path() / "TestDemoData").string();
}

inline std::string MakeDemoDataFolder(const std::string& data, const std::string& cacheFolder = DemoDataCacheFolder())
{
    namespace fs = std::filesystem;
    using namespace built_demo_data;
    const std::string stamp = BuilderStamp();
    if (stamp.empty())
        return std::string("the data builder '") + ORVEL_DATABUILD_EXECUTABLE + "' is not there";
    const fs::path cache = cacheFolder;
    std::error_code error;
    fs::create_directories(cache, error);
    if (error)
        return "the test data cache '" + cache.string() + "' cannot be made: " + error.message();
    const std::string published = PublishEntry(cache, stamp);
    if (!published.empty())
        return published;
    if (!CopyCheckedEntry(cache / stamp, data))
    {
        // Damaged since it was made: not used again, and this test's data built afresh.
        const fs::path damaged = cache / (".build-damaged-" + std::to_string(getpid()));
        if (std::rename((cache / stamp).c_str(), damaged.c_str()) == 0)
            fs::remove_all(damaged, error);
        const std::string built = RunBuilder(data);
        if (!built.empty())
            return built;
    }
    return CopyManagedModules(data);
}
