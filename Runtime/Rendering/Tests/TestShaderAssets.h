#pragma once
// Shaders and materials that the render-loop tests make from shader text, with their instance ids
// recorded in the test's list for its tear-down to destroy (materials after their shaders' ids, so
// that a tear-down walking the list backwards destroys each material before its shader).

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

// instanceID 0: a new id.
inline Shader* NewTestShader(std::vector<int>& objects, const std::string& source, int instanceID = 0)
{
    Object* object = Object::Produce(Shader::kClassID, instanceID, kMemBaseObject, kCreationModeMainThread);
    object->Reset();
    objects.push_back(object->GetInstanceID());
    static_cast<Shader*>(object)->SetScript(source, false);
    return static_cast<Shader*>(object);
}

inline Material* NewTestMaterial(std::vector<int>& objects, const std::string& source)
{
    Material* material = Material::CreateWithShader(NewTestShader(objects, source), 0);
    objects.push_back(material->GetInstanceID());
    return material;
}
