#include "Runtime/Mono/AssetBundleBindings.h"

#include <string>

#include "Runtime/Mono/ManagedAsyncOperation.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/AssetBundleCreateOperation.h"
#include "Runtime/Serialization/Loading/AssetBundleLoadOperation.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.

// The bundle the request made: through the id map, else loaded by the persistent manager; null
// while there is none.
MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    auto* operation = GetRef<AssetBundleCreateOperation>(self);
    Object* object = PPtr<Object>(operation->GetAssetBundleInstanceID()).Get();
    if (object == nullptr || object->GetClassID() != AssetBundle::kClassID)
        return nullptr;
    return ToMonoObject(GetOrCreateManagedWrapperDirect(object));
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    GetRef<AssetBundleCreateOperation>(self)->DisableCompatibilityChecks();
}

// Null when the file does not open as an uncompressed bundle (the loader reports why).
MonoObject* AssetBundle_CreateFromFile(MonoString* path)
{
    if (path == nullptr)
        return nullptr;
    const std::string file = ManagedStringArgToStdString(path);
    return ToMonoObject(GetOrCreateManagedWrapperDirect(LoadAssetBundleFromFile(file)));
}

// The first asset stored under the name (any letter case) of the type, or, for a component type,
// the first such component of a game object stored there; null when none.
MonoObject* AssetBundle_Load(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    AssetBundle& bundle = ScriptingObjectToObjectOrRaise<AssetBundle>(self);
    CheckNullPtrOrRaise(type);
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClass* klass =
        manager != nullptr ? GetScriptingClassFromSystemType(manager->GetScriptingTypeRegistry(), type) : nullptr;
    const int classID = EngineClassIDForScriptingClass(klass);
    if (classID < 0)
        return nullptr;
    const std::string assetName = ManagedStringArgToStdString(name);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(bundle.LoadAsset(assetName, classID));
    // Script classes share their engine class: the managed class decides.
    if (wrapper != nullptr && !ScriptingClassIsSubclassOfDirect(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return ToMonoObject(wrapper);
}

// Sets a reference field of a managed object by name (nothing when the class has no such field).
void SetBundleRequestField(MonoObject* request, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(request), name))
        mono_field_set_value(request, field, value);
}

// The engine class the type stands for; -1 for a type that is no engine object's.
int BundleLoadClassID(MonoReflectionType* type)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClass* klass =
        manager != nullptr ? GetScriptingClassFromSystemType(manager->GetScriptingTypeRegistry(), type) : nullptr;
    return EngineClassIDForScriptingClass(klass);
}

// Queues the load with the preload manager and returns its AssetBundleRequest, which names the
// bundle, the asset and the type (its asset is the bundle's Load of them once the load is done).
MonoObject* AssetBundle_LoadAsync(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    AssetBundle& bundle = ScriptingObjectToObjectOrRaise<AssetBundle>(self);
    CheckNullPtrOrRaise(type);
    AssetBundleLoadOperation* operation =
        AssetBundleLoadOperation::Queue(bundle.GetInstanceID(), ManagedStringArgToStdString(name), BundleLoadClassID(type));
    ScriptingObjectPtr managed = NewManagedAsyncOperation(operation, "AssetBundleRequest");
    operation->Release();
    if (managed == nullptr)
        return nullptr;
    MonoObject* request = ToMonoObject(managed);
    SetBundleRequestField(request, "m_AssetBundle", self);
    SetBundleRequestField(request, "m_Path", name);
    SetBundleRequestField(request, "m_Type", type);
    return request;
}

void AssetBundle_Unload(MonoObject* self, uint32_t unloadAllLoadedObjects)
{
    AssetBundle& bundle = ScriptingObjectToObjectOrRaise<AssetBundle>(self);
    UnloadAssetBundle(&bundle, ScriptingBoolArgument(unloadAllLoadedObjects));
}

// Queued with the preload manager; the managed operation holds its own reference.
MonoObject* Resources_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = QueueUnloadUnusedAssets();
    ScriptingObjectPtr managed = NewManagedAsyncOperation(operation);
    operation->Release();
    return ToMonoObject(managed);
}

template <class Function> const void* BundleCall(Function* function) { return reinterpret_cast<const void*>(function); }

const ScriptingInternalCall kAssetBundleInternalCalls[] = {
    {"OrvelEngine.AssetBundleCreateRequest::get_assetBundle", BundleCall(&AssetBundleCreateRequest_get_assetBundle)},
    {"OrvelEngine.AssetBundleCreateRequest::DisableCompatibilityChecks", BundleCall(&AssetBundleCreateRequest_DisableCompatibilityChecks)},
    {"OrvelEngine.AssetBundle::CreateFromFile", BundleCall(&AssetBundle_CreateFromFile)},
    {"OrvelEngine.AssetBundle::Load", BundleCall(&AssetBundle_Load)},
    {"OrvelEngine.AssetBundle::Unload", BundleCall(&AssetBundle_Unload)},
    {"OrvelEngine.AssetBundle::LoadAsync", BundleCall(&AssetBundle_LoadAsync)},
    {"OrvelEngine.Resources::UnloadUnusedAssets", BundleCall(&Resources_UnloadUnusedAssets)},
};
} // namespace

ScriptingInternalCallTable GetAssetBundleInternalCalls()
{
    return {kAssetBundleInternalCalls, static_cast<int>(sizeof(kAssetBundleInternalCalls) / sizeof(kAssetBundleInternalCalls[0]))};
}
