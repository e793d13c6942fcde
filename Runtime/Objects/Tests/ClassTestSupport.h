#pragma once
// Class registration for test programs that set up no class list of their own: each fixture
// registers the classes it needs on first use.

#include <initializer_list>
#include <utility>

#include "Runtime/Objects/BaseObject.h"

// Runs the RegisterClassID of each class (id, RegisterClassID) that is not registered yet and,
// when it ran any, initialises all classes. Answers whether it registered any.
inline bool RegisterMissingClassIDs(std::initializer_list<std::pair<int, void (*)()>> classes)
{
    bool added = false;
    for (const auto& [classID, registerClassID] : classes)
    {
        if (Object::ClassIDToClassRecord(classID) == nullptr)
        {
            registerClassID();
            added = true;
        }
    }
    if (added)
        Object::InitializeAllClasses();
    return added;
}
