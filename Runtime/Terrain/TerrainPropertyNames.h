#pragma once
// The property ids a terrain renderer looks up many times a frame, kept in one set per kind. The
// shader runtime's stop clears the name map and names seen again then get new ids, so a kept set
// is made again once one of its names (Names::kFirstName, held in the member kFirst) no longer
// names its id.
//
// Main thread only.

#include <cstring>

#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

template <class Names, FastPropertyName Names::*kFirst>
const Names& CurrentPropertyNames()
{
    static Names names;
    const char* name = FastPropertyName::GetName((names.*kFirst).index);
    if (name == nullptr || std::strcmp(name, Names::kFirstName) != 0)
        names = Names();
    return names;
}
