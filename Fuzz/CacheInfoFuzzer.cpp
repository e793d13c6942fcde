// Fuzzes the bundle cache's information-file parsers over text read from disk: the entry's file
// ("-1", time, count, one name a line) and the cache's (its first line the expiry). The first
// input byte picks the parser, the rest is the file's text. Properties: a refused entry text
// leaves time 0 and no names, and a refused cache text leaves the expiry as it was; every name
// an accepted entry text lists is a plain file name that may be joined to the entry's folder; and
// an accepted text written again in the form the writers use parses to the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Serialization/CachingManager.h"

namespace
{
void FuzzEntryInfo(const std::string& text)
{
    int time = 12345;
    std::vector<std::string> names = {"stale"};
    if (!ParseEntryInfoText(text, time, names))
    {
        FuzzCheck(time == 0 && names.empty());
        return;
    }
    std::string again = FormatString("-1\n%d\n%d\n", time, static_cast<int>(names.size()));
    for (const std::string& name : names)
    {
        FuzzCheck(IsSafeCacheFileName(name));
        again += name;
        again += '\n';
    }
    int timeAgain = 0;
    std::vector<std::string> namesAgain;
    FuzzCheck(ParseEntryInfoText(again, timeAgain, namesAgain));
    FuzzCheck(timeAgain == time && namesAgain == names);
}

void FuzzCacheInfo(const std::string& text)
{
    constexpr int kUntouched = -424242;
    int expiry = kUntouched;
    if (!ParseCacheInfoText(text, expiry))
    {
        FuzzCheck(expiry == kUntouched);
        return;
    }
    // The cache writes its expiry as the unsigned text of the sign-widened value.
    const std::string again =
        FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(static_cast<int64_t>(expiry)), 1, 0ull);
    int expiryAgain = 0;
    FuzzCheck(ParseCacheInfoText(again, expiryAgain));
    FuzzCheck(expiryAgain == expiry);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0)
        FuzzEntryInfo(text);
    else
        FuzzCacheInfo(text);
    return 0;
}
