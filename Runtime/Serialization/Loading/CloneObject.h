#pragma once
// Cloning: deep copies of an engine object, or of the whole game-object hierarchy it belongs to.
//
// Every object of the copied set is written through the binary write pass (memory-copy flags) into
// one BlockMemoryCacheWriter and read back into a freshly produced object of the same class; then
// the copy's references that name an object of the set are remapped to that object's copy, while
// references to anything outside the set (shared assets) keep naming the same objects. The copy of
// the given object is renamed with "(Clone)" appended, and every copy is woken as an object cloned
// from code (awake mode 4) through one awake queue.
//
// What is copied:
// - a game object, or a component attached to one: that game object, its components, and every
//   game object below it in the Transform hierarchy with their components (not what is above it:
//   the copied root has no parent);
// - anything else: the object alone.
//
// Every failure (a null object, an object whose class cannot be produced, a hierarchy whose links
// revisit an object) is reported through the error reporter; the copies made so far are destroyed
// and the call gives null, so a failed clone leaves no object behind. Main thread only.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"

class Object;
class GameObject;
class Transform;
struct Vector3f;
struct Quaternionf;

// The pairs (source instance id, copy instance id) of one clone, kept sorted by source id.
class TempRemapTable
{
public:
    struct Pair
    {
        int source;
        int copy;
    };

    explicit TempRemapTable(MemoryLabel label = kMemTempAlloc) : m_Pairs(label) {}

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    // Inserts in sorted place (binary search); false, changing nothing, when the source is present.
    bool Insert(int source, int copy);
    // The copy id of the source, or 0 when the source is not in the table.
    int FindCopy(int source) const;
    bool Contains(int source) const { return FindCopy(source) != 0; }
    // Adds pairs made together in any order: sorts them by source and merges them in, in
    // O(n log n) rather than one sorted insertion each. False, adding none, when a source appears
    // twice among them or is already in the table.
    bool AddAll(dynamic_array<Pair>& pairs);

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    const Pair* begin() const { return m_Pairs.begin(); }
    const Pair* end() const { return m_Pairs.end(); }
    const Pair& operator[](size_t index) const { return m_Pairs[index]; }
    void clear() { m_Pairs.clear(); }

private:
    dynamic_array<Pair> m_Pairs;
};

// The reference-remap functor of a clone: a source of the table becomes its copy, any other id
// (an object outside the set, a destroyed one, 0) stays as it is. Meta flags play no part.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(&table) {}
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable* m_Table;
};

// A new object of the object's class with a new run-time instance id, holding default data. A
// script component is given its source's script first (through the script bridge, when one is
// registered), so that the read that follows fills its script fields. A class that cannot be
// produced is reported and gives null.
Object* ProduceEmptyClone(Object& object);

// Produces the copies of the game object, its components and (when transform is given) every game
// object below the transform, and enters them in the table. The copies are linked as their
// sources are: each copied component is listed by its copied game object in the source's order,
// and each copied Transform has the copies of its source's children, in order, with the copied
// root left without a parent. Gives the copy of the transform; null when transform is null (the
// children are then not copied) or when production failed (reported; the copies made by this call
// are destroyed and none of them is in the table).
Transform* ProduceHierarchyClones(GameObject& gameObject, Transform* transform, TempRemapTable& table);

// Produces the empty copies of the object's set (above) and fills the table, sorted by source id.
// False when production failed (reported; the table gets no pairs).
bool ProduceCloneSet(Object& object, TempRemapTable& table);

// Produces the set and fills every copy from its source, references remapped through the table.
// Gives the copy of the object, or null when the set could not be produced. Nothing is renamed or
// woken here.
Object* CloneObjectSet(Object& object, TempRemapTable& table);

// Clears every copy's hide flags and wakes the copies with awake mode 4, in the awake queue's
// class order.
void AwakeClones(const TempRemapTable& table);

// The copy of the object (named with "(Clone)" appended) after every copy was woken, or null.
Object* CloneObject(Object* object);

// As CloneObject, and the copy's root Transform (that of the copied game object, or of the game
// object of a copied component) is placed at the world position, then the world rotation, before
// the copies wake. A copy that is neither a game object nor a component attached to one is not
// placed.
Object* CloneObjectAt(Object* object, const Vector3f& position, const Quaternionf& rotation);
