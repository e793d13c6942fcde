#pragma once
// The script side of the renderer components and the mesh: the internal calls behind the managed
// Renderer (enabled, the material slots, shadows, lightmap index, sorting, visibility, bounds),
// MeshFilter (mesh, sharedMesh) and Mesh.CombineMeshes (Managed/Engine). The shell adds the tables
// with AddInternalCallTable before the runtime starts.
//
// A renderer wrapper resolves to any class derived from Renderer (class id 25); a null or dead one
// raises a NullReferenceException without message. Material arguments: set_material and
// set_sharedMaterial store the wrapper's instance id as it is (0 for null, a destroyed material's
// id unchanged); set_materials stores the id of what resolves to a material, else 0.
//
// CombineMeshes takes the managed CombineInstance records as laid out there (72 bytes: the mesh's
// instance id, the sub-mesh index, the transform's 16 floats column by column); an id that names
// no mesh is a null input.

#include "Runtime/Mono/MonoRuntime.h"

// The tables ({"OrvelEngine.<Class>::Method", function}); they live as long as the process.
ScriptingInternalCallTable GetRendererInternalCalls();
ScriptingInternalCallTable GetMeshFilterInternalCalls();
ScriptingInternalCallTable GetMeshCombineInternalCalls();
