/*
 * Builds a one-time report of the device's system, graphics and app details and either posts it or
 * writes it to the outbox. SendHardwareStatistics drives the path: it checks the gates, collects
 * the values, turns them into a form body with a digest, then picks the destination by whether a
 * host is stored. That host is state shared by the file's functions, so SetHardwareStatisticsHost
 * has to run before the send for a post to happen. A stored preference keeps later runs from
 * reporting again.
 */
#include "Classes/HardwareStatistics/HardwareStatistics.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "Classes/Device/DeviceInfo.h"
#include "Classes/Device/SystemInfo.h"
#include "Classes/WebRequest/WWW.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
// Mixed into the digest; whoever checks a report uses the same text.
constexpr char kStatisticsSalt[] = "OrvelHWStats:dance-2026;salt";
// The size counts the terminating null, which the digest text does not include, hence the minus
// one.
static_assert(sizeof(kStatisticsSalt) - 1 == 28, "the salt is 28 characters");

constexpr char kStatisticsPath[] = "/HWStats.cgi";
constexpr char kStatsDoneKey[] = "StatsDone";

std::string s_StatisticsHost;

bool IsFormReserved(unsigned char c)
{
    // The range test comes first and already accepts zero, which strchr would otherwise match as
    // the string's terminator. Bytes above 0x7E are included, so each byte of a multi-byte
    // character is escaped separately.
    return c < 0x20 || c > 0x7E || std::strchr("@&;:<>=?\"'/\\!#%+", c) != nullptr;
}
} // namespace

// Escapes byte by byte: a space becomes '+', a reserved byte '%' and two lowercase hex digits, the
// rest passes unchanged. A literal '+' is itself reserved, so it stays distinct from a space: "a/b
// c+d" gives "a%2fb+c%2bd".
std::string FormEncodeStatisticsValue(std::string_view value)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char character : value)
    {
        // Through a signed char, a byte above 0x7F would be negative and its shifted value would
        // index outside kHex.
        const unsigned char c = static_cast<unsigned char>(character);
        if (c == ' ')
            out += '+';
        else if (c == 0 || IsFormReserved(c))
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Cuts the first occurrence of the driver text out of the version, together with the one character
// before it. With "OpenGL ES 3.0 535.1" and "535.1" the match is at 14, so six characters go from
// 13 on and "OpenGL ES 3.0" remains.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver)
{
    if (driver.empty())
        return version;
    const size_t at = version.find(driver);
    // A match at 0 or 1 leaves the version whole; this also keeps at - 1 from wrapping below zero.
    if (at == std::string::npos || at < 2)
        return version;
    std::string out = version;
    out.erase(at - 1, driver.size() + 1);
    return out;
}

// The fixed bits sum to 64 + 128 + 2048 = 2240; with both capabilities present the result is
// 50333888.
int HardwareStatisticsFlags(bool depthTextures, bool shadowSamplers)
{
    // Bits 0 to 3 and the process-wide switches of bits 8 to 10 and 12 to 17 carry nothing here.
    int flags = (1 << 6) | (1 << 7) | (1 << 11);
    if (depthTextures)
        flags |= 1 << 24;
    if (shadowSamplers)
        flags |= 1 << 25;
    return flags;
}

std::string HardwareStatisticsHash(const HardwareStatisticsValues& values)
{
    // The values are joined raw, without separators, and in this order, which differs from the
    // form's: the uuid comes first. Changing the order or hashing the escaped text would change
    // every digest.
    const std::string text = std::string(kStatisticsSalt) + values.uuid + values.os + values.cpu + values.gfxName +
                             values.gfxVendor + values.gfxVersion;
    uint8_t digest[16] = {};
    CalculateMD5(text.data(), text.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest)
    {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

std::string BuildHardwareStatisticsForm(const HardwareStatisticsValues& values)
{
    std::string form;
    form += "os=" + FormEncodeStatisticsValue(values.os);
    form += "&cpu=" + FormEncodeStatisticsValue(values.cpu);
    form += "&gfxname=" + FormEncodeStatisticsValue(values.gfxName);
    form += "&gfxvendor=" + FormEncodeStatisticsValue(values.gfxVendor);
    form += "&gfxversion=" + FormEncodeStatisticsValue(values.gfxVersion);
    form += "&gfxdriver=" + FormEncodeStatisticsValue(values.gfxDriver);
    form += "&cpucount=" + std::to_string(values.cpuCount);
    form += "&ram=" + std::to_string(values.ramMB);
    form += "&vram=" + std::to_string(values.vramMB);
    // The spaces are escaped like any other value's, so 1024 by 768 is sent as "1024+x+768".
    form += "&screen=" + FormEncodeStatisticsValue(FormatString("%u x %u", values.screenWidth, values.screenHeight));
    form += "&platform=8";
    form += "&flags=" + std::to_string(values.flags);
    form += "&hash=" + HardwareStatisticsHash(values);
    form += "&appId=" + FormEncodeStatisticsValue(values.appId);
    form += "&uuid=" + values.uuid;
    form += "&model=" + values.model;
    form += "&orvel=" + values.engineVersion;
    form += "&build=" + values.build;
    return form;
}

HardwareStatisticsValues CollectHardwareStatistics()
{
    HardwareStatisticsValues values;
    values.os = GetOSVersionString();
    values.cpu = GetProcessorArchitecture();
    if (values.cpu.empty())
        values.cpu = "UNKNOWN";
    const GraphicsCaps& caps = gGraphicsCaps;
    values.gfxName = caps.rendererName;
    values.gfxVendor = caps.vendorName;
    values.gfxDriver = caps.driverVersionText;
    values.gfxVersion = RemoveDriverFromVersion(caps.versionText, caps.driverVersionText);
    values.cpuCount = GetProcessorCount();
    values.ramMB = GetSystemMemorySizeMB();
    values.vramMB = static_cast<int>(caps.videoMemoryMB);
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        // Clamped before the cast, since a negative size would turn into a huge unsigned number.
        values.screenWidth = static_cast<unsigned>(std::max(screen->GetWidth(), 0));
        values.screenHeight = static_cast<unsigned>(std::max(screen->GetHeight(), 0));
    }
    values.flags = HardwareStatisticsFlags(caps.depthTextures, caps.shadowSamplers);
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        values.appId = settings->m_IPhoneBundleIdentifier;
    values.uuid = DeviceUniqueIdentifier();
    values.model = DeviceMachineName();
    values.engineVersion = WWW::kEngineVersion;
    BuildSettings* build = GetBuildSettingsPtr();
    values.build = build != nullptr ? build->GetVersion() : std::string("0.0.0");
    return values;
}

bool SetHardwareStatisticsHost(const std::string& host)
{
    // A search limited to position 0 is a prefix test, and it is case-sensitive. An empty host
    // passes, which is how posting is switched off again.
    if (!host.empty() && host.rfind("http://", 0) != 0 && host.rfind("https://", 0) != 0)
    {
        ORVEL_WARNING("The statistics host '%s' is not an http or https address; the report stays in the outbox",
                      host.c_str());
        // A rejected address also drops the host set earlier, so reports go to the outbox rather
        // than to the old one.
        s_StatisticsHost.clear();
        return false;
    }
    s_StatisticsHost = host;
    // kStatisticsPath brings its own leading slash, so all trailing ones are dropped here.
    while (!s_StatisticsHost.empty() && s_StatisticsHost.back() == '/')
        s_StatisticsHost.pop_back();
    return true;
}

std::string GetHardwareStatisticsHost() { return s_StatisticsHost; }

HardwareStatisticsOutcome SendHardwareStatistics(WWW** request)
{
    // Cleared before any return, so the caller finds a non-null pointer only after a post that
    // created a request.
    if (request != nullptr)
        *request = nullptr;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing player settings count as permission; only settings that turn the statistics off
    // block the report.
    if (!IsInteractiveMode() || (settings != nullptr && !settings->m_EnableHWStatistics) ||
        GetPreferenceYesNo(kStatsDoneKey, false))
        return HardwareStatisticsOutcome::kNotSent;
    // Before anything leaves: a report that fails is not made again.
    SetPreferenceYesNo(kStatsDoneKey, true);
    const std::string form = BuildHardwareStatisticsForm(CollectHardwareStatistics());
    const char* const kContentType = "application/x-www-form-urlencoded";
    if (!s_StatisticsHost.empty())
    {
        WWW* posted = WWW::Create(s_StatisticsHost + kStatisticsPath, reinterpret_cast<const uint8_t*>(form.data()),
                                  static_cast<int>(form.size()), {{"Content-Type", kContentType}});
        // A caller that passed a pointer takes over the request and hands it back through
        // ReleaseHardwareStatistics; otherwise it is released here.
        if (request != nullptr)
            *request = posted;
        else
            WWW::Release(posted);
        return HardwareStatisticsOutcome::kPosted;
    }
    const OutboxWriteResult written =
        WriteOutboxRequest("hwstats", "report", {{"path", kStatisticsPath}, {"contentType", kContentType}, {"form", form}});
    if (!written.ok)
    {
        ORVEL_WARNING("The hardware-statistics report could not be written to the outbox (%s)", written.error.c_str());
        return HardwareStatisticsOutcome::kFailed;
    }
    return HardwareStatisticsOutcome::kWrittenToOutbox;
}

// Takes the pointer's address so that it can be nulled with the release, leaving the caller no
// stale request.
void ReleaseHardwareStatistics(WWW** request)
{
    if (request == nullptr)
        return;
    WWW::Release(*request);
    *request = nullptr;
}
