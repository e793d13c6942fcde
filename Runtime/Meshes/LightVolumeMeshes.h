#pragma once
// The geometry of the built-in meshes that bound a light's reach (the deferred lighting loop draws
// point lights as spheres and spot lights as pyramids), generated in code and stored by the data
// builder in the built-in resource file beside the primitive meshes. The winding is the primitive
// meshes' (PrimitiveMeshes.h): for a triangle (a, b, c), Cross(b - a, c - a) points out of the
// shape. Vertices are shared between the faces that meet at them (the shapes are drawn for their
// volume, not for their shading): each normal points away from the shape's centre.
//
//   icosahedron  radius 1 around the origin: 12 vertices, 20 faces
//   icosphere    the icosahedron with every face cut into four twice, pushed out to radius 1:
//                162 vertices, 320 faces
//   pyramid      the apex at the origin, opening along +Z to the square (-1, -1, 1)..(1, 1, 1) that
//                closes it: 5 vertices, 6 faces (four sides, the base as two)

#include "Runtime/Meshes/PrimitiveMeshes.h"

inline constexpr int kIcosphereSubdivisions = 2;

PrimitiveMeshData MakeIcosahedronMeshData();
// The icosahedron cut subdivisions times (0 gives the icosahedron itself); at most 6, since seven
// cuts need more vertices than 16-bit indices reach (fewer are made and reported otherwise).
PrimitiveMeshData MakeIcosphereMeshData(int subdivisions = kIcosphereSubdivisions);
PrimitiveMeshData MakePyramidMeshData();

// The radius of the largest sphere around the origin that the triangles (a list, wound outwards)
// enclose: the distance of the nearest face plane. A sphere drawn as one of these meshes must be
// scaled by its radius over this to cover the sphere whole (the icosahedron's faces lie at 0.795 of
// its corners' radius). 0 when the origin is not inside every face plane, or there are no faces.
float EnclosedSphereRadius(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices);
