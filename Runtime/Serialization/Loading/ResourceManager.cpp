/*
 * Finds assets by name or path: a key leads to an instance id, and dereferencing that id reads the
 * asset when it is not loaded yet. Engine resources sit in one global table sorted by name and
 * class id, which InitializeResourceManager fills once the persistent manager exists. Project
 * resources sit in the resource manager's container, lower-case path to reference, beside a
 * dependency list sorted by instance id. The path loads check the path and the manager first, copy
 * the matching ids out, then load each asset with its dependencies and test its class. Look-ups
 * bisect, so code that adds or rewrites entries must keep both sort orders.
 */
#include "Runtime/Serialization/Loading/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
// After the passes it specialises for.
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// Null before the set-up callback has run and again after the clean-up; the two callbacks below
// own the table.
BuiltinResourceTable* s_BuiltinResourceTable = nullptr;

// Creates the table without filling it: the entries need instance ids, which Register can get only
// from a persistent manager, so InitializeResourceManager adds them later.
void CreateBuiltinResourceTable() { s_BuiltinResourceTable = ORVEL_NEW(kMemResource, BuiltinResourceTable)(); }

void DestroyBuiltinResourceTable()
{
    ORVEL_DELETE(s_BuiltinResourceTable, kMemResource);
    // GetBuiltinResource tests this pointer, so a look-up after the clean-up gives null instead of
    // reaching a deleted table.
    s_BuiltinResourceTable = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BuiltinResourceTableCallbacks(&CreateBuiltinResourceTable,
                                                                     &DestroyBuiltinResourceTable);

struct BuiltinResource
{
    int32_t localFileID;
    const char* name;
    // Part of the key, since a name alone is not unique: "Arial.ttf" is listed as a Material, a
    // Font and a Texture2D. Register turns the text into a class id.
    const char* className;
};

// The resources of the engine's own resource file, with the local ids they have there.
constexpr BuiltinResource kBuiltinResources[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {60, "Shadow-ScreenBlur.shader", "Shader"},
    {61, "Camera-DepthTexture.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {63, "Internal-PrePassLighting.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {67, "Shadow-ScreenBlurRotated.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10200, "Sphere.fbx", "Mesh"},
    {10202, "Cube.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10753, "Sprites-Default.shader", "Shader"},
    {10754, "Sprites-Default.mat", "Material"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    // The stored name has the typo; the file's entry is found by it.
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11998, "DeveloperConsole", "MonoScript"},
    {11999, "UserAuthorizationDialog", "MonoScript"},
    {12000, "Terrain", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
};

// The table's order: name byte-wise, then class id.
bool EntryLess(const char* name, int classID, const BuiltinResourceTable::Entry& entry)
{
    // This overload takes the key first, the argument order std::upper_bound uses in Register.
    // Bytes decide, so case counts: "Quad.fbx" sorts before "icosphere.fbx".
    const int order = std::strcmp(name, entry.name);
    return order < 0 || (order == 0 && classID < entry.classID);
}

// The same order with the entry first, as std::lower_bound in Find needs it. The two overloads
// must agree, or Find would bisect a table sorted by another rule.
bool EntryLess(const BuiltinResourceTable::Entry& entry, const char* name, int classID)
{
    const int order = std::strcmp(entry.name, name);
    return order < 0 || (order == 0 && entry.classID < classID);
}

// Scripts name resources relative to the resources folders; a ".." component would name a place
// outside them (and no stored key has one), so it is refused rather than silently not found.
bool HasParentComponent(std::string_view path)
{
    // Compares whole components, split at either slash: "a/../b" and "a\.." are refused, while
    // "a..b" passes because its dots are part of a longer name.
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        // After the last component end is the path's size, so start becomes size + 1 and the loop
        // ends. A trailing slash leaves start equal to the size, which substr accepts and answers
        // with an empty component.
        start = end + 1;
    }
    return false;
}

// The resource manager for a script load, or null with the reason reported.
ResourceManager* ResourceManagerForLoad(const char* operation, const char* path)
{
    // Must come before the ".." test, which builds a string_view from the pointer; doing that with
    // null is undefined.
    if (path == nullptr)
    {
        ORVEL_ERROR("%s: the resource path is null", operation);
        return nullptr;
    }
    if (HasParentComponent(path))
    {
        ORVEL_ERROR(
            "%s: the resource path \"%s\" contains \"..\"; resources are named relative to the resources folders",
            operation, path);
        return nullptr;
    }
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        ORVEL_ERROR("%s(\"%s\"): no resource manager is loaded", operation, path);
    return manager;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The built-in resource table

void BuiltinResourceTable::Fill()
{
    // Set before the loop, because Register resolves each local id against this file.
    m_ResourceFile = kDefaultResourcesPath;
    // Lets Fill run again: with the old entries left in place, each known class and name pair
    // would be reported as a duplicate.
    m_Entries.clear();
    m_Entries.reserve(std::size(kBuiltinResources));
    for (const BuiltinResource& resource : kBuiltinResources)
        Register(resource.localFileID, resource.name, resource.className);
}

// Adds one entry at its sorted place and returns its instance id. A null name, a missing
// persistent manager or a key already present is reported and gives 0, with the table unchanged.
int BuiltinResourceTable::Register(int32_t localFileID, const char* name, const char* className)
{
    if (name == nullptr)
    {
        ORVEL_ERROR("BuiltinResourceTable::Register: null resource name for local id %d", localFileID);
        return 0;
    }
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr)
    {
        ORVEL_ERROR("BuiltinResourceTable::Register(\"%s\"): there is no persistent manager", name);
        return 0;
    }

    const int classID = Object::CStringToClassID(className);
    // The first entry greater than the key. An equal entry can therefore only be the one just
    // before it, which is why the duplicate test looks at place - 1 and nowhere else.
    Entries::iterator place = std::upper_bound(m_Entries.begin(), m_Entries.end(), name,
                                               [classID](const char* n, const Entry& e) { return EntryLess(n, classID, e); });
    // Equal keys would make the look-up answer whichever the search lands on. Entries of unknown
    // classes are never found, so several of one name (a program without those classes) are fine.
    if (classID >= 0 && place != m_Entries.begin() && !EntryLess(*(place - 1), name, classID))
    {
        ORVEL_ERROR(
            "BuiltinResourceTable::Register: \"%s\" of class %s is already registered (local id %d); local id %d is not added",
            name, className != nullptr ? className : "(null)", (place - 1)->localFileID, localFileID);
        return 0;
    }

    // Asked for after the duplicate test, so a refused entry requests no instance id.
    const int instanceID = persistentManager->GetInstanceIDFromPathAndFileID(m_ResourceFile, localFileID);
    m_Entries.insert(place, Entry{name, classID, localFileID, instanceID});
    return instanceID;
}

// Tells two failures apart: a key that is not in the table gives null silently, while a listed
// resource that does not load, or loads as another class, is reported as well.
Object* BuiltinResourceTable::Find(int classID, const char* name) const
{
    // A negative class id is no class: entries of unknown class names (-1) stay unreachable.
    if (name == nullptr || classID < 0)
        return nullptr;
    // The first entry not less than the key; if the key is not less than that entry either, the
    // two are equal. The class id must match exactly here: asking for "Cube.fbx" as a base class
    // of Mesh finds nothing, although the class test after loading would accept a derived class.
    Entries::const_iterator found = std::lower_bound(m_Entries.begin(), m_Entries.end(), name,
                                                     [classID](const Entry& e, const char* n) { return EntryLess(e, n, classID); });
    if (found == m_Entries.end() || EntryLess(name, classID, *found))
        return nullptr;

    Object* object = PPtr<Object>::Dereference(found->instanceID);
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), classID))
        return object;
    ORVEL_ERROR("The resource %s could not be loaded from the resource file!", name);
    return nullptr;
}

BuiltinResourceTable* GetBuiltinResourceTable() { return s_BuiltinResourceTable; }

// Fills the built-in table. Call it after the runtime's set-up callbacks and after the persistent
// manager is created; otherwise it reports the reason and leaves the table as it was. A further
// call rebuilds the entries.
void InitializeResourceManager()
{
    if (s_BuiltinResourceTable == nullptr)
    {
        ORVEL_ERROR(
            "InitializeResourceManager: the built-in resource table does not exist (outside the runtime's set-up)");
        return;
    }
    // Tested here although Register tests it too: without this the old entries would be cleared
    // and the same error repeated for each resource in the list.
    if (GetPersistentManager() == nullptr)
    {
        ORVEL_ERROR("InitializeResourceManager: there is no persistent manager to resolve the built-in resources");
        return;
    }
    s_BuiltinResourceTable->Fill();
}

Object* GetBuiltinResource(int classID, const char* name)
{
    return s_BuiltinResourceTable != nullptr ? s_BuiltinResourceTable->Find(classID, name) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// ResourceManager

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// The type tree and remap passes use the generic map form, while reading and writing bytes go
// entry by entry. The two byte branches must keep the same field order and alignment, or stored
// files stop being readable.
template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    if constexpr (TransferFunction::IsBuildingTypeTree() || TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Container, "m_Container");
    }
    else
    {
        // The byte passes by hand: every key is aligned to 4 bytes before its reference, which the
        // generic map form (no alignment inside a pair) would not do.
        if constexpr (TransferFunction::IsWriting())
        {
            int32_t count = static_cast<int32_t>(m_Container.size());
            transfer.TransferBasicData(count);
            for (auto& entry : m_Container)
            {
                // Map keys are const but Transfer takes a mutable reference. The cast is for the
                // writing pass alone; a key changed in place would break the container's order.
                transfer.Transfer(const_cast<std::string&>(entry.first), "first");
                // For the key "abc", the 4-byte count and 3 characters make 7 bytes, so one byte
                // of padding follows and the reference starts at 8, given an aligned start.
                transfer.Align();
                transfer.Transfer(entry.second, "second");
            }
        }
        else
        {
            // A read replaces the old entries. If the count is refused below, the container stays
            // empty and the pass goes on to the dependencies.
            m_Container.clear();
            int32_t count = 0;
            // A key is at least its 4-byte count, a reference 8 bytes.
            if (transfer.GetCachedReader().ReadCheckedCount(count, 12))
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    std::string key;
                    PPtr<Object> object;
                    transfer.Transfer(key, "first");
                    transfer.Align();
                    transfer.Transfer(object, "second");
                    // After every equal key already read: equal paths keep the file's order.
                    m_Container.emplace_hint(m_Container.end(), std::move(key), object);
                }
            }
        }
    }

    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Look-ups bisect the dependencies by instance id: after a read, and after a remap that stored
    // other ids, they are put back in that order.
    if constexpr (TransferFunction::IsReading())
        SortDependencies();
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        if (transfer.IsWritingBack())
            SortDependencies();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortDependencies()
{
    // With ids 10 and 20 remapped to 30 and 20, the list would stand as 30, 20; a bisection for 20
    // then lands on 30 and reports no dependencies. Sorting restores 20, 30.
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                  return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
              });
}

ResourceManager::Range ResourceManager::GetPathRange(std::string_view path) const
{
    // Lowering the path makes look-ups ignore case, provided the stored keys are lower case:
    // AddResource lowers them, but keys read from a file are taken as they stand. Slashes are not
    // converted. The iterators returned point into the live container.
    return m_Container.equal_range(ToLower(path));
}

// The result points into m_DependentAssets and must not be kept across a change to that list. Null
// means the object has no entry, which differs from an entry with an empty list.
const ResourceManager_Dependency* ResourceManager::FindDependencies(int instanceID) const
{
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                                  [](const ResourceManager_Dependency& d, int id) { return d.m_Object.GetInstanceID() < id; });
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*found;
}

// Loads what the asset depends on, directly or through others, but does not itself start by
// loading the asset. If A lists B and C, and B lists D, the order is B, D, C.
void ResourceManager::LoadDependencies(int instanceID) const
{
    // Depth first in list order, as the recursive definition reads, but with an explicit stack: a
    // long dependency chain in a data file must not exhaust the thread's stack. Frames hold
    // positions, not references, in case a read ever touches the list.
    struct Frame
    {
        size_t entry;
        size_t next;
    };
    // Ids whose entry has already been entered. This ends cycles: with A listing B and B listing
    // A, the second visit to A pushes nothing. Ids without an entry are not recorded, as they have
    // nothing to follow.
    std::set<int> visited;
    std::vector<Frame> stack;

    // Pushes a frame for an id that has a dependency entry and was not entered before; for any
    // other id it does nothing.
    auto enter = [&](int id) {
        if (visited.count(id) != 0)
            return;
        const ResourceManager_Dependency* dependency = FindDependencies(id);
        if (dependency == nullptr)
            return;
        visited.insert(id);
        stack.push_back(Frame{static_cast<size_t>(dependency - m_DependentAssets.data()), 0});
    };

    enter(instanceID);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        // The entry position is tested first, so a list that has become shorter ends the frame
        // instead of being indexed past its end.
        if (frame.entry >= m_DependentAssets.size() || frame.next >= m_DependentAssets[frame.entry].m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int dependencyID = m_DependentAssets[frame.entry].m_Dependencies[frame.next].GetInstanceID();
        // Must advance before enter is called: its push_back may move the stack's storage and
        // leave this reference dangling. The frame then resumes at the following dependency once
        // the pushed one is finished.
        ++frame.next;
        // Reads the asset when it is not loaded; one that cannot be read gives null and its own
        // dependencies are still followed.
        PPtr<Object>::Dereference(dependencyID);
        enter(dependencyID);
    }
}

// One path may hold several objects. They keep the order in which they were added, and
// ResourcesLoad answers the first whose class fits, so that order decides between objects of
// fitting classes.
void ResourceManager::AddResource(std::string_view path, PPtr<Object> object)
{
    if (path.empty())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "ResourceManager::AddResource: the resource path is empty");
        return;
    }
    m_Container.emplace_hint(m_Container.end(), ToLower(path), object);
}

// Replaces the object's whole list rather than adding to it; an empty list leaves an entry without
// dependencies.
void ResourceManager::SetDependencies(PPtr<Object> object, const std::vector<PPtr<Object>>& dependencies)
{
    if (object.IsZero())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "ResourceManager::SetDependencies: the object is null");
        return;
    }
    // The bisection gives either the object's entry or the place where a new one belongs, so
    // inserting there keeps the list sorted without another sort.
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), object.GetInstanceID(),
                                  [](const ResourceManager_Dependency& d, int id) { return d.m_Object.GetInstanceID() < id; });
    if (found == m_DependentAssets.end() || found->m_Object != object)
    {
        // The insert can move the storage, so the iterator is taken anew from its result before
        // the object is set.
        found = m_DependentAssets.insert(found, ResourceManager_Dependency());
        found->m_Object = object;
    }
    found->m_Dependencies = dependencies;
}

void ResourceManager::ClearResources()
{
    m_Container.clear();
    m_DependentAssets.clear();
}

void ResourceManager::RegisterClass()
{
    // The base class must be registered before a class that names it as its base; the test avoids
    // registering it again when another class has done so.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(ResourceManager),
                              &ProduceObjectOfClass<ResourceManager>, false);
}

void ResourceManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ResourceManager::RegisterClass, nullptr, nullptr, nullptr);
}

ResourceManager* GetResourceManager()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kResourceManager);
    // The context hands out a plain GameManager, so its class is checked before the cast. A
    // manager of another class counts as no resource manager.
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), ResourceManager::kClassID))
        return nullptr;
    return static_cast<ResourceManager*>(manager);
}

// ---------------------------------------------------------------------------------------------
// Loads by path

namespace
{
// Reads the asset when needed, loads what it depends on, and answers it when its class fits.
Object* LoadResourceEntry(const ResourceManager& manager, int instanceID, int classID)
{
    // The class is known only once the object is read, so an entry of the wrong class is still
    // loaded along with its dependencies.
    Object* object = PPtr<Object>::Dereference(instanceID);
    // Runs even when the object came back null, since the dependency list is found by id and not
    // through the object.
    manager.LoadDependencies(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), classID) ? object : nullptr;
}
} // namespace

Object* ResourcesLoad(const char* path, int classID)
{
    const ResourceManager* manager = ResourceManagerForLoad("ResourcesLoad", path);
    if (manager == nullptr)
        return nullptr;

    // The ids first: reading assets must not run while iterators into the container are live.
    std::vector<int> ids;
    const ResourceManager::Range range = manager->GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());

    // Stops at the first fit, leaving later entries unread. If "icon" holds a Texture2D and then a
    // Material, asking for the Material reads both and returns the second.
    for (int id : ids)
    {
        if (Object* object = LoadResourceEntry(*manager, id, classID))
            return object;
    }
    return nullptr;
}

// Loads the objects at one path in turn and hands each to the callback until it returns true. The
// result is true if a callback accepted an object, and false when none did or nothing could be
// loaded.
bool ResourcesVisit(const char* path, const std::function<bool(Object&)>& visit)
{
    const ResourceManager* manager = ResourceManagerForLoad("ResourcesLoad", path);
    if (manager == nullptr)
        return false;
    std::vector<int> ids;
    const ResourceManager::Range range = manager->GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    for (int id : ids)
    {
        // Asking for the root class lets an object of any class through, so entries that could not
        // be read are the ones skipped.
        if (Object* object = LoadResourceEntry(*manager, id, kObjectClassID))
            if (visit(*object))
                return true;
    }
    return false;
}

// Appends to outObjects without clearing it and returns how many this call added. Objects come in
// key order, and one listed under two matching paths is added twice.
int ResourcesLoadAll(const char* path, int classID, std::vector<Object*>& outObjects)
{
    const ResourceManager* manager = ResourceManagerForLoad("ResourcesLoadAll", path);
    if (manager == nullptr)
        return 0;

    // "Sounds/" becomes "sounds", so the separator test below works with or without a trailing
    // slash. "/" becomes empty, which selects the whole container.
    std::string folder = ToLower(path);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();

    std::vector<int> ids;
    const ResourceManager::Container& container = manager->GetContainer();
    // Keys sharing a prefix stand next to each other in the order, so the scan starts at the first
    // key not below the folder and ends at the first one without the prefix.
    for (auto it = container.lower_bound(folder); it != container.end(); ++it)
    {
        const std::string& key = it->first;
        if (key.compare(0, folder.size(), folder) != 0)
            break;
        // "sounds" names "sounds" and "sounds/x", not "soundsextra"; keys between them in the
        // order ("sounds-x") are skipped, not an end.
        if (folder.empty() || key.size() == folder.size() || key[folder.size()] == '/')
            ids.push_back(it->second.GetInstanceID());
    }

    int appended = 0;
    for (int id : ids)
    {
        if (Object* object = LoadResourceEntry(*manager, id, classID))
        {
            outObjects.push_back(object);
            ++appended;
        }
    }
    return appended;
}
