/*
 * Checks the hardware-statistics report from the text of its form up to its delivery. The first
 * two tests call the text helpers with fixed values and need no set-up. The other two run on a
 * fixture with its own home, outbox and preference store, because sending reads and changes
 * process-wide state: the command line, the host, the outbox folder and "StatsDone". One follows a
 * report into the outbox and across a restart of the preferences; the other goes through batch
 * mode and then posts to a loopback server.
 */
#include "Classes/HardwareStatistics/HardwareStatistics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Preferences/ShellPreferences.h"
#include "Classes/WebRequest/WWW.h"
#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"

namespace
{
namespace fs = std::filesystem;

TEST(HardwareStatisticsForm, EncodesValuesByteByByte)
{
    struct Case
    {
        const char* value;
        const char* encoded;
    };
    // The last row holds punctuation that must pass through unchanged, so widening the encoded set
    // breaks it. The accented letter's two bytes, c3 and a9, come out as two separate groups,
    // which shows that the encoder works on bytes and not on characters.
    const Case cases[] = {
        {"1024 x 768", "1024+x+768"},
        {"com.orvel/dance&floor", "com.orvel%2fdance%26floor"},
        {"@;:<>=?\"'\\!#%+", "%40%3b%3a%3c%3e%3d%3f%22%27%5c%21%23%25%2b"},
        {"tab\there\x7f", "tab%09here%7f"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"A-z_0.9~()*,$[]{}|^`", "A-z_0.9~()*,$[]{}|^`"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormEncodeStatisticsValue(c.value), c.encoded) << c.value;
    // The length is given because a view made from a plain C string would end at the NUL, and that
    // byte would never reach the encoder.
    EXPECT_EQ(FormEncodeStatisticsValue(std::string_view("a\0b", 3)), "a%00b");
}

TEST(HardwareStatisticsForm, FieldsInOrderWithTheDriverTakenOutOfTheVersion)
{
    struct VersionCase
    {
        const char* version;
        const char* driver;
        const char* result;
    };
    // In the fourth row the driver starts at position 3, so the colon at position 2 goes with it
    // and "ab" plus " rest" remain. An empty driver must leave the version as it is.
    const VersionCase versions[] = {
        {"OpenGL ES 3.2 Mesa 23.2.1", "Mesa 23.2.1", "OpenGL ES 3.2"},
        {"Mesa 23.2.1", "Mesa 23.2.1", "Mesa 23.2.1"},   // at position 0: kept
        {"xMesa 1", "Mesa 1", "xMesa 1"},                 // at position 1: kept
        {"ab:Mesa 1 rest", "Mesa 1", "ab rest"},
        {"OpenGL ES 3.2", "Other 1", "OpenGL ES 3.2"},
        {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
    };
    for (const VersionCase& c : versions)
        EXPECT_EQ(RemoveDriverFromVersion(c.version, c.driver), c.result) << c.version;

    // With neither capability the sum is 64 + 128 + 2048 = 2240.
    EXPECT_EQ(HardwareStatisticsFlags(false, false), (1 << 6) | (1 << 7) | (1 << 11));
    EXPECT_EQ(HardwareStatisticsFlags(true, true), (1 << 6) | (1 << 7) | (1 << 11) | (1 << 24) | (1 << 25));

    HardwareStatisticsValues values;
    values.os = "Linux 6.1";
    values.cpu = "x86_64";
    values.gfxName = "llvmpipe (LLVM 15)";
    values.gfxVendor = "Mesa";
    values.gfxVersion = "OpenGL ES 3.2";
    values.gfxDriver = "Mesa 23.2.1";
    values.cpuCount = 4;
    values.ramMB = 8000;
    values.vramMB = 512;
    values.screenWidth = 1024;
    values.screenHeight = 768;
    values.flags = HardwareStatisticsFlags(true, false);
    values.appId = "com.orvel/dance&floor";
    values.uuid = "0123abcd";
    values.model = "x86_64";
    values.engineVersion = "4.5.3f3";
    values.build = "1.6.0";
    // The digest is checked for its shape only and then reused in the expected form, so no fixed
    // digest has to be kept up to date here.
    const std::string hash = HardwareStatisticsHash(values);
    ASSERT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;

    const std::string form = BuildHardwareStatisticsForm(values);
    EXPECT_EQ(form, "os=Linux+6.1&cpu=x86_64&gfxname=llvmpipe+(LLVM+15)&gfxvendor=Mesa&gfxversion=OpenGL+ES+3.2"
                    "&gfxdriver=Mesa+23.2.1&cpucount=4&ram=8000&vram=512&screen=1024+x+768&platform=8&flags=" +
                        std::to_string(values.flags) + "&hash=" + hash +
                        "&appId=com.orvel%2fdance%26floor&uuid=0123abcd&model=x86_64&orvel=4.5.3f3&build=1.6.0");

    // The digest covers the device's description, not the model or the build.
    HardwareStatisticsValues other = values;
    other.model = "another";
    other.build = "9.9.9";
    EXPECT_EQ(HardwareStatisticsHash(other), hash);
    // The model and build already differ at this point and were shown not to matter, so the new
    // digest can only come from the version.
    other.gfxVersion = "OpenGL ES 3.1";
    EXPECT_NE(HardwareStatisticsHash(other), hash);
}

// A private home, config and data folder per test; the preferences store and the outbox in them.
class HardwareStatisticsSendTest : public ::testing::Test
{
protected:
    // The private folders must exist before the outbox and the preferences use them. Parsing a
    // command line with just the program name clears switches left by an earlier test, such as
    // -batchmode, which would change the outcome.
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.IsMade());
        m_Root = m_Home.Root();
        SetOutboxFolder((m_Root / "outbox").string());
        const char* const arguments[] = {"orvel-player"};
        ParseCommandLine(1, arguments);
        StartShellPreferences();
    }

    // The host, the outbox folder and the command line outlive the fixture object, so they are put
    // back for the tests that follow. The preferences stop while m_Home still exists, since
    // members are destroyed only after TearDown.
    void TearDown() override
    {
        StopShellPreferences();
        SetHardwareStatisticsHost("");
        SetOutboxFolder("");
        const char* const arguments[] = {"orvel-player"};
        ParseCommandLine(1, arguments);
    }

    // A missing folder counts as empty, because directory_iterator would throw on it. The order of
    // the entries is unspecified, so a caller should check the count before using files[0].
    std::vector<fs::path> OutboxFiles() const
    {
        std::vector<fs::path> files;
        if (fs::exists(m_Root / "outbox"))
            for (const auto& entry : fs::directory_iterator(m_Root / "outbox"))
                files.push_back(entry.path());
        return files;
    }

    // The test's own home and XDG folders, the variables back as they were afterwards.
    PrivateHomeFolders m_Home;
    fs::path m_Root;
};

TEST_F(HardwareStatisticsSendTest, OnceIntoTheOutboxAndNotAgainOnTheNextRun)
{
    WWW* request = nullptr;
    EXPECT_EQ(SendHardwareStatistics(&request), HardwareStatisticsOutcome::kWrittenToOutbox);
    EXPECT_EQ(request, nullptr);
    std::vector<fs::path> files = OutboxFiles();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream file(files[0]);
    const nlohmann::json written = nlohmann::json::parse(file);
    EXPECT_EQ(written["service"], "hwstats");
    const std::string form = written["body"]["form"];
    EXPECT_EQ(form.rfind("os=", 0), 0u) << form;
    EXPECT_NE(form.find("&platform=8&"), std::string::npos) << form;
    EXPECT_EQ(written["body"]["contentType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(GetPreferenceString("StatsDone"), "yes");

    EXPECT_EQ(SendHardwareStatistics(&request), HardwareStatisticsOutcome::kNotSent);
    // The next run reads the stored preference back.
    StopShellPreferences();
    StartShellPreferences();
    EXPECT_EQ(GetPreferenceString("StatsDone"), "yes");
    EXPECT_EQ(SendHardwareStatistics(&request), HardwareStatisticsOutcome::kNotSent);
    EXPECT_EQ(OutboxFiles().size(), 1u);
}

TEST_F(HardwareStatisticsSendTest, NothingInBatchModeAndAPostToAConfiguredHost)
{
    const char* const batch[] = {"orvel-player", "-batchmode"};
    ParseCommandLine(2, batch);
    WWW* request = nullptr;
    EXPECT_EQ(SendHardwareStatistics(&request), HardwareStatisticsOutcome::kNotSent);
    // The empty preference shows that batch mode returned before marking the report as done, so a
    // later interactive run can still send it.
    EXPECT_EQ(GetPreferenceString("StatsDone"), "") << "not counted as sent";
    const char* const interactive[] = {"orvel-player"};
    ParseCommandLine(1, interactive);

    LoopbackHTTPServer server([](const LoopbackHTTPServer::Request&) { return LoopbackHTTPServer::Reply("200 OK", "ok"); });
    ASSERT_TRUE(server.IsListening());
    // A refused base must leave the host as it was, here empty.
    EXPECT_FALSE(SetHardwareStatisticsHost("ftp://127.0.0.1"));
    EXPECT_EQ(GetHardwareStatisticsHost(), "");
    ASSERT_TRUE(SetHardwareStatisticsHost(server.URL("/")));
    // Any text other than "yes" reads as not sent.
    SetPreferenceString("StatsDone", "maybe");
    ASSERT_EQ(SendHardwareStatistics(&request), HardwareStatisticsOutcome::kPosted);
    ASSERT_NE(request, nullptr);
    // The send only starts the post. Waiting here lets the exchange finish before the error and
    // the server's list of requests are read.
    request->WaitUntilDone();
    EXPECT_EQ(request->GetError(), "");
    ReleaseHardwareStatistics(&request);
    EXPECT_EQ(request, nullptr);
    EXPECT_TRUE(OutboxFiles().empty());

    const std::vector<LoopbackHTTPServer::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/HWStats.cgi");
    EXPECT_EQ(seen[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].Header("x-orvel-version"), "4.5.3f3");
    EXPECT_EQ(seen[0].body.rfind("os=", 0), 0u);
    // The build value is left open because it comes from the player's settings and not from this
    // test.
    EXPECT_NE(seen[0].body.find("&orvel=4.5.3f3&build="), std::string::npos) << seen[0].body;
}
} // namespace
