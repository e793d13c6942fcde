#pragma once
// The process-wide animation binding registry: it turns one curve's GenericBinding, with the
// transform its path resolved to, into a BoundValue through which the animated value is read (the
// scene default) and written (after evaluation).
//
// It holds the custom bindings that other subsystems register at start-up (blend shapes, renderer
// materials, sprites, script enabled state; IAnimationBinding.h) and, per component class and per
// script class, a table of the animatable fields found in an object's type tree: float fields,
// bool fields and UInt8 fields marked as booleans, each under the CRC-32 of its dotted path inside
// the object ("m_Enabled", "m_Color.r"). A class's type tree is walked once, when a component (or
// a script behaviour) of that class is first bound.
//
// It lives beneath the renderers and the script runtime's own bindings, which register with it,
// and beneath the animator, which binds through it; everything it reads (type trees, game
// objects, script behaviours and their managed instances) sits at or below this layer.
//
// Main thread only: no lock; never from the animation jobs. Nothing here reports: every failure to
// bind is kBoundValueUnbound (-1).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/IAnimationBinding.h"
#include "Runtime/Services/ScriptingTypes.h"

class Object;
class Transform;
class TypeTree;

// Kinds of a BoundValue that this registry sets (see BoundValue).
inline constexpr int32_t kBoundKindUnbound = 0;
inline constexpr int32_t kBoundKindFloatField = 5;
inline constexpr int32_t kBoundKindBoolField = 6;
inline constexpr int32_t kBoundKindGameObjectActive = 7;

// The after-load mode that tells an object its fields were written in place by an animation.
inline constexpr int kAwakeAfterAnimationWrite = 16;

// The running state of the standard CRC-32 (reflected 0x04C11DB7, initial 0xFFFFFFFF, final
// complement): a dotted path hashes by extending its parent's state with "." and the name; the
// stored hash is the complement of the state.
inline constexpr uint32_t kCRC32EmptyState = 0xFFFFFFFFu;
uint32_t CRC32ExtendState(uint32_t state, const void* data, size_t length);
// The CRC-32 of a text, as field hashes and path hashes store it.
uint32_t ComputeAnimationAttributeHash(const char* text);

// One block (label Animation, alignment 16): this header, then the entries, sorted by hash.
struct BindingFieldTable
{
    struct Entry
    {
        uint32_t hash;
        // Bytes from the start of the object's data (the native object, or the managed instance).
        int32_t offset;
        int32_t kind; // kBoundKindFloatField or kBoundKindBoolField
    };

    // The script class the table describes; null for a native class.
    ScriptingClass* managedClass;
    // The class id the table serves (114 for script tables).
    int32_t classID;
    uint32_t entryCount;
    // The entries after this header; null when there are none.
    Entry* entries;
};

// The table of a type tree's animatable fields (the root contributes no name). For a native
// object the nodes' byte offsets serve; for a managed instance (instance non-null) each field's
// direct data address less the instance's, kept only when it lies inside instanceSize bytes.
// Freed by FreeBindingFieldTable.
BindingFieldTable* BuildBindingFieldTable(const TypeTree& root, int classID, ScriptingClass* managedClass,
                                          const void* instance, size_t instanceSize);
void FreeBindingFieldTable(BindingFieldTable* table);

class alignas(16) AnimationBindingCache
{
public:
    // Custom binding types 0 to 24 (0 means none).
    static constexpr int kCustomBindingTypeCount = 25;
    // Native field tables by class id, the class registry's range.
    static constexpr int kNativeTableCount = 236;

    struct Registration
    {
        int32_t classID;
        int32_t customType;
    };

    AnimationBindingCache();
    // Frees every native and script field table.
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    // Appends (classID, customType) to the registrations and stores the binding in its slot; a later
    // registration of the same type replaces the earlier binding. A type outside 1..24 is reported
    // and ignored.
    void RegisterBinding(int classID, int customType, IAnimationBinding* binding);
    // Clears the type's slot when it still holds this binding (the registration record stays).
    void UnregisterBinding(int customType, IAnimationBinding* binding);

    // The binding of the type, or null (also for a type outside the slots).
    IAnimationBinding* GetCustomBinding(int customType) const;
    const dynamic_array<Registration>& GetRegistrations() const { return m_Registrations; }

    // The native field table of the class id once built, or null.
    const BindingFieldTable* GetNativeFieldTable(int classID) const;
    const dynamic_array<BindingFieldTable*>& GetScriptFieldTables() const { return m_ScriptFieldTables; }
    // Frees every script field table (the script classes are about to change).
    void FlushScriptFieldTables();

    uint32_t GetActiveStateHash() const { return m_ActiveStateHash; }

private:
    friend int BindGenericValue(AnimationBindingCache&, const GenericBinding&, Transform*, BoundValue&);
    friend int BindGenericPPtr(AnimationBindingCache&, const GenericBinding&, Transform*, BoundValue&);

    int BindCustomValue(const GenericBinding& binding, Transform* transform, BoundValue& out);
    int BindScriptField(const GenericBinding& binding, Transform* transform, BoundValue& out);
    int BindNativeField(const GenericBinding& binding, Transform* transform, BoundValue& out);

    dynamic_array<Registration> m_Registrations;
    dynamic_array<IAnimationBinding*> m_CustomBindings;
    dynamic_array<BindingFieldTable*> m_NativeFieldTables;
    dynamic_array<BindingFieldTable*> m_ScriptFieldTables;
    uint32_t m_ActiveStateHash;
};

// The cache: null before InitAnimationBindingCache and after CleanupAnimationBindingCache.
AnimationBindingCache* GetAnimationBindingCache();
// Start-up and shut-down, run by the engine's init and cleanup callbacks (order 0): make the cache
// and hook FlushScriptFieldTables into the engine's global callbacks; free it all again.
void InitAnimationBindingCache();
void CleanupAnimationBindingCache();
// Flushes the global cache's script field tables (nothing without a cache).
void FlushScriptFieldTables();

// Binds a float-valued curve of the object that transform's game object carries (transform is null
// when the binding's path named no transform: nothing but the animator's own parameters binds
// then): a value type id
// (100001 bool-like, 100002 float, or what a custom binding answers), or -1 for unbound.
//  - class 95 (Animator): 100002, out untouched (the animator's own parameters);
//  - class 1 (GameObject) with the active-state hash and a non-zero path: the active state (kind 7);
//  - a custom type: the registered custom binding, on the first component derived from the class
//    (for class 114, the script behaviour of the binding's script); out untouched when unbound;
//  - class 114: a field of the script behaviour whose script is binding.script;
//  - any other class: a field of the first component derived from the class.
// The field paths set out.kind to 0 when they do not bind.
int BindGenericValue(AnimationBindingCache& cache, const GenericBinding& binding, Transform* transform, BoundValue& out);
// Binds a curve of object references; only custom bindings serve them (-1, out untouched, else).
int BindGenericPPtr(AnimationBindingCache& cache, const GenericBinding& binding, Transform* transform, BoundValue& out);

// Reading and writing a bound value. Kinds 5 and 6 read and write the object's memory; kind 7 the
// game object's own active flag; other kinds go through the custom binding (0, or nothing, when
// the record has none). A bool (kinds 6 and 7) becomes true for values beyond +-0.001.
float GetBoundFloat(const BoundValue& bound);
void SetBoundFloat(const BoundValue& bound, float value);
// Through the custom binding's object-reference operations; 0, or nothing, without one.
int GetBoundPPtr(const BoundValue& bound);
void SetBoundPPtr(const BoundValue& bound, int instanceID);
// True for the kinds written straight into an object's memory (5 and 6).
bool IsFieldKind(const BoundValue& bound);
// Tells an object that its fields were written in place (its after-load step with mode 16).
void NotifyAnimatedObject(Object& object);
