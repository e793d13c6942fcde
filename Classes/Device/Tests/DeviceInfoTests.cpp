/*
 * Checks the device rules, the kept identifier, the language lookup and the version, memory, URL
 * and digest functions. The rule functions are called with made-up facts, so those results do not
 * depend on the machine. Tests that go through cached answers reset the cache before reading, and
 * they undo their changes to the preference hooks and the environment at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/Device/DeviceInfo.h"
#include "Classes/Device/SystemInfo.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
TEST(DeviceInfoTest, GenerationTable)
{
    struct Case
    {
        const char* name;
        int generation;
    };
    // The pairs around a split sit on both sides of its limit, such as "iPad2,4" and "iPad2,5".
    // "iPod2,2" misses the exact "iPod2,1" rule and falls through to the general 10003.
    const Case cases[] = {
        {"iPhone2,1", 3}, {"iPhone3,3", 8},  {"iPhone4,1", 11}, {"iPhone6,2", 18}, {"iPod1,1", 4},   {"iPod4,1", 9},
        {"iPod5,1", 14},  {"iPad1,1", 7},    {"iPhone5,2", 13}, {"iPhone5,3", 17}, {"iPad2,4", 10},  {"iPad2,5", 15},
        {"iPad3,3", 12},  {"iPad3,4", 16},   {"iPad4,3", 19},   {"iPad4,4", 20},   {"iPhone1,1", 10001},
        {"iPad9,1", 10002}, {"iPod2,2", 10003}, {"x86_64", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGenerationOf(c.name), c.generation) << c.name;
}

TEST(DeviceInfoTest, DPIAndTargetResolution)
{
    // 163 times the scale of 2 gives 326; generation 10 below takes the 130 of the other tablets.
    EXPECT_FLOAT_EQ(DeviceScreenDPIOf("iPad2,5", 15, 2.0F), 326.0F);
    EXPECT_FLOAT_EQ(DeviceScreenDPIOf("iPad2,1", 10, 1.0F), 130.0F);
    EXPECT_FLOAT_EQ(DeviceScreenDPIOf("x86_64", 0, 1.0F), 160.0F);
    struct Case
    {
        int setting;
        int generation;
        int width;
        int height;
    };
    // All cases start from a 640 by 960 screen. Setting 3 with generation 8 scales by 0.6 to 384
    // by 576, and setting 0 is not in the switch, so the size stays as it is.
    const Case cases[] = {{3, 8, 384, 576}, {3, 7, 320, 480}, {3, 0, 480, 720}, {4, 8, 512, 768},
                          {4, 7, 480, 720}, {5, 8, 320, 480}, {6, 0, 640, 960}, {7, 0, 768, 1024}, {0, 8, 640, 960}};
    for (const Case& c : cases)
    {
        int width = 0;
        int height = 0;
        DeviceTargetResolutionSizeOf(c.setting, c.generation, 640, 960, width, height);
        EXPECT_EQ(width, c.width) << c.setting << " " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " " << c.generation;
    }
}

// An in-memory store behind the preference hooks.
std::string s_Stored;
TEST(DeviceInfoTest, IdentifierIsAUUIDKeptWithThePreferences)
{
    PlayerPrefsHooks hooks;
    // Returning false for an empty store reports that no identifier has been kept.
    hooks.getString = [](const char*, std::string& out) {
        out = s_Stored;
        return !s_Stored.empty();
    };
    hooks.setString = [](const char*, const char* value) {
        s_Stored = value;
        return true;
    };
    SetPlayerPrefsHooks(&hooks);
    // An identifier cached earlier in the process would be returned without asking the store.
    ResetDeviceInfoCache();
    const std::string first = DeviceUniqueIdentifier();
    EXPECT_EQ(first.size(), 32U);
    EXPECT_EQ(s_Stored, first);
    // Clearing the cache stands in for a new process, so the second call has to find the
    // identifier in the store.
    ResetDeviceInfoCache();
    EXPECT_EQ(DeviceUniqueIdentifier(), first) << "the next run reads it back";
    s_Stored = "damaged";
    ResetDeviceInfoCache();
    // "damaged" does not parse as a GUID, so a new identifier is made in its place.
    EXPECT_NE(DeviceUniqueIdentifier(), "damaged");
    SetPlayerPrefsHooks(nullptr);
    ResetDeviceInfoCache();
}

TEST(SystemInfoTest, LanguageNumbersFromTheLocale)
{
    EXPECT_EQ(LanguageNumberOf("pt_BR.UTF-8"), 28);
    EXPECT_EQ(LanguageNumberOf("zh_TW"), 6);
    EXPECT_EQ(LanguageNumberOf("hr"), 31);
    EXPECT_EQ(LanguageNumberOf("iw"), 17);
    EXPECT_EQ(LanguageNumberOf("xx"), 40);
    // "C" is shorter than two characters and gives 40 before the table is searched.
    EXPECT_EQ(LanguageNumberOf("C"), 40);
    EXPECT_EQ(LanguageNumberOf(""), 40);

    const char* saved = std::getenv("LANGUAGE");
    // The value is copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("LANGUAGE", "pt_BR:en", 1);
    ResetSystemLanguageCache();
    EXPECT_EQ(GetSystemLanguage(), 28);
    setenv("LANGUAGE", "de", 1);
    EXPECT_EQ(GetSystemLanguage(), 28) << "worked out once";
    // A variable that was not set is removed again rather than left as an empty one.
    if (saved != nullptr)
        setenv("LANGUAGE", keep.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    // Without this, later callers would keep the 28 taken from the test's own value.
    ResetSystemLanguageCache();
}

TEST(SystemInfoTest, VersionsMemoryAndURLs)
{
    EXPECT_TRUE(IsVersionInRange("6.1", "6.0", "7.0"));
    EXPECT_FALSE(IsVersionInRange("7.0", "6.0", "7.0"));
    EXPECT_TRUE(IsVersionInRange("6.10", "6.9", "7"));
    // The third part "0-18-amd64" reads as 0 and equals the missing part of "6.1", so the version
    // sits exactly on the minimum.
    EXPECT_TRUE(IsVersionInRange("6.1.0-18-amd64", "6.1", "6.2"));
    EXPECT_FALSE(IsVersionInRange("5.9", "6.0", "7.0"));
    // The MemFree line in front checks that the total is searched for by name, not taken from the
    // first line.
    EXPECT_EQ(PhysicalMemoryMBFromMeminfo("MemFree: 1 kB\nMemTotal:   2097152 kB\n"), 2048);
    EXPECT_EQ(PhysicalMemoryMBFromMeminfo("nothing"), 0);
    EXPECT_GT(GetSystemMemorySizeMB(), 0);
    EXPECT_FALSE(OpenURL("-x"));
    EXPECT_FALSE(OpenURL("http://a\nb"));
    // This relies on the browser switch still being off, its starting value.
    EXPECT_TRUE(OpenURL("https://example.org/")); // headless: logged only
    uint8_t digest[16];
    EXPECT_TRUE(CalculateMD5("abc", 3, digest));
    // The MD5 digest of "abc" begins with the byte 0x90.
    EXPECT_EQ(digest[0], 0x90);
}
} // namespace
