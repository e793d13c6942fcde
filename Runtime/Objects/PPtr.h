#pragma once
// Persistent references to engine objects.
//
// PPtr<T> holds an instance id. Dereferencing it looks the id up in the id-to-object map (on the
// main thread, without the lock) and, for a positive id that is not loaded, asks the persistent
// manager to find or load it. Id 0, an id whose object was destroyed, and an object of a class
// that does not derive from T all give null.
//
// PointerOrID<T> is the link word of the component lists and of a component's game-object link:
// either the address of the loaded object (bit 0 clear; objects are 16-byte aligned) or the
// object's instance id with bit 0 set, not looked up yet, or 0 for none. Reading through a tagged
// word resolves it once and stores the address (or 0) back. The stored form is the 32-bit word
// (instance id | 1) that the transfer passes read and write; in memory the word is pointer-sized,
// so that an address never has to fit in 32 bits, and the tagged form keeps the 32-bit id in its
// low half.

#include <cstdint>
#include <type_traits>

#include "Runtime/Objects/BaseObject.h"

// The untyped dereference every typed reference goes through.
Object* DereferenceInstanceID(int instanceID);

template <class T>
class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    static T* Dereference(int instanceID) { return Cast(DereferenceInstanceID(instanceID)); }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    T* Get() const { return Dereference(m_InstanceID); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    // Whether the reference names any object at all (not whether that object still exists).
    bool IsZero() const { return m_InstanceID == 0; }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    static T* Cast(Object* object)
    {
        // A class that names its id is tested by the class id bits (one matrix bit read); others,
        // such as helper classes without a registered id, by the language's own cast.
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else if constexpr (requires { T::kClassID; })
            return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
        else
            return dynamic_cast<T*>(object);
    }

    int m_InstanceID = 0;
};

template <class T>
class PointerOrID
{
public:
    PointerOrID() = default;
    explicit PointerOrID(T* object) { SetObject(object); }

    void SetObject(T* object) { m_Word = reinterpret_cast<uintptr_t>(object); }
    // Stores a not-yet-resolved id. Instance ids are even; an odd id cannot be told from its tagged
    // form, so it is reported and the link is cleared.
    void SetInstanceID(int instanceID);

    // The object, resolving a tagged id first (once: the result, or 0, is stored back). The look-up
    // may read the object, and the repair of what that read brings in may set this very link
    // meanwhile; the value it set is kept.
    T* Get()
    {
        while ((m_Word & 1u) != 0)
        {
            const uintptr_t tagged = m_Word;
            T* object = PPtr<T>::Dereference(TaggedID());
            if (m_Word == tagged)
                m_Word = reinterpret_cast<uintptr_t>(object);
        }
        return reinterpret_cast<T*>(m_Word);
    }
    T* operator->() { return Get(); }

    bool IsNull() const { return m_Word == 0; }
    bool IsResolved() const { return (m_Word & 1u) == 0; }
    // The stored address of a resolved link (null for none); only meaningful when IsResolved.
    T* ResolvedPointer() const { return reinterpret_cast<T*>(m_Word); }
    // The identity of the link: the id of a tagged word, the id of the object at an address, or 0.
    int GetInstanceID() const
    {
        if (m_Word == 0)
            return 0;
        if ((m_Word & 1u) != 0)
            return TaggedID();
        return reinterpret_cast<const T*>(m_Word)->GetInstanceID();
    }
    // The 32-bit stored form: the identity with bit 0 set, or 0 for none.
    uint32_t GetStoredWord() const
    {
        const int instanceID = GetInstanceID();
        return instanceID != 0 ? (static_cast<uint32_t>(instanceID) | 1u) : 0u;
    }
    // Takes a stored word back: 0, or an id with bit 0 set. A word without the tag bit cannot be
    // an address in a file and is read as the id it holds.
    void SetStoredWord(uint32_t word) { m_Word = word != 0 ? static_cast<uintptr_t>(word | 1u) : 0; }

private:
    int TaggedID() const { return static_cast<int>(static_cast<uint32_t>(m_Word) & ~1u); }

    uintptr_t m_Word = 0;
};

void ReportOddLinkInstanceID(int instanceID);

template <class T>
void PointerOrID<T>::SetInstanceID(int instanceID)
{
    if ((instanceID & 1) != 0)
    {
        ReportOddLinkInstanceID(instanceID);
        m_Word = 0;
        return;
    }
    m_Word = instanceID != 0 ? static_cast<uintptr_t>(static_cast<uint32_t>(instanceID) | 1u) : 0;
}
