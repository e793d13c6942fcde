// The launch page's outside input: a fuzzed text read as the entry list (the JSON document, each
// entry's check and dates) and shown as the page (its text, its links and the close-link rewrite).
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Main/LaunchWebPage.h"
#include "App/Main/SecondaryScreens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (const nlohmann::json* entries = CLaunchWebPage::checkedObject(document, "Entries", "array"))
        for (const nlohmann::json& entry : *entries)
            if (CLaunchWebPage::isValidEntry(entry))
            {
                (void)CLaunchWebPage::parseDate(entry["START_DATE"].get<std::string>());
                (void)CLaunchWebPage::parseDate(entry["EXPIRE_DATE"].get<std::string>());
            }
    (void)CLaunchWebPage::parseDate(text);
    CWebView page;
    page.loadHTMLString(text, "file:///fuzzed.html");
    page.stringByEvaluatingJavaScriptFromString(CWebView::RewriteCloseLinksScript());
    return 0;
}
