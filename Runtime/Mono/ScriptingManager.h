#pragma once
// ScriptingManager: the global game manager that holds what the engine needs to find its way into
// managed code: the common scripting table (CommonScriptingClasses.h), the mapping between engine
// class IDs and the managed classes that wrap them, the shared script caches of the script
// classes, the set of known scripts, the type registry and the method registry. It is abstract
// over the runtime: MonoManager (class 116, manager-context slot 5) is the one that is made.
//
// The class tables are empty until the modules are loaded (RebuildClassIDToScriptingClass).
// ClassIDToScriptingClass is a plain array read, on the path of every wrapper creation; the
// storage of the table is also published in a global (GetClassIDToScriptingClassTable) for code
// that reads it without the manager.
//
// Main thread; no locks.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class IScriptingMethodFactory;
class IScriptingTypeProvider;
class MonoScript;
class MonoScriptCache;
class ScriptingMethodRegistry;
class ScriptingTypeRegistry;

class ScriptingManager : public GlobalGameManager
{
public:
    using Scripts = std::set<PPtr<MonoScript>>;
    using ScriptCaches = std::map<uint32_t, MonoScriptCache*>;
    using ClassToClassID = std::vector<std::pair<ScriptingClass*, int32_t>>;

    // Destroys both registries and the method factory, then the manager part.
    ~ScriptingManager() override;

    // Rebuilds classIDToClass and classToClassID from the loaded engine module: entry k is the
    // managed class named like engine class k in "OrvelEngine.dll"/"OrvelEngine" (accepted only
    // when it derives from the managed OrvelEngine.Object), else that of k's nearest base that has
    // one, else null.
    virtual void RebuildClassIDToScriptingClass();
    // The player never reloads script modules in place; answers false.
    virtual bool CanReloadScriptModules() const { return false; }

    // Entry classID of the table; the class ID must lie inside it (see GetClassIDToScriptingClassCount).
    ScriptingClass* ClassIDToScriptingClass(int classID) const { return m_ClassIDToClass[static_cast<size_t>(classID)]; }
    int GetClassIDToScriptingClassCount() const { return static_cast<int>(m_ClassIDToClass.size()); }
    // The engine class ID whose own managed class this is (binary search); -1 when none.
    int ScriptingClassToClassID(ScriptingClass* klass) const;
    const ClassToClassID& GetClassToClassIDTable() const { return m_ClassToClassID; }

    // A new object of the class without running its constructor; null for a null class.
    ScriptingObjectPtr CreateManagedObject(ScriptingClass* klass) const;

    // --- Script caches (one per script class, keyed by the cache's key hash) ---
    // The cache of that key, or null.
    MonoScriptCache* FindScriptCache(uint32_t key) const;
    // Enters the cache under its key when the key is absent; returns the cache the map holds.
    MonoScriptCache* RegisterScriptCache(MonoScriptCache* cache);
    // When the cache under the key has at most one reference left (the map's), removes it and
    // releases that reference, which destroys it.
    void ReleaseScriptCacheIfUnused(uint32_t key);
    const ScriptCaches& GetScriptCaches() const { return m_ScriptCaches; }

    // --- Known scripts (stored by MonoManager) ---
    Scripts& GetScripts() { return m_Scripts; }
    const Scripts& GetScripts() const { return m_Scripts; }

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    ScriptingMethodRegistry& GetScriptingMethodRegistry() { return *m_MethodRegistry; }
    ScriptingTypeRegistry& GetScriptingTypeRegistry() { return *m_TypeRegistry; }
    IScriptingTypeProvider* GetScriptingTypeProvider() const { return m_TypeProvider; }
    IScriptingMethodFactory& GetScriptingMethodFactory() { return *m_MethodFactory; }

protected:
    // Keeps the provider (not owned) and takes the factory; creates the type registry on the
    // provider and the method registry on the factory and the type registry; stores itself in
    // manager-context slot 5.
    ScriptingManager(MemoryLabel label, ObjectCreationMode mode, IScriptingTypeProvider* typeProvider,
                     std::unique_ptr<IScriptingMethodFactory> methodFactory);

    // Sets the provider of the manager and of its type registry (a derived class that is its own
    // provider sets itself once it is constructed, and detaches itself before it is destroyed).
    void SetScriptingTypeProvider(IScriptingTypeProvider* typeProvider);

    // Empties both class tables and republishes the (now empty) table storage.
    void ClearClassTables();
    // Publishes this manager's class-ID-to-class storage in the global; the unpublish clears the
    // global when it still shows this manager's storage.
    void PublishClassIDToClassTable();
    void UnpublishClassIDToClassTable();

    Scripts m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClass*> m_ClassIDToClass;
    ScriptCaches m_ScriptCaches;
    ClassToClassID m_ClassToClassID;
    std::unique_ptr<ScriptingMethodRegistry> m_MethodRegistry;
    std::unique_ptr<ScriptingTypeRegistry> m_TypeRegistry;
    IScriptingTypeProvider* m_TypeProvider = nullptr;
    std::unique_ptr<IScriptingMethodFactory> m_MethodFactory;
};

// The manager in manager-context slot 5 (it must exist), and the same or null.
ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();

// The published storage of the class-ID-to-class table: its entries and their count (null and 0
// while no manager has built it).
ScriptingClass* const* GetClassIDToScriptingClassTable();
int GetClassIDToScriptingClassTableSize();
