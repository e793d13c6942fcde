/*
 * Turns the shop's JSON documents into decisions: which catalogue items are listed and which
 * announcement comes next. Both paths end in windowContains, whose dates go through parseDate, and
 * both treat damaged data as not displayable instead of reporting it. The listing joins the sorted
 * catalogue with the status records by product, while the announcement pick walks the entries in
 * document order. The ID shown last lives in a function static, so the rotation carries on between
 * openings within one run.
 */
#include "App/Selection/Catalogue/ShopEntries.h"

#include <algorithm>
#include <cstdlib>

#include "App/Main/LaunchWebPage.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
// A number the documents may also send as a text.
bool IntegerOf(const nlohmann::json& value, long long& out)
{
    if (value.is_number())
    {
        out = static_cast<long long>(value.get<double>());
        return true;
    }
    if (value.is_string())
    {
        // The text is read up to its first non-digit, so "-2" gives -2 and "12abc" gives 12. A
        // text with no leading number leaves end at the start and counts as a failure.
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        out = std::strtoll(text.c_str(), &end, 10);
        return end != text.c_str();
    }
    return false;
}

// The result points into the document passed in, so it is valid only while that document lives
// unchanged. A value that is not an object is answered like a missing key.
const nlohmann::json* Member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}
} // namespace

bool CShopEntries::parseDate(const std::string& text, std::time_t& out)
{
    // The launch page's entries carry the same dates.
    const std::optional<double> seconds = CLaunchWebPage::parseDate(text);
    if (!seconds.has_value())
        return false;
    // A fraction of a second is cut off here. On failure out keeps its old value.
    out = static_cast<std::time_t>(*seconds);
    return true;
}

bool CShopEntries::windowContains(const std::string& start, const std::string& expire, std::time_t now)
{
    std::time_t from = 0, to = 0;
    if (!parseDate(start, from))
        return false;
    // With "Unlimited" the end is not parsed and to stays 0, which is why the comparison below
    // must test unlimited first.
    const bool unlimited = expire == "Unlimited";
    if (!unlimited && !parseDate(expire, to))
        return false;
    return now >= from && (unlimited || to >= now);
}

std::optional<std::string> CShopEntries::queryValue(const std::string& query)
{
    const size_t equals = query.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    // Only the first "=" splits, so "a=b=c" gives "b=c". A query ending in "=" gives an empty
    // text, which differs from no value.
    return query.substr(equals + 1);
}

bool CShopEntries::boolValue(const std::string& text) { return TextBoolValue(text); }

bool CShopEntries::isValidEntry(const nlohmann::json& entry)
{
    const nlohmann::json* id = Member(entry, "ID");
    const nlohmann::json* start = Member(entry, "START_DATE");
    const nlohmann::json* expire = Member(entry, "EXPIRE_DATE");
    const nlohmann::json* url = Member(entry, "URL");
    // An "ID" sent as a text is refused here, unlike a "STATUS", which may be either.
    return id != nullptr && id->is_number() && start != nullptr && start->is_string() && expire != nullptr && expire->is_string() &&
           url != nullptr && url->is_string();
}

int CShopEntries::searchIndexOfValidEntry(const nlohmann::json& entries, const std::vector<int>& hidden, std::time_t now, int& lastShown)
{
    if (!entries.is_array() || entries.empty())
        return -1;
    // With displayable IDs 1, 2, 3 and lastShown 1, the second entry becomes afterLast and is
    // picked. With lastShown 3 nothing follows, so the pick falls back to first.
    int first = -1, afterLast = -1;
    bool previousWasLast = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const nlohmann::json& entry = entries[i];
        if (!isValidEntry(entry))
            continue;
        const int id = static_cast<int>(entry["ID"].get<double>());
        if (!windowContains(entry["START_DATE"].get<std::string>(), entry["EXPIRE_DATE"].get<std::string>(), now) ||
            std::find(hidden.begin(), hidden.end(), id) != hidden.end())
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        if (previousWasLast && afterLast < 0)
            afterLast = static_cast<int>(i);
        // Skipped entries leave this flag alone, so a hidden or expired entry between two
        // displayable ones does not break the succession.
        previousWasLast = id == lastShown;
    }
    const int picked = afterLast >= 0 ? afterLast : first;
    if (picked >= 0)
        lastShown = static_cast<int>(entries[picked]["ID"].get<double>());
    return picked;
}

int& CShopEntries::lastShownID()
{
    static int id = -1;
    return id;
}

std::vector<CShopEntries::ListedItem> CShopEntries::listedItems(const CShopStatusManager& shop, std::time_t now)
{
    std::vector<ListedItem> listed;
    const nlohmann::json* status = shop.shopStatusDictionary();
    const nlohmann::json* records = status != nullptr ? Member(*status, "CONTENTS_STATUS") : nullptr;
    if (records == nullptr || !records->is_array())
        return listed;
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    for (const PropertyList& entry : catalogue.getSortedArrayShopID(catalogue.resources("Character Resource")))
    {
        const std::string product = entry.Get("Product ID").AsString();
        if (product == "default")
            continue;
        // One passing record is enough when several carry the same product. A status that is
        // neither a number nor a numeric text rejects its record.
        const bool passes = std::any_of(records->begin(), records->end(), [&](const nlohmann::json& record) {
            const nlohmann::json* key = Member(record, "KEY");
            const nlohmann::json* code = Member(record, "STATUS");
            long long value = 0;
            if (key == nullptr || !key->is_string() || key->get_ref<const std::string&>() != product || code == nullptr ||
                !IntegerOf(*code, value) || value < -2)
                return false;
            const nlohmann::json* start = Member(record, "START_DATE");
            const nlohmann::json* expire = Member(record, "EXPIRE_DATE");
            // A record with just one of the two dates counts as having no window and passes.
            if (start == nullptr || expire == nullptr)
                return true;
            return start->is_string() && expire->is_string() && windowContains(start->get<std::string>(), expire->get<std::string>(), now);
        });
        if (passes)
            listed.push_back({entry.Get("Key").AsString(), entry});
    }
    return listed;
}
