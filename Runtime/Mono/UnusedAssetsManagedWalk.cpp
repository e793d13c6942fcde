/*
 * Gives the unused-asset unload the functions with which it searches the managed heap and reads
 * script behaviours. Registration enters them into the shared hook table, and the walk made by the
 * begin function travels as an opaque pointer through the statics and root functions to the end
 * function, which frees it. For an object of a registered class, a map keyed by class tells where
 * the native record's address lies and which function passes on its references.
 */
#include "Runtime/Mono/UnusedAssetsManagedWalk.h"

#include <unordered_map>

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoLiveness.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
struct ReportedClass
{
    LivenessReportedRecordTransfer transfer;
    // Offset of the first instance field (the native record's address); -1 when the class has
    // none that can hold an address.
    int32_t recordOffset;
};

// The map is built on the first call, so it exists whichever registration comes first.
std::unordered_map<MonoClass*, ReportedClass>& ReportedClasses()
{
    static std::unordered_map<MonoClass*, ReportedClass> classes;
    return classes;
}

// The first instance field found settles the answer: if it is an int or an object reference the
// result is -1, even when a later field is a pointer. A base is looked at only when the levels
// below it declare no instance field.
int32_t FirstAddressFieldOffset(MonoClass* klass)
{
    // The first instance field of the class or, failing that, of its bases, when it can hold an
    // address.
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(level, &iterator))
        {
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0)
                continue;
            const int type = mono_type_get_type(mono_field_get_type(field));
            // A 64-bit integer counts as an address only where pointers have 8 bytes; on a 32-bit
            // build a leading long field gives -1.
            const bool holdsAddress = type == MONO_TYPE_I || type == MONO_TYPE_U || type == MONO_TYPE_PTR ||
                                      (sizeof(void*) == 8 && (type == MONO_TYPE_I8 || type == MONO_TYPE_U8));
            return holdsAddress ? static_cast<int32_t>(mono_field_get_offset(field)) : -1;
        }
    }
    return -1;
}

void* BeginManagedWalk(int capacity, ManagedWalkBatchCallback callback, void* userData)
{
    // Without the engine's Object class there are no wrappers to find, and a walk without a filter
    // would report objects that are no wrappers.
    ScriptingClass* engineObject = GetLoadedEngineModuleClass("OrvelEngine", "Object");
    if (engineObject == nullptr)
        return nullptr;
    return orvel_liveness_new(engineObject, capacity, callback, userData);
}

void WalkFromStatics(void* walk) { orvel_liveness_from_statics(static_cast<orvel_liveness*>(walk)); }

void WalkFromRoot(ManagedObjectPtr root, void* walk) { orvel_liveness_from_root(root, static_cast<orvel_liveness*>(walk)); }

void EndManagedWalk(void* walk) { orvel_liveness_free(static_cast<orvel_liveness*>(walk)); }

int GetWrapperInstanceID(ManagedObjectPtr wrapper) { return ScriptingObjectGetInstanceID(wrapper); }

void TransferReportedObjectReferences(ManagedObjectPtr object, PPtrRemapTransfer& transfer)
{
    if (object == nullptr)
        return;
    auto found = ReportedClasses().find(mono_object_get_class(ToMonoObject(object)));
    if (found == ReportedClasses().end() || found->second.recordOffset < 0)
        return;
    // Mono's field offsets count from the start of the object, header included, so the offset is
    // added to the object's own address.
    void* record = *reinterpret_cast<void* const*>(static_cast<char*>(object) + found->second.recordOffset);
    if (record != nullptr)
        found->second.transfer(record, transfer);
}

// Tests the class id for equality, so an object with another id, even a derived class's, gives
// null, as a null object does.
MonoBehaviour* AsMonoBehaviour(Object* object)
{
    return object != nullptr && object->GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(object) : nullptr;
}

int GetBehaviourScriptInstanceID(Object* behaviour)
{
    MonoBehaviour* monoBehaviour = AsMonoBehaviour(behaviour);
    return monoBehaviour != nullptr ? monoBehaviour->GetScript().GetInstanceID() : 0;
}

// Visits the script instance first, then the coroutine enumerators. The next link is read after
// the visit, so the callback must not free or unlink the node it is called for.
void ForEachBehaviourManagedRoot(Object* behaviour, void (*visit)(ManagedObjectPtr root, void* context), void* context)
{
    MonoBehaviour* monoBehaviour = AsMonoBehaviour(behaviour);
    if (monoBehaviour == nullptr || visit == nullptr)
        return;
    if (ScriptingObjectPtr instance = monoBehaviour->GetInstance())
        visit(instance, context);
    CoroutineListNode& head = monoBehaviour->GetCoroutineList();
    // The list is a ring closed by the head, which is not a coroutine itself and so must not reach
    // the cast below. A null link ends the loop as well.
    for (CoroutineListNode* node = head.m_Next; node != nullptr && node != &head; node = node->m_Next)
    {
        const Coroutine* coroutine = static_cast<const Coroutine*>(node);
        if (coroutine->m_CoroutineEnumerator != nullptr)
            visit(coroutine->m_CoroutineEnumerator, context);
    }
}

// An object that is no script behaviour has nothing to disable and answers true.
bool CallDisableBeforeUnload(Object* behaviour)
{
    MonoBehaviour* monoBehaviour = AsMonoBehaviour(behaviour);
    return monoBehaviour == nullptr || monoBehaviour->DisableScriptableObject();
}

// Has to test each entry of the hooks: one left out here could still be set when the
// unregistration passes null, and would be lost.
bool IsEmpty(const UnloadUnusedAssetsScriptingHooks& hooks)
{
    return hooks.beginManagedWalk == nullptr && hooks.walkFromStatics == nullptr && hooks.walkFromRoot == nullptr &&
           hooks.endManagedWalk == nullptr && hooks.getWrapperInstanceID == nullptr &&
           hooks.transferReportedObjectReferences == nullptr && hooks.getBehaviourScriptInstanceID == nullptr &&
           hooks.forEachBehaviourManagedRoot == nullptr && hooks.callDisableBeforeUnload == nullptr;
}

template <class Entry> void FillIfNull(Entry& entry, Entry value)
{
    if (entry == nullptr)
        entry = value;
}

// The comparison spares an entry that someone else put in place after the registration.
template <class Entry> void ClearIfOurs(Entry& entry, Entry ours)
{
    if (entry == ours)
        entry = nullptr;
}
} // namespace

void RegisterUnusedAssetsManagedWalk()
{
    const UnloadUnusedAssetsScriptingHooks* current = GetUnloadUnusedAssetsScriptingHooks();
    // Starting from a copy of the current table carries over the entries that others have set.
    UnloadUnusedAssetsScriptingHooks hooks = current != nullptr ? *current : UnloadUnusedAssetsScriptingHooks();
    // The walk is this file's own; the behaviour entries only fill what no one else has.
    hooks.beginManagedWalk = &BeginManagedWalk;
    hooks.walkFromStatics = &WalkFromStatics;
    hooks.walkFromRoot = &WalkFromRoot;
    hooks.endManagedWalk = &EndManagedWalk;
    hooks.getWrapperInstanceID = &GetWrapperInstanceID;
    hooks.transferReportedObjectReferences = &TransferReportedObjectReferences;
    FillIfNull(hooks.getBehaviourScriptInstanceID, &GetBehaviourScriptInstanceID);
    FillIfNull(hooks.forEachBehaviourManagedRoot, &ForEachBehaviourManagedRoot);
    FillIfNull(hooks.callDisableBeforeUnload, &CallDisableBeforeUnload);
    SetUnloadUnusedAssetsScriptingHooks(&hooks);
}

void UnregisterUnusedAssetsManagedWalk()
{
    const UnloadUnusedAssetsScriptingHooks* current = GetUnloadUnusedAssetsScriptingHooks();
    if (current == nullptr)
        return;
    UnloadUnusedAssetsScriptingHooks hooks = *current;
    ClearIfOurs(hooks.beginManagedWalk, &BeginManagedWalk);
    ClearIfOurs(hooks.walkFromStatics, &WalkFromStatics);
    ClearIfOurs(hooks.walkFromRoot, &WalkFromRoot);
    ClearIfOurs(hooks.endManagedWalk, &EndManagedWalk);
    ClearIfOurs(hooks.getWrapperInstanceID, &GetWrapperInstanceID);
    ClearIfOurs(hooks.transferReportedObjectReferences, &TransferReportedObjectReferences);
    ClearIfOurs(hooks.getBehaviourScriptInstanceID, &GetBehaviourScriptInstanceID);
    ClearIfOurs(hooks.forEachBehaviourManagedRoot, &ForEachBehaviourManagedRoot);
    ClearIfOurs(hooks.callDisableBeforeUnload, &CallDisableBeforeUnload);
    SetUnloadUnusedAssetsScriptingHooks(IsEmpty(hooks) ? nullptr : &hooks);
}

// Registering a class again replaces its function. A class without a usable first field is still
// marked, but TransferReportedObjectReferences then stops at its offset of -1.
void RegisterLivenessReportedClass(ScriptingClass* klass, LivenessReportedRecordTransfer transfer)
{
    if (klass == nullptr || transfer == nullptr)
        return;
    MonoClass* monoClass = ToMonoClass(klass);
    // Entered before the class is marked, so that a marked class can be found in the map.
    ReportedClasses()[monoClass] = ReportedClass{transfer, FirstAddressFieldOffset(monoClass)};
    orvel_liveness_mark_class_reported(klass);
}
