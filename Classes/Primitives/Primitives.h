#pragma once
// The ready-made game objects of the script API (CreatePrimitive) and the conversion of a script
// string into a shader property id.
//
//   kind  name        components (after the Transform the mesh filter requires)  built-in mesh
//   0     "Sphere"    MeshFilter, SphereCollider, MeshRenderer                   "New-Sphere.fbx"
//   1     "Capsule"   MeshFilter, CapsuleCollider, MeshRenderer                  "New-Capsule.fbx"
//   2     "Cylinder"  MeshFilter, CapsuleCollider, MeshRenderer                  "New-Cylinder.fbx"
//   3     "Cube"      MeshFilter, BoxCollider, MeshRenderer                      "Cube.fbx"
//   4     "Plane"     MeshFilter, MeshCollider, MeshRenderer                     "New-Plane.fbx"
//   5     "Quad"      MeshFilter, MeshCollider, MeshRenderer                     "Quad.fbx"
//
// The mesh comes from the built-in resources; the capsule and the cylinder get a capsule height of
// 2; the cube's, plane's and quad's colliders are reset and woken again so that they fit the mesh
// assigned after they were added; the sphere's keeps its defaults. The renderer's first material
// slot gets the engine's default material (none when no shader for it is available).
//
// The shell sits above meshes, materials and physics, so this code calls the mesh filter, the
// renderer, the default material and the capsule collider directly.
//
// Main thread only.

#include <cstddef>

class GameObject;

enum PrimitiveType : int
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// The game object of the kind (see above), or null for any other kind (reported; nothing is
// created).
GameObject* CreatePrimitive(int kind);

// The shader property id of a script string, given as its UTF-16 code units; -1 for a null
// string. Short plain-ASCII names (fewer than 256 units, all below 128) are copied as bytes on the
// stack; anything else is converted to UTF-8 first.
int ScriptingStringToPropertyID(const char16_t* units, size_t length);
