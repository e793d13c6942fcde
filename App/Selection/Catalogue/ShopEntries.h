#pragma once
// The catalogue's documents as its screens read them: the dates of the shop status records and of
// the announcement entries ("yyyy-MM-dd'T'HH:mm:ssZ", "Unlimited" as an end that never comes), the
// pick of the next announcement entry (successive openings in one run rotate through the valid
// entries), the listed items of the catalogue screen, and the query values of the pages' own
// navigations ("shopwv://clickedCheckBox?checked=YES", "ytplayer://onStateChange?data=1").
//
//   int lastShown = CShopEntries::lastShownID();
//   int index = CShopEntries::searchIndexOfValidEntry(entries, hidden, time(nullptr), lastShown);

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/PropertyList.h"

class CShopStatusManager;

namespace CShopEntries
{
// A date of the documents as seconds since the epoch; false for one that does not parse.
bool parseDate(const std::string& text, std::time_t& out);
// Whether now lies in [start, expire] ("Unlimited": no end); false when a date does not parse.
bool windowContains(const std::string& start, const std::string& expire, std::time_t now);

// The value after the first "=" of a query; none when the query has no "=" (or there is none).
std::optional<std::string> queryValue(const std::string& query);
// A text read as a boolean, as TextBoolValue reads it (Runtime/Core/StringUtility.h).
bool boolValue(const std::string& text);

// An announcement entry is well formed when "ID" is a number and "START_DATE", "EXPIRE_DATE"
// and "URL" are texts.
bool isValidEntry(const nlohmann::json& entry);
// The index of the entry to show: the displayable entry that follows the last-shown one among
// the displayable ones, else the first; -1 for none. Updates lastShown to the picked "ID".
int searchIndexOfValidEntry(const nlohmann::json& entries, const std::vector<int>& hidden, std::time_t now, int& lastShown);
// The run-wide ID of the announcement shown last (-1 at the start of a run).
int& lastShownID();

// The catalogue screen's items: the dancer entries in shop order, without the built-in ones
// ("Product ID" "default"), each listed when a status record of its product passes (STATUS -2
// or more and a date window holding now, or no window). Each entry comes with its catalogue key.
struct ListedItem
{
    std::string key;
    PropertyList entry;
};
std::vector<ListedItem> listedItems(const CShopStatusManager& shop, std::time_t now);
} // namespace CShopEntries
