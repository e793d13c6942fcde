/*
 * Keeps the runtime's names for game object tags and layers, finds tagged game objects, and saves
 * and loads those names together with the sorting layers. Tag and layer names live in tables
 * shared by the whole process, not in the manager object, while the sorting layers are the
 * manager's own members. The tag maps exist between two set-up and clean-up callbacks, and
 * registering outside that span is reported and dropped. Reading a manager first resets everything
 * to the built-in names, then registers the stored ones on top, so a load replaces earlier user
 * names rather than adding to them.
 */
#include "Runtime/Objects/Scene/TagManager.h"

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/LabelledAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
using TagNameMap = std::map<std::string, uint32_t, std::less<>,
                            LabelledAllocator<std::pair<const std::string, uint32_t>, kMemResource>>;
using TagNumberMap =
    std::map<uint32_t, std::string, std::less<>, LabelledAllocator<std::pair<const uint32_t, std::string>, kMemResource>>;
using LayerNameMap =
    std::map<std::string, int, std::less<>, LabelledAllocator<std::pair<const std::string, int>, kMemResource>>;

// Two maps, one per direction of look-up. RegisterTag fills both, but each keeps its own first
// entry, so they can disagree after a duplicate.
TagNameMap* s_TagNameToNumber = nullptr;
TagNumberMap* s_TagNumberToName = nullptr;
// Only to notice a layer name registered twice.
LayerNameMap* s_LayerNameToIndex = nullptr;
// Indexed by layer number; an empty string marks an unnamed layer. Being a plain array, it can be
// read even while the maps do not exist.
std::string s_LayerNames[TagManager::kLayerCount];
// Gives the look-ups that return a reference something lasting to return when they find nothing.
const std::string s_EmptyString;

// The highest user tag minus the first: how many names of a stored list can be numbered.
constexpr size_t kUserTagCapacity = TagManager::kLastUserTag - TagManager::kFirstUserTag + 1;

void CreateTagTables()
{
    s_TagNameToNumber = ORVEL_NEW(kMemResource, TagNameMap)();
    s_TagNumberToName = ORVEL_NEW(kMemResource, TagNumberMap)();
    s_LayerNameToIndex = ORVEL_NEW(kMemResource, LayerNameMap)();
}

void DestroyTagTables()
{
    ORVEL_DELETE(s_TagNameToNumber, kMemResource);
    ORVEL_DELETE(s_TagNumberToName, kMemResource);
    ORVEL_DELETE(s_LayerNameToIndex, kMemResource);
    // Null again so that TablesExist turns false and later calls do not touch freed maps.
    s_TagNameToNumber = nullptr;
    s_TagNumberToName = nullptr;
    s_LayerNameToIndex = nullptr;
    // The strings outlive the memory manager's set-up; their heap text must not.
    for (std::string& name : s_LayerNames)
        std::string().swap(name);
}

RegisterRuntimeInitializeAndCleanup s_TagTableCallbacks(&CreateTagTables, &DestroyTagTables);

// One pointer answers for all three maps, since they are created and destroyed together.
bool TablesExist() { return s_TagNameToNumber != nullptr; }

// The id that log messages are attached to; 0 while no manager is in the context, as can happen
// when the defaults are registered early.
int TagManagerInstanceID()
{
    const TagManager* manager = GetTagManagerPtr();
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

void ReportNoTables(const char* operation)
{
    ORVEL_ERROR("%s: the tag and layer tables do not exist (outside the runtime's set-up)", operation);
}

// Numbers the i-th stored name 20000 + i. Names past tag 30000 cannot be held by a game object's
// 16-bit tag without wrapping (and would not be written back), so they are dropped and reported;
// the list's closing empty name is not counted among them.
void RegisterStoredTags(const std::vector<std::string>& names, int instanceID)
{
    const size_t registered = std::min(names.size(), kUserTagCapacity);
    for (size_t i = 0; i < registered; ++i)
        RegisterTag(TagManager::kFirstUserTag + static_cast<uint32_t>(i), names[i]);

    // With 10001 numbers to give out, a list of 10002 names whose last is empty has a surplus of
    // 1, reduced to 0, so nothing is reported. With 10003 such names the surplus is 1 and
    // names[10001] is the one quoted.
    size_t surplus = names.size() - registered;
    if (surplus > 0 && names.back().empty())
        --surplus;
    if (surplus > 0)
    {
        ORVEL_ERROR_OBJECT(instanceID,
                           "TagManager: %zu stored tag names lie beyond tag %u and are dropped (the first is \"%s\")",
                           surplus, TagManager::kLastUserTag, names[registered].c_str());
    }
}

// The stored form of the user tags: every registered name from 20000 to 30000 by number, closed by
// one empty name.
std::vector<std::string> CollectStoredTags()
{
    std::vector<std::string> names;
    if (s_TagNumberToName != nullptr)
    {
        // The map is ordered by number, so this skips the built-in tags and yields the user tags
        // ascending. Only the order is stored: the reader numbers names by position, so tags keep
        // their numbers when they run from 20000 without gaps.
        for (auto it = s_TagNumberToName->lower_bound(TagManager::kFirstUserTag);
             it != s_TagNumberToName->end() && it->first <= TagManager::kLastUserTag; ++it)
            names.push_back(it->second);
    }
    // Reading registers the closing empty name as a tag too. A list saved as "A", "" comes back as
    // 20000 and 20001, and the next save already ends in an empty name, so the list does not grow
    // with each round trip.
    if (names.empty() || !names.back().empty())
        names.emplace_back();
    return names;
}

// Both forms print the layer's index counted from 0, so user layers do not restart their
// numbering. These strings are the serialized field names; changing them would stop stored names
// from being matched by name.
void LayerFieldName(int layer, char (&buffer)[32])
{
    std::snprintf(buffer, sizeof(buffer), layer < TagManager::kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TagManager

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SortingLayers(label)
{
}

void TagManager::SetSortingLayers(const SortingLayers& layers)
{
    m_SortingLayers.assign(layers.begin(), layers.end());
    EnsureDefaultSortingLayer();
}

void TagManager::ResetSortingLayersToDefault()
{
    m_SortingLayers.clear();
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.userID = 0;
    entry.uniqueID = 0;
    m_SortingLayers.push_back(entry);
    m_DefaultSortingLayerIndex = 0;
}

// Keeps the rule that some entry has userID 0 and that m_DefaultSortingLayerIndex points at the
// first such entry. When none exists, one is inserted at the front, which moves the other layers
// up one position.
void TagManager::EnsureDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].userID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int>(i);
            return;
        }
    }
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.userID = 0;
    entry.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    m_DefaultSortingLayerIndex = 0;
}

// A layer's value is its position relative to the default layer. For Back, Default, Front the
// default index is 1, so the values are -1, 0 and 1. An unknown id counts as the default layer.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Names and numbers only: nothing for the reference pass to visit.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;

    // A local list stands between the file and the shared tables: filled from them before writing,
    // registered into them after reading.
    std::vector<std::string> tags;
    if constexpr (TransferFunction::IsWriting())
        tags = CollectStoredTags();
    transfer.Transfer(tags, "tags", kMetaSimpleEditor);
    if constexpr (TransferFunction::IsReading())
    {
        // Must come before the stored names are registered, because it clears the tables. It also
        // resets the sorting layers of the current manager, so those are transferred further down.
        RegisterDefaultTagsAndLayers();
        RegisterStoredTags(tags, GetInstanceID());
    }

    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        char fieldName[32];
        LayerFieldName(layer, fieldName);
        const uint32_t metaFlags = layer < kFirstUserLayer ? 0x10u : 0u;
        std::string name;
        if constexpr (TransferFunction::IsWriting())
            name = s_LayerNames[layer];
        transfer.Transfer(name, fieldName, metaFlags);
        transfer.Align();
        // The built-in layers keep their built-in names whatever the file says.
        if constexpr (TransferFunction::IsReading())
        {
            if (layer >= kFirstUserLayer)
                RegisterLayer(layer, name);
        }
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    // The default index is not stored, so it is worked out again from the list just read.
    if constexpr (TransferFunction::IsReading())
        EnsureDefaultSortingLayer();
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)

void TagManager::RegisterClass()
{
    // The base class needs its record first, since the registration below names it as the parent.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(TagManager),
                              &ProduceObjectOfClass<TagManager>, false);
}

void TagManager::RegisterClassID() { RegisterClassCallbacks(kClassID, &TagManager::RegisterClass, nullptr, nullptr, nullptr); }

// The class check guards the downcast; null means the context holds no manager or one of another
// class.
TagManager* GetTagManagerPtr()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kTagManager);
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), TagManager::kClassID))
        return nullptr;
    return static_cast<TagManager*>(manager);
}

// ---------------------------------------------------------------------------------------------
// Tags and layers

void RegisterDefaultTagsAndLayers()
{
    if (!TablesExist())
    {
        ReportNoTables("RegisterDefaultTagsAndLayers");
        return;
    }
    // Registration never overwrites, so without clearing first the old names would stay and each
    // default would be logged as a duplicate.
    s_TagNameToNumber->clear();
    s_TagNumberToName->clear();
    s_LayerNameToIndex->clear();
    for (std::string& name : s_LayerNames)
        name.clear();

    if (TagManager* manager = GetTagManagerPtr())
        manager->ResetSortingLayersToDefault();

    // Tag 4 and layer 3 are left without a name. The order of the calls does not matter, as the
    // map sorts by number.
    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

// The first registration wins in each direction separately. Registering 20000 as "Player" after
// the defaults logs the duplicate name: TagNameToTag("Player") still gives 6, while
// TagToString(20000) gives "Player". Repeated empty names are not logged as duplicate names, as
// stored lists may contain several.
void RegisterTag(uint32_t tag, const std::string& name)
{
    if (!TablesExist())
    {
        ReportNoTables("RegisterTag");
        return;
    }
    const bool nameIsNew = s_TagNameToNumber->emplace(name, tag).second;
    if (!nameIsNew && !name.empty())
        ORVEL_LOG_OBJECT(TagManagerInstanceID(), "Default GameObject Tag: %s already registered", name.c_str());
    const bool numberIsNew = s_TagNumberToName->emplace(tag, name).second;
    if (!numberIsNew)
        ORVEL_LOG_OBJECT(TagManagerInstanceID(), "Default GameObject Tag for name: %s already registered",
                         name.c_str());
}

void RegisterLayer(int layer, const std::string& name)
{
    if (!TablesExist())
    {
        ReportNoTables("RegisterLayer");
        return;
    }
    if (layer < 0 || layer >= TagManager::kLayerCount)
    {
        ORVEL_ERROR("RegisterLayer: layer index %d is outside 0-31", layer);
        return;
    }
    const bool nameIsNew = s_LayerNameToIndex->emplace(name, layer).second;
    if (!nameIsNew && !name.empty())
        ORVEL_LOG_OBJECT(TagManagerInstanceID(), "Default GameObject BitMask: %s already registered", name.c_str());
    // A named layer keeps its name until the defaults are registered again. A name already used by
    // another layer is logged above but still stored here.
    if (s_LayerNames[layer].empty())
        s_LayerNames[layer] = name;
    else
        ORVEL_LOG_OBJECT(TagManagerInstanceID(), "Default GameObject BitMask for name: %s already registered",
                         name.c_str());
}

// Gives -1 for an unknown name, since 0 is a real tag.
int TagNameToTag(const std::string& name)
{
    if (!TablesExist())
        return -1;
    auto found = s_TagNameToNumber->find(name);
    return found != s_TagNameToNumber->end() ? static_cast<int>(found->second) : -1;
}

// The reference points into the table, so copy the text if it must outlive the next reset of the
// tags.
const std::string& TagToString(uint32_t tag)
{
    if (!TablesExist())
        return s_EmptyString;
    auto found = s_TagNumberToName->find(tag);
    return found != s_TagNumberToName->end() ? found->second : s_EmptyString;
}

const std::string& LayerToString(int layer)
{
    if (layer < 0 || layer >= TagManager::kLayerCount)
    {
        ORVEL_ERROR("Layer index out of bounds");
        return s_EmptyString;
    }
    return s_LayerNames[layer];
}

std::string DescribeRegisteredTags()
{
    std::string text;
    if (!TablesExist())
        return text;
    for (const auto& entry : *s_TagNumberToName)
        text += FormatString("%u: %s\n", entry.first, entry.second.c_str());
    return text;
}

// The list is a ring whose head is not a game object: the walk starts after it and ends on
// returning to it. Game objects not on this ring are not found, and the first match in ring order
// wins.
GameObject* FindGameObjectWithTag(uint32_t tag)
{
    const GameObjectListNode* head = GetActiveGameObjectLists().m_Tagged;
    if (head == nullptr)
        return nullptr;
    for (const GameObjectListNode* node = head->m_Next; node != head; node = node->m_Next)
    {
        if (node->m_Owner != nullptr && node->m_Owner->GetTag() == tag)
            return node->m_Owner;
    }
    return nullptr;
}

// Appends matches in ring order without clearing what the caller's array already holds.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& outGameObjects)
{
    const GameObjectListNode* head = GetActiveGameObjectLists().m_Tagged;
    if (head == nullptr)
        return;
    for (const GameObjectListNode* node = head->m_Next; node != head; node = node->m_Next)
    {
        if (node->m_Owner != nullptr && node->m_Owner->GetTag() == tag)
            outGameObjects.push_back(node->m_Owner);
    }
}

// Without a manager, each id gets the default layer's value, 0.
int GetSortingLayerValueFromUniqueID(uint32_t uniqueID)
{
    const TagManager* manager = GetTagManagerPtr();
    return manager != nullptr ? manager->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}
