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

#include "Runtime/Mono/ScriptingTypes.h"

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
// API's NullReferenceException "The <className> has been destroyed but you are still trying to
// access it." and does not return (internal calls only: see RaiseNullException).
Object& WrapperToObjectOfClassOrRaise(ScriptingObjectPtr wrapper, int classID, const char* className);
template <class T>
T& WrapperToObjectOrRaise(ScriptingObjectPtr wrapper)
{
    return static_cast<T&>(WrapperToObjectOfClassOrRaise(wrapper, T::kClassID, T::kClassName));
}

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
