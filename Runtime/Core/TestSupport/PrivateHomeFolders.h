#pragma once
// A private home for a test or a benchmark: a fresh folder under TMPDIR (else /tmp) with HOME
// pointed at its "home" folder (made) and XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at
// its "config", "data" and "cache" folders (left for the code under test to make), so that
// preferences, documents, outboxes and caches written under them never reach the user's folders
// nor another test's. When it goes, each variable gets back the value it had (or is unset again
// when it had none) and the folder is removed with everything in it; the removal uses the
// standard library, not the engine's own deletion under test.
//
// A test that changes one of the variables itself (unsets HOME, say) may do so while the object
// lives: the old values come back all the same.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"

class PrivateHomeFolders
{
public:
    explicit PrivateHomeFolders(const char* prefix = "orvel-home")
    {
        const std::string made = MakeTemporaryFolder(prefix);
        if (made.empty())
            return;
        m_Root = made;
        std::error_code ignored;
        std::filesystem::create_directories(Home(), ignored);
        const std::pair<const char*, std::filesystem::path> variables[] = {
            {"HOME", Home()}, {"XDG_CONFIG_HOME", Config()}, {"XDG_DATA_HOME", Data()}, {"XDG_CACHE_HOME", Cache()}};
        for (const auto& [name, folder] : variables)
        {
            const char* value = std::getenv(name);
            m_Saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~PrivateHomeFolders()
    {
        for (const auto& [name, value] : m_Saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, ignored);
    }
    PrivateHomeFolders(const PrivateHomeFolders&) = delete;
    PrivateHomeFolders& operator=(const PrivateHomeFolders&) = delete;

    // False when the folder could not be made: then no variable was changed.
    bool IsMade() const { return !m_Root.empty(); }
    const std::filesystem::path& Root() const { return m_Root; }
    std::filesystem::path Home() const { return m_Root / "home"; }
    std::filesystem::path Config() const { return m_Root / "config"; }
    std::filesystem::path Data() const { return m_Root / "data"; }
    std::filesystem::path Cache() const { return m_Root / "cache"; }

private:
    std::filesystem::path m_Root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};
