// Light-probe sampling over real cell meshes (a unit cube of eight probes in six cells with its
// twelve outer cells, and a jittered grid): blends inside and outside the hull, the walk's start
// from the caller's and the renderer's hints, damaged cells, and the hull-ray solve's corner cases.
#include "Runtime/Rendering/LightProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/TestSupport/LightProbeTestMesh.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

// CameraTestClasses.cpp: the scene classes, registered once per process.

namespace
{
class ProbeRenderer : public BaseRenderer
{
public:
    ProbeRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

int CountOf(const CapturedReports& reports, const std::string& fragment)
{
    const std::string text = reports.Text();
    int count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

constexpr const char* kDamagedCellsReport = "cells name a probe, hull ray or neighbour cell that does not exist";

struct Sample
{
    float coefficients[kLightProbeCoefficientCount];
    float weights[4];
    int cell;
};

Sample SampleAt(const LightProbes& probes, const Vector3f& p, int hint = -1, BaseRenderer* renderer = nullptr)
{
    Sample sample{};
    sample.cell = hint;
    GetInterpolatedLightProbe(probes, p, renderer, sample.coefficients, sample.cell, sample.weights);
    return sample;
}

bool IsOuter(const LightProbes& probes, int cell) { return probes.GetTetrahedra()[cell].indices[3] < 0; }

// The unit cube's point on the way from its centre to p, where that ray leaves the cube: outer
// cells push their hull face out along rays from the centre, so a position outside samples what
// that point of the face does.
Vector3f ProjectOntoUnitCube(const Vector3f& p)
{
    const Vector3f centre(0.5f, 0.5f, 0.5f);
    const Vector3f d = p - centre;
    const float largest = std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z)));
    return centre + d * (0.5f / largest);
}

void ExpectLinearBlend(const Sample& sample, const Vector3f& at, float tolerance, const std::string& what)
{
    for (int i = 0; i < kLightProbeCoefficientCount; ++i)
        EXPECT_NEAR(sample.coefficients[i], LightProbeTestCoefficient(at, i), tolerance) << what << ", coefficient " << i;
}

class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Cube = BuildLightProbeGrid(2, 2, 2, 1.0f, 0.0f, 1);
        CapturedReports reports;
        m_Cube.LoadInto(m_Probes);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }

    LightProbeTestMesh m_Cube;
    LightProbes m_Probes;
};

TEST_F(LightProbesTest, CubeMeshHasSixInnerAndTwelveOuterCells)
{
    EXPECT_EQ(m_Cube.innerCellCount, 6);
    ASSERT_EQ(m_Probes.GetTetrahedronCount(), 18);
    for (int cell = 0; cell < 18; ++cell)
    {
        EXPECT_TRUE(m_Probes.IsCellValid(cell)) << cell;
        EXPECT_EQ(IsOuter(m_Probes, cell), cell >= 6) << cell;
        // The cube's hull rays lean out from the centre, so every outer cell solves a cubic.
        if (cell >= 6)
        {
            EXPECT_EQ(m_Probes.GetTetrahedra()[cell].indices[3], -1) << cell;
        }
    }
}

// Inside the hull the weights are non-negative, sum to 1, and blend the coefficients exactly as
// the linear function the probes were given: the blend at p is that function at p.
TEST_F(LightProbesTest, InsideTheHullTheCellsFourProbesBlendToThePosition)
{
    const Vector3f points[] = {{0.5f, 0.5f, 0.5f}, {0.1f, 0.2f, 0.3f}, {0.9f, 0.05f, 0.6f}, {0.01f, 0.99f, 0.98f},
                               {0.3f, 0.7f, 0.1f}, {0.001f, 0.001f, 0.002f}, {0.999f, 0.998f, 0.999f}};
    for (const Vector3f& p : points)
    {
        for (int hint : {-1, 3, 17, 12345})
        {
            const std::string what = "at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                                     std::to_string(p.z) + ") from " + std::to_string(hint);
            const Sample sample = SampleAt(m_Probes, p, hint);
            ASSERT_GE(sample.cell, 0) << what;
            ASSERT_LT(sample.cell, 6) << what;
            float sum = 0.0f;
            for (float w : sample.weights)
            {
                EXPECT_GE(w, -1e-6f) << what;
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << what;
            ExpectLinearBlend(sample, p, 1e-4f, what);
        }
    }

    // A jittered 5 x 5 x 5 grid: walks across many cells, from the last sample's cell each time.
    const LightProbeTestMesh grid = BuildLightProbeGrid(5, 5, 5, 1.0f, 0.15f, 7);
    LightProbes probes;
    grid.LoadInto(probes);
    uint32_t state = 99;
    int hint = -1;
    for (int i = 0; i < 300; ++i)
    {
        // Inside the cube [1, 3]^3, which the jitter keeps inside the hull.
        Vector3f p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = 1.0f + 2.0f * static_cast<float>(LightProbeTestMeshDetail::NextRandom(state) % 10000u) / 10000.0f;
        const Sample sample = SampleAt(probes, p, hint);
        hint = sample.cell;
        ASSERT_GE(sample.cell, 0);
        ASSERT_LT(sample.cell, grid.innerCellCount) << "sample " << i;
        for (float w : sample.weights)
            EXPECT_GE(w, -1e-5f) << "sample " << i;
        ExpectLinearBlend(sample, p, 2e-3f, "grid sample " + std::to_string(i));
    }
}

// Cells 0 (x >= y >= z) and 2 (y >= x >= z) share the face x = y: a position on it stops in the
// cell the walk reaches first, with the weight of the probe off the face 0.
TEST_F(LightProbesTest, OnASharedFaceTheWalkStopsInTheFirstCellReached)
{
    const Vector3f onFace(0.6f, 0.6f, 0.3f);
    for (int start : {0, 2})
    {
        float weights[4];
        int hint = start;
        FindTetrahedron(m_Probes, onFace, hint, weights);
        EXPECT_EQ(hint, start);
        for (float w : weights)
            EXPECT_GE(w, 0.0f);
        // Slot 1 holds the probe off the face in both: (1, 0, 0) in cell 0, (0, 1, 0) in cell 2.
        EXPECT_NEAR(weights[1], 0.0f, 1e-6f);
        ExpectLinearBlend(SampleAt(m_Probes, onFace, start), onFace, 1e-4f, "on the face");
    }
    // From elsewhere the walk ends in one of the two, with all weights non-negative.
    float weights[4];
    int hint = 5;
    FindTetrahedron(m_Probes, onFace, hint, weights);
    EXPECT_TRUE(hint == 0 || hint == 2) << hint;
    for (float w : weights)
        EXPECT_GE(w, 0.0f);
}

// Outside the hull the walk ends in an outer cell: three probes, w3 = 0, and the blend is what the
// hull face gives where the ray from the centre meets it.
TEST_F(LightProbesTest, OutsideTheHullAnOuterCellBlendsThreeProbes)
{
    const Vector3f points[] = {{0.6f, 0.7f, 2.0f}, {0.5f, 0.5f, -3.0f}, {4.0f, 0.2f, 0.9f},  {0.3f, -0.4f, 0.45f},
                               {-2.0f, 3.0f, 0.6f}, {5.0f, 6.0f, 7.0f},  {0.5f, 0.5f, 1.0001f}};
    for (const Vector3f& p : points)
    {
        const std::string what = "at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
        for (int hint : {-1, 4, 10})
        {
            const Sample sample = SampleAt(m_Probes, p, hint);
            ASSERT_GE(sample.cell, 6) << what;
            ASSERT_LT(sample.cell, 18) << what;
            EXPECT_EQ(sample.weights[3], 0.0f) << what;
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_GE(sample.weights[k], -1e-5f) << what;
                sum += sample.weights[k];
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << what;
            ExpectLinearBlend(sample, ProjectOntoUnitCube(p), 2e-3f, what);
        }
    }
}

// Hull rays straight up from the cube's top probes: the top face's outer cells have no cubic term
// and solve the quadratic (here its linear case), and a position above the face samples what the
// face gives straight below it.
TEST_F(LightProbesTest, OuterCellsWithParallelRaysSolveTheQuadratic)
{
    LightProbeTestMesh mesh = m_Cube;
    for (size_t probe = 0; probe < mesh.positions.size(); ++probe)
    {
        if (mesh.positions[probe].z == 1.0f)
            mesh.hullRays[probe] = Vector3f(0.0f, 0.0f, 1.0f);
    }
    std::vector<int> topCells;
    for (size_t cell = 6; cell < mesh.tetrahedra.size(); ++cell)
    {
        LightProbeTestMeshDetail::SetOuterCellSolve(mesh.tetrahedra[cell], mesh.positions.data(), mesh.hullRays.data());
        const Tetrahedron& t = mesh.tetrahedra[cell];
        if (mesh.positions[t.indices[0]].z == 1.0f && mesh.positions[t.indices[1]].z == 1.0f &&
            mesh.positions[t.indices[2]].z == 1.0f)
            topCells.push_back(static_cast<int>(cell));
    }
    ASSERT_EQ(topCells.size(), 2u);
    LightProbes probes;
    mesh.LoadInto(probes);
    for (const Vector3f& p : {Vector3f(0.2f, 0.7f, 1.5f), Vector3f(0.9f, 0.1f, 3.0f), Vector3f(0.5f, 0.5f, 1.01f)})
    {
        int hint = topCells[0];
        float weights[4];
        FindTetrahedron(probes, p, hint, weights);
        ASSERT_TRUE(hint == topCells[0] || hint == topCells[1]) << hint;
        EXPECT_LT(probes.GetTetrahedra()[hint].indices[3], -1) << "solved as a quadratic";
        EXPECT_EQ(weights[3], 0.0f);
        ExpectLinearBlend(SampleAt(probes, p, hint), Vector3f(p.x, p.y, 1.0f), 1e-4f, "above the top face");
    }
}

// The renderer's cached cell is the start when the caller has none; a cached cell that no longer
// exists (the probes changed) starts the walk at cell 0. Cells 0 and 2 both hold the position, so
// the cell found shows where the walk began. The cell found is stored back.
TEST_F(LightProbesTest, RendererHintStartsTheWalkAndReceivesTheCellFound)
{
    const Vector3f onFace(0.6f, 0.6f, 0.3f);
    struct Case
    {
        int cached;
        int hint;
        int expected;
    };
    const Case cases[] = {{9999, -1, 0}, {-5, -1, 0}, {2, -1, 2}, {2, 0, 0}, {0, 2, 2}, {2, 18, 2}};
    for (const Case& c : cases)
    {
        ProbeRenderer renderer;
        renderer.SetLastLightProbeTetIndex(c.cached);
        const Sample sample = SampleAt(m_Probes, onFace, c.hint, &renderer);
        EXPECT_EQ(sample.cell, c.expected) << "cached " << c.cached << ", hint " << c.hint;
        EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), c.expected) << "cached " << c.cached << ", hint " << c.hint;
    }

    // Probes without cells give zeros and leave no hint.
    LightProbes empty;
    ProbeRenderer renderer;
    renderer.SetLastLightProbeTetIndex(4);
    const Sample sample = SampleAt(empty, onFace, 3, &renderer);
    EXPECT_EQ(sample.cell, -1);
    for (float w : sample.weights)
        EXPECT_EQ(w, 0.0f);
    for (float c : sample.coefficients)
        EXPECT_EQ(c, 0.0f);
}

// A cell naming a probe or a neighbour that is not there is refused when the data is set (one
// report) and samples zeros, however the walk reaches it; the other cells still sample.
TEST_F(LightProbesTest, DamagedCellsSampleNothingAndAreReportedOnce)
{
    struct Case
    {
        const char* what;
        void (*damage)(LightProbeTestMesh&);
    };
    const Case cases[] = {
        {"a probe index of 9999", [](LightProbeTestMesh& mesh) { mesh.tetrahedra[0].indices[1] = 9999; }},
        {"a neighbour of -7", [](LightProbeTestMesh& mesh) { mesh.tetrahedra[0].neighbors[2] = -7; }},
        {"a neighbour past the cells", [](LightProbeTestMesh& mesh) { mesh.tetrahedra[0].neighbors[0] = 18; }},
        {"a matrix value that is not a number", [](LightProbeTestMesh& mesh) { mesh.tetrahedra[0].matrix[4] = NAN; }},
    };
    const Vector3f inCellZero(0.7f, 0.4f, 0.2f);
    const Vector3f inCellFive(0.2f, 0.4f, 0.7f); // z >= y >= x
    for (const Case& c : cases)
    {
        LightProbeTestMesh damaged = m_Cube;
        c.damage(damaged);
        LightProbes probes;
        CapturedReports reports;
        damaged.LoadInto(probes);
        EXPECT_FALSE(probes.IsCellValid(0)) << c.what;
        EXPECT_TRUE(probes.IsCellValid(1)) << c.what;

        ProbeRenderer renderer;
        for (int start : {0, 5, -1})
        {
            const Sample sample = SampleAt(probes, inCellZero, start, &renderer);
            EXPECT_EQ(sample.cell, -1) << c.what << " from " << start;
            EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), -1) << c.what;
            for (float w : sample.weights)
                EXPECT_EQ(w, 0.0f) << c.what;
            for (float value : sample.coefficients)
                EXPECT_EQ(value, 0.0f) << c.what;
        }
        const Sample good = SampleAt(probes, inCellFive, 5);
        EXPECT_EQ(good.cell, 5) << c.what;
        ExpectLinearBlend(good, inCellFive, 1e-4f, c.what);
        EXPECT_EQ(CountOf(reports, kDamagedCellsReport), 1) << c.what << ": " << reports.Text();
        EXPECT_EQ(CountOf(reports, "(the first is cell 0)"), 1) << c.what;
    }

    // Coefficients missing for the probes: no cell is used.
    LightProbeTestMesh shortCoefficients = m_Cube;
    shortCoefficients.coefficients.resize_initialized(8 * kLightProbeCoefficientCount - 1);
    LightProbes probes;
    CapturedReports reports;
    shortCoefficients.LoadInto(probes);
    EXPECT_TRUE(reports.Contains("8 probes need 216 coefficients but 215 were given")) << reports.Text();
    const Sample sample = SampleAt(probes, inCellFive, 5);
    EXPECT_EQ(sample.cell, -1);
    for (float value : sample.coefficients)
        EXPECT_EQ(value, 0.0f);
}

// The hull-ray parameter: the cubic's real root (the largest of three), the quadratic's root, and
// the cases where the textbook formulas divide 0 by 0 or leave acos's domain.
TEST(LightProbeHullRaySolve, RootsAreFoundAndAlwaysNumbers)
{
    struct Case
    {
        const char* what;
        int kind;
        double a, b, c;
        double expected;
    };
    const Case cases[] = {
        {"one real root: (t - 2)(t^2 + 1)", -1, -2.0, 1.0, -2.0, 2.0},
        {"three real roots: (t - 1)(t - 2)(t + 3)", -1, 0.0, -7.0, 6.0, 2.0},
        {"triple root at 0 (Q = R = 0)", -1, 0.0, 0.0, 0.0, 0.0},
        {"triple root at 1 (Q = R = 0)", -1, -3.0, 3.0, -1.0, 1.0},
        {"Q = 0, R > 0: t^3 + 2", -1, 0.0, 0.0, 2.0, -std::cbrt(2.0)},
        {"Q = 0, R < 0: t^3 - 8", -1, 0.0, 0.0, -8.0, 2.0},
        {"double root below a single one: (t + 0.1)^2 (t - 0.3)", -1, -0.1, -0.05, -0.003, 0.3},
        {"quadratic (t - 1)(t - 2)", -2, 1.0, -3.0, 2.0, 2.0},
        {"quadratic without real roots", -2, 1.0, 0.0, 1.0, 0.0},
        {"linear 2t - 4", -2, 0.0, 2.0, -4.0, 2.0},
        {"constant", -3, 1e-6, 1e-6, 5.0, 0.0},
    };
    for (const Case& c : cases)
    {
        const double t = SolveHullRayParameter(c.kind, c.a, c.b, c.c);
        ASSERT_TRUE(std::isfinite(t)) << c.what;
        EXPECT_NEAR(t, c.expected, 1e-9) << c.what;
    }

    // Cubics with a double root, where -R / sqrt(-Q^3) sits at the edge of acos's domain (D = 0
    // but for rounding): whichever branch rounding picks, the root is the single one.
    for (int i = 1; i <= 400; ++i)
    {
        const double r = -0.37 * i / 7.0;
        const double s = 0.011 * i + 0.5;
        // (t - r)^2 (t - s)
        const double a = -(2.0 * r + s);
        const double b = r * r + 2.0 * r * s;
        const double c = -r * r * s;
        const double t = SolveHullRayParameter(-1, a, b, c);
        ASSERT_TRUE(std::isfinite(t)) << "r " << r << ", s " << s;
        EXPECT_NEAR(t, std::max(r, s), 1e-6 * (1.0 + std::fabs(s))) << "r " << r << ", s " << s;
    }
}

// An outer cell whose coefficients are all 0 (its cubic has the triple root 0, so Q = R = 0) still
// gives the face's own weights.
TEST_F(LightProbesTest, OuterCellWithATripleRootGivesFiniteWeights)
{
    LightProbeTestMesh mesh = m_Cube;
    Tetrahedron& cell = mesh.tetrahedra[6];
    for (float& value : cell.matrix)
        value = 0.0f;
    for (float& value : cell.vector)
        value = 0.0f;
    LightProbes probes;
    mesh.LoadInto(probes);
    const Vector3f p0 = mesh.positions[cell.indices[0]];
    const Vector3f p1 = mesh.positions[cell.indices[1]];
    const Vector3f p2 = mesh.positions[cell.indices[2]];
    const Vector3f p = p0 * 0.2f + p1 * 0.3f + p2 * 0.5f;
    float weights[4];
    GetBarycentricCoordinates(probes, 6, p, weights);
    EXPECT_NEAR(weights[0], 0.2f, 1e-5f);
    EXPECT_NEAR(weights[1], 0.3f, 1e-5f);
    EXPECT_NEAR(weights[2], 0.5f, 1e-5f);
    EXPECT_EQ(weights[3], 0.0f);
}
// A renderer samples the probes at its anchor's world position, and at its bounds' centre without
// an anchor or once the anchor is gone.
TEST(LightProbeSamplePosition, AnchorElseCentre)
{
    EnsureCameraTestClassesRegistered();
    const int objectsAtStart = Object::GetLoadedObjectCount();
    CreateMessageHandlerRegistry();
    GameObject::InitializeClass();
    InitializeMessageHandlers();

    ProbeRenderer renderer;
    const Vector3f centre(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(renderer.GetLightProbeSamplePosition(centre), centre);

    GameObject* parent = CreateGameObjectWithComponentIDs("AnchorParent", {});
    GameObject* anchor = CreateGameObjectWithComponentIDs("Anchor", {});
    anchor->GetTransformPtr()->SetParent(parent->GetTransformPtr());
    parent->GetTransformPtr()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    anchor->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 5.0f, -1.0f));
    renderer.SetLightProbeAnchor(PPtr<Transform>(anchor->GetTransformPtr()));
    const Vector3f sampled = renderer.GetLightProbeSamplePosition(centre);
    EXPECT_NEAR(sampled.x, 10.0f, 1e-5f);
    EXPECT_NEAR(sampled.y, 5.0f, 1e-5f);
    EXPECT_NEAR(sampled.z, -1.0f, 1e-5f);

    DestroyObjectChecked(parent);
    EXPECT_EQ(renderer.GetLightProbeSamplePosition(centre), centre);
    GameObject::CleanupClass();
    EXPECT_EQ(Object::GetLoadedObjectCount(), objectsAtStart);
}
} // namespace
