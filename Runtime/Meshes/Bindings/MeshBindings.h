#pragma once
// The script side of the mesh: the internal calls behind the managed Mesh (Managed/Engine,
// Mesh.Geometry.cs) but CombineMeshes, whose body is RendererBindings.h's together with
// MeshFilter's. The shell adds the table with AddInternalCallTable before the runtime starts.
//
// A mesh wrapper resolves to an object of exactly class Mesh; a null or dead one, or one of
// another class, raises a NullReferenceException without message.
//
// Readability: the channel and triangle calls and the recalculations of a mesh that is not
// readable log an error naming the mesh ("Not allowed to access vertices on mesh '%s'", "Not
// allowed to call RecalculateNormals() on mesh '%s'", ...) and do nothing else; getters then
// answer an empty array. Clear, the bounds, the sub-mesh count and topology, strips, skin, bind
// poses and blend-shape names are not guarded. Size mismatches, too many vertices and bad indices
// are the mesh's own checks (Mesh.h), reported with its texts; a refused setter changes nothing.
//
// Channel arrays as the managed side lays them out: Vector3 12 bytes, Vector4 16, Vector2 8,
// Color 16 (floats), Color32 4, BoneWeight 32 (the mesh's BoneInfluence), Matrix4x4 64, int 4.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/BaseObject.h"

class Mesh;

// The table ({"OrvelEngine.Mesh::Method", function}); it lives as long as the process.
ScriptingInternalCallTable GetMeshInternalCalls();

// A new empty mesh made from code, for the code that builds meshes itself: made under the label,
// given a run-time instance id, reset, then awakened with the mode. Main thread only.
Mesh* CreateMeshObject(AwakeFromLoadMode mode = kAwakeClonedOrAddedFromCode, MemoryLabel label = kMemBaseObject);

// The strip's triangles as a triangle list: each window (a, b, c) of three consecutive indices
// at position i whose indices are pairwise different, as (a, b, c) at an even i and (b, a, c) at
// an odd one; nothing for fewer than three indices.
void TriangleStripToList(const int32_t* strip, size_t count, std::vector<int32_t>& triangles);
