#pragma once
// Moving an object's stored state through a byte buffer in memory instead of a file: writing an
// object into a buffer, reading a buffer into an object, copying the stored state of one object
// into another of the same class, and collecting every object an object depends on through strong
// references (fields whose meta flags carry kMetaStrongPointer, 0x40).
//
// The passes run over MemoryCacheWriter / MemoryCacheReader, so the stored form is exactly what
// a file would hold for the same transfer flags. Main thread. Every failure is reported as an
// error without an object attached, and the call returns normally.

#include <cstdint>
#include <set>

#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"

class Object;
template <class T> class dynamic_array;

// Empties the buffer (its storage is freed when it owns it), then writes the object's stored
// state into it with the transfer flags. A writer that cannot complete, or whose final position
// differs from the buffer's size, reports "Error while writing serialized data.".
void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t transferFlags);

// Reads the buffer, from position 0 for its whole size, into the object with the transfer flags.
// A read that runs past the end of the buffer reports "Error while reading serialized data."; the
// object then holds whatever was read (missing bytes read as zeros).
void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t transferFlags);

// Copies the source's stored state into the destination and wakes the destination with
// kAwakeClonedOrAddedFromCode. Memory-copy transfer flags: a component's game-object link and a
// game object's component list are not copied, and references keep their instance ids.
// Different class ids, or (for classes whose stored layout varies per instance, script
// components) different type trees, report "Source and Destination Types do not match" and leave
// the destination untouched. Null on either side is reported and ignored.
void CopySerializedState(Object* source, Object* destination);

using InstanceIDSet = std::set<int>;

// Collects instance ids reached through strong references: a reference whose meta flags lack
// 0x40, or that names no object, is passed over; an object not collected yet is entered and its
// own references are visited the same way. Cycles end at the first object collected twice.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& ids) : m_IDs(&ids) {}
    // Answers the id unchanged in every case.
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    InstanceIDSet* m_IDs;
};

// Adds the object's own id and the ids of everything it reaches through strong references. A
// null object is reported and adds nothing.
void CollectStrongReferences(Object* object, InstanceIDSet& ids);

// Adds the object's own id and the ids of every object it references, directly or through other
// objects, whatever the kind of reference (what a level switch keeps alive with a kept object).
// Only loaded objects are visited; nothing is read from disk. Walked with a work list, not
// recursion, since a reference to one transform of a long hierarchy reaches all of it.
void CollectReferencedObjectIDs(Object& object, InstanceIDSet& ids);
