#pragma once
// Light probes: baked spherical-harmonics lighting at points of the scene, joined into a tetrahedral
// mesh. A position is located by walking the mesh from a cached cell; the nine coefficients (each
// r, g, b) of the cell's probes are blended with the position's barycentric weights.
//
// A cell is 80 bytes: four probe indices, four neighbour cells (neighbour k lies opposite probe
// k), a 3 x 3 matrix (row by row) and a vector. A cell whose fourth index is negative is an outer
// cell: a hull triangle of its first three probes, open to infinity along their hull rays; -1 marks
// a cell solved with a cubic, other negative values a quadratic.
//
// Data from a file is checked when it is set (SetData): a cell naming a probe or a neighbour out
// of range is marked bad, and a position that lands in a bad cell samples zeros, as without probes.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

class BaseRenderer;

struct Tetrahedron
{
    int32_t indices[4] = {-1, -1, -1, -1};
    int32_t neighbors[4] = {-1, -1, -1, -1};
    float matrix[9] = {};
    float vector[3] = {};
};
static_assert(sizeof(Tetrahedron) == 80, "a cell is 80 bytes");

constexpr int kLightProbeCoefficientCount = 27; // 9 coefficients x (r, g, b)

class LightProbes
{
public:
    // Takes the data and checks every cell's indices; a bad cell is reported once (with its index)
    // and kept marked bad.
    void SetData(dynamic_array<Vector3f> positions, dynamic_array<float> coefficients,
                 dynamic_array<Tetrahedron> tetrahedra, dynamic_array<Vector3f> hullRays);

    int GetProbeCount() const { return static_cast<int>(m_Positions.size()); }
    int GetTetrahedronCount() const { return static_cast<int>(m_Tetrahedra.size()); }
    const Vector3f* GetPositions() const { return m_Positions.data(); }
    const float* GetCoefficients() const { return m_Coefficients.data(); }
    const Tetrahedron* GetTetrahedra() const { return m_Tetrahedra.data(); }
    const Vector3f* GetHullRays() const { return m_HullRays.data(); }
    bool IsCellValid(int cell) const;

private:
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<float> m_Coefficients;
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<uint8_t> m_CellValid;
};

// The parameter t along the hull rays of an outer cell from its coefficients (A, B, C): cellKind -1
// solves t^3 + A t^2 + B t + C = 0 (the largest real root), any other kind A t^2 + B t + C = 0
// (0 where there is no root). Always a number for finite coefficients.
double SolveHullRayParameter(int cellKind, double a, double b, double c);
// The four weights of p in a cell (inner: the matrix; outer: the hull-ray parameter solved by the
// cell's cubic or quadratic).
void GetBarycentricCoordinates(const LightProbes& probes, int cell, const Vector3f& p, float outWeights[4]);
// Walks from the hint (out of range: cell 0) towards p; the hint ends at the last cell reached and
// weights holds its weights (negative where the walk ended early).
void FindTetrahedron(const LightProbes& probes, const Vector3f& p, int& inOutHint, float outWeights[4]);
// The 27 blended coefficients at position (zeros without cells, or in a bad cell); the hint, when
// out of range, starts from the renderer's cached cell, and the cell found is stored back in the
// renderer.
void GetInterpolatedLightProbe(const LightProbes& probes, const Vector3f& position, BaseRenderer* renderer,
                               float outCoefficients[kLightProbeCoefficientCount], int& inOutHint,
                               float outWeights[4]);
