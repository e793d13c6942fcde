#pragma once
// The managed wrappers of engine objects. Every engine object that scripts can see is represented
// in managed code by one wrapper: an object of the managed class registered for its engine class
// (ScriptingManager::ClassIDToScriptingClass), whose "m_InstanceID" and "m_CachedPtr" fields hold
// the engine object's instance ID and address. A wrapper is bound when both are set and the
// engine object caches it with a pinned handle (Object::SetCachedScriptingObject). An engine object
// has at most one wrapper; a script behaviour's wrapper is its script instance, which only the
// behaviour makes.
//
// Wrappers may be asked for on the loading thread and on the main thread: binding happens under
// the object mutex, and a wrapper that loses the race is dropped for the one already cached.
//
// The object model reaches GetOrCreateManagedWrapperDirect through its bridge form
// GetOrCreateManagedWrapper (Runtime/Objects/ScriptingBridge.h) once RegisterMonoScriptingBridge
// has run.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"

class Object;

// The wrapper of the object, made and bound on first use; null for null, for a script behaviour
// without instance, or when the object's class has no managed class.
ScriptingObjectPtr GetOrCreateManagedWrapperDirect(Object* object);
// The same for the object of the instance ID (loaded when it is persistent and not loaded yet).
ScriptingObjectPtr GetOrCreateManagedWrapperFromInstanceID(int instanceID);
// Under the object mutex: the wrapper the object already caches (the given one is dropped), or the
// given one, now bound to the object. Null for a null object or wrapper.
ScriptingObjectPtr BindManagedWrapper(ScriptingObjectPtr managedObject, Object* object);

// False for null; true while the wrapper's native pointer is set; otherwise whether its instance
// ID still names an object (which may load it) that is not a script behaviour.
bool IsNativeObjectAlive(ScriptingObjectPtr wrapper);
// True when both denote the same engine object; a null or dead side counts as null, and two null
// sides are equal.
bool CompareBaseObjects(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs);

// The engine object behind a wrapper: its native pointer, else the object its instance ID still
// names (loaded when it is persistent and not loaded yet); null for a null wrapper or when neither
// gives one.
Object* WrapperToObject(ScriptingObjectPtr wrapper);
// The object behind the wrapper when it is of exactly that class; otherwise raises the script
// API's NullReferenceException with an empty message, as ScriptingObjectToObjectOrRaise does, and
// does not return (internal calls only: see RaiseNullException). The class name is kept for the
// callers' readability.
Object& WrapperToObjectOfClassOrRaise(ScriptingObjectPtr wrapper, int classID, const char* className);
template <class T>
T& WrapperToObjectOrRaise(ScriptingObjectPtr wrapper)
{
    return static_cast<T&>(WrapperToObjectOfClassOrRaise(wrapper, T::kClassID, T::kClassName));
}

// ---------------------------------------------------------------------------------------------
// The internal-call frame: how a native body of the managed API turns its managed arguments into
// engine objects and raises when they are unusable. Every body of the bindings uses these:
//
//   T& self = ScriptingObjectToObjectOrRaise<T>(selfWrapper);   // first, before any temporary
//   T* optional = ScriptingObjectToObject<T>(argument);         // null when null, dead or not a T
//   int id = ScriptingObjectToInstanceID(argument);             // a reference without resolving
//   Record* record = GetRef<Record>(handle);                    // a handle's record, "GetRef" else
//   bool flag = ScriptingBoolArgument(word);                    // a managed bool argument
//
// Strings, arrays and exceptions are ScriptingUtility.h's (ScriptingStringToStdString,
// ScriptingStringNew, ScriptingArrayNew, ScriptingArrayElementAddress, Raise*); wrappers of
// results come from GetOrCreateManagedWrapperDirect. A raise does not return and runs no C++
// destructor: a body resolves and checks everything before it makes an owned temporary.
//
// A wrapper on 64 bits: the runtime's object header (two words), then the instance id (32 bits),
// then the cached pointer (8 bytes, 8-aligned): the managed Object declares m_InstanceID and
// m_CachedPtr first, sequentially. The offsets are fixed so that a live wrapper resolves with two
// loads; CheckManagedWrapperLayout confirms them against the loaded engine module.

inline constexpr size_t kWrapperInstanceIDOffset = 2 * sizeof(void*);
inline constexpr size_t kWrapperCachedPtrOffset = 2 * sizeof(void*) + 8;
static_assert(sizeof(void*) == 8, "the wrapper offsets are those of a 64-bit runtime");

inline int WrapperInstanceIDUnchecked(ScriptingObjectPtr wrapper)
{
    int32_t id;
    std::memcpy(&id, static_cast<const char*>(wrapper) + kWrapperInstanceIDOffset, sizeof(id));
    return id;
}
inline void* WrapperCachedPtrUnchecked(ScriptingObjectPtr wrapper)
{
    void* pointer;
    std::memcpy(&pointer, static_cast<const char*>(wrapper) + kWrapperCachedPtrOffset, sizeof(pointer));
    return pointer;
}
// Whether the engine module's managed Object class has its two words at the fixed offsets (false,
// and reported, when not or for null).
bool CheckManagedWrapperLayout(ScriptingClass* engineObjectClass);

// The slow half of ScriptingObjectToObject: an unbound wrapper's instance id through the
// instance-id map (or the persistent manager), kept when its class derives from classID.
Object* ScriptingObjectToObjectSlow(int instanceID, int classID);

// The engine object behind a wrapper, of class T or derived from it: null for a null wrapper or
// one whose instance id is 0; a bound wrapper's cached pointer as it is (no class test); else the
// object its id names when it derives from T.
template <class T>
T* ScriptingObjectToObject(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    const int id = WrapperInstanceIDUnchecked(wrapper);
    if (id == 0)
        return nullptr;
    if (void* cached = WrapperCachedPtrUnchecked(wrapper))
        return static_cast<T*>(static_cast<Object*>(cached));
    if constexpr (std::is_same_v<T, Object>)
        return ScriptingObjectToObjectSlow(id, kObjectClassID);
    else
        return static_cast<T*>(ScriptingObjectToObjectSlow(id, T::kClassID));
}
// The same, never null: where ScriptingObjectToObject gives null it raises NullReferenceException
// with an empty message. Every instance body resolves self with it.
template <class T>
T& ScriptingObjectToObjectOrRaise(ScriptingObjectPtr wrapper)
{
    T* object = ScriptingObjectToObject<T>(wrapper);
    if (object == nullptr)
        RaiseNullExceptionNoMessage();
    return *object;
}
// The wrapper's instance id, unresolved; 0 for a null wrapper.
inline int ScriptingObjectToInstanceID(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? WrapperInstanceIDUnchecked(wrapper) : 0;
}
// The native record of a managed handle object (its one word after the header); a null handle or
// a word of 0 raises NullReferenceException "GetRef".
void* GetRefRaw(ScriptingObjectPtr handle);
template <class T>
T* GetRef(ScriptingObjectPtr handle)
{
    return static_cast<T*>(GetRefRaw(handle));
}
// A managed bool argument: true when the low 16 bits of its word are not zero.
inline bool ScriptingBoolArgument(uint32_t word) { return (word & 0xFFFFu) != 0; }

// One pinned handle to a managed object whose first instance field holds the holder's address (a
// native record that managed code reaches through that field, e.g. a native event's state).
class ManagedObjectHandle
{
public:
    ManagedObjectHandle() = default;
    // Frees the handle.
    ~ManagedObjectHandle();
    ManagedObjectHandle(const ManagedObjectHandle&) = delete;
    ManagedObjectHandle& operator=(const ManagedObjectHandle&) = delete;

    // The held object while it is alive; otherwise a new object of the class (no constructor run),
    // pinned, with the holder's address in its first instance field. Null for a null holder, a
    // null class or a class without an instance field that can hold an address.
    static ScriptingObjectPtr GetOrCreate(ManagedObjectHandle* holder, ScriptingClass* klass);

    ScriptingGCHandle GetHandle() const { return m_Handle; }
    // Frees the handle (the object may then be collected).
    void Release();

private:
    ScriptingGCHandle m_Handle = 0;
};
