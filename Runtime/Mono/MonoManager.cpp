/*
 * Loads the managed modules named in a stored list into the Mono runtime and answers look-ups from
 * module, class name or class ID to runtime classes and vtables. AwakeAfterLoad runs a reload in
 * two halves: the first releases script instances, wrappers and cached classes and loads the
 * engine module alone, the second loads the script modules and rebuilds the tables. Both work on
 * m_ScriptImages, whose slots match m_AssemblyNames by index and are null or absent for an
 * unloaded module. The vtable table is also published through file-level globals, so objects can
 * be created without the manager; it must be republished after each change.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Mono/ManagedModuleLoading.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethodFactory.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TicksToNanoseconds.h"

namespace
{
// A script module that fails to load is reported on a fixed line, as a scripting error on the log
// channel that names the manager.
constexpr long kModuleLoadFailureLine = 1077;
constexpr uint32_t kModuleLoadFailureMode = kLogModeScriptingError | kLogModeLog;

// The class-ID-to-vtable storage, read by CreateScriptingObjectForClassID without the manager.
MonoVTable* const* s_ClassIDToVTableStorage = nullptr;
// Changes together with the storage pointer: a null pointer goes with a count of 0, so a range
// check against the count also covers the null case.
int s_ClassIDToVTableCount = 0;

// Kept apart from the hooks themselves, so that GetMonoManagerReloadHooks can return null when no
// hooks are set instead of a struct of empty ones.
bool s_HasReloadHooks = false;
MonoManagerReloadHooks s_ReloadHooks;

// A module name of the list must name a file inside "Managed": a plain file name.
bool IsPlainModuleFileName(const std::string& name)
{
    // "Game.dll" passes; "../Game.dll" and "sub\Game.dll" do not, as a separator could lead out of
    // the folder. An embedded null character is refused because a C-string file call would stop
    // there and open a different name than the one checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// One reference of the stored script set, as the passes move it.
struct ScriptReference
{
    // The bare instance ID, so that a reference can be moved without resolving the script object.
    int instanceID = 0;

    // The type name written for each element; it has to stay that of a real script reference for
    // the stored layout to match.
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtrInstanceID(instanceID, transfer);
    }
};

void ReportModuleLoadFailure(const std::string& relativePath, int managerInstanceID)
{
    const std::string message = "Loading script assembly \"" + relativePath + "\" failed!";
    ReportLogMessage(message.c_str(), 0, __FILE__, kModuleLoadFailureLine, kModuleLoadFailureMode, 0,
                     static_cast<uint32_t>(managerInstanceID));
}

ScriptingClass* ClassFromImage(MonoImage* image, const char* nameSpace, const char* name)
{
    // Null images are accepted so that callers can pass the slot of an unloaded module straight
    // in. A null namespace becomes the empty one, which is how the runtime names the global
    // namespace.
    if (image == nullptr || name == nullptr)
        return nullptr;
    return FromMonoClass(mono_class_from_name(image, nameSpace != nullptr ? nameSpace : "", name));
}
} // namespace

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode)
    : ScriptingManager(label, mode, nullptr, std::make_unique<ScriptingMethodFactory_Mono>())
{
    // The provider part is constructed only now, after the scripting-manager part.
    SetScriptingTypeProvider(this);
    // The class caches and the published globals start out empty; they are filled when a reload
    // succeeds in loading the engine module.
    ClearCommonScriptingClasses(m_CommonClasses);
    PublishClassIDToClassTable();
    s_ClassIDToVTableStorage = nullptr;
    s_ClassIDToVTableCount = 0;
}

MonoManager::~MonoManager()
{
    UnpublishClassIDToClassTable();
    // The globals are reset only when they are empty or point at this manager's own table. If
    // another manager has published its table since, that one stays in place.
    if (s_ClassIDToVTableStorage == nullptr || s_ClassIDToVTableStorage == m_ClassIDToVTable.data())
    {
        s_ClassIDToVTableStorage = nullptr;
        s_ClassIDToVTableCount = 0;
    }
    // The provider part is destroyed before the scripting-manager part that uses it.
    GetScriptingTypeRegistry().Clear();
    SetScriptingTypeProvider(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stored form

template <class TransferFunction>
void MonoManager::TransferScripts(TransferFunction& transfer)
{
    // The set goes through the passes as a sequence of references under the type "set": the same
    // 32-bit count and reference pairs, without requiring the script class here.
    std::vector<ScriptReference> references;
    // Writing and remapping passes both start from the current set; a reading pass starts with an
    // empty list that the transfer fills.
    if constexpr (!TransferFunction::IsReading())
    {
        references.reserve(m_Scripts.size());
        for (const PPtr<MonoScript>& script : m_Scripts)
            references.push_back(ScriptReference {script.GetInstanceID()});
    }
    transfer.TransferWithTypeString(references, "m_Scripts", "set");
    // A remapping pass changes the IDs in the local list, not in m_Scripts, so the set is rebuilt
    // from the list just as after reading. Duplicate IDs collapse into one entry on insertion.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Scripts.clear();
        for (const ScriptReference& reference : references)
            m_Scripts.insert(PPtr<MonoScript>(reference.instanceID));
    }
}

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferScripts(transfer);
    // The module names are plain strings with no object references in them, so a remapping pass
    // has nothing to do there.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

// ---------------------------------------------------------------------------------------------
// Module paths and look-ups

std::string MonoManager::GetAssemblyPath(int index) const
{
    // An index out of range gives an empty path, not an error. The name is joined as it stands:
    // IsPlainModuleFileName is applied by the callers that go on to touch the file.
    if (index < 0 || index >= GetAssemblyCount())
        return std::string();
    return JoinPath(kManagedFolder, m_AssemblyNames[static_cast<size_t>(index)]);
}

int MonoManager::GetAssemblyIndex(const char* name) const
{
    // The comparison is exact, including case and the extension, and the first of several equal
    // names wins.
    if (name == nullptr)
        return -1;
    for (int i = 0; i < GetAssemblyCount(); ++i)
    {
        if (m_AssemblyNames[static_cast<size_t>(i)] == name)
            return i;
    }
    return -1;
}

int MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    // Unloaded modules leave null slots in the list, so a search for null would return the index
    // of one of them.
    if (image == nullptr)
        return -1;
    const auto found = std::find(m_ScriptImages.begin(), m_ScriptImages.end(), image);
    return found != m_ScriptImages.end() ? static_cast<int>(found - m_ScriptImages.begin()) : -1;
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    // The image list may be shorter than the name list, since LoadAssemblies grows it only as far
    // as the highest slot it was asked to load. The check is therefore against the images, not the
    // names.
    return index >= 0 && static_cast<size_t>(index) < m_ScriptImages.size() ? m_ScriptImages[static_cast<size_t>(index)] : nullptr;
}

ScriptingClass* MonoManager::GetMonoClass(const char* className, const char* nameSpace, const char* assemblyFileName) const
{
    if (className == nullptr || assemblyFileName == nullptr)
        return nullptr;
    MonoImage* image = nullptr;
    // A listed module is looked up only in its own slot. If it is listed but not loaded, the image
    // is null and the result is null; the runtime's loaded assemblies are not tried.
    const int index = GetAssemblyIndex(assemblyFileName);
    if (index >= 0)
    {
        image = GetAssemblyImage(index);
    }
    else
    {
        // A module the list does not name (a core library module, say): an assembly the runtime
        // has already loaded under that name.
        std::string assemblyName = assemblyFileName;
        // The runtime knows assemblies by name without the extension: "mscorlib.dll" is looked up
        // as "mscorlib". A name without ".dll" is used unchanged.
        const size_t extension = assemblyName.rfind(".dll");
        if (extension != std::string::npos)
            assemblyName.erase(extension);
        if (MonoAssemblyName* parsed = mono_assembly_name_new(assemblyName.c_str()))
        {
            MonoAssembly* assembly = mono_assembly_loaded(parsed);
            // The parse allocates the record and its strings; the free releases only the strings.
            mono_assembly_name_free(parsed);
            mono_free(parsed);
            if (assembly != nullptr)
                image = mono_assembly_get_image(assembly);
        }
    }
    return ClassFromImage(image, nameSpace, className);
}

ScriptingClass* MonoManager::GetEngineClass(const char* name, bool quiet) const
{
    ScriptingClass* klass = ClassFromImage(GetAssemblyImage(kEngineAssemblyIndex), kEngineNamespace, name);
    if (klass == nullptr && !quiet)
    {
        ORVEL_ERROR("Mono Class %s couldn't be found! This might lead to random crashes later on!",
                    name != nullptr ? name : "");
    }
    return klass;
}

ScriptingClass* MonoManager::FindClass(const char* /*assemblyName*/, const char* nameSpace, const char* name)
{
    // The assembly name is ignored. The core library is searched first and then the modules in
    // list order, so when two modules hold the same class, the one with the lower index wins.
    if (name == nullptr || !IsMonoRuntimeInitialized())
        return nullptr;
    if (ScriptingClass* klass = ClassFromImage(mono_get_corlib(), nameSpace, name))
        return klass;
    for (MonoImage* image : m_ScriptImages)
    {
        if (ScriptingClass* klass = ClassFromImage(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading the modules

MonoManager::AssemblyMask MonoManager::GetAvailableDllAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    // The engine module is marked without a file check, so a missing one is attempted and reported
    // as a load failure. A script module whose file is missing is left out of the mask and so is
    // skipped without a report. Other slots below kFirstScriptAssemblyIndex stay false.
    if (!mask.empty())
        mask[kEngineAssemblyIndex] = true;
    for (size_t i = kFirstScriptAssemblyIndex; i < m_AssemblyNames.size(); ++i)
        mask[i] = IsPlainModuleFileName(m_AssemblyNames[i]) && FileExists(GetAssemblyPath(static_cast<int>(i)));
    return mask;
}

// Loads the modules selected by the mask and returns 1 if any of them failed, otherwise 0. One
// failure does not stop the loop, so the remaining modules are still loaded and each failure is
// reported.
int MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    bool engineModuleProcessed = false;
    bool anyFailed = false;
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        // A mask shorter than the name list counts as false for the rest: with two entries and
        // five names, modules 2 to 4 are not loaded. A slot that is not selected loses the image
        // it held.
        if (i >= mask.size() || !mask[i])
        {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        // Grows just far enough for this slot. If the list is empty and slot 3 is the first one
        // selected, it becomes four long with slots 0 to 2 null, so indices keep matching the
        // names.
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        // The engine modules stay loaded once loaded; script modules are loaded every time.
        if (i < kFirstScriptAssemblyIndex && m_ScriptImages[i] != nullptr)
            continue;
        m_ScriptImages[i] = nullptr;

        const std::string relativePath = GetAssemblyPath(static_cast<int>(i));
        // Set only after the check above for an already loaded engine module. The second pass of a
        // reload skips that module, so the start-up calls below are not repeated for it.
        if (i < kFirstScriptAssemblyIndex)
            engineModuleProcessed = true;
        MonoImage* image = nullptr;
        if (IsPlainModuleFileName(m_AssemblyNames[i]))
        {
            std::string reason;
            image = LoadManagedModuleFile(relativePath, MakeAbsolutePath(relativePath), reason);
        }
        else
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "MonoManager: the module name \"%s\" is not a file name inside \"%s\"; it is not loaded",
                               m_AssemblyNames[i].c_str(), kManagedFolder);
        // Stored before the calls below, because the engine look-ups search this list; a failed
        // load leaves null in the slot.
        m_ScriptImages[i] = image;
        if (image == nullptr)
        {
            ReportModuleLoadFailure(relativePath, GetInstanceID());
            anyFailed = true;
        }
    }
    // Only a loaded engine module has the handler to register.
    if (engineModuleProcessed && GetAssemblyImage(kEngineAssemblyIndex) != nullptr)
    {
        CallStaticMethodInEngine("UnhandledExceptionHandler", "RegisterUECatcher", nullptr);
        // Then the class library's console output goes to the engine log, once per load. An engine
        // module without the start-up entry (a partial one of a test), or a program without the
        // writer's native body, keeps the runtime's own console.
        if (FindStaticMethodInEngineNamespaces("ManagedLibraryStartup", "Init") != nullptr &&
            FindRegisteredInternalCall("OrvelEngine.OrvelLogWriter::WriteStringToOrvelLog") != nullptr)
            CallStaticMethodInEngine("ManagedLibraryStartup", "Init", nullptr);
    }
    return anyFailed ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The reload

void MonoManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_LastReloadResult = Reload();
}

int MonoManager::Reload()
{
    if (!IsMonoRuntimeInitialized())
    {
        // A program that registers the engine's classes without starting the runtime (a tool, a
        // test of another subsystem) has no scripts: say so once and load nothing.
        PrintToConsole("MonoManager: the scripting runtime is not running; no script modules are loaded\n");
        return kReloadEngineModuleFailed;
    }
    // Carries the start time and the released instance IDs from the first half to the second.
    ReloadRecord record;
    // A failure of the engine module ends the reload here, before any script module is loaded.
    // Failures of script modules come back later, through the result of EndReloadAssembly.
    if (BeginReloadAssembly(record) == kReloadEngineModuleFailed)
        return kReloadEngineModuleFailed;
    return EndReloadAssembly(record, GetAvailableDllAssemblyMask());
}

int MonoManager::BeginReloadAssembly(ReloadRecord& record)
{
    PrintToConsoleAbout(kConsoleTopicStartup, "Begin MonoManager ReloadAssembly\n");
    // The loading thread may be reading objects whose scripts are about to change.
    if (HasPreloadManager())
    {
        // Waiting comes before stopping, so that operations already queued are finished rather
        // than dropped.
        GetPreloadManager().WaitForAllOperations();
        GetPreloadManager().Stop();
    }
    record.startTicks = GetMonotonicTicks();

    if (!m_ScriptImages.empty())
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Reload Assembly may not be called multiple times in the player");

    // Release the script instances, in script execution order (then by instance ID).
    dynamic_array<int> behaviourIDs(kMemTempAlloc);
    Object::FindAllDerivedObjects(kMonoBehaviourClassID, &behaviourIDs, true);
    record.releasedBehaviourIDs.assign(behaviourIDs.begin(), behaviourIDs.end());
    const MonoManagerReloadHooks* hooks = GetMonoManagerReloadHooks();
    if (hooks != nullptr && hooks->getScriptExecutionOrder != nullptr)
    {
        // Pairs sort by execution order first and instance ID second: (100, 7), (0, 12) and (0, 5)
        // give the release order 5, 12, 7. An ID with no object behind it counts as order 0.
        std::vector<std::pair<int, int>> ordered;
        ordered.reserve(record.releasedBehaviourIDs.size());
        for (int instanceID : record.releasedBehaviourIDs)
        {
            Object* behaviour = Object::IDToPointer(instanceID);
            ordered.emplace_back(behaviour != nullptr ? hooks->getScriptExecutionOrder(behaviour) : 0, instanceID);
        }
        std::sort(ordered.begin(), ordered.end());
        for (size_t i = 0; i < ordered.size(); ++i)
            record.releasedBehaviourIDs[i] = ordered[i].second;
    }
    if (hooks != nullptr && hooks->releaseScriptInstance != nullptr)
    {
        for (int instanceID : record.releasedBehaviourIDs)
        {
            // Looked up again by ID instead of keeping the pointer from the sorting loop, so an
            // object that is gone by its turn is skipped.
            if (Object* behaviour = Object::IDToPointer(instanceID))
                hooks->releaseScriptInstance(behaviour);
        }
    }

    // No wrapper survives into the new modules.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(0, &objects, false);
    for (Object* object : objects)
    {
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);
    }

    // The animation field tables of script classes name classes that are about to be replaced.
    FlushScriptFieldTables();
    ClearCommonScriptingClasses(m_CommonClasses);
    GetScriptingMethodRegistry().UnloadAllMethods();
    GetScriptingTypeRegistry().Clear();
    // The engine slot has to be null before the load below; LoadAssemblies would otherwise take
    // the engine module as already loaded and keep the old image.
    std::fill(m_ScriptImages.begin(), m_ScriptImages.end(), nullptr);

    InstallRuntimeSecuritySettings();

    // The engine module goes first and alone, so that its failure is known before any script
    // module is tried.
    AssemblyMask engineOnly(2, false);
    engineOnly[kEngineAssemblyIndex] = true;
    LoadAssemblies(engineOnly);
    // A full collection, run after the wrappers and script instances have been let go, so that
    // what they alone kept alive can be freed now.
    mono_gc_collect(mono_gc_max_generation());

    if (GetAssemblyImage(kEngineAssemblyIndex) == nullptr)
    {
        // An empty module list names no engine module at all: that is a failure of it too (the
        // loop above reported nothing, so say it here).
        if (m_AssemblyNames.empty())
            ORVEL_ERROR_OBJECT(
                GetInstanceID(),
                "MonoManager: the module list is empty; the engine module is not loaded and scripts cannot run");
        for (size_t i = 0; i < m_ScriptImages.size() && i < kFirstScriptAssemblyIndex; ++i)
            m_ScriptImages[i] = nullptr;
        // Without this, class-ID look-ups would go on returning classes and vtables from the
        // tables of an earlier load.
        ClearModuleTables();
        return kReloadEngineModuleFailed;
    }
    return kReloadSucceeded;
}

int MonoManager::EndReloadAssembly(const ReloadRecord& record, const AssemblyMask& mask)
{
    const int result = LoadAssemblies(mask);
    // The tables come after the loading because they are built from the classes of the loaded
    // modules. SetupCommonClasses comes last since it runs managed code.
    RebuildClassIDToVTable();
    SetupCommonClasses();

    // These two checks only log; the result of the reload stays that of LoadAssemblies.
    if (Object::FindAllDerivedObjects(kMonoBehaviourClassID, nullptr, false) != 0)
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0");
    if (Object::FindAllDerivedObjects(kMonoScriptClassID, nullptr, false) != 0)
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");

    // The time runs from the first half's start mark, taken after the wait for the loading thread,
    // so that wait is not counted. A difference of 2,500,000,000 nanoseconds prints as 2.500
    // seconds.
    const double seconds = static_cast<double>(TicksToNanoseconds(GetMonotonicTicks() - record.startTicks)) * 1e-9;
    PrintToConsoleAbout(kConsoleTopicStartup, "- Completed reload, in %6.3f seconds\n", seconds);
    return result;
}

void MonoManager::ClearModuleTables()
{
    // The tables are emptied before the globals are published, so that what gets published is a
    // null pointer with a count of 0 and not the address of old entries.
    ClearClassTables();
    m_ClassIDToVTable.clear();
    PublishFastPathGlobals();
    // The animation field tables of script classes name classes that are now gone.
    FlushScriptFieldTables();
    ClearCommonScriptingClasses(m_CommonClasses);
}

// ---------------------------------------------------------------------------------------------
// Class tables

void MonoManager::PublishFastPathGlobals()
{
    // Must follow every change to m_ClassIDToVTable: the global holds the vector's raw data
    // address, which is stale once the vector reallocates.
    PublishClassIDToClassTable();
    s_ClassIDToVTableStorage = m_ClassIDToVTable.empty() ? nullptr : m_ClassIDToVTable.data();
    s_ClassIDToVTableCount = static_cast<int>(m_ClassIDToVTable.size());
}

// Rebuilding the class table through this name also rebuilds the vtables, so the two tables cannot
// drift apart in length or content.
void MonoManager::RebuildClassIDToScriptingClass() { RebuildClassIDToVTable(); }

void MonoManager::RebuildClassIDToVTable()
{
    // The base class is named explicitly; the plain name would call the method above, which calls
    // back here without end.
    ScriptingManager::RebuildClassIDToScriptingClass();
    // Same length as the class table, all null at first. An ID without a class, or every ID when
    // there is no domain, keeps null, and creating an object for it gives null.
    m_ClassIDToVTable.assign(m_ClassIDToClass.size(), nullptr);
    MonoDomain* domain = mono_domain_get();
    for (size_t classID = 0; classID < m_ClassIDToClass.size(); ++classID)
    {
        if (ScriptingClass* klass = m_ClassIDToClass[classID]; klass != nullptr && domain != nullptr)
            m_ClassIDToVTable[classID] = mono_class_vtable(domain, ToMonoClass(klass));
    }
    PublishFastPathGlobals();
}

MonoVTable* MonoManager::GetClassIDToVTable(int classID) const
{
    return classID >= 0 && static_cast<size_t>(classID) < m_ClassIDToVTable.size() ? m_ClassIDToVTable[static_cast<size_t>(classID)]
                                                                                 : nullptr;
}

void MonoManager::SetupCommonClasses()
{
    // This manager is passed as the source of the class look-ups, so the modules have to be in
    // m_ScriptImages by now.
    FillCommonScriptingClasses(m_CommonClasses, *this);
    if (m_CommonClasses.setProjectFolder == nullptr)
        return;
    // Stack traces name script files relative to the project folder.
    std::string folder = GetBaseFolder();
    // A base folder "/game" is passed on as "/game/", so that cutting the prefix off a script path
    // leaves no leading slash. An empty folder stays empty, as a lone "/" would mean the file
    // system's root.
    if (!folder.empty())
        folder += "/";
    if (!CheckThreadAttachedToScriptingRuntime())
        return;
    ScriptingInvocation invocation(m_CommonClasses.setProjectFolder);
    invocation.arguments.AddString(folder.c_str());
    invocation.Invoke();
}

// ---------------------------------------------------------------------------------------------
// Registration

void MonoManager::RegisterClass()
{
    // The parent class must be registered before a class that names it as its base; the check
    // avoids registering it twice.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(MonoManager),
                              &ProduceObjectOfClass<MonoManager>, false);
}

void MonoManager::RegisterClassID() { RegisterClassCallbacks(kClassID, &MonoManager::RegisterClass, nullptr, nullptr, nullptr); }

MonoManager* GetMonoManagerPtr()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kMonoManager);
    // The context slot holds a general GameManager pointer, so the class ID is checked before the
    // static cast; a manager of another class gives null.
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), MonoManager::kClassID))
        return nullptr;
    return static_cast<MonoManager*>(manager);
}

// Needs a registered manager, as it dereferences the pointer unchecked. Code that may run without
// one calls GetMonoManagerPtr and tests for null.
MonoManager& GetMonoManager() { return *GetMonoManagerPtr(); }

ScriptingClass* GetEngineClass(const char* name, bool quiet)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetEngineClass(name, quiet) : nullptr;
}

ScriptingObjectPtr CreateScriptingObjectForClassID(int classID)
{
    // Before the first load and after a failed one the count is 0, so every ID is turned away here
    // and the storage pointer is not read.
    if (classID < 0 || classID >= s_ClassIDToVTableCount)
        return nullptr;
    MonoVTable* vtable = s_ClassIDToVTableStorage[classID];
    // Allocates the object from its vtable without running a managed constructor; the fields are
    // zero until the caller sets them.
    return vtable != nullptr ? mono_object_new_specific(vtable) : nullptr;
}

ScriptingClass* ScriptingClassForClassID(int classID)
{
    if (classID < 0 || classID >= s_ClassIDToVTableCount)
        return nullptr;
    MonoVTable* vtable = s_ClassIDToVTableStorage[classID];
    return vtable != nullptr ? FromMonoClass(mono_vtable_class(vtable)) : nullptr;
}

ScriptingRuntimeMethodPtr FindStaticMethodInEngineNamespaces(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || className == nullptr || methodName == nullptr)
        return nullptr;
    for (const char* nameSpace : {"OrvelEngine", "OrvelEditor", "OrvelEditorInternal"})
    {
        // The first namespace that has the class decides. If the method is missing there, the
        // result is null and the other namespaces are not tried. The -1 accepts any number of
        // parameters, so an overloaded name does not select a particular overload.
        if (ScriptingClass* klass = manager->FindClass(nullptr, nameSpace, className))
            return mono_class_get_method_from_name(ToMonoClass(klass), methodName, -1);
    }
    return nullptr;
}

void SetMonoManagerReloadHooks(const MonoManagerReloadHooks* hooks)
{
    s_HasReloadHooks = hooks != nullptr;
    // The struct is copied, so the caller's own need not outlive this call. Null puts back empty
    // hooks, and a reload then releases no script instances.
    s_ReloadHooks = hooks != nullptr ? *hooks : MonoManagerReloadHooks();
}

const MonoManagerReloadHooks* GetMonoManagerReloadHooks() { return s_HasReloadHooks ? &s_ReloadHooks : nullptr; }
