/*
 * Works out identity and model facts of the device and keeps them in one cache for the process.
 * uname supplies the machine name, the machine name gives the generation through rule tables, and
 * both feed the DPI together with the screen scale. The functions ending in "Of" hold the rules
 * and do not touch the cache, so they can be run on made-up names. The cache has no lock.
 */
#include "Classes/Device/DeviceInfo.h"

#include <sys/utsname.h>

#include <charconv>

#include "Runtime/Core/GUID.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// Default values mark what is not worked out yet: an empty identifier, generation 0 and a negative
// DPI. screenScale is an input set from outside, not a derived answer.
struct DeviceCache
{
    std::string identifier;
    std::string systemName;
    std::string systemVersion;
    std::string machineName;
    bool unameRead = false;
    int generation = 0;
    float dpi = -1.0F;
    float screenScale = 1.0F;
};

DeviceCache s_Device;

void ReadUname()
{
    if (s_Device.unameRead)
        return;
    // Set before the call, so a failing uname is not tried again and the three names stay empty.
    s_Device.unameRead = true;
    utsname names {};
    if (uname(&names) != 0)
        return;
    s_Device.systemName = names.sysname;
    s_Device.systemVersion = names.release;
    s_Device.machineName = names.machine;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The integer after the prefix; -1 when none follows.
int NumberAfter(std::string_view text, std::string_view prefix)
{
    // The caller must have matched the prefix first: substr throws when the start lies past the
    // end of the text.
    const std::string_view rest = text.substr(prefix.size());
    int value = -1;
    // from_chars leaves value untouched when no number can be read, which keeps the -1, and it
    // stops at the first non-digit.
    std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return value;
}
} // namespace

int DeviceGenerationOf(std::string_view name)
{
    struct Rule
    {
        const char* text;
        bool prefix;
        int generation;
    };
    // The comma inside a prefix matters: "iPhone3," matches "iPhone3,3" but not a name such as
    // "iPhone30,1".
    static const Rule kRules[] = {
        {"iPhone2,1", false, 3}, {"iPhone3,", true, 8},  {"iPhone4,", true, 11}, {"iPhone6,", true, 18},
        {"iPod1,1", false, 4},   {"iPod2,1", false, 5},  {"iPod3,1", false, 6},  {"iPod4,1", false, 9},
        {"iPod5,", true, 14},    {"iPad1,1", false, 7},
    };
    for (const Rule& rule : kRules)
        if (rule.prefix ? StartsWith(name, rule.text) : name == rule.text)
            return rule.generation;
    struct Split
    {
        const char* prefix;
        int below;
        int low;
        int high;
    };
    // These families change generation partway through their numbers. "iPad2,4" is below 5 and
    // gives 10, while "iPad2,5" gives 15; a name with no number reads as -1 and takes the low
    // value.
    static const Split kSplits[] = {
        {"iPhone5,", 3, 13, 17}, {"iPad2,", 5, 10, 15}, {"iPad3,", 4, 12, 16}, {"iPad4,", 4, 19, 20},
    };
    for (const Split& split : kSplits)
        if (StartsWith(name, split.prefix))
            return NumberAfter(name, split.prefix) < split.below ? split.low : split.high;
    // These catch-all prefixes must come after both tables, or they would hide the specific
    // models.
    if (StartsWith(name, "iPhone"))
        return 10001;
    if (StartsWith(name, "iPad"))
        return 10002;
    if (StartsWith(name, "iPod"))
        return 10003;
    return 0;
}

float DeviceScreenDPIOf(std::string_view machineName, int generation, float screenScale)
{
    float dpi = 160.0F;
    if (StartsWith(machineName, "iPad"))
        dpi = generation == 15 ? 163.0F : 130.0F;
    return dpi * screenScale;
}

void DeviceTargetResolutionSizeOf(int setting, int generation, int screenWidth, int screenHeight, int& outWidth, int& outHeight)
{
    float factor = 1.0F;
    switch (setting)
    {
    // For a 640 by 960 screen, generation 8 gets 384 by 576 here, generation 7 gets 320 by 480 and
    // the others 480 by 720.
    case 3: factor = generation == 8 ? 0.6F : generation == 7 ? 0.5F : 0.75F; break;
    case 4: factor = generation == 8 ? 0.8F : generation == 7 ? 0.75F : 1.0F; break;
    // The fixed sizes ignore the screen and return before the scaling below.
    case 5: outWidth = 320; outHeight = 480; return;
    case 6: outWidth = 640; outHeight = 960; return;
    case 7: outWidth = 768; outHeight = 1024; return;
    default: break;
    }
    outWidth = static_cast<int>(static_cast<float>(screenWidth) * factor);
    outHeight = static_cast<int>(static_cast<float>(screenHeight) * factor);
}

std::string DeviceUniqueIdentifier()
{
    if (!s_Device.identifier.empty())
        return s_Device.identifier;
    std::string stored = PlayerPrefs::GetString(kDeviceIdentifierPreference, "");
    OrvelGUID parsed;
    if (stored.empty() || !StringToGUID(stored, parsed))
    {
        // None kept yet (or a damaged one): a new one, kept for the next runs.
        stored = GUIDToString(GenerateGUID());
        PlayerPrefs::SetString(kDeviceIdentifierPreference, stored.c_str());
    }
    s_Device.identifier = stored;
    return stored;
}

std::string DeviceSystemName()
{
    ReadUname();
    return s_Device.systemName;
}

std::string DeviceSystemVersion()
{
    ReadUname();
    return s_Device.systemVersion;
}

std::string DeviceMachineName()
{
    ReadUname();
    return s_Device.machineName;
}

int DeviceGeneration()
{
    // 0 also stands for an unknown machine, so for a name like "x86_64" the tables are searched on
    // each call, with the same result.
    if (s_Device.generation == 0)
        s_Device.generation = DeviceGenerationOf(DeviceMachineName());
    return s_Device.generation;
}

float DeviceScreenDPI()
{
    if (s_Device.dpi < 0.0F)
        s_Device.dpi = DeviceScreenDPIOf(DeviceMachineName(), DeviceGeneration(), s_Device.screenScale);
    return s_Device.dpi;
}

void DeviceTargetResolutionSize(int setting, int screenWidth, int screenHeight, int& outWidth, int& outHeight)
{
    DeviceTargetResolutionSizeOf(setting, DeviceGeneration(), screenWidth, screenHeight, outWidth, outHeight);
}

void SetDeviceScreenScale(float scale)
{
    s_Device.screenScale = scale > 0.0F ? scale : 1.0F;
    // The kept DPI was multiplied by the old scale, so it is dropped and worked out again on the
    // next request.
    s_Device.dpi = -1.0F;
}

// This also puts the screen scale back to 1, so a scale set earlier has to be set again.
void ResetDeviceInfoCache() { s_Device = DeviceCache(); }
