#pragma once
// The geometry of the engine's built-in primitive meshes, generated in code (the data builder
// stores them in the built-in resource file). Every shape has one normal and one texture
// coordinate per vertex and a triangle list whose winding is the same everywhere: for a triangle
// (a, b, c), Cross(b - a, c - a) points out of the shape, along the vertex normals.
//
//   sphere    radius 0.5 around the origin (a latitude-longitude sphere)
//   capsule   radius 0.5, height 2 along Y (two half-spheres joined by a tube)
//   cylinder  radius 0.5, height 2 along Y, closed by two caps
//   cube      1 x 1 x 1 around the origin, four vertices per face
//   plane     10 x 10 in the XZ plane facing +Y, cut into 10 x 10 squares
//   quad      1 x 1 in the XY plane facing -Z, texture u along +X and v along +Y (a picture
//             seen from the front stands upright, unmirrored)
//
// The closed shapes (all but plane and quad) share each edge between exactly two triangles once
// the vertices duplicated along texture seams are joined.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/Vector2f.h"

class Mesh;

struct PrimitiveMeshData
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uv;
    std::vector<uint16_t> indices;
};

enum class PrimitiveMeshShape
{
    kSphere,
    kCapsule,
    kCylinder,
    kCube,
    kPlane,
    kQuad,
};

// Segment counts: around the axis for the round shapes, and from pole to pole (sphere) or per
// half-sphere (capsule).
inline constexpr int kPrimitiveRoundSegments = 24;
inline constexpr int kPrimitiveSphereRings = 16;
inline constexpr int kPrimitiveCapsuleCapRings = 8;
inline constexpr int kPrimitivePlaneSegments = 10;

PrimitiveMeshData MakeSphereMeshData(int segments = kPrimitiveRoundSegments, int rings = kPrimitiveSphereRings);
PrimitiveMeshData MakeCapsuleMeshData(int segments = kPrimitiveRoundSegments, int capRings = kPrimitiveCapsuleCapRings);
PrimitiveMeshData MakeCylinderMeshData(int segments = kPrimitiveRoundSegments);
PrimitiveMeshData MakeCubeMeshData();
PrimitiveMeshData MakePlaneMeshData(int segments = kPrimitivePlaneSegments);
PrimitiveMeshData MakeQuadMeshData();
PrimitiveMeshData MakePrimitiveMeshData(PrimitiveMeshShape shape);

// Fills the mesh with the data (vertices, normals, uv, one triangle sub-mesh, bounds). False
// (reported by the mesh) when the data does not fit a mesh.
bool AssignPrimitiveMeshData(Mesh& mesh, const PrimitiveMeshData& data);
