/*
 * Links native objects and managed wrappers in both directions: the object caches its wrapper, and
 * the wrapper stores the object's address and instance ID. Creating a wrapper ends in a bind under
 * the instance ID map lock, which settles on one wrapper per object when threads race. Going back
 * to native code, the stored address is tried first and the instance ID is dereferenced when it is
 * null. Separately, ManagedObjectHandle lazily creates a managed object that carries its native
 * holder's address, and keeps it through a pinned GC handle.
 */
#include "Runtime/Mono/ManagedWrappers.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptingBridge.h"

ScriptingObjectPtr GetOrCreateManagedWrapperDirect(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return cached;
    // No wrapper is made here for a MonoBehaviour; since the cache is consulted first, one that is
    // already bound is still returned.
    if (object->GetClassID() == kMonoBehaviourClassID)
        return nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingObjectForClassID(object->GetClassID());
    if (wrapper == nullptr)
        return nullptr;
    return BindManagedWrapper(wrapper, object);
}

ScriptingObjectPtr GetOrCreateManagedWrapperFromInstanceID(int instanceID)
{
    return GetOrCreateManagedWrapperDirect(PPtr<Object>::Dereference(instanceID));
}

// Callers must go on with the returned wrapper, not the one they passed in: if the object already
// had one, that one comes back and managedObject is left untouched.
ScriptingObjectPtr BindManagedWrapper(ScriptingObjectPtr managedObject, Object* object)
{
    if (managedObject == nullptr || object == nullptr)
        return nullptr;
    Object::LockInstanceIDMap();
    // Another thread may have bound a wrapper meanwhile: that one stays, this one is dropped.
    ScriptingObjectPtr bound = object->GetCachedScriptingObject();
    if (bound == nullptr)
    {
        // Both fields are filled before the object points to the wrapper, because
        // GetOrCreateManagedWrapperDirect reads that cache without taking this lock.
        ScriptingObjectSetCachedPtr(managedObject, object);
        ScriptingObjectSetInstanceID(managedObject, object->GetInstanceID());
        object->SetCachedScriptingObject(managedObject);
        bound = managedObject;
    }
    Object::UnlockInstanceIDMap();
    return bound;
}

bool IsNativeObjectAlive(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return false;
    if (ScriptingObjectGetCachedPtr(wrapper) != nullptr)
        return true;
    // An unbound wrapper may still name an object that can be loaded again.
    Object* object = PPtr<Object>::Dereference(ScriptingObjectGetInstanceID(wrapper));
    // An unbound wrapper whose ID leads to a MonoBehaviour counts as dead, although
    // WrapperToObject would still return that object.
    return object != nullptr && object->GetClassID() != kMonoBehaviourClassID;
}

bool CompareBaseObjects(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs)
{
    const bool lhsNull = !IsNativeObjectAlive(lhs);
    const bool rhsNull = !IsNativeObjectAlive(rhs);
    // Dead and null wrappers are equal to each other and to nothing else: a wrapper with no native
    // object compared with null gives true, compared with a live one false.
    if (lhsNull || rhsNull)
        return lhsNull && rhsNull;
    return ScriptingObjectGetInstanceID(lhs) == ScriptingObjectGetInstanceID(rhs);
}

Object* WrapperToObject(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (void* cached = ScriptingObjectGetCachedPtr(wrapper))
        return static_cast<Object*>(cached);
    return PPtr<Object>::Dereference(ScriptingObjectGetInstanceID(wrapper));
}

static_assert(kWrapperInstanceIDOffset == sizeof(MonoObject), "a wrapper's instance id follows the object header");

// Resolves by ID alone and accepts classes derived from classID; kObjectClassID skips the
// derivation test, so whatever object is found passes.
Object* ScriptingObjectToObjectSlow(int instanceID, int classID)
{
    Object* object = PPtr<Object>::Dereference(instanceID);
    if (object == nullptr || (classID != kObjectClassID && !IsDerivedFrom(object->GetClassID(), classID)))
        return nullptr;
    return object;
}

bool CheckManagedWrapperLayout(ScriptingClass* engineObjectClass)
{
    MonoClass* objectClass = ToMonoClass(engineObjectClass);
    if (objectClass == nullptr)
        return false;
    MonoClassField* id = mono_class_get_field_from_name(objectClass, "m_InstanceID");
    MonoClassField* cached = mono_class_get_field_from_name(objectClass, "m_CachedPtr");
    // Mono's field offsets for a class count from the start of the object, header included, so
    // they compare directly with the wrapper constants.
    const bool matches = id != nullptr && cached != nullptr && mono_field_get_offset(id) == kWrapperInstanceIDOffset &&
                         mono_field_get_offset(cached) == kWrapperCachedPtrOffset;
    if (!matches)
        ORVEL_ERROR("The managed Object does not hold m_InstanceID at %d and m_CachedPtr at %d; scripts cannot reach engine objects",
                    static_cast<int>(kWrapperInstanceIDOffset), static_cast<int>(kWrapperCachedPtrOffset));
    return matches;
}

// Reads the pointer-sized value right behind the object header, bytes 16 to 23 in a 64-bit
// process. A null handle and a null value raise the same exception.
void* GetRefRaw(ScriptingObjectPtr handle)
{
    void* record = nullptr;
    if (handle != nullptr)
        std::memcpy(&record, static_cast<const char*>(handle) + sizeof(MonoObject), sizeof(record));
    if (record == nullptr)
        RaiseNullException("GetRef");
    return record;
}

// The class must match exactly: a derived class raises just as a missing object does, unlike in
// ScriptingObjectToObjectSlow.
Object& WrapperToObjectOfClassOrRaise(ScriptingObjectPtr wrapper, int classID, const char* className)
{
    Object* object = WrapperToObject(wrapper);
    if (object == nullptr || object->GetClassID() != classID)
    {
        (void)className;
        RaiseNullExceptionNoMessage();
    }
    return *object;
}

// ---------------------------------------------------------------------------------------------
// ManagedObjectHandle

namespace
{
// The first instance field of the class (its own or, failing that, its bases'), when it can hold an
// address; null otherwise.
MonoClassField* FindAddressField(MonoClass* klass)
{
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(level, &iterator))
        {
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0)
                continue;
            const int type = mono_type_get_type(mono_field_get_type(field));
            const bool holdsAddress = type == MONO_TYPE_I || type == MONO_TYPE_U || type == MONO_TYPE_PTR ||
                                      (sizeof(void*) == 8 && (type == MONO_TYPE_I8 || type == MONO_TYPE_U8)) ||
                                      (sizeof(void*) == 4 && (type == MONO_TYPE_I4 || type == MONO_TYPE_U4));
            // The first instance field decides: if it is, say, a string, the result is null even
            // when a later field or a base class could hold an address.
            return holdsAddress ? field : nullptr;
        }
    }
    return nullptr;
}
} // namespace

ManagedObjectHandle::~ManagedObjectHandle() { Release(); }

void ManagedObjectHandle::Release()
{
    if (m_Handle != 0)
        ScriptingGCHandleFree(m_Handle);
    m_Handle = 0;
}

ScriptingObjectPtr ManagedObjectHandle::GetOrCreate(ManagedObjectHandle* holder, ScriptingClass* klass)
{
    if (holder == nullptr)
        return nullptr;
    if (holder->m_Handle != 0)
    {
        if (ScriptingObjectPtr target = ScriptingGCHandleGetTarget(holder->m_Handle))
            return target;
        // A handle without a target is freed before its slot is reused below, otherwise it would
        // leak.
        holder->Release();
    }
    if (klass == nullptr)
        return nullptr;
    MonoClassField* field = FindAddressField(ToMonoClass(klass));
    if (field == nullptr)
    {
        ORVEL_ERROR("ManagedObjectHandle: the class %s has no first field that can hold an address",
                    ScriptingClassGetNameDirect(klass));
        return nullptr;
    }
    ScriptingObjectPtr object = ScriptingInstantiateObject(klass);
    if (object == nullptr)
        return nullptr;
    // The managed object receives the holder's raw address, so the holder must not be moved or
    // copied elsewhere while the object is in use.
    holder->m_Handle = ScriptingGCHandleNewPinned(object);
    void* address = holder;
    mono_field_set_value(ToMonoObject(object), field, &address);
    return object;
}
