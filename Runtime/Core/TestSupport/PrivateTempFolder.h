#pragma once
// A temporary folder of the test process's own. CTest runs the tests of one program as many
// processes at once (and CI may run two builds' suites side by side), so files a test names after
// itself under a shared /tmp could be written or deleted by another process. Pointing
// TEST_TMPDIR here makes ::testing::TempDir() private to this process; the folder and whatever
// the tests left in it go when the process ends.

#include <cstdlib>
#include <filesystem>
#include <string>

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
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvel-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
        {
            m_Path = pattern;
            setenv("TEST_TMPDIR", m_Path.c_str(), 1);
        }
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
