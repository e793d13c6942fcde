/*
 * Ties engine class IDs to the managed classes that wrap them, and owns the type and method
 * registries. Construction builds the registries, enters the manager in its context slot and
 * installs free functions through which lower layers reach them. A rebuild fills a table indexed
 * by class ID and, for the way back, a vector sorted by class pointer. File-level globals mirror
 * the first table's storage, so a change that may move or empty it must be followed by a new
 * publish.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingMethodFactory.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"

namespace
{
ScriptingClass* const* s_ClassIDToClassStorage = nullptr;
int s_ClassIDToClassCount = 0;

// The services the primitives and the invocation layer below ask of the manager; each reaches
// the manager in slot 5 at the time of the call.
ScriptingMethod* ServiceGetMethodFromRuntimeMethod(ScriptingRuntimeMethodPtr method)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetScriptingMethodRegistry().GetMethodFromRuntimeMethod(method) : nullptr;
}

ScriptingMethod* ServiceGetMethod(ScriptingClass* klass, const char* name, int searchFlags)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetScriptingMethodRegistry().GetMethod(klass, name, searchFlags) : nullptr;
}

ScriptingClass* ServiceGetClassFromRuntimeType(ScriptingTypePtr type)
{
    if (type == nullptr)
        return nullptr;
    ScriptingClass* klass = FromMonoClass(mono_class_from_mono_type(type));
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Unlike the look-ups above, this one still has an answer without a manager: the class as the
    // runtime gave it.
    return manager != nullptr ? manager->GetScriptingTypeRegistry().GetClass(klass) : klass;
}

ScriptingMethod* ServiceGetExtractStringFromExceptionInternal()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().extractStringFromExceptionInternal : nullptr;
}

ScriptingMethod* ServiceGetPostprocessStacktrace()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().postprocessStacktrace : nullptr;
}

void RegisterManagerServices()
{
    ScriptingManagerServices services;
    services.getMethodFromRuntimeMethod = &ServiceGetMethodFromRuntimeMethod;
    services.getMethod = &ServiceGetMethod;
    services.getClassFromRuntimeType = &ServiceGetClassFromRuntimeType;
    services.findStaticMethodInEngineNamespaces = &FindStaticMethodInEngineNamespaces;
    services.getExtractStringFromExceptionInternal = &ServiceGetExtractStringFromExceptionInternal;
    services.getPostprocessStacktrace = &ServiceGetPostprocessStacktrace;
    SetScriptingManagerServices(&services);
}
} // namespace

ScriptingManager::ScriptingManager(MemoryLabel label, ObjectCreationMode mode, IScriptingTypeProvider* typeProvider,
                                   std::unique_ptr<IScriptingMethodFactory> methodFactory)
    : GlobalGameManager(label, mode), m_TypeProvider(typeProvider), m_MethodFactory(std::move(methodFactory))
{
    m_TypeRegistry = std::make_unique<ScriptingTypeRegistry>(m_TypeProvider);
    // Keeps raw pointers to the factory and the type registry, so both must exist by now and
    // outlive it.
    m_MethodRegistry = std::make_unique<ScriptingMethodRegistry>(m_MethodFactory.get(), m_TypeRegistry.get());
    SetManagerInContext(ManagerContext::kMonoManager, this);
    RegisterManagerServices();
}

ScriptingManager::~ScriptingManager()
{
    // Has to run while m_ClassIDToClass is alive: the global may point into that vector and would
    // be left on freed storage.
    UnpublishClassIDToClassTable();
    // Another manager made later (a tool's or a test's) may have taken the slot; the services
    // find whichever manager the slot holds, so they go only with the slot's manager.
    if (GetManagerFromContext(ManagerContext::kMonoManager) == this)
        SetScriptingManagerServices(nullptr);
    // The method registry releases its records through the factory, so it goes first. A provider
    // that is part of the derived class has detached itself already (it is destroyed before this
    // part).
    m_MethodRegistry.reset();
    // Left alone, members die in reverse declaration order, which would take the factory before
    // the method registry that still needs it.
    m_TypeRegistry.reset();
    m_MethodFactory.reset();
}

void ScriptingManager::SetScriptingTypeProvider(IScriptingTypeProvider* typeProvider)
{
    m_TypeProvider = typeProvider;
    m_TypeRegistry->SetProvider(typeProvider);
}

void ScriptingManager::PublishClassIDToClassTable()
{
    s_ClassIDToClassStorage = m_ClassIDToClass.empty() ? nullptr : m_ClassIDToClass.data();
    s_ClassIDToClassCount = static_cast<int>(m_ClassIDToClass.size());
}

void ScriptingManager::UnpublishClassIDToClassTable()
{
    // If another manager has published since, the global differs from this vector's storage and is
    // left as it is, so the newer table survives.
    if (s_ClassIDToClassStorage == nullptr || s_ClassIDToClassStorage == m_ClassIDToClass.data())
    {
        s_ClassIDToClassStorage = nullptr;
        s_ClassIDToClassCount = 0;
    }
}

void ScriptingManager::ClearClassTables()
{
    m_ClassIDToClass.clear();
    m_ClassToClassID.clear();
    PublishClassIDToClassTable();
}

// Sizes and publishes an all-null table, then fills it in place; nothing resizes the vector after
// the publish, so the global pointer stays right. Without the managed Object class, all entries
// stay null.
void ScriptingManager::RebuildClassIDToScriptingClass()
{
    dynamic_array<int> classIDs(kMemTempAlloc);
    Object::FindAllDerivedClasses(0, classIDs, false);
    // One more than the highest ID, since IDs serve as indexes: IDs 1, 4 and 20 give 21 entries,
    // the unused ones null. Starting from 1 keeps entry 0 present even with no classes.
    int size = 1;
    for (int classID : classIDs)
        size = std::max(size, classID + 1);

    m_ClassIDToClass.assign(static_cast<size_t>(size), nullptr);
    PublishClassIDToClassTable();
    m_ClassToClassID.clear();

    ScriptingTypeRegistry& types = *m_TypeRegistry;
    ScriptingClass* engineObject = types.GetType(MonoManager::kEngineAssemblyName, MonoManager::kEngineNamespace, "Object");
    // The managed class named like the engine class, accepted only when it is a wrapper class.
    const auto acceptedClassOf = [&](int classID) -> ScriptingClass* {
        if (engineObject == nullptr)
            return nullptr;
        const char* name = Object::ClassIDToString(classID);
        if (name == nullptr || name[0] == '\0')
            return nullptr;
        ScriptingClass* klass = types.GetType(MonoManager::kEngineAssemblyName, MonoManager::kEngineNamespace, name);
        return klass != nullptr && ScriptingClassIsSubclassOfDirect(klass, engineObject) ? klass : nullptr;
    };

    for (int classID : classIDs)
    {
        // Kept apart from entry because an inherited wrapper must not enter the reverse table. If
        // class 20 has none and its base 4 has W, entry 20 becomes W, yet W maps back to 4.
        ScriptingClass* own = acceptedClassOf(classID);
        ScriptingClass* entry = own;
        // An engine class without a managed class of its own is wrapped by its nearest base's.
        for (int base = classID; entry == nullptr && base > 0;)
        {
            const int next = Object::GetSuperClassID(base);
            // A negative or unchanged ID ends the walk; a class given as its own base would
            // otherwise loop forever.
            if (next < 0 || next == base)
                break;
            base = next;
            entry = acceptedClassOf(base);
        }
        m_ClassIDToClass[static_cast<size_t>(classID)] = entry;
        if (own == nullptr)
            continue;
        // Inserting at the lower bound keeps the vector sorted by pointer, as the binary search in
        // ScriptingClassToClassID requires. If two IDs share a managed class, the later one in
        // classIDs wins.
        const auto position = std::lower_bound(m_ClassToClassID.begin(), m_ClassToClassID.end(), own,
                                               [](const auto& pair, ScriptingClass* klass) { return pair.first < klass; });
        if (position != m_ClassToClassID.end() && position->first == own)
            position->second = classID;
        else
            m_ClassToClassID.insert(position, {own, classID});
    }
}

// Matches the exact class: a subclass of a wrapper is not traced to its base. Null gives -1 too,
// as the rebuild enters no null class.
int ScriptingManager::ScriptingClassToClassID(ScriptingClass* klass) const
{
    const auto position = std::lower_bound(m_ClassToClassID.begin(), m_ClassToClassID.end(), klass,
                                           [](const auto& pair, ScriptingClass* key) { return pair.first < key; });
    return position != m_ClassToClassID.end() && position->first == klass ? position->second : -1;
}

ScriptingObjectPtr ScriptingManager::CreateManagedObject(ScriptingClass* klass) const
{
    return klass != nullptr ? ScriptingInstantiateObject(klass) : nullptr;
}

MonoScriptCache* ScriptingManager::FindScriptCache(uint32_t key) const
{
    const auto found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

MonoScriptCache* ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return nullptr;
    // An existing entry is left alone, so callers must go on with the returned cache, which may
    // not be theirs. No reference is added here; the one ReleaseScriptCacheIfUnused drops must
    // already be counted.
    return m_ScriptCaches.emplace(cache->GetKey(), cache).first->second;
}

void ScriptingManager::ReleaseScriptCacheIfUnused(uint32_t key)
{
    const auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end() || found->second->GetRefCount() > 1)
        return;
    MonoScriptCache* cache = found->second;
    // Erased before the release so that the map does not hold a pointer to a destroyed cache;
    // erasing invalidates found, hence the copy above.
    m_ScriptCaches.erase(found);
    cache->Release();
}

ScriptingManager* GetScriptingManagerPtr()
{
    // A class-ID test (one matrix bit) rather than a dynamic_cast: this is on the path of every
    // registry look-up that the layers below make.
    GameManager* manager = GetManagerFromContext(ManagerContext::kMonoManager);
    if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), MonoManager::kClassID))
        return nullptr;
    return static_cast<MonoManager*>(manager);
}

ScriptingManager& GetScriptingManager() { return *GetScriptingManagerPtr(); }

// The pointer holds until the next rebuild, clear or destruction of the manager, so fetch it anew
// and check the ID against the table size.
ScriptingClass* const* GetClassIDToScriptingClassTable() { return s_ClassIDToClassStorage; }

int GetClassIDToScriptingClassTableSize() { return s_ClassIDToClassCount; }
