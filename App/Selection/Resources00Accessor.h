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

    // Copies of the section's items, each with "Key" set to its item key, in ascending "ID" (or
    // "ShopID"; ties by item key). Items that are no dictionary are left out.
    std::vector<PropertyList> getSortedArray(const PropertyList& section) const;
    std::vector<PropertyList> getSortedArrayShopID(const PropertyList& section) const;
    // The field's value (as text) of every item of the sorted list that has it, in list order.
    // With the available filter, the field "Key" lists only the available dancers (built in or
    // their egg open, and with a model); "Dance Name" only the dances of built-in dancers and those
    // whose package "<content folder>/<dance>.orvel3d" exists (a line to the system log for each
    // one left out); other fields are not filtered.
    std::vector<std::string> getArray(const std::vector<PropertyList>& sorted, std::string_view field, bool filteredByAvailable);

    // Over the dancers (stages, dances) in "ID" order, each list sorted once and kept.
    std::vector<std::string> getArrayAtCharacterResources(std::string_view field, bool filteredByAvailable);
    std::vector<std::string> getArrayAtCharacterResourcesFilteredByPurchase(std::string_view field, bool filteredByPurchase);
    std::vector<std::string> getArrayAtStageResources(std::string_view field, bool filteredByPurchase);
    std::vector<std::string> getArrayAtDanceResources(std::string_view field, bool filteredByPurchase);
    // Over the dancers in "ShopID" order (sorted on each call), no filter.
    std::vector<std::string> getArrayAtCharacterResourcesByShopID(std::string_view field);
    // The section "Questionnaire Resource ja-jp" (none when missing).
    const PropertyList& getDictionaryAtQuestionnaireResources();

    // Whether the dancer may be offered to the scripts: built in ("Product ID" "default") or its
    // egg flag "OPEN", and a model ("Model Name" not "---").
    bool isCharacterAvailable(const PropertyList& item) const;

    // Reads the catalogue from this file instead of the bundle's (tests); "" goes back to the
    // bundle's on the next use.
    void loadFromFile(const std::string& path);

private:
    void EnsureLoaded();
    const PropertyList& Field(std::string_view section, std::string_view itemKey, std::string_view field);
    const std::vector<PropertyList>& Sorted(std::string_view section, std::vector<PropertyList>& cache, bool& built);

    bool m_Loaded = false;
    PropertyList m_Catalogue;
    bool m_CharactersSorted = false, m_StagesSorted = false, m_DancesSorted = false;
    std::vector<PropertyList> m_Characters, m_Stages, m_Dances;
};

inline constexpr const char kQuestionnaireResourceSection[] = "Questionnaire Resource ja-jp";
// The content packages' file extension, which the scripts' package loader uses too.
inline constexpr const char kContentPackageExtension[] = ".orvel3d";

// The folder of the content packages that do not ship in the app bundle: "Downloads" in the
// user's documents folder, made when missing; "" without a documents folder.
std::string GetContentPackagesFolder();

// A field value as the scripts read it: texts as they are, integers and reals in decimal,
// booleans as "1"/"0"; none for other kinds (false when the value has no text form).
bool CatalogueValueAsText(const PropertyList& value, std::string& out);
