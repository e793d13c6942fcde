#pragma once
// MonoManager (class 116, base GlobalGameManager, manager-context slot 5): the scripting manager
// of the embedded runtime and its type provider. It is read from "mainData" with the other global
// managers; its after-load step (the reload) loads the managed modules listed in m_AssemblyNames
// from the data folder's "Managed" folder and builds the class tables and the common scripting
// table from them.
//
// m_AssemblyNames: index 0 is the engine's managed module ("OrvelEngine.dll"); index 1 is never
// loaded by the player; from index 2 on come the game's script modules. A name must be a plain
// file name: one that holds a folder separator or is "." or ".." is refused (the data file cannot
// point the runtime at files outside the "Managed" folder).
//
// Stored form (version 2): the GlobalGameManager part, "m_Scripts" (a "set" of
// "PPtr<MonoScript>", a 32-bit count and that many references), "m_AssemblyNames" (a "vector" of
// "string", aligned after each). Reading clears the set first.
//
// The reload (AwakeAfterLoad) runs once per process on the main thread, with the runtime started
// (InitializeMonoRuntime, MonoRuntime.h); without a running runtime it loads nothing and answers 2.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Services/MonoManagerReloadHooks.h"

class MonoManager : public ScriptingManager, public IScriptingTypeProvider
{
public:
    DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager)

    static constexpr int kEngineAssemblyIndex = 0;
    static constexpr int kEditorAssemblyIndex = 1;
    static constexpr int kFirstScriptAssemblyIndex = 2;
    static constexpr const char* kEngineAssemblyName = "OrvelEngine.dll";
    static constexpr const char* kEngineNamespace = "OrvelEngine";
    static constexpr const char* kManagedFolder = "Managed";

    // Results of the reload.
    enum ReloadResult : int
    {
        kReloadSucceeded = 0,
        kReloadScriptModuleFailed = 1,
        kReloadEngineModuleFailed = 2,
    };

    // One bit per entry of m_AssemblyNames: bit i set means module i is to be loaded.
    using AssemblyMask = std::vector<bool>;

    // What the reload records: the script behaviours whose instances it released (sorted as they
    // were released) and the tick count at which it began.
    struct ReloadRecord
    {
        std::vector<int> releasedBehaviourIDs;
        uint64_t startTicks = 0;
    };

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    DECLARE_OBJECT_SERIALIZE()

    // The reload: BeginReloadAssembly, then (unless the engine module failed) EndReloadAssembly
    // with the modules that exist. 0 all loaded, 1 a script module failed, 2 the engine module
    // failed (nothing else loaded, tables empty). The mode is not consulted.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The result of the last reload (-1 before any).
    int GetLastReloadResult() const { return m_LastReloadResult; }
    int Reload();
    int BeginReloadAssembly(ReloadRecord& record);
    int EndReloadAssembly(const ReloadRecord& record, const AssemblyMask& mask);

    // Loads the modules of the mask (see the source); 1 when any of them failed, else 0.
    int LoadAssemblies(const AssemblyMask& mask);
    // Bit 0, and bit i (i >= 2) when module i's file exists; bit 1 never.
    AssemblyMask GetAvailableDllAssemblyMask() const;

    // "Managed/<name of entry i>"; "" outside the list.
    std::string GetAssemblyPath(int index) const;
    // The index of the entry equal to name, or -1.
    int GetAssemblyIndex(const char* name) const;
    // The index of the image in m_ScriptImages, or -1 (null gives -1).
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    // The loaded image of module i, or null.
    ScriptingImagePtr GetAssemblyImage(int index) const;
    int GetAssemblyCount() const { return static_cast<int>(m_AssemblyNames.size()); }
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(std::vector<std::string> names) { m_AssemblyNames = std::move(names); }

    // The class of that name in the module of that file name: a listed module through its loaded
    // image, any other through an assembly the runtime already loaded under that name (".dll" and
    // what follows cut off). Null when none.
    ScriptingClass* GetMonoClass(const char* className, const char* nameSpace, const char* assemblyFileName) const;
    // The class of that name in the namespace "OrvelEngine" of module 0. Missing and not quiet:
    // "Mono Class %s couldn't be found! This might lead to random crashes later on!" (error).
    ScriptingClass* GetEngineClass(const char* name, bool quiet = false) const;

    // IScriptingTypeProvider. FindClass ignores the module: the core library first, then each
    // loaded module in index order; the first hit wins.
    ScriptingClass* FindClass(const char* assemblyName, const char* nameSpace, const char* name) override;
    ScriptingClass* ConvertRuntimeTypeToClass(ScriptingClass* runtimeType) override { return runtimeType; }
    void ReleaseRuntimeType(ScriptingClass*) override {}

    // The class tables of the scripting manager, then m_ClassIDToVTable from them.
    void RebuildClassIDToScriptingClass() override;
    void RebuildClassIDToVTable();
    // Fills the common scripting table and hands the base folder to StackTraceUtility.SetProjectFolder.
    virtual void SetupCommonClasses();

    // The runtime vtable of engine class k's managed class (null for none or outside the table).
    MonoVTable* GetClassIDToVTable(int classID) const;

private:
    template <class TransferFunction>
    void TransferScripts(TransferFunction& transfer);
    // Empties every table built from the modules (the engine module failed).
    void ClearModuleTables();
    void PublishFastPathGlobals();

    std::vector<ScriptingImagePtr> m_ScriptImages;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    int m_LastReloadResult = -1;
};

// The manager in manager-context slot 5 (it must exist), and the same or null before it exists.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

// GetMonoManager().GetEngineClass; null without a manager.
ScriptingClass* GetEngineClass(const char* name, bool quiet = false);

// A new managed object of the managed class of the engine class ID, made through its runtime
// vtable without running a constructor (the wrapper of an engine object); null when the class ID
// has none. Reads the published vtable table, not the manager.
ScriptingObjectPtr CreateScriptingObjectForClassID(int classID);
// The managed class of the engine class ID from the same table (the element class of arrays of
// wrappers); null when the class ID has none.
ScriptingClass* ScriptingClassForClassID(int classID);

// The runtime method of that name (any parameter count) of the first class of that name found in
// the namespaces "OrvelEngine", "OrvelEditor", "OrvelEditorInternal"; null when no class or no
// method.
ScriptingRuntimeMethodPtr FindStaticMethodInEngineNamespaces(const char* className, const char* methodName);

