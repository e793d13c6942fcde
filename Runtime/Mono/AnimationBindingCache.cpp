/*
 * Turns animation bindings, which name a property by class, attribute hash and transform, into
 * bound values that curves can be sampled from and written to. Binding picks one of several
 * routes: the active state of a game object, a registered custom binding, or a field found in a
 * hash-sorted table built from an object's type tree. Native tables are kept per class ID until
 * the cache dies; script tables are kept per managed class and can be flushed earlier. A bound
 * value is then read or written through its kind, without looking at the tables again. The single
 * cache must be initialised before anything binds and is torn down by the matching clean-up.
 */
#include "Runtime/Mono/AnimationBindingCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/WebFile.h"

// By default the serialized path and the curve attribute are the same text, so this and the
// reverse mapping below copy it unchanged. Only a null path is refused, and the output string is
// then left as it was.
bool IAnimationBinding::SerializedPropertyPathToCurveAttribute(Object& /*target*/, const char* propertyPath,
                                                                std::string& outAttribute) const
{
    if (propertyPath == nullptr)
        return false;
    outAttribute = propertyPath;
    return true;
}

bool IAnimationBinding::CurveAttributeToSerializedPath(const BoundValue& /*bound*/, const std::string& attribute,
                                                       std::string& outPath) const
{
    outPath = attribute;
    return true;
}

// ---- CRC-32 ---------------------------------------------------------------------------------

uint32_t CRC32ExtendState(uint32_t state, const void* data, size_t length)
{
    // Returns the running state without the final complement, so a caller can go on extending it
    // with more text.
    return ::CRC32Update(state, data, length);
}

// Gives the same value as the field walk for the same path: start from the empty state, feed the
// characters, complement once at the end. A null text hashes like an empty one.
uint32_t ComputeAnimationAttributeHash(const char* text)
{
    if (text == nullptr)
        text = "";
    return ~CRC32ExtendState(kCRC32EmptyState, text, std::strlen(text));
}

// ---- Field tables ---------------------------------------------------------------------------

namespace
{
AnimationBindingCache* s_AnimationBindingCache = nullptr;

// State carried through the recursion over a type tree: where offsets are measured from, and the
// entries gathered so far.
struct AnimatableFieldWalk
{
    // The managed instance whose fields the tree describes, and its byte size; null for a native
    // object (whose tree carries byte offsets of its own).
    const char* instance = nullptr;
    // Stays 0 without an instance. With an instance and size 0, the range test in
    // AnimatableFieldOffset rejects each field.
    size_t instanceSize = 0;
    std::vector<BindingFieldTable::Entry> entries;
};

// Decides from type name and flags whether a node can take a curve. A UInt8 counts as a bool only
// when its flag says so; ints, strings and structs come out unbound. The don't-animate flag is
// tested first, so it wins over the type.
int32_t AnimatableFieldKind(const TypeTree& node)
{
    if ((node.m_MetaFlags & kMetaDontAnimate) != 0)
        return kBoundKindUnbound;
    if (node.m_TypeName == "float")
        return kBoundKindFloatField;
    if (node.m_TypeName == "bool")
        return kBoundKindBoolField;
    if (node.m_TypeName == "UInt8" && (node.m_MetaFlags & kMetaTreatIntegerValueAsBoolean) != 0)
        return kBoundKindBoolField;
    return kBoundKindUnbound;
}

// Yields the byte offset from the object's start, or -1 when the field has no address that can be
// reached from there.
int32_t AnimatableFieldOffset(const TypeTree& node, const AnimatableFieldWalk& walk)
{
    if (walk.instance == nullptr)
        return node.m_ByteOffset;
    if (node.m_DirectData == nullptr)
        return -1;
    // As unsigned integers: a field stored outside the instance (the behaviour's native fields, an
    // array element's scratch copy) gives a difference beyond the size, never a negative offset.
    const uintptr_t difference = reinterpret_cast<uintptr_t>(node.m_DirectData) - reinterpret_cast<uintptr_t>(walk.instance);
    // With an instance of 40 bytes, a field at instance + 24 gives 24. One lying 8 bytes before
    // the instance wraps round to a huge number and gives -1.
    return difference < walk.instanceSize ? static_cast<int32_t>(difference) : -1;
}

// Hashes dotted paths incrementally: a node extends its parent's state instead of rehashing the
// whole path. For a field "a" with a child "b", the child continues from the state of "a" with "."
// and "b", which equals hashing "a.b" in one go.
void CollectAnimatableFields(const TypeTree& node, uint32_t parentState, AnimatableFieldWalk& walk)
{
    uint32_t state = parentState;
    // An empty parent state marks a top-level field, which takes no leading dot.
    if (state != kCRC32EmptyState)
        state = CRC32ExtendState(state, ".", 1);
    state = CRC32ExtendState(state, node.m_FieldName.data(), node.m_FieldName.size());

    const int32_t offset = AnimatableFieldOffset(node, walk);
    const int32_t kind = AnimatableFieldKind(node);
    // The complement finishes the hash for the entry only; the children need the uncomplemented
    // state to carry on from.
    if (offset != -1 && kind != kBoundKindUnbound)
        walk.entries.push_back({~state, offset, kind});

    // Children are visited even when the node itself was not recorded, since a struct is no float
    // or bool but may contain some.
    for (const TypeTree& child : node.m_Children)
        CollectAnimatableFields(child, state, walk);
}

// Header and entries share one block, with the entries starting right behind the header, so the
// table is a single allocation with a single owner. An empty table has a null entries pointer and
// a count of 0, which FindField checks for.
BindingFieldTable* AllocateFieldTable(int classID, ScriptingClass* managedClass, const std::vector<BindingFieldTable::Entry>& entries)
{
    const size_t bytes = sizeof(BindingFieldTable) + entries.size() * sizeof(BindingFieldTable::Entry);
    auto* table = static_cast<BindingFieldTable*>(ORVEL_MALLOC_ALIGNED(kMemAnimation, bytes, 16));
    // The block arrives as raw memory and no constructor runs, so the header fields are assigned
    // by hand.
    table->managedClass = managedClass;
    table->classID = classID;
    table->entryCount = static_cast<uint32_t>(entries.size());
    table->entries = entries.empty() ? nullptr : reinterpret_cast<BindingFieldTable::Entry*>(table + 1);
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(BindingFieldTable::Entry));
    return table;
}

void FreeFieldTable(BindingFieldTable* table)
{
    // The entries go with the header, being part of the same block.
    if (table != nullptr)
        ORVEL_FREE(kMemAnimation, table);
}

// The table of an object: its type tree's animatable fields. For a script behaviour the tree
// describes its managed instance, whose field addresses give the offsets.
BindingFieldTable* BuildFieldTable(int classID, ScriptingObjectPtr instance, ScriptingClass* managedClass, Object& object)
{
    TypeTree tree;
    BuildTypeTree(object, tree, 0);
    size_t instanceSize = 0;
    if (instance != nullptr && managedClass != nullptr)
    {
        // Mono's instance size includes the object header. The offsets are measured from the start
        // of the object too, so the two can be compared directly.
        const int32_t size = mono_class_instance_size(ToMonoClass(managedClass));
        instanceSize = size > 0 ? static_cast<size_t>(size) : 0;
    }
    return BuildBindingFieldTable(tree, classID, managedClass, instance, instanceSize);
}

// The lower bound of the hash among the sorted entries, bound into out when it matches exactly.
int FindField(const BindingFieldTable& table, const GenericBinding& binding, Object& target, void* base, BoundValue& out)
{
    // The binary search depends on the ascending hash order set up by BuildBindingFieldTable. The
    // end test has to come before the hash comparison, because a hash greater than all entries
    // yields the end pointer.
    const BindingFieldTable::Entry* begin = table.entries;
    const BindingFieldTable::Entry* end = begin + table.entryCount;
    const BindingFieldTable::Entry* found = std::lower_bound(
        begin, end, binding.attribute, [](const BindingFieldTable::Entry& entry, uint32_t hash) { return entry.hash < hash; });
    if (begin == nullptr || found == end || found->hash != binding.attribute)
    {
        // A miss resets the kind only; value and target keep whatever the caller had in them.
        out.kind = kBoundKindUnbound;
        return kBoundValueUnbound;
    }
    // The address is resolved here, once. The bound value keeps no link to the table, so flushing
    // tables leaves it usable, but it is good only while the object behind base lives.
    out.value = static_cast<char*>(base) + found->offset;
    out.kind = found->kind;
    out.target = &target;
    return found->kind == kBoundKindFloatField ? kBoundValueTypeFloat : kBoundValueTypeBool;
}

// Null for a binding whose path named no transform, or a transform on no game object.
GameObject* GameObjectOf(Transform* transform) { return transform != nullptr ? transform->GetGameObjectPtr() : nullptr; }

// The script behaviour of the game object whose script is the binding's, when that resolves to a
// MonoScript; null otherwise.
MonoBehaviour* FindBehaviourWithScript(GameObject& gameObject, const PPtr<Object>& scriptReference)
{
    Object* script = scriptReference.Get();
    if (script == nullptr || !IsDerivedFrom(script->GetClassID(), kMonoScriptClassID))
        return nullptr;
    // The class ID alone can't tell script behaviours apart, so the script's instance ID decides.
    // With the same script attached twice, the first component in order is taken.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), kMonoBehaviourClassID))
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
        if (behaviour != nullptr && behaviour->GetScript().GetInstanceID() == script->GetInstanceID())
            return behaviour;
    }
    return nullptr;
}

// The first component derived from the class; null for a class id beyond the class registry (a
// 16-bit field of a file may hold anything).
Object* FindComponentDerivedFrom(GameObject& gameObject, int classID)
{
    if (classID < 0 || classID >= AnimationBindingCache::kNativeTableCount)
        return nullptr;
    return gameObject.GetComponentDerivedFrom(classID);
}

// Treats values within 0.001 of zero as false, on both sides: 0.001 is false, 0.5 and -1 are true.
// A NaN fails both comparisons and is false.
bool IsBoolTrue(float value) { return value > 0.001f || value < -0.001f; }

void FlushGlobalScriptFieldTables() { FlushScriptFieldTables(); }
} // namespace

// The caller owns the returned table and releases it with FreeBindingFieldTable. A null instance
// means the tree's own byte offsets are used and the size is ignored.
BindingFieldTable* BuildBindingFieldTable(const TypeTree& root, int classID, ScriptingClass* managedClass,
                                          const void* instance, size_t instanceSize)
{
    AnimatableFieldWalk walk;
    walk.instance = static_cast<const char*>(instance);
    walk.instanceSize = instance != nullptr ? instanceSize : 0;
    // The root contributes no name: top-level fields hash by their names alone.
    for (const TypeTree& child : root.m_Children)
        CollectAnimatableFields(child, kCRC32EmptyState, walk);
    // FindField's lower bound search relies on this order.
    std::sort(walk.entries.begin(), walk.entries.end(),
              [](const BindingFieldTable::Entry& a, const BindingFieldTable::Entry& b) { return a.hash < b.hash; });
    return AllocateFieldTable(classID, managedClass, walk.entries);
}

void FreeBindingFieldTable(BindingFieldTable* table) { FreeFieldTable(table); }

// ---- The cache ------------------------------------------------------------------------------

AnimationBindingCache::AnimationBindingCache()
    : m_Registrations(kMemDynamicArray)
    , m_CustomBindings(kMemAnimation)
    , m_NativeFieldTables(kMemAnimation)
    , m_ScriptFieldTables(kMemAnimation)
    , m_ActiveStateHash(ComputeAnimationAttributeHash("m_IsActive"))
{
    // Slot 0 exists but is never filled, since custom type 0 stands for "no custom binding". That
    // lets the type index the array directly.
    m_CustomBindings.resize_initialized(kCustomBindingTypeCount, nullptr);
    m_NativeFieldTables.resize_initialized(kNativeTableCount, nullptr);
}

// Frees the field tables only. Custom bindings are held as plain pointers and remain the property
// of whoever registered them.
AnimationBindingCache::~AnimationBindingCache()
{
    for (BindingFieldTable* table : m_NativeFieldTables)
        FreeFieldTable(table);
    FlushScriptFieldTables();
}

// A later registration for the same custom type replaces the earlier pointer. The class ID is only
// recorded; lookup goes by custom type alone.
void AnimationBindingCache::RegisterBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType <= 0 || customType >= kCustomBindingTypeCount)
    {
        ORVEL_ERROR(
            "AnimationBindingCache::RegisterBinding: custom binding type %d lies outside 1..%d; the binding for class %d is ignored",
            customType, kCustomBindingTypeCount - 1, classID);
        return;
    }
    m_Registrations.push_back({classID, customType});
    m_CustomBindings[static_cast<size_t>(customType)] = binding;
}

void AnimationBindingCache::UnregisterBinding(int customType, IAnimationBinding* binding)
{
    // The pointer is compared so that a binding which has already been replaced cannot clear its
    // successor's slot.
    if (customType > 0 && customType < kCustomBindingTypeCount && m_CustomBindings[static_cast<size_t>(customType)] == binding)
        m_CustomBindings[static_cast<size_t>(customType)] = nullptr;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int customType) const
{
    // A custom type is a stored byte (0 to 255); only 25 slots exist.
    if (customType <= 0 || customType >= kCustomBindingTypeCount)
        return nullptr;
    return m_CustomBindings[static_cast<size_t>(customType)];
}

const BindingFieldTable* AnimationBindingCache::GetNativeFieldTable(int classID) const
{
    if (classID < 0 || classID >= kNativeTableCount)
        return nullptr;
    return m_NativeFieldTables[static_cast<size_t>(classID)];
}

// The list must be emptied along with the frees, or the next search would read freed tables.
// Tables are rebuilt on demand by BindScriptField.
void AnimationBindingCache::FlushScriptFieldTables()
{
    for (BindingFieldTable* table : m_ScriptFieldTables)
        FreeFieldTable(table);
    m_ScriptFieldTables.clear();
}

// Writes to out only on success, unlike the field routes, which mark it unbound on failure.
int AnimationBindingCache::BindCustomValue(const GenericBinding& binding, Transform* transform, BoundValue& out)
{
    GameObject* gameObject = GameObjectOf(transform);
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (gameObject == nullptr || custom == nullptr)
        return kBoundValueUnbound;
    // Script behaviours are matched by their script, other components by class derivation.
    Object* target = binding.classID == kMonoBehaviourClassID ? FindBehaviourWithScript(*gameObject, binding.script)
                                                              : FindComponentDerivedFrom(*gameObject, binding.classID);
    if (target == nullptr)
        return kBoundValueUnbound;

    // Filled in a local record because BindValue may alter it and still fail; out must not see a
    // half-made binding.
    BoundValue record;
    record.value = nullptr;
    // The custom type doubles as the kind, which sends reads and writes to the default branch of
    // GetBoundFloat and SetBoundFloat, and from there to the binding.
    record.kind = binding.customType;
    record.binding = custom;
    record.target = target;
    const int result = custom->BindValue(*target, binding, record);
    if (result == kBoundValueUnbound)
        return result;
    out = record;
    return result;
}

int AnimationBindingCache::BindScriptField(const GenericBinding& binding, Transform* transform, BoundValue& out)
{
    GameObject* gameObject = GameObjectOf(transform);
    MonoBehaviour* behaviour = gameObject != nullptr ? FindBehaviourWithScript(*gameObject, binding.script) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    ScriptingClass* managedClass = instance != nullptr ? behaviour->GetClass() : nullptr;
    // Each step above passes null on, so this one test covers a missing transform, game object,
    // behaviour, managed instance or class.
    if (managedClass == nullptr)
    {
        out.kind = kBoundKindUnbound;
        return kBoundValueUnbound;
    }

    // One table per script class: a behaviour whose script's class changed since the clip was
    // made meets a table of its new class, where the old field's hash is found only when a field of
    // that path still exists as a float or a bool.
    BindingFieldTable* table = nullptr;
    for (BindingFieldTable* candidate : m_ScriptFieldTables)
    {
        if (candidate->managedClass == managedClass)
        {
            table = candidate;
            break;
        }
    }
    if (table == nullptr)
    {
        // Built from the first instance met and then reused for others of the class, which works
        // because the entries hold offsets, not addresses.
        table = BuildFieldTable(kMonoBehaviourClassID, instance, managedClass, *behaviour);
        m_ScriptFieldTables.push_back(table);
    }
    // The address is computed from the managed instance, while the recorded target is the native
    // behaviour that owns it.
    return FindField(*table, binding, *behaviour, instance, out);
}

int AnimationBindingCache::BindNativeField(const GenericBinding& binding, Transform* transform, BoundValue& out)
{
    GameObject* gameObject = GameObjectOf(transform);
    Object* target = gameObject != nullptr ? FindComponentDerivedFrom(*gameObject, binding.classID) : nullptr;
    // The table is kept under the component's own class: a table built from a derived class's
    // object (a MeshRenderer found for class 25) holds fields that another class derived from the
    // same base (a SpriteRenderer) does not have at those offsets.
    const int ownClassID = target != nullptr ? target->GetClassID() : -1;
    // Also covers the case of no component, which was given -1 above. The component's own class
    // needs its own range check because it may differ from the binding's class.
    if (ownClassID < 0 || ownClassID >= kNativeTableCount)
    {
        out.kind = kBoundKindUnbound;
        return kBoundValueUnbound;
    }
    // A reference to the slot, so the assignment below stores the new table in the cache.
    BindingFieldTable*& table = m_NativeFieldTables[static_cast<size_t>(ownClassID)];
    if (table == nullptr)
        table = BuildFieldTable(ownClassID, nullptr, nullptr, *target);
    return FindField(*table, binding, *target, target, out);
}

// Tries the special classes first, then custom bindings, then plain fields. The custom test
// precedes the script test, so a script binding with a custom type goes to its custom handler. For
// an animator parameter the float type is returned with out untouched.
int BindGenericValue(AnimationBindingCache& cache, const GenericBinding& binding, Transform* transform, BoundValue& out)
{
    // The animator's own float parameters: no scene target.
    if (binding.classID == kAnimatorClassID)
        return kBoundValueTypeFloat;
    if (binding.classID == kGameObjectClassID)
    {
        GameObject* gameObject = GameObjectOf(transform);
        // The animator's own game object (path 0) is never switched off by its own animation.
        if (binding.attribute != cache.m_ActiveStateHash || binding.path == 0 || gameObject == nullptr)
            return kBoundValueUnbound;
        // No address is stored: the active state is read and written through IsActive and
        // SetActive on the target.
        out.value = nullptr;
        out.kind = kBoundKindGameObjectActive;
        out.target = gameObject;
        return kBoundValueTypeBool;
    }
    if (binding.customType != 0)
        return cache.BindCustomValue(binding, transform, out);
    if (binding.classID == kMonoBehaviourClassID)
        return cache.BindScriptField(binding, transform, out);
    return cache.BindNativeField(binding, transform, out);
}

int BindGenericPPtr(AnimationBindingCache& cache, const GenericBinding& binding, Transform* transform, BoundValue& out)
{
    // Object references have no plain-field route, as the field tables hold floats and bools only.
    if (binding.customType == 0)
        return kBoundValueUnbound;
    return cache.BindCustomValue(binding, transform, out);
}

// ---- Reading and writing --------------------------------------------------------------------

float GetBoundFloat(const BoundValue& bound)
{
    // Unusable bindings read as 0 rather than failing: a missing target, a null address or no
    // custom binding.
    switch (bound.kind)
    {
    case kBoundKindGameObjectActive:
    {
        Object* target = bound.target;
        if (target == nullptr || target->GetClassID() != kGameObjectClassID)
            return 0.0f;
        return static_cast<GameObject*>(target)->IsActive() ? 1.0f : 0.0f;
    }
    case kBoundKindBoolField:
        return bound.value != nullptr && *static_cast<const uint8_t*>(bound.value) != 0 ? 1.0f : 0.0f;
    case kBoundKindFloatField:
    {
        if (bound.value == nullptr)
            return 0.0f;
        float value;
        // Copying the bytes avoids assuming that the address is aligned for a float.
        std::memcpy(&value, bound.value, sizeof(value));
        return value;
    }
    default: return bound.binding != nullptr ? bound.binding->GetFloatValue(bound) : 0.0f;
    }
}

// Mirrors GetBoundFloat and silently ignores what cannot be written. Field kinds are stored
// straight into the object's memory without telling the object; NotifyAnimatedObject is a separate
// call.
void SetBoundFloat(const BoundValue& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundKindGameObjectActive:
        if (Object* target = bound.target; target != nullptr && target->GetClassID() == kGameObjectClassID)
            static_cast<GameObject*>(target)->SetActive(IsBoolTrue(value));
        return;
    case kBoundKindBoolField:
        // The byte is normalised to 0 or 1, so a curve value of 0.5 stores 1.
        if (bound.value != nullptr)
            *static_cast<uint8_t*>(bound.value) = IsBoolTrue(value) ? 1 : 0;
        return;
    case kBoundKindFloatField:
        if (bound.value != nullptr)
            std::memcpy(bound.value, &value, sizeof(value));
        return;
    default:
        if (bound.binding != nullptr)
            bound.binding->SetFloatValue(bound, value);
        return;
    }
}

int GetBoundPPtr(const BoundValue& bound) { return bound.binding != nullptr ? bound.binding->GetPPtrValue(bound) : 0; }

void SetBoundPPtr(const BoundValue& bound, int instanceID)
{
    if (bound.binding != nullptr)
        bound.binding->SetPPtrValue(bound, instanceID);
}

// True for the kinds written directly into memory, as opposed to those that go through a call on
// the object or its custom binding.
bool IsFieldKind(const BoundValue& bound) { return bound.kind == kBoundKindFloatField || bound.kind == kBoundKindBoolField; }

void NotifyAnimatedObject(Object& object) { object.AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kAwakeAfterAnimationWrite)); }

// ---- Start-up and shut-down -----------------------------------------------------------------

AnimationBindingCache* GetAnimationBindingCache() { return s_AnimationBindingCache; }

// Calling it again while a cache exists does nothing, so the flush callback is registered once per
// cache.
void InitAnimationBindingCache()
{
    if (s_AnimationBindingCache != nullptr)
        return;
    s_AnimationBindingCache = ORVEL_NEW(kMemAnimation, AnimationBindingCache)();
    GetGlobalCallbacks().legacyAnimation().Register(&FlushGlobalScriptFieldTables);
}

void CleanupAnimationBindingCache()
{
    if (s_AnimationBindingCache == nullptr)
        return;
    // Unregistered before the cache is deleted, so the callback cannot arrive while it is being
    // destroyed. Resetting the pointer afterwards allows a later initialisation.
    GetGlobalCallbacks().legacyAnimation().Unregister(&FlushGlobalScriptFieldTables);
    ORVEL_DELETE(s_AnimationBindingCache, kMemAnimation);
    s_AnimationBindingCache = nullptr;
}

void FlushScriptFieldTables()
{
    // May be called before start-up or after clean-up, when there is nothing to flush.
    if (s_AnimationBindingCache != nullptr)
        s_AnimationBindingCache->FlushScriptFieldTables();
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_AnimationBindingCacheCallbacks(&InitAnimationBindingCache, &CleanupAnimationBindingCache, 0);
} // namespace
