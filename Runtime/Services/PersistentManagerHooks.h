#pragma once
// PersistentManagerHooks: what the object root asks of the persistent manager, which lives in the
// serialization layer above this one and registers its table when it is created. Without a table
// (and for any entry left null) the object root behaves as if no serialized file were open:
// - readObject, readObjectThreaded: null (nothing can be loaded);
// - isObjectAvailable: false;
// - makeObjectUnpersistent: nothing to forget;
// - instanceIDToFileIDAndPathID: file 0, path 0 (the null reference);
// - fileIDAndPathIDToInstanceID: 0 (no object).

class Object;

struct PersistentManagerHooks
{
    // Finds or loads the object of a positive instance id on the main thread.
    Object* (*readObject)(int instanceID) = nullptr;
    // The same from a loading thread; the object is not entered in the id map.
    Object* (*readObjectThreaded)(int instanceID) = nullptr;
    bool (*isObjectAvailable)(int instanceID) = nullptr;
    // mode 1 removes the object from its serialized file; mode 0 forgets the id's file mapping.
    void (*makeObjectUnpersistent)(int instanceID, int mode) = nullptr;
    void (*instanceIDToFileIDAndPathID)(int instanceID, int& outFileID, int& outPathID) = nullptr;
    int (*fileIDAndPathIDToInstanceID)(int fileID, int pathID) = nullptr;
};

// Registers the table (copied); null removes it.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
// The registered table, or null when none is.
const PersistentManagerHooks* GetPersistentManagerHooks();
