/*
 * Builds a game object from a table row: the kind picks the row, the row's component names go to
 * CreateGameObjectWithComponents, and then the mesh, the collider set-up and the material follow.
 * The mesh has to be assigned before the collider step, because a reset collider is fitted to the
 * mesh the filter holds at that moment. A mesh or material that cannot be had leaves an empty
 * reference, and the object is still returned. Independently of this, script strings become
 * property ids, by a stack copy or by a conversion to UTF-8.
 */
#include "Classes/Primitives/Primitives.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
constexpr float kPrimitiveCapsuleHeight = 2.0f;
// Includes the terminating zero, so the longest name that fits has 255 units.
constexpr size_t kStackPropertyNameLength = 256;

// What happens to the collider once the mesh is in place. The table row chooses it, so
// CreatePrimitive needs no test on the kind itself.
enum class ColliderSetUp
{
    kNone,
    kCapsuleHeight,
    kResetAndWake,
};

struct PrimitiveDescription
{
    const char* name;
    const char* collider;
    const char* mesh;
    ColliderSetUp setUp;
};

// Indexed directly by kind, so the rows must stay in the order of PrimitiveType: kind 3 reads the
// fourth row, the cube.
constexpr PrimitiveDescription kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx", ColliderSetUp::kNone},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx", ColliderSetUp::kCapsuleHeight},
    // The cylinder collides as a capsule: there is no cylinder collider.
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", ColliderSetUp::kCapsuleHeight},
    {"Cube", "BoxCollider", "Cube.fbx", ColliderSetUp::kResetAndWake},
    {"Plane", "MeshCollider", "New-Plane.fbx", ColliderSetUp::kResetAndWake},
    {"Quad", "MeshCollider", "Quad.fbx", ColliderSetUp::kResetAndWake},
};
constexpr int kPrimitiveCount = static_cast<int>(sizeof(kPrimitives) / sizeof(kPrimitives[0]));

// The first component derived from the named class, or null (also when the class is unknown).
Component* FindComponentOfClass(GameObject& gameObject, const char* className)
{
    const int classID = Object::CStringToClassID(className);
    return classID >= 0 ? gameObject.GetComponentDerivedFrom(classID) : nullptr;
}
} // namespace

GameObject* CreatePrimitive(int kind)
{
    // Both ends are tested because kind is a plain int that goes straight into the table as an
    // index.
    if (kind < 0 || kind >= kPrimitiveCount)
    {
        ORVEL_ERROR("CreatePrimitive: %d is not a primitive type (0 sphere to 5 quad); nothing was created", kind);
        return nullptr;
    }
    const PrimitiveDescription& primitive = kPrimitives[kind];
    GameObject* gameObject =
        CreateGameObjectWithComponents(primitive.name, {"MeshFilter", primitive.collider, "MeshRenderer"});
    if (gameObject == nullptr)
        return nullptr;

    // The mesh: the built-in one when it can be read, else no mesh (instance id 0).
    if (Component* meshFilter = FindComponentOfClass(*gameObject, MeshFilter::kClassName))
    {
        Object* mesh = GetBuiltinResource(Mesh::kClassID, primitive.mesh);
        static_cast<MeshFilter*>(meshFilter)->SetSharedMesh(PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0));
    }

    switch (primitive.setUp)
    {
    case ColliderSetUp::kCapsuleHeight:
        // SetHeight re-applies an attached rigidbody's mass properties itself.
        if (Component* capsule = FindComponentOfClass(*gameObject, CapsuleCollider::kClassName))
            static_cast<CapsuleCollider*>(capsule)->SetHeight(kPrimitiveCapsuleHeight);
        break;
    case ColliderSetUp::kResetAndWake:
        // The collider was fitted when it was added, before the mesh was assigned.
        if (Component* collider = FindComponentOfClass(*gameObject, primitive.collider))
            ResetAndAwakeFromCode(*collider);
        break;
    case ColliderSetUp::kNone:
        break;
    }

    if (Component* renderer = FindComponentOfClass(*gameObject, Renderer::kClassName))
    {
        Material* material = Material::GetDefaultDiffuseMaterial();
        // Without a material the slot is given instance id 0, an empty reference, rather than
        // being skipped.
        static_cast<Renderer*>(renderer)->SetMaterial(PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0), 0);
    }
    return gameObject;
}

int ScriptingStringToPropertyID(const char16_t* units, size_t length)
{
    if (units == nullptr)
        return -1;
    // Strictly less, to leave room for the zero: 255 units fill indices 0 to 254 and the zero goes
    // to 255, while 256 units take the conversion below.
    if (length < kStackPropertyNameLength)
    {
        char buffer[kStackPropertyNameLength];
        bool ascii = true;
        // Ends after the first unit of 128 or more. That unit was already narrowed into the
        // buffer, but the buffer is not used once ascii is false.
        for (size_t i = 0; i < length && ascii; ++i)
        {
            ascii = units[i] < 128;
            buffer[i] = static_cast<char>(units[i]);
        }
        if (ascii)
        {
            buffer[length] = '\0';
            return FastPropertyName().Init(buffer);
        }
    }
    // Starts again from the units, not from a half-filled buffer. ASCII text has the same bytes in
    // UTF-8, so both ways give the same name to Init.
    const std::string utf8 = CFStringToString(units, length);
    return FastPropertyName().Init(utf8.c_str());
}
