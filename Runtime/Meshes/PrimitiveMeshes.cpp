#include "Runtime/Meshes/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Core/RotationMath.h"

namespace
{

// One ring of a shape turned around the Y axis: its radius, height, and the normal's radial and
// vertical parts.
struct ProfilePoint
{
    float radius;
    float y;
    float normalRadial;
    float normalY;
    float v;
};

uint16_t Index(size_t i) { return static_cast<uint16_t>(i); }

// Rings of (segments + 1) vertices each (the last repeats the first for the texture seam), joined
// ring to ring; a ring of radius 0 is a pole and joins with one triangle per segment.
void AddLathe(PrimitiveMeshData& data, const std::vector<ProfilePoint>& profile, int segments)
{
    const size_t base = data.vertices.size();
    for (const ProfilePoint& point : profile)
    {
        for (int j = 0; j <= segments; ++j)
        {
            const float angle = 2.0f * kPi * float(j % segments) / float(segments);
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            data.vertices.emplace_back(point.radius * c, point.y, point.radius * s);
            data.normals.emplace_back(point.normalRadial * c, point.normalY, point.normalRadial * s);
            data.uv.emplace_back(float(j) / float(segments), point.v);
        }
    }
    const size_t stride = size_t(segments) + 1;
    for (size_t ring = 0; ring + 1 < profile.size(); ++ring)
    {
        const bool lowerPole = profile[ring].radius == 0.0f;
        const bool upperPole = profile[ring + 1].radius == 0.0f;
        for (int j = 0; j < segments; ++j)
        {
            const size_t a = base + ring * stride + j;
            const size_t b = a + 1;
            const size_t d = a + stride;
            const size_t c = d + 1;
            if (!lowerPole)
            {
                data.indices.push_back(Index(a));
                data.indices.push_back(Index(c));
                data.indices.push_back(Index(b));
            }
            if (!upperPole)
            {
                data.indices.push_back(Index(a));
                data.indices.push_back(Index(d));
                data.indices.push_back(Index(c));
            }
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void AddCap(PrimitiveMeshData& data, float radius, float y, float facing, int segments)
{
    const size_t center = data.vertices.size();
    data.vertices.emplace_back(0.0f, y, 0.0f);
    data.normals.emplace_back(0.0f, facing, 0.0f);
    data.uv.emplace_back(0.5f, 0.5f);
    for (int j = 0; j <= segments; ++j)
    {
        const float angle = 2.0f * kPi * float(j % segments) / float(segments);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        data.vertices.emplace_back(radius * c, y, radius * s);
        data.normals.emplace_back(0.0f, facing, 0.0f);
        data.uv.emplace_back(0.5f + 0.5f * c, 0.5f + 0.5f * s);
    }
    for (int j = 0; j < segments; ++j)
    {
        const size_t p = center + 1 + j;
        data.indices.push_back(Index(center));
        data.indices.push_back(Index(facing > 0.0f ? p + 1 : p));
        data.indices.push_back(Index(facing > 0.0f ? p : p + 1));
    }
}

// A flat rectangle through centre with normal Cross(u, v), from centre - u - v to centre + u + v,
// cut into segments x segments squares.
void AddFace(PrimitiveMeshData& data, const Vector3f& center, const Vector3f& u, const Vector3f& v, int segments)
{
    const Vector3f normal = Cross(u, v) / std::sqrt(Dot(Cross(u, v), Cross(u, v)));
    const size_t base = data.vertices.size();
    for (int j = 0; j <= segments; ++j)
    {
        for (int i = 0; i <= segments; ++i)
        {
            const float s = float(i) / float(segments);
            const float t = float(j) / float(segments);
            data.vertices.push_back(center + u * (2.0f * s - 1.0f) + v * (2.0f * t - 1.0f));
            data.normals.push_back(normal);
            data.uv.emplace_back(s, t);
        }
    }
    const size_t stride = size_t(segments) + 1;
    for (int j = 0; j < segments; ++j)
    {
        for (int i = 0; i < segments; ++i)
        {
            const size_t p0 = base + j * stride + i; // -u -v
            const size_t p1 = p0 + 1;                // +u -v
            const size_t p3 = p0 + stride;           // -u +v
            const size_t p2 = p3 + 1;                // +u +v
            data.indices.insert(data.indices.end(), {Index(p0), Index(p1), Index(p2), Index(p0), Index(p2), Index(p3)});
        }
    }
}

void AddHalfSphereRings(std::vector<ProfilePoint>& profile, float radius, float centerY, float fromAngle, float toAngle,
                        int rings, float vFrom, float vTo, bool skipFirst)
{
    for (int k = skipFirst ? 1 : 0; k <= rings; ++k)
    {
        const float t = float(k) / float(rings);
        const float angle = fromAngle + (toAngle - fromAngle) * t;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // The poles are exactly on the axis, so that they join as poles.
        const float r = (k == 0 && fromAngle == -kPi * 0.5f) || (k == rings && toAngle == kPi * 0.5f) ? 0.0f : radius * c;
        profile.push_back({r, centerY + radius * s, r == 0.0f ? 0.0f : c, s, vFrom + (vTo - vFrom) * t});
    }
}
} // namespace

PrimitiveMeshData MakeSphereMeshData(int segments, int rings)
{
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    PrimitiveMeshData data;
    std::vector<ProfilePoint> profile;
    AddHalfSphereRings(profile, 0.5f, 0.0f, -kPi * 0.5f, kPi * 0.5f, rings, 0.0f, 1.0f, false);
    AddLathe(data, profile, segments);
    return data;
}

PrimitiveMeshData MakeCapsuleMeshData(int segments, int capRings)
{
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    PrimitiveMeshData data;
    std::vector<ProfilePoint> profile;
    // Texture v runs 0..1 over the whole height: 0.25 for each cap, 0.5 for the tube.
    AddHalfSphereRings(profile, 0.5f, -0.5f, -kPi * 0.5f, 0.0f, capRings, 0.0f, 0.25f, false);
    AddHalfSphereRings(profile, 0.5f, 0.5f, 0.0f, kPi * 0.5f, capRings, 0.75f, 1.0f, false);
    AddLathe(data, profile, segments);
    return data;
}

PrimitiveMeshData MakeCylinderMeshData(int segments)
{
    segments = std::max(segments, 3);
    PrimitiveMeshData data;
    AddLathe(data, {{0.5f, -1.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f, 1.0f}}, segments);
    AddCap(data, 0.5f, 1.0f, 1.0f, segments);
    AddCap(data, 0.5f, -1.0f, -1.0f, segments);
    return data;
}

PrimitiveMeshData MakeCubeMeshData()
{
    PrimitiveMeshData data;
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3f& n : normals)
    {
        // u perpendicular to n, v = n x u, so that u x v = n.
        const Vector3f u = n.y != 0.0f ? Vector3f(0.5f, 0.0f, 0.0f) : Vector3f(0.0f, 0.5f, 0.0f);
        const Vector3f v = Cross(n, u);
        AddFace(data, n * 0.5f, u, v, 1);
    }
    return data;
}

PrimitiveMeshData MakePlaneMeshData(int segments)
{
    segments = std::max(segments, 1);
    PrimitiveMeshData data;
    // u along +Z and v along +X give the normal +Y.
    AddFace(data, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 5.0f), Vector3f(5.0f, 0.0f, 0.0f), segments);
    return data;
}

PrimitiveMeshData MakeQuadMeshData()
{
    // Facing -Z, towards a camera that looks along +Z: a picture on it shows as it is, u along +X
    // (to the right) and v along +Y (up). Vertices: bottom right, bottom left, top right, top left.
    PrimitiveMeshData data;
    data.vertices = {{0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    data.normals.assign(4, Vector3f(0.0f, 0.0f, -1.0f));
    data.uv = {{1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    data.indices = {1, 3, 2, 1, 2, 0};
    return data;
}

PrimitiveMeshData MakePrimitiveMeshData(PrimitiveMeshShape shape)
{
    switch (shape)
    {
    case PrimitiveMeshShape::kSphere: return MakeSphereMeshData();
    case PrimitiveMeshShape::kCapsule: return MakeCapsuleMeshData();
    case PrimitiveMeshShape::kCylinder: return MakeCylinderMeshData();
    case PrimitiveMeshShape::kCube: return MakeCubeMeshData();
    case PrimitiveMeshShape::kPlane: return MakePlaneMeshData();
    case PrimitiveMeshShape::kQuad: return MakeQuadMeshData();
    }
    return PrimitiveMeshData();
}

bool AssignPrimitiveMeshData(Mesh& mesh, const PrimitiveMeshData& data)
{
    return mesh.SetVertices(data.vertices) && mesh.SetNormals(data.normals) && mesh.SetUV(data.uv) &&
           mesh.SetTriangles(data.indices);
}
