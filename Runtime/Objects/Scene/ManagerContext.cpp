#include "Runtime/Objects/Scene/ManagerContext.h"

#include <algorithm>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
constexpr const char* kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",   "InputManager",   "TagManager",         "AudioManager",     "ScriptMapper",
    "MonoManager",      "GraphicsSettings", "TimeManager",      "DelayedCallManager", "PhysicsManager",
    "BuildSettings",    "QualitySettings", "ResourceManager",   "NetworkManager",   "MasterServerInterface",
    "NavMeshLayers",    "Physics2DSettings", "SceneSettings",   "RenderSettings",   "HaloManager",
    "LightmapSettings", "NavMeshSettings",
};

// The slots the start-up fills before graphics exist, in the order it needs them.
constexpr int kPreloadSlots[] = {ManagerContext::kPlayerSettings, ManagerContext::kInputManager,
                                 ManagerContext::kBuildSettings, ManagerContext::kGraphicsSettings,
                                 ManagerContext::kQualitySettings};

// Constant-initialised: every slot empty and unresolved from the first static initialiser on, so
// nothing that runs before InitializeClassIDs can take class 0 for a slot's class.
constexpr ManagerContext MakeEmptyContext()
{
    ManagerContext context{};
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        context.m_Managers[slot] = nullptr;
        context.m_ManagerClassIDs[slot] = -1;
    }
    return context;
}
ManagerContext s_Context = MakeEmptyContext();

bool s_IsWorldPlaying = true;

bool CheckSlotIndex(const char* operation, int index)
{
    if (index >= 0 && index < ManagerContext::kManagerCount)
        return true;
    ORVEL_ERROR("%s: manager context index %d is outside 0-%d", operation, index, ManagerContext::kManagerCount - 1);
    return false;
}

// Casting is safe only for objects of the game-manager family; anything else found where a manager
// was expected is never stored.
GameManager* AsGameManager(Object* object)
{
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), GameManager::kClassID))
        return nullptr;
    return static_cast<GameManager*>(object);
}

// A manager made from code with its defaults, as when a file lacks it: new id under BaseObject,
// Reset, the after-load step of an object made from code, then its name.
GameManager* CreateManagerFromCode(int classID)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
    GameManager* manager = AsGameManager(object);
    if (manager == nullptr)
    {
        ORVEL_ERROR("Could not create manager %s (class %d) from code", Object::ClassIDToString(classID), classID);
        if (object != nullptr)
            Object::DestroySingleObject(object);
        return nullptr;
    }
    manager->Reset();
    manager->AwakeAfterLoad(kAwakeMadeFromCode);
    manager->SetName(Object::ClassIDToString(classID));
    return manager;
}

// (class id, instance id) of every global manager stored in a file, by ascending class id.
using ManagerList = dynamic_array<std::pair<int, int>>;

void ListGlobalManagersInFile(const char* path, ManagerList& outList)
{
    outList.clear();
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr)
    {
        ORVEL_ERROR("Loading global managers: the persistent manager is not initialised");
        return;
    }
    persistentManager->Lock();
    SerializedFile* file = persistentManager->GetSerializedFile(path);
    if (file != nullptr)
    {
        dynamic_array<int32_t> localIDs(kMemTempAlloc);
        file->GetAllFileIDs(localIDs);
        for (int32_t localID : localIDs)
        {
            const int classID = file->GetClassIDOfObject(localID);
            if (!IsDerivedFrom(classID, GlobalGameManager::kClassID))
                continue;
            const int instanceID = persistentManager->GetInstanceIDFromPathAndFileID(path, localID);
            outList.push_back(std::make_pair(classID, instanceID));
        }
        std::stable_sort(outList.begin(), outList.end(),
                         [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    }
    persistentManager->Unlock();
}

// Loads one stored object of the list (outside the persistent manager's lock); null when it
// cannot be loaded or is no manager.
GameManager* LoadListedManager(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return AsGameManager(object);
}

// The stored manager of the class, loaded from its file if it is not in memory yet; null when the
// list has none of the class or it cannot be loaded. A file that stores several of one class has
// every one of them loaded, so that the collection that follows sees them all and reports the
// file instead of silently using one.
GameManager* FindManagerInList(const ManagerList& list, int classID)
{
    const std::pair<int, int>* found =
        std::lower_bound(list.begin(), list.end(), classID,
                         [](const std::pair<int, int>& entry, int wanted) { return entry.first < wanted; });
    if (found == list.end() || found->first != classID)
        return nullptr;
    GameManager* manager = LoadListedManager(found->second);
    for (const std::pair<int, int>* other = found + 1; other != list.end() && other->first == classID; ++other)
        LoadListedManager(other->second);
    return manager;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The table

void ManagerContext::InitializeClassIDs()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        s_Context.m_ManagerClassIDs[slot] = -1;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        const int classID = Object::CStringToClassID(kSlotClassNames[slot]);
        if (classID == -1)
            continue;
        // A registered class of the slot's name that is not a manager of the slot's kind could
        // only be stored into the slot by a wrong cast; the slot stays unresolved instead.
        const int expectedBase = IsGlobalSlot(slot) ? GlobalGameManager::kClassID : LevelGameManager::kClassID;
        if (!IsDerivedFrom(classID, expectedBase))
        {
            ORVEL_ERROR("Manager context slot %d: class %s (%d) does not derive from %s; the slot stays empty", slot,
                        kSlotClassNames[slot], classID, Object::ClassIDToString(expectedBase));
            continue;
        }
        s_Context.m_ManagerClassIDs[slot] = classID;
    }
}

const char* ManagerContext::GetSlotClassName(int slot)
{
    return slot >= 0 && slot < kManagerCount ? kSlotClassNames[slot] : "";
}

GameManager* GetManagerFromContext(int index)
{
    if (!CheckSlotIndex("GetManagerFromContext", index))
        return nullptr;
    return s_Context.m_Managers[index];
}

void SetManagerInContext(int index, GameManager* manager)
{
    if (!CheckSlotIndex("SetManagerInContext", index))
        return;
    s_Context.m_Managers[index] = manager;
}

const ManagerContext& GetManagerContext() { return s_Context; }

bool IsWorldPlaying() { return s_IsWorldPlaying; }

// ---------------------------------------------------------------------------------------------
// Global managers

namespace
{
// After a failed preload or collection the start-up ends: the stored managers it loaded that no
// slot holds (the further copies of a class in a damaged file) are destroyed, so that none is left
// without an owner when the process ends.
void DestroyUnplacedManagers(const ManagerList& list)
{
    for (const std::pair<int, int>& entry : list)
    {
        Object* object = Object::IDToPointer(entry.second);
        if (object == nullptr)
            continue;
        bool placed = false;
        for (GameManager* manager : s_Context.m_Managers)
            placed = placed || manager == object;
        if (!placed)
            Object::DestroySingleObject(object);
    }
}
} // namespace

std::string PreloadGlobalManagers(const char* path)
{
    ManagerList list(kMemTempAlloc);
    ListGlobalManagersInFile(path, list);
    for (int step = 0; step < static_cast<int>(sizeof(kPreloadSlots) / sizeof(kPreloadSlots[0])); ++step)
    {
        const int slot = kPreloadSlots[step];
        const int classID = s_Context.m_ManagerClassIDs[slot];
        GameManager* manager = classID != -1 ? FindManagerInList(list, classID) : nullptr;
        s_Context.m_Managers[slot] = manager;
        if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), classID))
        {
            if (manager != nullptr && !IsDerivedFrom(manager->GetClassID(), classID))
                s_Context.m_Managers[slot] = nullptr;
            DestroyUnplacedManagers(list);
            return FormatString("Could..... not preload global game manager #%i   i=%i", slot, step);
        }
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const char* path)
{
    ManagerList list(kMemTempAlloc);
    ListGlobalManagersInFile(path, list);

    std::string unregistered;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = s_Context.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            s_Context.m_Managers[slot] = nullptr;
            // The networking manager's class never exists here; any other unresolved slot is a
            // manager whose subsystem is not part of this build, which is worth one line.
            if (slot != ManagerContext::kNetworkManager)
                unregistered += std::string(" ") + kSlotClassNames[slot];
            continue;
        }
        GameManager* manager = FindManagerInList(list, classID);
        if (manager == nullptr)
        {
            manager = CreateManagerFromCode(classID);
            PrintToConsole("Loading manager failed, creating from code %d\n", classID);
        }
        s_Context.m_Managers[slot] = manager;
    }
    if (!unregistered.empty())
        PrintToConsoleAbout(kConsoleTopicStartup, "Global manager classes not registered, their slots stay empty:%s\n", unregistered.c_str());

    const std::string collectError = CollectGlobalManagers();
    if (!collectError.empty())
    {
        // The start-up ends here too: a damaged file's further copies of a class, which the
        // collection left in no slot, go now rather than outliving the engine's shut-down.
        DestroyUnplacedManagers(list);
        return FormatString("PlayerLoadGlobalManagers: %s\n", collectError.c_str());
    }

    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->ReserveInstanceIDRange();
    else
        Object::ReserveInstanceIDRange();
    return std::string();
}

std::string CollectGlobalManagers()
{
    dynamic_array<Object*> managers(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameManager::kClassID, &managers, false);

    std::string result;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        s_Context.m_Managers[slot] = nullptr;
        const int classID = s_Context.m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        Object* candidate = nullptr;
        int count = 0;
        for (Object* object : managers)
        {
            if (IsDerivedFrom(object->GetClassID(), classID))
            {
                candidate = object;
                ++count;
            }
        }
        if (count == 1)
            s_Context.m_Managers[slot] = AsGameManager(candidate);
        else if (ManagerContext::IsGlobalSlot(slot) && count == 0)
            result += std::string(" Missing ") + kSlotClassNames[slot];
        else if (ManagerContext::IsGlobalSlot(slot))
            result += std::string(" Too many instances of ") + kSlotClassNames[slot];
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Level managers

void CollectLevelGameManagers(AwakeAfterLoadQueue& awakeQueue)
{
    awakeQueue.AwakeAfterLoadQueueIndex(AwakeAfterLoadQueue::kManagersQueue, kAwakeIntegratedAfterThreadedRead);
    awakeQueue.Clear(AwakeAfterLoadQueue::kManagersQueue);

    // Grouped by exact class id, by address within a group, so "the first" of several is the same
    // object for the same memory state.
    dynamic_array<Object*> managers(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameManager::kClassID, &managers, false);
    std::sort(managers.begin(), managers.end(), [](const Object* a, const Object* b) {
        if (a->GetClassID() != b->GetClassID())
            return a->GetClassID() < b->GetClassID();
        return std::less<const Object*>()(a, b);
    });

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        s_Context.m_Managers[slot] = nullptr;
        const int classID = s_Context.m_ManagerClassIDs[slot];
        if (classID == -1)
            continue;
        Object** first = std::lower_bound(managers.begin(), managers.end(), classID,
                                          [](const Object* object, int wanted) { return object->GetClassID() < wanted; });
        Object** last = first;
        while (last != managers.end() && (*last)->GetClassID() == classID)
            ++last;
        const ptrdiff_t count = last - first;
        if (count == 0)
        {
            s_Context.m_Managers[slot] = CreateManagerFromCode(classID);
            continue;
        }
        if (count > 1)
            ORVEL_ERROR("Multiple managers are loaded of type: %s", kSlotClassNames[slot]);
        s_Context.m_Managers[slot] = AsGameManager(*first);
    }
}

void GetLevelGameManagerInstanceIDs(dynamic_array<int>& outInstanceIDs)
{
    for (GameManager* manager : s_Context.m_Managers)
    {
        if (manager != nullptr && IsDerivedFrom(manager->GetClassID(), LevelGameManager::kClassID))
            outInstanceIDs.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelGameManagers()
{
    dynamic_array<int> instanceIDs(kMemDynamicArray);
    GetLevelGameManagerInstanceIDs(instanceIDs);
    // By id, not by pointer: destroying one manager may already have destroyed another (a manager
    // stored in two slots appears twice), and a gone id resolves to null, which does nothing.
    for (int instanceID : instanceIDs)
        DestroyObjectChecked(Object::IDToPointer(instanceID));
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

std::string DescribeManagerContext()
{
    std::string text;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const GameManager* manager = s_Context.m_Managers[slot];
        std::string state;
        if (manager != nullptr)
            state = FormatString("instance %d", manager->GetInstanceID());
        else if (s_Context.m_ManagerClassIDs[slot] == -1)
            state = "class not registered";
        else
            state = "empty";
        text += FormatString("%2d: %s: %s\n", slot, kSlotClassNames[slot], state.c_str());
    }
    return text;
}
