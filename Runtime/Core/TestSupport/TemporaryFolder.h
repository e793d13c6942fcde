#pragma once
// Temporary folders of the tests and benchmarks, all made the same way: a fresh folder under
// TMPDIR (else /tmp) with a name the caller picks the prefix of, so runs side by side never share
// one.
//
// MakeTemporaryFolder: makes the folder and returns its path ("" if it could not be made); the
// caller removes it.
// TemporaryFolder: a folder for one test, removed with everything in it when the test ends. The
// removal uses the standard library, not the engine's own deletion under test. It also puts back
// the base folder the test found.
// PrivateTempFolder: the test process's own folder. CTest runs the tests of one program as many
// processes at once (and CI may run two builds' suites side by side), so files a test names after
// itself under a shared /tmp could be written or deleted by another process. Pointing
// TEST_TMPDIR here makes ::testing::TempDir() private to this process; the folder and whatever
// the tests left in it go when the process ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Core/FileSystem.h"

// The folder temporary folders are made in: TMPDIR, else /tmp.
inline std::string TemporaryFolderBase()
{
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

// Makes <base>/<prefix>-XXXXXX; its path, or "" when it could not be made.
inline std::string MakeTemporaryFolder(const char* prefix)
{
    std::string pattern = TemporaryFolderBase() + "/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

class TemporaryFolder
{
public:
    TemporaryFolder() : m_Path(MakeTemporaryFolder("orvel-files")), m_SavedBaseFolder(GetBaseFolder()) {}
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
        SetBaseFolder(m_SavedBaseFolder);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& relative) const { return m_Path + "/" + relative; }

    // Writes text to the file at relative (folders on the way are made).
    void Write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path path = m_Path + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The file's contents, or "<missing>".
    std::string Contents(const std::string& relative) const
    {
        std::ifstream in(m_Path + "/" + relative, std::ios::binary);
        if (!in)
            return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_Path;
    std::string m_SavedBaseFolder;
};

class PrivateTempFolder
{
public:
    PrivateTempFolder()
    {
        // A death test's child process runs main again with the parent's environment: it shares
        // the parent's folder, which the parent removes.
        const char* inherited = std::getenv("TEST_TMPDIR");
        if (inherited != nullptr && std::string(inherited).find("/orvel-test-") != std::string::npos)
            return;
        m_Path = MakeTemporaryFolder("orvel-test");
        if (!m_Path.empty())
            setenv("TEST_TMPDIR", m_Path.c_str(), 1);
    }
    ~PrivateTempFolder()
    {
        if (m_Path.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

private:
    std::string m_Path;
};
