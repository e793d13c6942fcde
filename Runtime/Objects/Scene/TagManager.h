#pragma once
// TagManager (class id 78, a global manager in context slot 2): reads and writes the project's
// tags, the names of the 32 layers and the sorting layers.
//
// The tag and layer tables themselves are process-wide (not members of the manager): reading a
// tag manager rebuilds them from the built-in defaults and the stored lists. They exist between
// the runtime's init and cleanup callbacks; before and after, lookups find nothing and
// registrations are refused with an error.
//
// Tag numbers: 0 "Untagged", 1 "Respawn", 2 "Finish", 3 "EditorOnly", 5 "MainCamera", 6 "Player",
// 7 "GameController"; user tags are 20000 + their position in the stored list, 20000 to 30000.
// A game object stores its tag in 16 bits, so user tags are capped at 30000: stored names beyond
// that are reported and dropped instead of wrapping into the built-in numbers.
// Layers: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI"; 3, 6, 7 are
// built-in layers without a name; 8-31 are user layers.
//
// Main thread only; the tables are not locked.

#include <cstdint>
#include <string>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameManager.h"

class GameObject;

// One sorting layer. userID 0 marks the default layer; renderers store uniqueID.
struct SortingLayerEntry
{
    std::string name;
    uint32_t userID = 1;
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(userID, "userID");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 78.
    // RegisterClassID, the registration stub: class 78 carries only its register callback.
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
    using SortingLayers = dynamic_array<SortingLayerEntry>;

    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastUserTag = 30000;
    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;

    TagManager(MemoryLabel label, ObjectCreationMode mode);

    bool IsClassQueryFlagSet() const override { return true; }

    // Reading rebuilds the process-wide tables (RegisterDefaultTagsAndLayers, then the stored tags
    // and user layers) and makes sure a default sorting layer exists; writing stores the user tags
    // 20000-30000 ending with one empty name, and the current layer names.
    DECLARE_OBJECT_SERIALIZE()

    const SortingLayers& GetSortingLayers() const { return m_SortingLayers; }
    // The position of the first sorting layer with userID 0 (not stored).
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    // Replaces the sorting layers and makes sure of the default one, as a read does.
    void SetSortingLayers(const SortingLayers& layers);
    // The single entry {"Default", 0, 0} at index 0.
    void ResetSortingLayersToDefault();
    // 0 for unique ID 0 or one no layer has; else the first such layer's position minus the
    // default layer's position.
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;

private:
    // Inserts {"Default", 0, 0} at the front when no entry has userID 0, then finds the default.
    void EnsureDefaultSortingLayer();

    SortingLayers m_SortingLayers;
    int m_DefaultSortingLayerIndex = 0;
};

// The tag manager of context slot 2, or null.
TagManager* GetTagManagerPtr();

// Empties the tables; resets the context's tag manager's sorting layers to the default one; then
// registers the built-in tags and the named built-in layers.
void RegisterDefaultTagsAndLayers();
// The first registration of a name and of a number stays; a repeat is logged. Refused with an
// error while the tables do not exist.
void RegisterTag(uint32_t tag, const std::string& name);
// The first registration of a layer's name stays; a repeat is logged. An index outside 0-31 is
// reported and ignored.
void RegisterLayer(int layer, const std::string& name);

// The tag number of a name, or -1 when it is not registered.
int TagNameToTag(const std::string& name);
// The tag's name, or "" when the number is not registered (callers take "" as undefined).
const std::string& TagToString(uint32_t tag);
// The layer's name for 0-31 ("" when unnamed); any other index is reported and gives "".
const std::string& LayerToString(int layer);
// The registered (number, name) tags in ascending number order, one "tag: name" per line.
std::string DescribeRegisteredTags();

// The first active game object with the tag, walking the tagged active list in order; null when
// none. Untagged (tag 0) and inactive game objects are never found.
GameObject* FindGameObjectWithTag(uint32_t tag);
// Appends every active game object with the tag, in list order.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& outGameObjects);

// The sorting value renderers use: the context's tag manager's answer, 0 when there is none.
int GetSortingLayerValueFromUniqueID(uint32_t uniqueID);
