#include "App/Selection/Resources00Accessor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
const PropertyList& NoCatalogueValue()
{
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
        std::snprintf(text, sizeof(text), "%g", value.AsReal());
        out = text;
        return true;
    }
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
    m_Catalogue = PropertyList();
    m_Loaded = false;
    if (path.empty())
        return;
    const PropertyListReadResult read = ReadPropertyListFile(path, m_Catalogue);
    if (!read.ok || !m_Catalogue.IsDictionary())
    {
        ORVEL_ERROR("The catalogue \"%s\" cannot be read (%s); it reads as empty", path.c_str(),
                    read.ok ? "not a dictionary" : read.error.c_str());
        m_Catalogue = PropertyList::MakeDictionary();
    }
    m_Loaded = true;
}

void CResources00Accessor::EnsureLoaded()
{
    if (m_Loaded)
        return;
    std::string path = GetMainBundle().PathForResource(kCatalogueResourceName, "plist");
    if (path.empty())
    {
        // The data builder writes ours beside the player's data.
        const std::string data = JoinPath(GetDataFolderPath(), std::string(kCatalogueResourceName) + ".plist");
        std::error_code error;
        if (std::filesystem::is_regular_file(data, error))
            path = data;
    }
    if (path.empty())
    {
        ORVEL_WARNING("Neither the bundle nor the data folder has a catalogue \"%s.plist\"; it reads as empty", kCatalogueResourceName);
        m_Catalogue = PropertyList::MakeDictionary();
        m_Loaded = true;
        return;
    }
    loadFromFile(path);
}

const PropertyList& CResources00Accessor::resources(std::string_view section)
{
    EnsureLoaded();
    const PropertyList& found = m_Catalogue.Get(section);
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
    case PropertyList::kString: return std::atoi(value.AsString().c_str());
    default: return 0;
    }
}

std::vector<std::string> CResources00Accessor::ArrayOf(std::string_view section, std::string_view field, bool skipUnavailable)
{
    const PropertyList& items = resources(section);
    std::vector<std::pair<const std::string*, const PropertyList*>> ordered;
    for (const auto& [key, item] : items.Entries())
        if (item.IsDictionary())
            ordered.emplace_back(&key, &item);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const int64_t left = CatalogueItemOrder(*a.second), right = CatalogueItemOrder(*b.second);
        return left != right ? left < right : *a.first < *b.first;
    });
    std::vector<std::string> values;
    for (const auto& [key, item] : ordered)
    {
        if (field == "Key")
        {
            if (skipUnavailable && item->Get("Model Name").AsString() == "---")
                continue;
            values.push_back(*key);
            continue;
        }
        std::string text;
        if (CatalogueValueAsText(item->Get(field), text))
            values.push_back(std::move(text));
    }
    return values;
}

std::vector<std::string> CResources00Accessor::getArrayAtCharacterResources(std::string_view field, bool filteredByAvailable)
{
    return ArrayOf(kCharacterResourceSection, field, filteredByAvailable);
}

std::vector<std::string> CResources00Accessor::getArrayAtStageResources(std::string_view field, bool)
{
    // Every stage counts as available.
    return ArrayOf(kStageResourceSection, field, false);
}
