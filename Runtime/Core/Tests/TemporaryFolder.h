#pragma once
// TemporaryFolder: a fresh folder under /tmp for one test, removed with everything in it when the
// test ends. The removal uses the standard library, not the engine's own deletion under test. It
// also puts back the base folder the test found.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Core/FileSystem.h"

class TemporaryFolder
{
public:
    TemporaryFolder() : m_SavedBaseFolder(GetBaseFolder())
    {
        char pattern[] = "/tmp/orvel-files-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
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
