#pragma once
// The OpenGL driver's compiled-shader cache of the test programs: one folder inside the build tree
// ("TestShaderCache" beside CMakeCache.txt), shared by every test program of that tree and kept
// between runs, so that a program compiled by llvmpipe once is served from the cache by every later
// test. It is never the user's home. The driver checks its own entries (a key per driver build and
// a checksum per entry), so a stale or damaged entry is compiled again, never trusted; nothing of
// ours is written there.
//
// CTest hands every test MESA_SHADER_CACHE_DIR (cmake/Orvel.cmake); a test program started by hand
// finds the folder from its own path.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The build tree's test shader cache folder for the program at executablePath: the nearest folder
// above it that holds CMakeCache.txt, with "TestShaderCache" inside, made if missing. "" with
// error set when no build tree is found or the folder cannot be made.
inline std::string FindTestShaderCacheFolder(const std::filesystem::path& executablePath, std::string* error)
{
    std::error_code ignored;
    for (std::filesystem::path folder = executablePath.parent_path(); !folder.empty(); folder = folder.parent_path())
    {
        if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", ignored))
        {
            const std::filesystem::path cache = folder / "TestShaderCache";
            std::error_code made;
            std::filesystem::create_directories(cache, made);
            if (!std::filesystem::is_directory(cache, ignored))
            {
                *error = "the test shader cache folder " + cache.string() + " cannot be made: " + made.message();
                return std::string();
            }
            return cache.string();
        }
        if (folder == folder.root_path())
            break;
    }
    *error = "no build tree (a folder holding CMakeCache.txt) above " + executablePath.string() +
             " to keep the test shader cache in; set MESA_SHADER_CACHE_DIR to a folder for it";
    return std::string();
}

// Points MESA_SHADER_CACHE_DIR at the build tree's folder unless the one running the tests chose
// one. False with error when neither is there.
inline bool UseTestShaderCache(std::string* error)
{
    const char* chosen = std::getenv("MESA_SHADER_CACHE_DIR");
    if (chosen != nullptr && *chosen != '\0')
        return true;
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
    {
        *error = "the test program's own path cannot be read (/proc/self/exe: " + failed.message() +
                 "); set MESA_SHADER_CACHE_DIR to a folder for the test shader cache";
        return false;
    }
    const std::string folder = FindTestShaderCacheFolder(self, error);
    if (folder.empty())
        return false;
    setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
    return true;
}
