/*
 * Reads the app's catalogue on first use and answers single fields, whole sections and sorted
 * lists of field values from it. Lookups pass through EnsureLoaded, which finds the file and
 * leaves the reading to loadFromFile; a failure leaves an empty dictionary, so callers get none
 * instead of an error. Sorted lists are copies of a section's items with their key added, and
 * getArray turns them into texts, leaving out dancers or dances that are not available. The lists
 * in "ID" order are kept until loadFromFile clears their flags.
 */
#include "App/Selection/Resources00Accessor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "App/Selection/SaveData.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
const PropertyList& NoCatalogueValue()
{
    // Static, because the lookups return references and need a none value that outlives the call.
    static const PropertyList none;
    return none;
}

// An item's "ID" for ordering: integers and numeric texts; other items sort last.
int64_t CatalogueItemOrder(const PropertyList& item)
{
    const PropertyList& id = item.Get("ID");
    switch (id.GetType())
    {
    case PropertyList::kInteger:
    case PropertyList::kBoolean: return id.AsInteger();
    case PropertyList::kReal: return static_cast<int64_t>(id.AsReal());
    case PropertyList::kString:
    {
        const std::string text = id.AsString();
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be a number: "12" sorts as 12, "12a" goes last. An empty text needs
        // its own check, since strtoll then stops at the terminator and would pass as 0.
        if (!text.empty() && end != nullptr && *end == '\0')
            return value;
        break;
    }
    default: break;
    }
    return INT64_MAX;
}
} // namespace

bool CatalogueValueAsText(const PropertyList& value, std::string& out)
{
    switch (value.GetType())
    {
    case PropertyList::kString: out = value.AsString(); return true;
    case PropertyList::kInteger: out = std::to_string(value.AsInteger()); return true;
    case PropertyList::kBoolean: out = value.AsBool() ? "1" : "0"; return true;
    case PropertyList::kReal:
    {
        char text[64];
        // %g keeps six significant digits and drops trailing zeros: 2.0 reads "2", 0.5 reads
        // "0.5".
        std::snprintf(text, sizeof(text), "%g", value.AsReal());
        out = text;
        return true;
    }
    // The caller's text stays as it was.
    default: return false;
    }
}

CResources00Accessor& CResources00Accessor::sharedInstance()
{
    static CResources00Accessor instance;
    return instance;
}

void CResources00Accessor::loadFromFile(const std::string& path)
{
    // Replaces the catalogue that resources() and the field lookups return references into, so
    // such references must not be kept across this call. Clearing the flags is enough for the
    // sorted lists, as Sorted overwrites them when it next builds them.
    m_Catalogue = PropertyList();
    m_Loaded = false;
    m_CharactersSorted = m_StagesSorted = m_DancesSorted = false;
    // With m_Loaded still false, the next lookup searches the bundle and the data folder again.
    if (path.empty())
        return;
    const PropertyListReadResult read = ReadPropertyListFile(path, m_Catalogue);
    if (!read.ok || !m_Catalogue.IsDictionary())
    {
        ORVEL_ERROR("The catalogue \"%s\" cannot be read (%s); it reads as empty", path.c_str(),
                    read.ok ? "not a dictionary" : read.error.c_str());
        // A failed read or a root of another kind is replaced by an empty dictionary. The
        // catalogue still counts as loaded, so the file is not read again and the error is not
        // repeated on the next lookup.
        m_Catalogue = PropertyList::MakeDictionary();
    }
    m_Loaded = true;
}

void CResources00Accessor::EnsureLoaded()
{
    if (m_Loaded)
        return;
    // The bundle's file wins; the data folder is searched only when the bundle has none.
    std::string path = GetMainBundle().PathForResource(kCatalogueResourceName, "plist");
    if (path.empty())
    {
        // The data builder writes ours beside the player's data.
        const std::string data = JoinPath(GetDataFolderPath(), std::string(kCatalogueResourceName) + ".plist");
        // With an error code, a missing file or folder answers false instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(data, error))
            path = data;
    }
    if (path.empty())
    {
        ORVEL_WARNING("Neither the bundle nor the data folder has a catalogue \"%s.plist\"; it reads as empty", kCatalogueResourceName);
        m_Catalogue = PropertyList::MakeDictionary();
        // Without this the search and its warning would be repeated on each lookup.
        m_Loaded = true;
        return;
    }
    loadFromFile(path);
}

const PropertyList& CResources00Accessor::resources(std::string_view section)
{
    EnsureLoaded();
    const PropertyList& found = m_Catalogue.Get(section);
    // A section of another kind counts as missing, so callers get either a dictionary or none.
    return found.IsDictionary() ? found : NoCatalogueValue();
}

const PropertyList& CResources00Accessor::Field(std::string_view section, std::string_view itemKey, std::string_view field)
{
    const PropertyList& item = resources(section).Get(itemKey);
    return item.IsDictionary() ? item.Get(field) : NoCatalogueValue();
}

const PropertyList& CResources00Accessor::characterResorces(std::string_view itemKey, std::string_view field)
{
    return Field(kCharacterResourceSection, itemKey, field);
}

const PropertyList& CResources00Accessor::danceResorces(std::string_view itemKey, std::string_view field)
{
    return Field(kDanceResourceSection, itemKey, field);
}

const PropertyList& CResources00Accessor::stageResorces(std::string_view itemKey, std::string_view field)
{
    return Field(kStageResourceSection, itemKey, field);
}

int CResources00Accessor::stageIntegerForKey(std::string_view itemKey, std::string_view field)
{
    const PropertyList& value = stageResorces(itemKey, field);
    switch (value.GetType())
    {
    case PropertyList::kInteger:
    case PropertyList::kBoolean: return static_cast<int>(value.AsInteger());
    case PropertyList::kReal: return static_cast<int>(value.AsReal());
    // Unlike the ordering by "ID", atoi takes leading digits: "12a" reads as 12 here, and a text
    // without a leading number as 0.
    case PropertyList::kString: return std::atoi(value.AsString().c_str());
    default: return 0;
    }
}

namespace
{
// An item's "ShopID" for ordering, as CatalogueItemOrder reads "ID".
int64_t CatalogueShopOrder(const PropertyList& item)
{
    // Puts the "ShopID" under the name "ID" in a small dictionary, so both orders read numbers by
    // the same rules and items without a usable "ShopID" go last.
    PropertyList byShop = PropertyList::MakeDictionary();
    byShop.Set("ID", item.Get("ShopID"));
    return CatalogueItemOrder(byShop);
}

std::vector<PropertyList> SortedCopies(const PropertyList& section, int64_t (*order)(const PropertyList&))
{
    std::vector<PropertyList> items;
    for (const auto& [key, item] : section.Entries())
        if (item.IsDictionary())
        {
            // The copy takes the item key along, because the vector no longer has it and the
            // tie-break and isCharacterAvailable need it. The catalogue's own item stays
            // unchanged; a "Key" field the item already had is replaced in the copy.
            PropertyList copy = item;
            copy.Set("Key", PropertyList::String(key));
            items.push_back(std::move(copy));
        }
    std::stable_sort(items.begin(), items.end(), [order](const PropertyList& a, const PropertyList& b) {
        const int64_t left = order(a), right = order(b);
        // Ties are broken by key as text, so "10" comes before "9". This also orders the items
        // without a usable number, which all share INT64_MAX.
        return left != right ? left < right : a.Get("Key").AsString() < b.Get("Key").AsString();
    });
    return items;
}
} // namespace

std::string GetContentPackagesFolder()
{
    const std::string documents = GetShellDocumentsFolder();
    if (documents.empty())
        return std::string();
    const std::string folder = JoinPath(documents, "Downloads");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Tests the error and not the result, since create_directories also returns false when the
    // folder already exists. After a failure the path is still returned, and looking for a package
    // in it finds nothing.
    if (error)
        ORVEL_ERROR("The content folder \"%s\" cannot be made (%s)", folder.c_str(), error.message().c_str());
    return folder;
}

std::vector<PropertyList> CResources00Accessor::getSortedArray(const PropertyList& section) const
{
    return SortedCopies(section, &CatalogueItemOrder);
}

std::vector<PropertyList> CResources00Accessor::getSortedArrayShopID(const PropertyList& section) const
{
    return SortedCopies(section, &CatalogueShopOrder);
}

bool CResources00Accessor::isCharacterAvailable(const PropertyList& item) const
{
    // Expects an item from one of the sorted lists, where "Key" has been filled in; the egg flag
    // is looked up under that key.
    const std::string key = item.Get("Key").AsString();
    const bool builtIn = item.Get("Product ID").AsString() == "default";
    const bool hatched =
        CSaveData::sharedInstance().getSaveDataStringForKey(SaveDataItemKey(kSaveDataEggFormat, kSaveDataCharacterKind, key)) ==
        kSaveDataEggOpen;
    // The model is required in both cases: a "default" dancer whose "Model Name" is "---" is not
    // available.
    return (builtIn || hatched) && item.Get("Model Name").AsString() != "---";
}

std::vector<std::string> CResources00Accessor::getArray(const std::vector<PropertyList>& sorted, std::string_view field, bool filteredByAvailable)
{
    std::vector<std::string> values;
    std::string contentFolder;
    // The folder is fetched once per call, and only when a dance needs it. A flag of its own is
    // needed because "" is a possible answer and would otherwise be asked for again.
    bool contentFolderRead = false;
    for (const PropertyList& item : sorted)
    {
        std::string text;
        // Skipped items leave no gap, so lists of two different fields need not match index by
        // index.
        if (!CatalogueValueAsText(item.Get(field), text))
            continue;
        if (filteredByAvailable && field == "Key" && !isCharacterAvailable(item))
            continue;
        if (filteredByAvailable && field == "Dance Name" && item.Get("Product ID").AsString() != "default")
        {
            if (!contentFolderRead)
            {
                contentFolder = GetContentPackagesFolder();
                contentFolderRead = true;
            }
            std::error_code error;
            // The dance name becomes a file name: "Wave" is looked up as "Wave.orvel3d". A name
            // with a slash would point into another folder and counts as not present.
            const bool present = !contentFolder.empty() && !text.empty() && text.find('/') == std::string::npos &&
                                 std::filesystem::is_regular_file(JoinPath(contentFolder, text + kContentPackageExtension), error);
            if (!present)
            {
                ORVEL_LOG("dance disable use value = %s arrayforkey = %s", text.c_str(), std::string(field).c_str());
                continue;
            }
        }
        values.push_back(std::move(text));
    }
    return values;
}

const std::vector<PropertyList>& CResources00Accessor::Sorted(std::string_view section, std::vector<PropertyList>& cache, bool& built)
{
    EnsureLoaded();
    // The flag and not the list's size tells whether it was built, so an empty section is not
    // sorted again on each call.
    if (!built)
    {
        cache = getSortedArray(resources(section));
        built = true;
    }
    return cache;
}

std::vector<std::string> CResources00Accessor::getArrayAtCharacterResources(std::string_view field, bool filteredByAvailable)
{
    return getArray(Sorted(kCharacterResourceSection, m_Characters, m_CharactersSorted), field, filteredByAvailable);
}

std::vector<std::string> CResources00Accessor::getArrayAtCharacterResourcesFilteredByPurchase(std::string_view field, bool)
{
    return getArray(Sorted(kCharacterResourceSection, m_Characters, m_CharactersSorted), field, false);
}

std::vector<std::string> CResources00Accessor::getArrayAtStageResources(std::string_view field, bool)
{
    return getArray(Sorted(kStageResourceSection, m_Stages, m_StagesSorted), field, false);
}

std::vector<std::string> CResources00Accessor::getArrayAtDanceResources(std::string_view field, bool)
{
    return getArray(Sorted(kDanceResourceSection, m_Dances, m_DancesSorted), field, false);
}

std::vector<std::string> CResources00Accessor::getArrayAtCharacterResourcesByShopID(std::string_view field)
{
    // The sorted list is a temporary that lasts until getArray returns; the result holds its own
    // texts.
    return getArray(getSortedArrayShopID(resources(kCharacterResourceSection)), field, false);
}

const PropertyList& CResources00Accessor::getDictionaryAtQuestionnaireResources() { return resources(kQuestionnaireResourceSection); }
