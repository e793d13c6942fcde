#pragma once
// The class registry: one record per engine class (id, base, name, object size, factory, abstract
// flag), the name-to-id map, and the derived-from bit matrix that answers every class test in one
// bit read. The registry is written on the main thread during engine initialisation only and read
// without locking afterwards. The query and creation functions are the static members of Object
// (BaseObject.h); this header adds the record itself and the set-up table's phases.
//
// Start-up order: each class's registration stub enters its register, init, post-init and cleanup
// callbacks by class id (RegisterClassCallbacks); Object::InitializeAllClasses runs the register
// callbacks in ascending id order (each registers its base first, then itself) and builds the
// matrix; Object::CallClassInitFunctions and, once graphics exist, CallClassPostInitFunctions run
// the next two; CallClassCleanupFunctions runs the last at shut-down and frees the table.

#include <string>

#include "Runtime/Objects/BaseObject.h"

struct ClassInfo
{
    const ClassInfo* base = nullptr;
    ObjectFactory factory = nullptr;
    int classID = -1;
    std::string name;
    int size = 0;
    bool isAbstract = false;
};

// The registry's structures, made and freed with the other object statics.
void CreateClassRegistry();
void DestroyClassRegistry();
// How many entries the set-up table has (0 once the cleanup phase has freed it).
int GetClassCallbackTableSize();
