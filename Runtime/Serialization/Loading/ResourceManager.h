#pragma once
// Finding assets by name instead of by reference.
//
// BuiltinResourceTable: the process-wide (name, class) -> object table of the engine's own
// resource file "Library/orvel default resources" (error and internal shaders, the default font,
// the primitive meshes, the default GUI skin and its textures, a few scripts). Every entry has a
// fixed local file id in that file; registering it asks the persistent manager for the instance
// id of (resource file, local id), so a look-up is a dereference: the live object, or the object
// read from the file on first use. The table object exists between the runtime's init and cleanup
// callbacks and stays empty until InitializeResourceManager fills it (once the persistent manager
// knows where the resource file lies); an empty or absent table answers every look-up with null,
// silently.
//
// ResourceManager (class 147, a global manager in context slot 12, read from "mainData"): the
// assets the game placed in resources folders, keyed by their lower-case path (several assets may
// share a path; equal paths keep the order read), and for some assets the assets they depend on.
// The scripts' loads by path (ResourcesLoad / ResourcesLoadAll) use both.
//
// The unused-asset collector marks the manager (it sits in the context) but never follows its
// references: whatever only the manager names is unloaded, and reloads from its file on the next
// load by path.
//
// Main thread only; nothing here locks beyond what the persistent manager does itself.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/LabelledAllocator.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"

// The engine's built-in resource file (as the persistent manager registers it; the start-up remaps
// it to where it lies on disk).
inline constexpr const char* kDefaultResourcesPath = "Library/orvel default resources";

class BuiltinResourceTable
{
public:
    struct Entry
    {
        // The resource's file name, e.g. "Internal-ErrorShader.shader": static text, not owned.
        const char* name;
        // -1 when the class name was not registered: such an entry is never found.
        int32_t classID;
        int32_t localFileID;
        int32_t instanceID;
    };
    using Entries = std::vector<Entry, LabelledAllocator<Entry, kMemResource>>;

    // Sets the resource file to kDefaultResourcesPath and registers every built-in resource.
    // Entries registered before are dropped first, so filling twice gives the same table.
    void Fill();
    // Adds (name, class) at its place in the table's order: by name (byte-wise), then class id;
    // the name must be static text (it is kept, not copied). The class name becomes a class id
    // (-1 when unknown) and the instance id comes from the persistent manager for (resource file,
    // local id). Returns the instance id; 0 (nothing added, reported) for a null name, a missing
    // persistent manager, or a (name, class) pair of a known class already in the table.
    int Register(int32_t localFileID, const char* name, const char* className);
    // The object of (name, class): null without a message when the table has no such entry; the
    // error "The resource <name> could not be loaded from the resource file!" and null when the
    // entry's object cannot be read or is not of the requested class.
    Object* Find(int classID, const char* name) const;
    template <class T>
    T* Find(const char* name) const
    {
        return static_cast<T*>(Find(T::kClassID, name));
    }

    // Drops every entry (the resource file stays).
    void Clear() { m_Entries.clear(); }
    void SetResourceFile(std::string_view path) { m_ResourceFile = path; }
    const std::string& GetResourceFile() const { return m_ResourceFile; }
    const Entries& GetEntries() const { return m_Entries; }

private:
    Entries m_Entries;
    std::string m_ResourceFile = kDefaultResourcesPath;
};

// The built-in table, or null outside the runtime's init and cleanup callbacks.
BuiltinResourceTable* GetBuiltinResourceTable();
// Fills the built-in table (BuiltinResourceTable::Fill). Run once by the graphics start-up, after
// the persistent manager exists and knows the resource files; reported and skipped when the table
// or the persistent manager does not exist.
void InitializeResourceManager();
// GetBuiltinResourceTable()->Find, null when there is no table.
Object* GetBuiltinResource(int classID, const char* name);
template <class T>
T* GetBuiltinResource(const char* name)
{
    return static_cast<T*>(GetBuiltinResource(T::kClassID, name));
}

// One asset of the resource manager and the assets it needs loaded with it.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 147.
    // RegisterClassID, the registration stub: class 147 carries only its register callback.
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)

    using ContainerValue = std::pair<const std::string, PPtr<Object>>;
    using Container = std::multimap<std::string, PPtr<Object>, std::less<>, LabelledAllocator<ContainerValue, kMemResource>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;
    using DependentAssets =
        std::vector<ResourceManager_Dependency, LabelledAllocator<ResourceManager_Dependency, kMemResource>>;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);

    bool IsClassQueryFlagSet() const override { return true; }

    // Stored form (every pass): the global-manager part, "m_Container" (a map of string ->
    // PPtr<Object>; each key aligned to 4 bytes after its bytes), then "m_DependentAssets". A read
    // replaces both and sorts the dependencies by their object's instance id (so does a remap
    // that writes back).
    DECLARE_OBJECT_SERIALIZE()

    // The entries whose key equals the path lowered to ASCII lower case, in stored order; an empty
    // range when there is none. Stored keys are lower case; one stored with capitals never matches.
    Range GetPathRange(std::string_view path) const;
    // Reads every asset the object depends on, following their own dependencies in turn; each
    // object is visited once, so a cycle ends. An id without a dependency entry does nothing; a
    // dependency that cannot be read is skipped and its own dependencies are still followed.
    void LoadDependencies(int instanceID) const;

    const Container& GetContainer() const { return m_Container; }
    const DependentAssets& GetDependentAssets() const { return m_DependentAssets; }

    // For the data builder: enters an asset under its path lowered to ASCII lower case, after any
    // asset already under that path. An empty path is reported and ignored.
    void AddResource(std::string_view path, PPtr<Object> object);
    // Sets the dependencies of an object (replacing those it had), keeping the list sorted by
    // instance id. A null object is reported and ignored.
    void SetDependencies(PPtr<Object> object, const std::vector<PPtr<Object>>& dependencies);
    void ClearResources();

private:
    // The dependency entry of an instance id (binary search), or null.
    const ResourceManager_Dependency* FindDependencies(int instanceID) const;
    void SortDependencies();

    DependentAssets m_DependentAssets;
    Container m_Container;
};

// The resource manager of context slot 12, or null.
ResourceManager* GetResourceManager();

// The scripts' loads by path, answering what Resources.Load and Resources.LoadAll answer.
// The path is relative to the resources folders, '/'-separated, any letter case. A null path, or
// one with a ".." component, is reported and loads nothing; so does a call while the context has
// no resource manager. classID filters by derivation (0, the object root, accepts every asset).
//
// ResourcesLoad: walks the path's entries in stored order; each is read when needed and gets its
// dependencies loaded; the first whose class derives from classID is the answer, else null (no
// message: a path may simply hold nothing of that class).
Object* ResourcesLoad(const char* path, int classID);
// ResourcesVisit: the same walk, without a class filter: each entry that can be read is handed
// to visit (after its dependencies were loaded), in stored order, until visit answers true.
// True when some visit answered true.
bool ResourcesVisit(const char* path, const std::function<bool(Object&)>& visit);
// ResourcesLoadAll: every asset stored at the path or below it (keys equal to the lowered path or
// beginning with it and a '/'; the empty path names every asset), in stored order, read and with
// its dependencies loaded, whose class derives from classID; appended to outObjects.
// Returns how many were appended.
int ResourcesLoadAll(const char* path, int classID, std::vector<Object*>& outObjects);
