#include "Runtime/Rendering/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Rendering/BaseRenderer.h"

namespace
{
constexpr double kQuadraticEpsilon = 1e-5;

bool IsFiniteCell(const Tetrahedron& cell)
{
    for (float value : cell.matrix)
    {
        if (!std::isfinite(value))
            return false;
    }
    for (float value : cell.vector)
    {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

bool IsOuterCell(const Tetrahedron& cell) { return cell.indices[3] < 0; }

// Whether a cell can be sampled: its probes exist (and, for an outer cell, their hull rays), its
// neighbours are cells or -1 (no neighbour: the walk stops there), and its matrix and vector are
// numbers. Anything else is damaged data, and reading through it would leave the arrays.
bool CheckCell(const Tetrahedron& cell, int probeCount, int cellCount, bool haveHullRays)
{
    const int probeSlots = IsOuterCell(cell) ? 3 : 4;
    for (int k = 0; k < probeSlots; ++k)
    {
        if (cell.indices[k] < 0 || cell.indices[k] >= probeCount)
            return false;
    }
    if (IsOuterCell(cell) && !haveHullRays)
        return false;
    for (int neighbor : cell.neighbors)
    {
        if (neighbor < -1 || neighbor >= cellCount)
            return false;
    }
    return IsFiniteCell(cell);
}

void ClearWeights(float outWeights[4])
{
    for (int k = 0; k < 4; ++k)
        outWeights[k] = 0.0f;
}

// The barycentric weights of p in the triangle (a, b, c), computed in the plane of the two axes
// other than the dominant axis of the normal (the projection that keeps the triangle largest).
void TriangleWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p, float outWeights[4])
{
    const Vector3f normal = Cross(b - a, c - a);
    const float nx = std::fabs(normal.x);
    const float ny = std::fabs(normal.y);
    const float nz = std::fabs(normal.z);
    int u = 1;
    int v = 2;
    if (ny > nx && ny >= nz)
    {
        u = 0;
        v = 2;
    }
    else if (nz > nx && nz > ny)
    {
        u = 0;
        v = 1;
    }
    const float v0u = b[u] - a[u];
    const float v0v = b[v] - a[v];
    const float v1u = c[u] - a[u];
    const float v1v = c[v] - a[v];
    const float pu = p[u] - a[u];
    const float pv = p[v] - a[v];
    const float denominator = v0u * v1v - v1u * v0v;
    if (denominator == 0.0f || !std::isfinite(denominator))
    {
        // A triangle collapsed to a line or a point: its three probes share the light evenly
        // rather than giving weights that are not numbers.
        outWeights[0] = outWeights[1] = outWeights[2] = 1.0f / 3.0f;
        outWeights[3] = 0.0f;
        return;
    }
    // Weight of b and c, then a takes the rest.
    const float wb = (pu * v1v - v1u * pv) / denominator;
    const float wc = (v0u * pv - pu * v0v) / denominator;
    outWeights[0] = 1.0f - wb - wc;
    outWeights[1] = wb;
    outWeights[2] = 1.0f - outWeights[0] - outWeights[1];
    outWeights[3] = 0.0f;
}

void GetOuterCellBarycentricCoordinates(const LightProbes& probes, const Tetrahedron& cell, const Vector3f& p,
                                        float outWeights[4])
{
    const Vector3f* positions = probes.GetPositions();
    const Vector3f& p0 = positions[cell.indices[0]];
    const Vector3f& p1 = positions[cell.indices[1]];
    const Vector3f& p2 = positions[cell.indices[2]];
    if (Dot(p - p0, Cross(p1 - p0, p2 - p0)) < 0.0f)
    {
        // The inner side of the hull face: the walk goes back inside, across neighbour 3.
        outWeights[0] = outWeights[1] = outWeights[2] = 0.0f;
        outWeights[3] = -1.0f;
        return;
    }

    const float* m = cell.matrix;
    const double a = static_cast<double>(p.x) * m[0] + static_cast<double>(p.y) * m[3] + static_cast<double>(p.z) * m[6] + cell.vector[0];
    const double b = static_cast<double>(p.x) * m[1] + static_cast<double>(p.y) * m[4] + static_cast<double>(p.z) * m[7] + cell.vector[1];
    const double c = static_cast<double>(p.x) * m[2] + static_cast<double>(p.y) * m[5] + static_cast<double>(p.z) * m[8] + cell.vector[2];
    const float t = static_cast<float>(SolveHullRayParameter(cell.indices[3], a, b, c));

    const Vector3f* rays = probes.GetHullRays();
    const Vector3f q0 = p0 + rays[cell.indices[0]] * t;
    const Vector3f q1 = p1 + rays[cell.indices[1]] * t;
    const Vector3f q2 = p2 + rays[cell.indices[2]] * t;
    TriangleWeights(q0, q1, q2, p, outWeights);
}
} // namespace

// ---------------------------------------------------------------------------------------------

void LightProbes::SetData(dynamic_array<Vector3f> positions, dynamic_array<float> coefficients,
                          dynamic_array<Tetrahedron> tetrahedra, dynamic_array<Vector3f> hullRays)
{
    m_Positions = std::move(positions);
    m_Coefficients = std::move(coefficients);
    m_Tetrahedra = std::move(tetrahedra);
    m_HullRays = std::move(hullRays);

    const int probeCount = GetProbeCount();
    const int cellCount = GetTetrahedronCount();
    m_CellValid.resize_uninitialized(static_cast<size_t>(cellCount));
    if (cellCount == 0)
        return;

    // Probes without their 27 coefficients each cannot be blended: no cell is used.
    const size_t wantedCoefficients = static_cast<size_t>(probeCount) * kLightProbeCoefficientCount;
    if (m_Coefficients.size() != wantedCoefficients)
    {
        ORVEL_ERROR("Light probes: %d probes need %zu coefficients but %zu were given; the probes give no light.", probeCount,
                    wantedCoefficients, m_Coefficients.size());
        std::fill(m_CellValid.begin(), m_CellValid.end(), uint8_t(0));
        return;
    }

    const bool haveHullRays = m_HullRays.size() >= static_cast<size_t>(probeCount);
    int badCount = 0;
    int firstBad = -1;
    for (int i = 0; i < cellCount; ++i)
    {
        const bool valid = CheckCell(m_Tetrahedra[static_cast<size_t>(i)], probeCount, cellCount, haveHullRays);
        m_CellValid[static_cast<size_t>(i)] = valid ? 1 : 0;
        if (!valid)
        {
            if (firstBad < 0)
                firstBad = i;
            ++badCount;
        }
    }
    if (badCount != 0)
        ORVEL_ERROR("Light probes: %d of %d cells name a probe, hull ray or neighbour cell that does not exist, or hold values "
                    "that are not numbers (the first is cell %d); positions in them get no probe light.",
                    badCount, cellCount, firstBad);
}

bool LightProbes::IsCellValid(int cell) const
{
    return cell >= 0 && cell < GetTetrahedronCount() && m_CellValid[static_cast<size_t>(cell)] != 0;
}

double SolveHullRayParameter(int cellKind, double a, double b, double c)
{
    if (cellKind != -1)
    {
        // a t^2 + b t + c = 0.
        if (std::fabs(a) >= kQuadraticEpsilon)
        {
            const double discriminant = b * b - 4.0 * a * c;
            return discriminant >= 0.0 ? (std::sqrt(discriminant) - b) / (2.0 * a) : 0.0;
        }
        if (std::fabs(b) > kQuadraticEpsilon)
            return -c / b;
        return 0.0;
    }

    // t^3 + a t^2 + b t + c = 0 by Cardano's method, on the depressed cubic y^3 + 3 Q y + 2 R = 0
    // with t = y - a / 3.
    const double third = a / 3.0;
    const double q = b / 3.0 - third * third;
    const double r = third * third * third - third * b / 2.0 + c / 2.0;
    const double discriminant = q * q * q + r * r;
    if (discriminant >= 0.0)
    {
        // One real root y = S - Q / S with S^3 = -R +- sqrt(D). Either sign gives the same root;
        // the one that adds to |R| keeps S away from 0 (the other cancels to 0 whenever Q is 0,
        // and Q / S would then not be a number). S is 0 only when Q = R = 0: y = 0.
        const double root = std::sqrt(discriminant);
        const double s = std::cbrt(r > 0.0 ? -r - root : -r + root);
        if (s == 0.0)
            return -third;
        return s - q / s - third;
    }
    // Three real roots; the largest. -R / sqrt(-Q^3) lies in [-1, 1] but for rounding, which can
    // take it just outside (acos would then give no number): it is clamped.
    const double cosine = std::clamp(-r / std::sqrt(-q * q * q), -1.0, 1.0);
    const double theta = std::acos(cosine);
    return 2.0 * std::sqrt(-q) * std::cos(theta / 3.0) - third;
}

void GetBarycentricCoordinates(const LightProbes& probes, int cell, const Vector3f& p, float outWeights[4])
{
    if (!probes.IsCellValid(cell))
    {
        ClearWeights(outWeights);
        return;
    }
    const Tetrahedron& tetrahedron = probes.GetTetrahedra()[cell];
    if (IsOuterCell(tetrahedron))
    {
        GetOuterCellBarycentricCoordinates(probes, tetrahedron, p, outWeights);
        return;
    }
    const Vector3f v = p - probes.GetPositions()[tetrahedron.indices[3]];
    const float* m = tetrahedron.matrix;
    outWeights[0] = v.x * m[0] + v.y * m[3] + v.z * m[6];
    outWeights[1] = v.x * m[1] + v.y * m[4] + v.z * m[7];
    outWeights[2] = v.x * m[2] + v.y * m[5] + v.z * m[8];
    outWeights[3] = 1.0f - outWeights[0] - outWeights[1] - outWeights[2];
}

void FindTetrahedron(const LightProbes& probes, const Vector3f& p, int& inOutHint, float outWeights[4])
{
    const int cellCount = probes.GetTetrahedronCount();
    ClearWeights(outWeights);
    if (cellCount == 0)
    {
        inOutHint = -1;
        return;
    }
    int current = inOutHint >= 0 && inOutHint < cellCount ? inOutHint : 0;
    int previous = -1;
    int beforePrevious = -1;
    bool weightsAreCurrent = false;
    for (int step = 0; step < cellCount; ++step)
    {
        // A damaged cell is not read: the walk ends in it and the caller samples nothing there.
        if (!probes.IsCellValid(current))
        {
            ClearWeights(outWeights);
            weightsAreCurrent = true;
            break;
        }
        GetBarycentricCoordinates(probes, current, p, outWeights);
        weightsAreCurrent = true;
        if (outWeights[0] >= 0.0f && outWeights[1] >= 0.0f && outWeights[2] >= 0.0f && outWeights[3] >= 0.0f)
            break;
        // Back where the walk was two steps ago: it oscillates between two cells (a position on
        // their shared face, within rounding); either will do.
        if (current == beforePrevious)
            break;
        // Across the face opposite the smallest weight; on a tie the later weight wins.
        int smallest = 3;
        if (outWeights[0] < outWeights[1] && outWeights[0] < outWeights[2] && outWeights[0] < outWeights[3])
            smallest = 0;
        else if (outWeights[1] < outWeights[2] && outWeights[1] < outWeights[3])
            smallest = 1;
        else if (outWeights[2] < outWeights[3])
            smallest = 2;
        const int next = probes.GetTetrahedra()[current].neighbors[smallest];
        if (next < 0 || next >= cellCount)
            break;
        beforePrevious = previous;
        previous = current;
        current = next;
        weightsAreCurrent = false;
    }
    // The step budget ran out right after a move: the weights are those of the cell reached.
    if (!weightsAreCurrent)
        GetBarycentricCoordinates(probes, current, p, outWeights);
    inOutHint = current;
}

void GetInterpolatedLightProbe(const LightProbes& probes, const Vector3f& position, BaseRenderer* renderer,
                               float outCoefficients[kLightProbeCoefficientCount], int& inOutHint, float outWeights[4])
{
    for (int i = 0; i < kLightProbeCoefficientCount; ++i)
        outCoefficients[i] = 0.0f;
    const int cellCount = probes.GetTetrahedronCount();
    if (cellCount == 0)
    {
        inOutHint = -1;
        ClearWeights(outWeights);
        return;
    }
    if ((inOutHint < 0 || inOutHint >= cellCount) && renderer != nullptr)
        inOutHint = renderer->GetLastLightProbeTetIndex();

    FindTetrahedron(probes, position, inOutHint, outWeights);
    if (inOutHint < 0 || inOutHint >= cellCount)
        return;
    if (!probes.IsCellValid(inOutHint))
    {
        // A damaged cell samples nothing, and is not kept as the place to start from next time.
        ClearWeights(outWeights);
        inOutHint = -1;
        if (renderer != nullptr)
            renderer->SetLastLightProbeTetIndex(-1);
        return;
    }
    if (renderer != nullptr)
        renderer->SetLastLightProbeTetIndex(inOutHint);

    const Tetrahedron& cell = probes.GetTetrahedra()[inOutHint];
    const int probeSlots = IsOuterCell(cell) ? 3 : 4;
    const float* coefficients = probes.GetCoefficients();
    for (int k = 0; k < probeSlots; ++k)
    {
        const float weight = outWeights[k];
        const float* probe = coefficients + static_cast<size_t>(cell.indices[k]) * kLightProbeCoefficientCount;
        for (int i = 0; i < kLightProbeCoefficientCount; ++i)
            outCoefficients[i] += weight * probe[i];
    }
}
