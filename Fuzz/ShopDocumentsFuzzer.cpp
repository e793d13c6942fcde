// The catalogue's outside input: a fuzzed text read as the announcement entries (the JSON
// document, each entry's check, dates and the pick of the next one) and as an announcement page
// whose close links are rewritten over libxml2's HTML parser; its query read as a page's
// navigation query.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Selection/Catalogue/AnnouncementAnchors.h"
#include "App/Selection/Catalogue/ShopEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_object() && document.contains("Entries"))
    {
        int lastShown = -1;
        for (int opening = 0; opening < 3; ++opening)
            (void)CShopEntries::searchIndexOfValidEntry(document["Entries"], {1, 2}, 1780272000, lastShown);
    }
    std::time_t moment = 0;
    (void)CShopEntries::parseDate(text, moment);
    if (const auto value = CShopEntries::queryValue(text))
        (void)CShopEntries::boolValue(*value);
    (void)RewriteCloseAnchors(text);
    return 0;
}
