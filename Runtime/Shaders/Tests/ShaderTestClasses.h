#pragma once
// The class set-up that the tests of shaders and materials share: the shader asset, material and
// script mapper classes (and any extra ones a test needs) entered in the class registry unless a
// fixture of the same program entered them already, then every class initialised.

#include <initializer_list>
#include <utility>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

inline void RegisterShaderClassesForTests(std::initializer_list<std::pair<int, ClassCallback>> extra = {})
{
    auto enter = [](int classID, ClassCallback registerClass) {
        if (Object::ClassIDToClassRecord(classID) == nullptr)
            RegisterClassCallbacks(classID, registerClass, nullptr, nullptr, nullptr);
    };
    enter(Shader::kClassID, &Shader::RegisterClass);
    enter(Material::kClassID, &Material::RegisterClass);
    enter(ScriptMapper::kClassID, &ScriptMapper::RegisterClass);
    for (auto [classID, registerClass] : extra)
        enter(classID, registerClass);
    Object::InitializeAllClasses();
}
