#pragma once
// CResources00Accessor: the app's catalogue of characters, dances and stages, the property list
// "Resource00-Res" of the main bundle (a dictionary of sections "Character Resource", "Dance
// Resource" and "Stage Resource", each a dictionary of items keyed by item key, each item a
// dictionary of fields), else the one the data builder writes into the data folder. It is read once, on first use, and kept for the life of the process; a
// missing or damaged file is reported once and reads as an empty catalogue.
//
// A missing section, item or field answers none (and 0 where an integer is asked for).
//
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

inline constexpr const char kCatalogueResourceName[] = "Resource00-Res";
inline constexpr const char kCharacterResourceSection[] = "Character Resource";
inline constexpr const char kDanceResourceSection[] = "Dance Resource";
inline constexpr const char kStageResourceSection[] = "Stage Resource";

class CResources00Accessor
{
public:
    static CResources00Accessor& sharedInstance();

    // The section's dictionary (none when the catalogue has no such section).
    const PropertyList& resources(std::string_view section);
    // The field of the item in its section, none when the item or field is missing.
    const PropertyList& characterResorces(std::string_view itemKey, std::string_view field);
    const PropertyList& danceResorces(std::string_view itemKey, std::string_view field);
    const PropertyList& stageResorces(std::string_view itemKey, std::string_view field);
    // The field read as an integer (an integer, a boolean, a real cut toward zero or a text of
    // digits); 0 when missing or of another kind.
    int stageIntegerForKey(std::string_view itemKey, std::string_view field);

    // The field's values of the section's items in ascending "ID" (ties by item key), items
    // without the field skipped; the field "Key" answers the item key. With the filter on, the
    // characters whose "Model Name" is "---" are skipped when the field is "Key".
    std::vector<std::string> getArrayAtCharacterResources(std::string_view field, bool filteredByAvailable);
    std::vector<std::string> getArrayAtStageResources(std::string_view field, bool withFilter);

    // Reads the catalogue from this file instead of the bundle's (tests); "" goes back to the
    // bundle's on the next use.
    void loadFromFile(const std::string& path);

private:
    void EnsureLoaded();
    const PropertyList& Field(std::string_view section, std::string_view itemKey, std::string_view field);
    std::vector<std::string> ArrayOf(std::string_view section, std::string_view field, bool skipUnavailable);

    bool m_Loaded = false;
    PropertyList m_Catalogue;
};

// A field value as the scripts read it: texts as they are, integers and reals in decimal,
// booleans as "1"/"0"; none for other kinds (false when the value has no text form).
bool CatalogueValueAsText(const PropertyList& value, std::string& out);
