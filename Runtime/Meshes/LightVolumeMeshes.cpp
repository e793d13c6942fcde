/*
 * Generates the light volume shapes as vertex, normal, texture coordinate and index lists. The
 * icosphere starts from the icosahedron and runs through Subdivide once per cut, which appends
 * vertices and replaces the whole index list, so earlier vertices keep their indices. Sphere
 * vertices pass through AddSphereVertex, which keeps the three vertex arrays the same length.
 * EnclosedSphereRadius works on finished lists and measures face planes against the origin.
 */
#include "Runtime/Meshes/LightVolumeMeshes.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// After n cuts there are 10 x 4^n + 2 vertices: 40962 for six, which uint16_t can index, but
// 163842 for seven.
constexpr int kMaxIcosphereSubdivisions = 6;

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction and is returned unchanged instead of being divided by zero.
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

// A sphere's texture coordinate from the direction: longitude and latitude in 0..1.
Vector2f SphereUV(const Vector3f& n)
{
    constexpr float kPi = 3.14159265358979323846f;
    // The clamp matters because rounding can leave n.y just past 1, where asin gives NaN. The
    // direction (1, 0, 0) maps to (0.5, 0.5).
    return Vector2f(0.5f + std::atan2(n.z, n.x) / (2.0f * kPi), 0.5f + std::asin(std::fmax(-1.0f, std::fmin(1.0f, n.y))) / kPi);
}

void AddSphereVertex(PrimitiveMeshData& data, const Vector3f& position)
{
    const Vector3f n = Normalized(position);
    data.vertices.push_back(n);
    data.normals.push_back(n);
    data.uv.push_back(SphereUV(n));
}

// The twelve corners are the cyclic permutations of (0, +-1, +-phi); the faces wind outwards.
PrimitiveMeshData Icosahedron()
{
    // With phi about 1.618 the corners lie about 1.902 from the origin; AddSphereVertex brings
    // them to radius 1.
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vector3f corners[12] = {
        {-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
        {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1},
    };
    constexpr uint16_t kFaces[20][3] = {
        {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1},
    };
    PrimitiveMeshData data;
    for (const Vector3f& corner : corners)
        AddSphereVertex(data, corner);
    for (const auto& face : kFaces)
        data.indices.insert(data.indices.end(), face, face + 3);
    return data;
}

// Every face cut into four at its edges' midpoints, each midpoint made once per edge and pushed
// out to the sphere.
void Subdivide(PrimitiveMeshData& data)
{
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> midpoints;
    auto midpoint = [&](uint16_t a, uint16_t b) {
        // Two faces that share an edge walk it in opposite directions, so the smaller index goes
        // first and both find the same midpoint.
        const std::pair<uint16_t, uint16_t> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        // These references go stale once AddSphereVertex grows the vector, so the midpoint is
        // worked out in full before the call and neither is used after it.
        const Vector3f& pa = data.vertices[a];
        const Vector3f& pb = data.vertices[b];
        AddSphereVertex(data, Vector3f((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f));
        const auto index = static_cast<uint16_t>(data.vertices.size() - 1);
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<uint16_t> indices;
    indices.reserve(data.indices.size() * 4);
    for (size_t i = 0; i + 2 < data.indices.size(); i += 3)
    {
        const uint16_t a = data.indices[i];
        const uint16_t b = data.indices[i + 1];
        const uint16_t c = data.indices[i + 2];
        const uint16_t ab = midpoint(a, b);
        const uint16_t bc = midpoint(b, c);
        const uint16_t ca = midpoint(c, a);
        // Three corner triangles, then the middle one, each in the parent's winding so that they
        // still face outwards.
        for (uint16_t corner : {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca})
            indices.push_back(corner);
    }
    data.indices = std::move(indices);
}
} // namespace

PrimitiveMeshData MakeIcosahedronMeshData() { return Icosahedron(); }

PrimitiveMeshData MakeIcosphereMeshData(int subdivisions)
{
    if (subdivisions < 0 || subdivisions > kMaxIcosphereSubdivisions)
    {
        // A request for -3 makes 0 cuts and one for 9 makes 6.
        const int cut = subdivisions < 0 ? 0 : kMaxIcosphereSubdivisions;
        ORVEL_ERROR("Icosphere: %d subdivisions asked for, %d made (from 0 to %d fit a mesh)", subdivisions, cut,
                    kMaxIcosphereSubdivisions);
        subdivisions = cut;
    }
    PrimitiveMeshData data = Icosahedron();
    for (int i = 0; i < subdivisions; ++i)
        Subdivide(data);
    return data;
}

PrimitiveMeshData MakePyramidMeshData()
{
    PrimitiveMeshData data;
    // The apex's normal points back along the opening's axis.
    data.vertices = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    data.normals.push_back(Vector3f(0.0f, 0.0f, -1.0f));
    // Starts at 1 because the apex lies at the origin and has no direction to normalise.
    for (size_t i = 1; i < data.vertices.size(); ++i)
        data.normals.push_back(Normalized(data.vertices[i]));
    data.uv = {{0.5f, 0.5f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Base corners 1..4 run counter-clockwise seen from +Z, so the sides wind (apex, next, this)
    // and the base, facing +Z, (1, 2, 3) and (1, 3, 4).
    data.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return data;
}

float EnclosedSphereRadius(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices)
{
    float radius = -1.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        // One index past the vertices makes the answer 0 for the whole mesh.
        if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() || indices[i + 2] >= vertices.size())
            return 0.0f;
        const Vector3f& a = vertices[indices[i]];
        const Vector3f normal = Cross(vertices[indices[i + 1]] - a, vertices[indices[i + 2]] - a);
        const float length = Magnitude(normal);
        if (length <= 0.0f)
            continue; // a degenerate triangle bounds nothing
        // The plane's signed distance from the origin; any corner of the face would give the same.
        // The pyramid's base gives 1, but its sides pass through the origin and give 0.
        const float distance = Dot(normal, a) / length;
        radius = radius < 0.0f ? distance : std::fmin(radius, distance);
    }
    return std::fmax(radius, 0.0f);
}
