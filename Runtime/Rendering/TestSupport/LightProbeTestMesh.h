#pragma once
// A real light-probe cell mesh for tests and benchmarks: probes on an nx x ny x nz grid (each moved
// by up to jitter x spacing on every axis, reproducibly from the seed), every grid cube split into
// six cells that share its main diagonal (so neighbouring cubes meet face to face), and one outer
// cell on every hull triangle, wound outwards, with hull rays from the grid's centre through the
// hull probes. Every inner cell's matrix is the inverse of its edge matrix; every outer cell's
// matrix and vector give the coefficients of the cubic (or, where it has no cubic term, the
// quadratic) whose root places the position on the hull triangle pushed out along the rays.
//
// The coefficients are linear in the probe's position (LightProbeTestCoefficient), so that a
// correct blend inside the hull reproduces the same function at the sampled position.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/LightProbes.h"

struct LightProbeTestMesh
{
    dynamic_array<Vector3f> positions;
    dynamic_array<float> coefficients;
    dynamic_array<Tetrahedron> tetrahedra;
    dynamic_array<Vector3f> hullRays;
    int innerCellCount = 0;

    void LoadInto(LightProbes& probes) const
    {
        probes.SetData(positions, coefficients, tetrahedra, hullRays);
    }
};

// Coefficient i (0..26) of a probe at p.
inline float LightProbeTestCoefficient(const Vector3f& p, int i)
{
    return 0.5f * static_cast<float>(i) + static_cast<float>(i % 3 + 1) * p.x - 0.25f * static_cast<float>(i % 4) * p.y +
           0.125f * static_cast<float>(i % 5) * p.z;
}

namespace LightProbeTestMeshDetail
{
struct Dvec
{
    double x, y, z;
};
inline Dvec D(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Dvec operator-(const Dvec& a, const Dvec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Dvec operator+(const Dvec& a, const Dvec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double Dot(const Dvec& a, const Dvec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Dvec Cross(const Dvec& a, const Dvec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The inverse of the 3 x 3 matrix whose rows are r0, r1, r2, row by row.
inline void Invert(const Dvec& r0, const Dvec& r1, const Dvec& r2, float out[9])
{
    const Dvec c0 = Cross(r1, r2);
    const Dvec c1 = Cross(r2, r0);
    const Dvec c2 = Cross(r0, r1);
    const double det = Dot(r0, c0);
    // inverse = [c0 c1 c2] / det, the cofactor vectors as columns.
    const Dvec cols[3] = {c0, c1, c2};
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            const Dvec& c = cols[col];
            const double value = row == 0 ? c.x : row == 1 ? c.y : c.z;
            out[row * 3 + col] = static_cast<float>(value / det);
        }
    }
}

// Coefficients c(p) = dot(p, u) + s of the hull-triangle condition, per power of t.
inline void SetOuterCellSolve(Tetrahedron& cell, const Vector3f* positions, const Vector3f* rays)
{
    const Dvec p0 = D(positions[cell.indices[0]]);
    const Dvec p1 = D(positions[cell.indices[1]]);
    const Dvec p2 = D(positions[cell.indices[2]]);
    const Dvec r0 = D(rays[cell.indices[0]]);
    const Dvec r1 = D(rays[cell.indices[1]]);
    const Dvec r2 = D(rays[cell.indices[2]]);
    const Dvec e1 = p1 - p0, e2 = p2 - p0, d1 = r1 - r0, d2 = r2 - r0;
    const Dvec n0 = Cross(e1, e2);
    const Dvec n1 = Cross(e1, d2) + Cross(d1, e2);
    const Dvec n2 = Cross(d1, d2);
    // (p - p0 - t r0) . (n0 + t n1 + t^2 n2) = c3 t^3 + c2 t^2 + c1 t + c0.
    const Dvec u[3] = {n0, n1, n2};
    const double s[3] = {-Dot(p0, n0), -Dot(p0, n1) - Dot(r0, n0), -Dot(p0, n2) - Dot(r0, n1)};
    const double c3 = -Dot(r0, n2);
    const bool cubic = std::fabs(c3) > 1e-9;
    cell.indices[3] = cubic ? -1 : -2;
    const double scale = cubic ? 1.0 / c3 : 1.0;
    // Column 0 gives A (t^2), column 1 B (t), column 2 C (1).
    for (int column = 0; column < 3; ++column)
    {
        const int power = 2 - column;
        cell.matrix[0 * 3 + column] = static_cast<float>(u[power].x * scale);
        cell.matrix[1 * 3 + column] = static_cast<float>(u[power].y * scale);
        cell.matrix[2 * 3 + column] = static_cast<float>(u[power].z * scale);
        cell.vector[column] = static_cast<float>(s[power] * scale);
    }
}

inline uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
} // namespace LightProbeTestMeshDetail

inline LightProbeTestMesh BuildLightProbeGrid(int nx, int ny, int nz, float spacing, float jitter, uint32_t seed)
{
    using namespace LightProbeTestMeshDetail;
    LightProbeTestMesh mesh;
    uint32_t state = seed != 0 ? seed : 1u;
    auto index = [&](int i, int j, int k) { return (k * ny + j) * nx + i; };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
            {
                Vector3f p(static_cast<float>(i) * spacing, static_cast<float>(j) * spacing, static_cast<float>(k) * spacing);
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float unit = static_cast<float>(NextRandom(state) % 2001u) / 1000.0f - 1.0f;
                    p[axis] += unit * jitter * spacing;
                }
                mesh.positions.push_back(p);
            }
    for (const Vector3f& p : mesh.positions)
        for (int c = 0; c < kLightProbeCoefficientCount; ++c)
            mesh.coefficients.push_back(LightProbeTestCoefficient(p, c));

    // Six cells per cube, one per order of the three axes, along the cube's main diagonal.
    constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k + 1 < nz; ++k)
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i)
                for (const auto& order : kOrders)
                {
                    Tetrahedron cell;
                    int at[3] = {i, j, k};
                    cell.indices[0] = index(at[0], at[1], at[2]);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++at[order[step]];
                        cell.indices[step + 1] = index(at[0], at[1], at[2]);
                    }
                    const Dvec p3 = D(mesh.positions[cell.indices[3]]);
                    Invert(D(mesh.positions[cell.indices[0]]) - p3, D(mesh.positions[cell.indices[1]]) - p3,
                           D(mesh.positions[cell.indices[2]]) - p3, cell.matrix);
                    mesh.tetrahedra.push_back(cell);
                }
    mesh.innerCellCount = static_cast<int>(mesh.tetrahedra.size());

    // Inner neighbours by shared face; the faces left over are the hull.
    std::map<std::array<int, 3>, std::pair<int, int>> openFaces;
    struct HullFace
    {
        int cell, slot;
    };
    std::vector<HullFace> hull;
    for (int c = 0; c < mesh.innerCellCount; ++c)
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            std::array<int, 3> face;
            int n = 0;
            for (int v = 0; v < 4; ++v)
                if (v != slot)
                    face[n++] = mesh.tetrahedra[c].indices[v];
            std::sort(face.begin(), face.end());
            auto found = openFaces.find(face);
            if (found == openFaces.end())
            {
                openFaces.emplace(face, std::make_pair(c, slot));
                continue;
            }
            mesh.tetrahedra[c].neighbors[slot] = found->second.first;
            mesh.tetrahedra[found->second.first].neighbors[found->second.second] = c;
            openFaces.erase(found);
        }
    }
    for (const auto& [face, owner] : openFaces)
        hull.push_back({owner.first, owner.second});

    Dvec centre{0, 0, 0};
    for (const Vector3f& p : mesh.positions)
        centre = centre + D(p);
    const double count = static_cast<double>(mesh.positions.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    mesh.hullRays.resize_initialized(mesh.positions.size(), Vector3f(0, 0, 0));

    std::map<std::pair<int, int>, std::pair<int, int>> openEdges;
    for (const HullFace& face : hull)
    {
        Tetrahedron& inner = mesh.tetrahedra[face.cell];
        int tri[3];
        int n = 0;
        for (int v = 0; v < 4; ++v)
            if (v != face.slot)
                tri[n++] = inner.indices[v];
        const Dvec a = D(mesh.positions[tri[0]]);
        const Dvec normal = Cross(D(mesh.positions[tri[1]]) - a, D(mesh.positions[tri[2]]) - a);
        if (Dot(normal, D(mesh.positions[inner.indices[face.slot]]) - a) > 0.0)
            std::swap(tri[1], tri[2]);
        Tetrahedron outer;
        outer.indices[0] = tri[0];
        outer.indices[1] = tri[1];
        outer.indices[2] = tri[2];
        outer.neighbors[3] = face.cell;
        const int outerIndex = static_cast<int>(mesh.tetrahedra.size());
        inner.neighbors[face.slot] = outerIndex;
        for (int v = 0; v < 3; ++v)
        {
            const Dvec ray = D(mesh.positions[tri[v]]) - centre;
            const double length = std::sqrt(Dot(ray, ray));
            mesh.hullRays[tri[v]] = Vector3f(static_cast<float>(ray.x / length), static_cast<float>(ray.y / length),
                                             static_cast<float>(ray.z / length));
        }
        mesh.tetrahedra.push_back(outer);
        // Neighbour k of an outer cell lies across the hull edge opposite its probe k.
        for (int slot = 0; slot < 3; ++slot)
        {
            std::pair<int, int> edge(tri[(slot + 1) % 3], tri[(slot + 2) % 3]);
            if (edge.first > edge.second)
                std::swap(edge.first, edge.second);
            auto found = openEdges.find(edge);
            if (found == openEdges.end())
            {
                openEdges.emplace(edge, std::make_pair(outerIndex, slot));
                continue;
            }
            mesh.tetrahedra[outerIndex].neighbors[slot] = found->second.first;
            mesh.tetrahedra[found->second.first].neighbors[found->second.second] = outerIndex;
            openEdges.erase(found);
        }
    }
    for (size_t c = static_cast<size_t>(mesh.innerCellCount); c < mesh.tetrahedra.size(); ++c)
        SetOuterCellSolve(mesh.tetrahedra[c], mesh.positions.data(), mesh.hullRays.data());
    return mesh;
}
