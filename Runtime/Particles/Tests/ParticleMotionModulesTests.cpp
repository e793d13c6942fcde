// The particle modules that place and move particles (shape; velocity, force and clamp velocity)
// and the texture sheet animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// Drives the modules that place, move and texture particles and compares the results with numbers
// worked out by hand. The shape tests emit from a real system and read its own particles. The
// velocity, force, clamp and sheet tests mostly lay out particles in m_Particles at chosen ages,
// then run a module over them directly or through the system's step. Modules change that buffer in
// place, so it is filled again whenever a check has to start from rest. Curves are built from
// straight lines, which keeps their values and integrals easy to work out. The last tests follow
// the results into drawn vertices and colours.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both tangents equal the slope between the two keys, so the curve between them is a straight
// line: Line(0, 10) is 5 at time 0.5. Equal ends give a flat curve, and a NaN end makes the
// tangents NaN as well.
AnimationCurve Line(float from, float to)
{
    AnimationCurve curve;
    const Keyframe keys[2] = {Keyframe(0.0f, from, to - from, to - from), Keyframe(1.0f, to, to - from, to - from)};
    curve.Assign(keys, keys + 2);
    return curve;
}

// Min and max get the same line, so the result does not depend on which of the two is read.
// BuildPolynomial comes last because it works from the keys assigned before it.
void SetCurve(MinMaxCurve& curve, float from, float to)
{
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0f;
    curve.maxCurve = Line(from, to);
    curve.minCurve = Line(from, to);
    curve.BuildPolynomial();
}

// The constants are stored as two flat curves, one for each end of the random range.
void SetTwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0f;
    curve.minCurve = Line(low, low);
    curve.maxCurve = Line(high, high);
    curve.BuildPolynomial();
}

// The local-to-world matrix of an emitter turned 90 degrees about Y (local +Z is world +X).
Matrix4x4f TurnedAboutY()
{
    Matrix4x4f m;
    // The angle is in radians. The same turn takes local +X to world -Z, which the force test
    // relies on. The float angle is only close to a right angle, so results that pass through this
    // matrix are compared with a tolerance.
    m.SetTR(Vector3f(0.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707963f));
    return m;
}

// Compares each component on its own, so a failure shows which axis is off. A tolerance of 0 asks
// for equal values, and a NaN component fails at any tolerance.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The fixture keeps a particle buffer apart from those of the systems, so a module can be run on
// particles whose age, velocity and seed the test has chosen.
class ParticleMotionModulesTest : public ParticleTest
{
protected:
    // Particles with the given start lifetime at the given ages (fractions of it), at rest, seeds
    // 1, 2, 3, ...
    void Fill(std::initializer_list<float> ages, float startLifetime = 1.0f)
    {
        // The arrays are sized before they are indexed. Each particle is then reset completely in
        // the fields the loop writes, so nothing from an earlier update leaks into the next check.
        m_Particles.SetCount(ages.size());
        size_t i = 0;
        for (float age : ages)
        {
            m_Particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            m_Particles.size[i] = 1.0f;
            m_Particles.color[i] = ColorRGBA32(255, 255, 255, 255);
            // The seeds are the same after each Fill, so a random value that depends only on the
            // seed repeats from one Fill to the next.
            m_Particles.randomSeed[i] = static_cast<uint32_t>(i + 1);
            m_Particles.startLifetime[i] = startLifetime;
            // lifetime counts down: it is the time left, not the age. Age 0.25 of a 2 s life
            // stores 1.5, and age 1 stores 0.
            m_Particles.lifetime[i] = startLifetime * (1.0f - age);
            ++i;
        }
    }

    // A system whose emission is by hand (Emit) with a start speed of 1.
    ParticleSystem& AddEmitter(bool worldSpace, const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f))
    {
        ParticleSystem& system = AddSystem();
        // The flag is the opposite of the parameter: a system that moves with its transform keeps
        // its particles in local space.
        system.GetSettings().moveWithTransform = !worldSpace;
        system.GetSettings().randomSeed = 7;
        // Seeding reads the settings, so it has to follow the line that sets randomSeed.
        system.GetShapeModule().SeedRandom(system.GetSettings());
        system.GetInitialModule().startSpeed.SetScalar(1.0f);
        system.GetInitialModule().startLifetime.SetScalar(5.0f);
        // With emission off, the particle counts come from Emit alone. A test that plays the
        // system has to switch it on again.
        system.GetEmissionModule().enabled = false;
        // The position is away from the origin so that mixing up local and world space shows in
        // the positions.
        system.GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        system.GetTransform()->SetRotation(rotation);
        return system;
    }

    Mesh& AddMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(mesh);
        return *mesh;
    }

    // Filled through Fill, or by hand where a test needs other seeds. It belongs to no system, so
    // it is passed to the modules explicitly.
    ParticleBuffer m_Particles;
};
} // namespace

// ---- Shape ----------------------------------------------------------------------------------------

TEST_F(ParticleMotionModulesTest, ConeOfAngleZeroEmitsAlongTheEmittersForward)
{
    // The tilted axis gives a forward with three non-zero components, about (0.63, -0.63, 0.45),
    // so a swapped or dropped axis cannot pass unnoticed.
    const Quaternionf turned = AxisAngleToQuaternion(Normalize(Vector3f(1.0f, 1.0f, 0.0f)), 1.1f);
    const Vector3f forward = RotateVectorByQuat(turned, Vector3f(0.0f, 0.0f, 1.0f));
    for (bool worldSpace : {false, true})
    {
        ParticleSystem& system = AddEmitter(worldSpace, turned);
        ShapeModule& shape = system.GetShapeModule();
        // The test sets only the angle and radius, so it depends on a new system starting with an
        // enabled cone.
        ASSERT_TRUE(shape.enabled);
        ASSERT_EQ(shape.type, kShapeCone);
        shape.angle = 0.0f;
        shape.radius = 2.0f;
        system.Emit(64);
        ParticleBuffer& ps = system.GetParticles();
        ASSERT_EQ(ps.GetCount(), 64u);
        // Local space: +Z and the base disc around the origin; world space: the emitter's forward
        // and the disc around its position, across its forward.
        const Vector3f expected = worldSpace ? forward : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f centre = worldSpace ? Vector3f(1.0f, 2.0f, 3.0f) : Vector3f(0.0f, 0.0f, 0.0f);
        float widest = 0.0f;
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            ExpectNear(ps.velocity[i], expected, 1e-5f, worldSpace ? "world" : "local");
            const Vector3f offset = ps.position[i] - centre;
            // A zero dot product means the point has no offset along the emission direction, so it
            // lies in the plane of the disc.
            EXPECT_NEAR(Dot(offset, expected), 0.0f, 1e-4f);
            EXPECT_LE(Magnitude(offset), 2.0f + 1e-4f);
            widest = std::max(widest, Magnitude(offset));
        }
        // The checks in the loop would also pass with each point at the centre, so at least one
        // must lie beyond half the radius of 2.
        EXPECT_GT(widest, 1.0f) << "the points spread over the disc";
        system.Clear();
    }
}

TEST_F(ParticleMotionModulesTest, SphereShapesStartWithinTheirRadiusAndFlyOutwards)
{
    struct Case
    {
        int type;
        bool shell, hemisphere;
    };
    for (const Case& c : {Case {kShapeSphere, false, false}, Case {kShapeSphereShell, true, false}, Case {kShapeHemiSphere, false, true},
                          Case {kShapeHemiSphereShell, true, true}})
    {
        ParticleSystem& system = AddEmitter(false);
        ShapeModule& shape = system.GetShapeModule();
        shape.type = c.type;
        shape.radius = 2.5f;
        system.Emit(200);
        const ParticleBuffer& ps = system.GetParticles();
        // Both start above the radius of 2.5, so the first particle replaces nearest and any
        // particle lowers lowest below its start.
        float nearest = 10.0f, lowest = 10.0f;
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            const float r = Magnitude(ps.position[i]);
            EXPECT_LE(r, 2.5f + 1e-4f) << c.type;
            if (c.shell)
            {
                EXPECT_NEAR(r, 2.5f, 1e-4f) << c.type;
            }
            // Away from the centre at the start speed.
            EXPECT_NEAR(Magnitude(ps.velocity[i]), 1.0f, 1e-4f) << c.type;
            // The dot product is |v| |p| cos(angle). With |v| = 1 it equals r only if the velocity
            // points straight away from the centre.
            EXPECT_NEAR(Dot(ps.velocity[i], ps.position[i]), r, 1e-3f) << c.type;
            nearest = std::min(nearest, r);
            lowest = std::min(lowest, ps.position[i].z);
        }
        if (!c.shell)
        {
            // If the points fill the volume evenly, 0.6 cubed, about a fifth of them, lie nearer
            // than 1.5. With 200 particles, finding none would mean they crowd towards the
            // surface.
            EXPECT_LT(nearest, 1.5f) << "the volume is filled, type " << c.type;
        }
        // Checks both directions: a hemisphere must have no point below z = 0, and a full sphere
        // must have at least one.
        EXPECT_EQ(lowest >= 0.0f, c.hemisphere) << c.type;
        system.Clear();
    }
}

TEST_F(ParticleMotionModulesTest, BoxAndConeVolumeShapesAndTheEmitterScale)
{
    ParticleSystem& system = AddEmitter(false);
    ShapeModule& shape = system.GetShapeModule();
    shape.type = kShapeBox;
    // The box sizes are full widths, so a point lies at most half a size from the centre. The
    // scale of 3 turns x into 2 x 3 / 2 = 3, z stays at 4 / 2 = 2, and the zero height keeps y at
    // exactly 0.
    shape.boxX = 2.0f;
    shape.boxY = 0.0f;
    shape.boxZ = 4.0f;
    // The shape is stretched by the emitter's scale; the direction is not.
    system.GetTransform()->SetLocalScale(Vector3f(3.0f, 1.0f, 1.0f));
    system.Emit(100);
    // This refers to the system's own buffer, so after the Clear and second Emit below it shows
    // the cone's particles.
    const ParticleBuffer& ps = system.GetParticles();
    float widest = 0.0f;
    for (size_t i = 0; i < ps.GetCount(); ++i)
    {
        EXPECT_LE(std::fabs(ps.position[i].x), 3.0f + 1e-4f);
        EXPECT_EQ(ps.position[i].y, 0.0f);
        EXPECT_LE(std::fabs(ps.position[i].z), 2.0f + 1e-4f);
        ExpectNear(ps.velocity[i], Vector3f(0.0f, 0.0f, 1.0f), 1e-6f, "box");
        widest = std::max(widest, std::fabs(ps.position[i].x));
    }
    // Without the scale no point could pass 1, so a value above 1.5 shows that the stretch reached
    // the positions.
    EXPECT_GT(widest, 1.5f);
    system.Clear();

    // A cone volume of angle 30 and length 2: points at most the length above the base, directions
    // within 30 degrees.
    system.GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    shape.type = kShapeConeVolume;
    shape.angle = 30.0f;
    shape.length = 2.0f;
    shape.radius = 0.5f;
    system.Emit(100);
    for (size_t i = 0; i < ps.GetCount(); ++i)
    {
        // The start speed is 1, so the z component of the velocity is the cosine of its angle to
        // the axis. At 30 degrees that is about 0.866.
        EXPECT_GE(ps.velocity[i].z, std::cos(30.0f * 3.14159265f / 180.0f) - 1e-4f);
        EXPECT_GE(ps.position[i].z, -1e-5f);
        EXPECT_LE(ps.position[i].z, 2.0f + 1e-4f);
        // A point starts at most 0.5 from the axis and travels at most 2 along its direction. At
        // 30 degrees that adds 2 x 0.5 = 1 sideways, so the limit is 1.5.
        EXPECT_LE(std::hypot(ps.position[i].x, ps.position[i].y), 0.5f + 2.0f * std::sin(30.0f * 3.14159265f / 180.0f) + 1e-4f);
    }
    system.Clear();
}

TEST_F(ParticleMotionModulesTest, TheSameSeedRepeatsTheStartPoints)
{
    ParticleSystem& system = AddEmitter(false);
    system.GetShapeModule().type = kShapeSphere;
    system.Emit(5);
    // A copy, because Clear and the second Emit reuse the buffer it is taken from.
    std::vector<Vector3f> first(system.GetParticles().position.begin(), system.GetParticles().position.end());
    system.Clear();
    // The first Emit has moved the generator on. Without seeding again, the second batch would
    // continue the sequence instead of repeating it.
    system.GetShapeModule().SeedRandom(system.GetSettings());
    system.GetInitialModule().SeedRandom(system.GetSettings());
    system.Emit(5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(system.GetParticles().position[i], first[i]);
    system.Clear();
}

TEST_F(ParticleMotionModulesTest, MeshShapesStartOnTheCachedMeshAndTakeItsColours)
{
    Mesh& mesh = AddMesh();
    // Two triangles in the z = 0 plane, normals +Z; vertex 0 red.
    const std::vector<Vector3f> vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh.SetVertices(vertices));
    ASSERT_TRUE(mesh.SetNormals(std::vector<Vector3f>(4, Vector3f(0, 0, 1))));
    // The four vertices have the same red, so a point between vertices is red too and one colour
    // check fits each placement mode.
    ASSERT_TRUE(mesh.SetColors32(std::vector<ColorRGBA32> {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}}));
    ASSERT_TRUE(mesh.SetTriangles(std::vector<uint16_t> {0, 1, 2, 0, 2, 3}));

    ParticleSystem& system = AddEmitter(false);
    ShapeModule& shape = system.GetShapeModule();
    shape.type = kShapeMesh;
    shape.m_Mesh = PPtr<Mesh>(&mesh);
    // Loading is what fills the shape's cached copy here, so m_Mesh has to be set first. The
    // checks that follow read that cache.
    shape.AwakeFromLoad(system.GetSettings());
    ASSERT_EQ(shape.GetCachedMesh(), &mesh);
    EXPECT_EQ(shape.GetMeshVertices().size(), 4u);
    ASSERT_EQ(shape.GetMeshTriangles().size(), 2u);
    // The two triangles cover a 2 x 1 rectangle, 1 each.
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), 2.0f);

    for (int placement : {kPlacementVertex, kPlacementEdge, kPlacementTriangle})
    {
        shape.placementMode = placement;
        system.Emit(40);
        const ParticleBuffer& ps = system.GetParticles();
        for (size_t i = 0; i < ps.GetCount(); ++i)
        {
            const Vector3f& p = ps.position[i];
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_TRUE(p.x >= -1e-5f && p.x <= 2.0f + 1e-5f && p.y >= -1e-5f && p.y <= 1.0f + 1e-5f) << placement;
            if (placement == kPlacementVertex)
            {
                // Exact comparison: a vertex placement copies a vertex and does no blending that
                // could round.
                EXPECT_TRUE(p == vertices[0] || p == vertices[1] || p == vertices[2] || p == vertices[3]);
            }
            if (placement == kPlacementEdge)
            {
                // On the rim or the shared diagonal (x = 2 y).
                EXPECT_TRUE(std::fabs(p.y) < 1e-4f || std::fabs(p.y - 1.0f) < 1e-4f || std::fabs(p.x) < 1e-4f ||
                            std::fabs(p.x - 2.0f) < 1e-4f || std::fabs(p.x - 2.0f * p.y) < 1e-4f)
                    << p.x << " " << p.y;
            }
            ExpectNear(ps.velocity[i], Vector3f(0, 0, 1), 1e-5f, "normal");
            EXPECT_EQ(ps.color[i], ColorRGBA32(255, 0, 0, 255)) << "red removes green and blue";
        }
        system.Clear();
    }

    // The same surface stored as a strip caches the same triangles.
    ASSERT_TRUE(mesh.SetIndices(0, std::vector<uint16_t> {1, 2, 0, 3}, kMeshTopologyTriangleStrip));
    EXPECT_EQ(shape.GetMeshTriangles().size(), 2u) << "the mesh told the system";
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), 2.0f);

    // A damaged index (a vertex the mesh does not have) drops its triangle when cached.
    ASSERT_TRUE(mesh.SetTriangles(std::vector<uint16_t> {0, 1, 2, 0, 2, 3}));
    // Entry 4 is the middle index of the second triangle, which becomes 0, 9, 3 on a mesh of four
    // vertices. Writing straight into the buffer tells nobody, so the cache is rebuilt by hand on
    // the next line.
    mesh.GetSubMeshBuffer16(0)[4] = 9;
    shape.CacheMeshData();
    ASSERT_EQ(shape.GetMeshTriangles().size(), 1u);
    // Shows which triangle survived: the first has 1 as its middle index, and the second had 2
    // before the change.
    EXPECT_EQ(shape.GetMeshTriangles()[0].indices[1], 1);
    shape.placementMode = kPlacementTriangle;
    system.Emit(20);
    // Placement must work from the triangles that are left, so dropping one does not reduce the
    // number of particles.
    EXPECT_EQ(system.GetParticles().GetCount(), 20u);
    system.Clear();
}

TEST_F(ParticleMotionModulesTest, UnusableMeshShapesLeaveTheInitialValues)
{
    Mesh& points = AddMesh();
    // The vertices are far from the origin, so a particle placed on one of them would fail the
    // position check.
    ASSERT_TRUE(points.SetVertices(std::vector<Vector3f> {{5, 5, 5}, {6, 6, 6}}));
    ASSERT_TRUE(points.SetIndices(0, std::vector<uint16_t> {0, 1}, kMeshTopologyPoints));
    Mesh& noTriangles = AddMesh();
    ASSERT_TRUE(noTriangles.SetVertices(std::vector<Vector3f> {{5, 5, 5}}));
    struct Case
    {
        const char* name;
        Mesh* mesh;
    };
    // Three different ways to have no surface: no mesh at all, indices that form points, and
    // vertices with no indices set.
    for (const Case& c : {Case {"no mesh", nullptr}, Case {"points", &points}, Case {"no triangles", &noTriangles}})
    {
        ParticleSystem& system = AddEmitter(false);
        ShapeModule& shape = system.GetShapeModule();
        shape.type = kShapeMesh;
        shape.m_Mesh = PPtr<Mesh>(c.mesh);
        shape.AwakeFromLoad(system.GetSettings());
        system.Emit(3);
        for (size_t i = 0; i < 3; ++i)
        {
            // With a tolerance of 0 the particles must keep exactly the local origin and a
            // velocity of 1 along +Z.
            ExpectNear(system.GetParticles().position[i], Vector3f(0, 0, 0), 0.0f, c.name);
            ExpectNear(system.GetParticles().velocity[i], Vector3f(0, 0, 1), 0.0f, c.name);
        }
        system.Clear();
    }
}

TEST_F(ParticleMotionModulesTest, MeshMessagesWaitForTheParticleJobs)
{
    Mesh& mesh = AddMesh();
    ASSERT_TRUE(mesh.SetVertices(std::vector<Vector3f> {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(mesh.SetTriangles(std::vector<uint16_t> {0, 1, 2}));
    ParticleSystem& system = AddEmitter(false);
    ShapeModule& shape = system.GetShapeModule();
    shape.type = kShapeMesh;
    shape.m_Mesh = PPtr<Mesh>(&mesh);
    shape.AwakeFromLoad(system.GetSettings());
    // AddEmitter switches emission off, but here the system plays and should emit in its update.
    system.GetEmissionModule().enabled = true;
    system.Play();

    // A change while the jobs run: they end before the copy is rebuilt.
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    // The checks on waiting mean something only if jobs are still in flight at this point.
    ASSERT_TRUE(ParticleSystem::AreJobsInFlight());
    // A fourth vertex is added, so the size of the cached copy shows whether it was rebuilt.
    ASSERT_TRUE(mesh.SetVertices(std::vector<Vector3f> {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    EXPECT_FALSE(ParticleSystem::AreJobsInFlight());
    EXPECT_EQ(shape.GetMeshVertices().size(), 4u);
    // The jobs have already ended, but each BeginUpdateAll is still paired with its EndUpdateAll.
    ParticleSystem::EndUpdateAll();

    // Deleted while the jobs run: the same, and the mesh is forgotten.
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    // Only the mesh's resources are released. The object itself still exists and stays in
    // m_Objects.
    mesh.ReleaseResources();
    EXPECT_FALSE(ParticleSystem::AreJobsInFlight());
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    ParticleSystem::EndUpdateAll();
    // One more frame runs while the system is still playing with no mesh cached.
    Frame();
    system.Stop();
    system.Clear();
}

TEST_F(ParticleMotionModulesTest, ProceduralBoundsCoverTheShapeAndWhatTheModulesAdd)
{
    // A module on its own is enough, since the bounds are computed from its fields and the
    // arguments.
    ShapeModule shape;
    struct Case
    {
        const char* name;
        int type;
        bool randomDirection;
        // The nearest and furthest distance a particle flies along its direction. They may be
        // negative, for particles that fly backwards.
        float nearDistance, farDistance;
        Vector3f min, max;
    };
    // The loop never sets the angle, so the cone case relies on a new module starting at 25
    // degrees.
    const float s25 = std::sin(25.0f * 3.14159265f / 180.0f);
    // The radius is 2 and the box keeps its default size of 1. The flying hemisphere reaches 2 + 3
    // = 5. The box along +Z reaches 0.5 + 3 = 3.5 on that side only, and its lower side stays at
    // the start points. In any direction, a distance of -3 widens each side by 3. The cone reaches
    // 2 + 4 x 0.42, about 3.69, sideways, and randomDirection does not widen it.
    const Case cases[] = {
        {"sphere", kShapeSphere, false, 0.0f, 0.0f, Vector3f(-2, -2, -2), Vector3f(2, 2, 2)},
        {"hemisphere, flying", kShapeHemiSphere, false, 1.0f, 3.0f, Vector3f(-5, -5, 0), Vector3f(5, 5, 5)},
        {"box, flying", kShapeBox, false, 1.0f, 3.0f, Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 3.5f)},
        {"box, any direction", kShapeBox, true, -1.0f, -3.0f, Vector3f(-3.5f, -3.5f, -3.5f), Vector3f(3.5f, 3.5f, 3.5f)},
        {"cone, flying", kShapeCone, true, 0.0f, 4.0f, Vector3f(-2 - 4 * s25, -2 - 4 * s25, 0), Vector3f(2 + 4 * s25, 2 + 4 * s25, 4)},
    };
    for (const Case& c : cases)
    {
        shape.type = c.type;
        shape.radius = 2.0f;
        shape.randomDirection = c.randomDirection;
        Vector3f lo, hi;
        shape.CalculateProceduralBounds(lo, hi, Vector3f(1, 1, 1), c.nearDistance, c.farDistance);
        ExpectNear(lo, c.min, 1e-4f, c.name);
        ExpectNear(hi, c.max, 1e-4f, c.name);
    }
    // The emitter's scale stretches the shape's own box.
    shape.type = kShapeSphere;
    Vector3f lo, hi;
    shape.CalculateProceduralBounds(lo, hi, Vector3f(2, 1, 1), 0.0f, 0.0f);
    // The radius is still 2 from the loop, and a scale of 2 along x makes it 4.
    EXPECT_FLOAT_EQ(hi.x, 4.0f);

    // A constant velocity x of 2 over a life of 3 reaches 6; in world axes on an emitter turned
    // about Y that is the local Z.
    VelocityModule velocity;
    velocity.x.SetScalar(2.0f);
    velocity.y.SetScalar(0.0f);
    velocity.z.SetScalar(0.0f);
    velocity.CalculateProceduralBounds(lo, hi, Matrix4x4f::identity(), 3.0f);
    ExpectNear(lo, Vector3f(0, 0, 0), 1e-5f, "velocity min");
    ExpectNear(hi, Vector3f(6, 0, 0), 1e-5f, "velocity max");
    // The result is in local axes. The world X reach of 6 has to be turned back by the inverse of
    // the emitter's rotation, which puts it on local Z.
    velocity.inWorldSpace = true;
    velocity.CalculateProceduralBounds(lo, hi, TurnedAboutY(), 3.0f);
    ExpectNear(hi, Vector3f(0, 0, 6), 1e-4f, "world velocity max");
    // A constant force of 2 over a life of 3: 2 x 3^2 / 2 = 9.
    ForceModule force;
    force.x.SetScalar(2.0f);
    force.y.SetScalar(0.0f);
    force.z.SetScalar(0.0f);
    force.CalculateProceduralBounds(lo, hi, Matrix4x4f::identity(), 3.0f);
    EXPECT_NEAR(hi.x, 9.0f, 0.05f);
}

TEST_F(ParticleMotionModulesTest, StoredModulesLoadWithinTheirBounds)
{
    ParticleSystem& system = AddSystem();
    ShapeModule& shape = system.GetShapeModule();
    // Each value set below is outside its range. They are written from one system and read into
    // another, so the checks look at what a loaded object holds.
    shape.type = 12;
    shape.angle = 120.0f;
    shape.radius = 0.0f;
    shape.length = -1.0f;
    shape.boxY = kNaN;
    shape.placementMode = 7;
    UVModule& uv = system.GetUVModule();
    // A sheet has at least one column, so 0 loads as 1. Cycles are whole numbers, so 2.7 loads as
    // 2, and row 5 of the 3 rows loads as row 2, the last one.
    uv.tilesX = 0;
    uv.tilesY = 3;
    uv.cycles = 2.7f;
    uv.rowIndex = 5;
    uv.animationType = 4;
    uv.frameOverTime.scalar = 1.5f;
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.dampen = 2.0f;
    clamp.magnitude.scalar = -3.0f;
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(system);
    auto* read = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    // The count of bytes read must match the size written. A read that stopped early would leave
    // later fields at their defaults.
    ASSERT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    const ShapeModule& s = read->GetShapeModule();
    EXPECT_EQ(s.type, 9);
    EXPECT_EQ(s.angle, 90.0f);
    EXPECT_EQ(s.radius, 0.01f);
    EXPECT_EQ(s.length, 0.0f);
    EXPECT_EQ(s.boxY, 0.0f);
    // Not changed above, so this shows that repairing boxY leaves its neighbour alone.
    EXPECT_EQ(s.boxZ, 1.0f);
    EXPECT_EQ(s.placementMode, 2);
    const UVModule& u = read->GetUVModule();
    EXPECT_EQ(u.tilesX, 1);
    EXPECT_EQ(u.cycles, 2.0f);
    EXPECT_EQ(u.rowIndex, 2);
    EXPECT_EQ(u.animationType, 1);
    EXPECT_EQ(u.frameOverTime.scalar, 1.0f);
    EXPECT_EQ(read->GetClampVelocityModule().dampen, 1.0f);
    EXPECT_EQ(read->GetClampVelocityModule().magnitude.scalar, 0.0f);

    // The other ends: a negative angle, cycles of 0 and a negative dampen.
    shape.angle = -5.0f;
    uv.cycles = 0.0f;
    clamp.dampen = -0.5f;
    const dynamic_array<uint8_t> again = WriteObjectBytes(system);
    // Reads into the same object again, so the values loaded before must be replaced.
    ASSERT_EQ(ReadObjectBytes(*read, again), again.size());
    EXPECT_EQ(read->GetShapeModule().angle, 0.0f);
    EXPECT_EQ(read->GetUVModule().cycles, 1.0f);
    EXPECT_EQ(read->GetClampVelocityModule().dampen, 0.0f);
}

// ---- Velocity, force, clamp --------------------------------------------------------------------------

TEST_F(ParticleMotionModulesTest, VelocityOverLifetimeIsWrittenAfreshEveryStep)
{
    ParticleSystem& system = AddSystem();
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    velocity.x.SetScalar(0.0f);
    velocity.y.SetScalar(2.0f);
    velocity.z.SetScalar(0.0f);
    Fill({0.0f, 0.5f});
    // A module that added instead of writing would reach 2 + 2 + 2 = 6 after three steps.
    for (int step = 0; step < 3; ++step)
        system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    ExpectNear(m_Particles.animatedVelocity[0], Vector3f(0, 2, 0), 0.0f, "constant, not accumulated");

    // A curve from 0 to 10: 5 at half life; a NaN key adds nothing instead of spreading.
    SetCurve(velocity.x, 0.0f, 10.0f);
    // The first key and both tangents are NaN, so the curve gives no usable number at any age
    // between the keys. The expected z is 0, and x and y are unaffected.
    velocity.z.maxCurve = Line(kNaN, 1.0f);
    velocity.z.minMaxState = kMMCCurve;
    velocity.z.BuildPolynomial();
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    ExpectNear(m_Particles.animatedVelocity[1], Vector3f(5, 2, 0), 1e-4f, "curve");
    // Value and mode both go back to a plain zero, so the NaN curve plays no part in the checks
    // below.
    velocity.z.SetScalar(0.0f);
    velocity.z.minMaxState = kMMCScalar;

    // World axes on a local system turned about Y: the emitter maps local +Z to world +X, so a
    // world velocity along +X acts along local +Z.
    velocity.x.SetScalar(1.0f);
    velocity.x.minMaxState = kMMCScalar;
    velocity.y.SetScalar(0.0f);
    velocity.inWorldSpace = true;
    // The matrix is set directly in the state, so the transform does not have to be moved and
    // synchronised first.
    system.GetState().localToWorld = TurnedAboutY();
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    ExpectNear(m_Particles.animatedVelocity[0], Vector3f(0, 0, 1), 1e-5f, "world on local");

    // Procedural: a constant 3 over 1 s of a 2 s life moves the particle by 3.
    velocity.inWorldSpace = false;
    velocity.x.SetScalar(3.0f);
    Fill({0.5f}, 2.0f);
    velocity.UpdateProcedural(system.GetSettings(), system.GetState(), m_Particles);
    ExpectNear(m_Particles.position[0], Vector3f(3, 0, 0), 1e-5f, "procedural constant");
    ExpectNear(m_Particles.animatedVelocity[0], Vector3f(3, 0, 0), 1e-5f, "procedural velocity");
    // A line 0 -> 10: 2 x the integral to 0.5 (1.25) = 2.5.
    SetCurve(velocity.x, 0.0f, 10.0f);
    // Puts the particle back at the origin, so the distance measured belongs to the second curve
    // alone.
    Fill({0.5f}, 2.0f);
    velocity.UpdateProcedural(system.GetSettings(), system.GetState(), m_Particles);
    EXPECT_NEAR(m_Particles.position[0].x, 2.5f, 1e-4f);
}

TEST_F(ParticleMotionModulesTest, ForceAcceleratesInItsSpaceWithFixedOrPerStepRandoms)
{
    ParticleSystem& system = AddSystem();
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    force.x.SetScalar(0.0f);
    force.y.SetScalar(-10.0f);
    force.z.SetScalar(0.0f);
    Fill({0.1f, 0.9f});
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    // Unlike the velocity module, a force adds to the velocity. Two steps of 0.02 s at -10 give
    // -0.4.
    system.UpdateModulesPreSimulation(m_Particles, 0, 2, 0.02f);
    ExpectNear(m_Particles.velocity[1], Vector3f(0, -0.4f, 0), 1e-6f, "constant force");

    // A local force on a world-space system turned about Y: local +X acts along world -Z.
    system.GetSettings().moveWithTransform = false;
    system.GetState().localToWorld = TurnedAboutY();
    force.x.SetScalar(1.0f);
    force.y.SetScalar(0.0f);
    Fill({0.0f});
    // A step of 1 s makes the velocity gained equal to the force, so the axes can be read off
    // directly.
    force.Update(system.GetSettings(), system.GetState(), m_Particles, 0, 1, 1.0f);
    ExpectNear(m_Particles.velocity[0], Vector3f(0, 0, -1), 1e-5f, "local on world");
    // Force and particles are both in local space again. The matrix stays turned but is not
    // applied, so the checks below can read the force from the x component.
    system.GetSettings().moveWithTransform = true;

    // Random between -1 and 1: fixed per particle, or anew every step.
    SetTwoConstants(force.x, -1.0f, 1.0f);
    // Each step starts from rest with the same seeds and lasts 1 s, so out holds the forces
    // themselves: entries 0 to 2 from the first step and 3 to 5 from the second.
    auto twoSteps = [&](std::vector<float>& out) {
        out.clear();
        for (int step = 0; step < 2; ++step)
        {
            Fill({0.0f, 0.0f, 0.0f});
            force.Update(system.GetSettings(), system.GetState(), m_Particles, 0, 3, 1.0f);
            for (size_t i = 0; i < 3; ++i)
                out.push_back(m_Particles.velocity[i].x);
        }
    };
    std::vector<float> fixed, perStep;
    twoSteps(fixed);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(fixed[i], fixed[i + 3]) << "the same force in the next step";
        EXPECT_TRUE(fixed[i] >= -1.0f && fixed[i] <= 1.0f);
    }
    // Different seeds must give different forces, or a single value shared by the particles would
    // pass.
    EXPECT_NE(fixed[0], fixed[1]);
    force.randomizePerFrame = true;
    twoSteps(perStep);
    // Same particle and same seed, one step later: the value must come from a generator that has
    // moved on.
    EXPECT_NE(perStep[0], perStep[3]);
    // Another system with the same settings draws from a generator of its own.
    ForceModule other;
    other.enabled = true;
    other.x = force.x;
    other.randomizePerFrame = true;
    Fill({0.0f});
    other.Update(system.GetSettings(), system.GetState(), m_Particles, 0, 1, 1.0f);
    EXPECT_EQ(m_Particles.velocity[0].x, perStep[0]) << "a fresh generator starts where the first one did";

    // Procedural: a constant a over half a life L has moved a (0.5 L)^2 / 2 and added a 0.5 L.
    force.randomizePerFrame = false;
    force.x.SetScalar(4.0f);
    force.x.minMaxState = kMMCScalar;
    Fill({0.5f}, 3.0f);
    force.UpdateProcedural(system.GetSettings(), system.GetState(), m_Particles);
    // Half of a 3 s life is 1.5 s, so the distance is 4 x 1.5^2 / 2 = 4.5 and the speed is 4 x 1.5
    // = 6.
    EXPECT_NEAR(m_Particles.position[0].x, 4.0f * 1.5f * 1.5f * 0.5f, 1e-4f);
    EXPECT_NEAR(m_Particles.velocity[0].x, 4.0f * 1.5f, 1e-5f);
    // A line 0 -> 6 over the age: the double integral to 0.5 is 6 x 0.5^3 / 6; times L^2 = 9.
    SetCurve(force.x, 0.0f, 6.0f);
    Fill({0.5f}, 3.0f);
    force.UpdateProcedural(system.GetSettings(), system.GetState(), m_Particles);
    // The integral over the age is 0.125. Two integrations over time each bring in the life of 3
    // s, hence the factor 9 and a distance of 1.125.
    EXPECT_NEAR(m_Particles.position[0].x, 9.0f * 0.125f, 1e-4f);
}

TEST_F(ParticleMotionModulesTest, ClampVelocityDampensTheExcessOfTheTotalVelocity)
{
    ParticleSystem& system = AddSystem();
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.enabled = true;
    struct Case
    {
        const char* name;
        bool separate;
        // limit is the highest speed allowed, and dampen is the share of the excess removed in one
        // step.
        float limit, dampen;
        Vector3f velocity, animated;
        int steps;
        Vector3f expected;
    };
    // Halving an excess of 5 gives 5 + 2.5 = 7.5, and the next step leaves 5 + 1.25 = 6.25. The
    // limit applies to velocity plus animated velocity, but only velocity changes: a total of 3
    // cut to 1 needs 1 - 3 = -2. Per axis, -4 cut to -1 needs -1 + 4 = 3. In the "at rest" case
    // the two parts cancel, so the total has no direction to scale and velocity must stay as it
    // is.
    const Case cases[] = {
        {"hard", false, 5.0f, 1.0f, Vector3f(6, 8, 0), Vector3f(0, 0, 0), 1, Vector3f(3, 4, 0)},
        {"half, one step", false, 5.0f, 0.5f, Vector3f(10, 0, 0), Vector3f(0, 0, 0), 1, Vector3f(7.5f, 0, 0)},
        {"half, two steps", false, 5.0f, 0.5f, Vector3f(10, 0, 0), Vector3f(0, 0, 0), 2, Vector3f(6.25f, 0, 0)},
        {"below", false, 5.0f, 1.0f, Vector3f(0, 0, -4), Vector3f(0, 0, 0), 1, Vector3f(0, 0, -4)},
        {"animated part kept", false, 1.0f, 1.0f, Vector3f(0, 0, 0), Vector3f(0, 3, 0), 1, Vector3f(0, -2, 0)},
        {"at rest", false, 1.0f, 1.0f, Vector3f(0, -1e-6f, 0), Vector3f(0, 1e-6f, 0), 1, Vector3f(0, -1e-6f, 0)},
        {"per axis", true, 1.0f, 1.0f, Vector3f(-3, 0.5f, 0), Vector3f(0, 0, 0), 1, Vector3f(-1, 0.5f, 0)},
        {"per axis, animated", true, 1.0f, 1.0f, Vector3f(0, 0, 0), Vector3f(0, 0, -4), 1, Vector3f(0, 0, 3)},
    };
    for (const Case& c : cases)
    {
        clamp.separateAxis = c.separate;
        clamp.dampen = c.dampen;
        // The same limit goes to the three axes and the magnitude, so each case works whichever of
        // them separateAxis selects.
        for (MinMaxCurve* curve : {&clamp.x, &clamp.y, &clamp.z, &clamp.magnitude})
            curve->SetScalar(c.limit);
        Fill({0.3f});
        m_Particles.velocity[0] = c.velocity;
        m_Particles.animatedVelocity[0] = c.animated;
        for (int step = 0; step < c.steps; ++step)
            clamp.Update(system.GetSettings(), system.GetState(), m_Particles, 0, 1);
        ExpectNear(m_Particles.velocity[0], c.expected, 1e-5f, c.name);
    }
    // In its place in the step, after the other modules.
    clamp.separateAxis = false;
    clamp.dampen = 1.0f;
    clamp.magnitude.SetScalar(5.0f);
    Fill({0.3f});
    m_Particles.velocity[0] = Vector3f(6, 8, 0);
    // The limit is reached in a single step whatever its length, because a dampen of 1 removes the
    // whole excess.
    system.UpdateModulesPreSimulation(m_Particles, 0, 1, 0.02f);
    ExpectNear(m_Particles.velocity[0], Vector3f(3, 4, 0), 1e-5f, "in the step");

    // Per-axis limits along world axes on a local system turned about Y: the world X limit holds
    // the local Z component.
    clamp.separateAxis = true;
    clamp.inWorldSpace = true;
    clamp.x.SetScalar(1.0f);
    clamp.y.SetScalar(100.0f);
    clamp.z.SetScalar(100.0f);
    system.GetState().localToWorld = TurnedAboutY();
    Fill({0.0f});
    // In world axes this velocity is (5, 0, -5). The X limit cuts 5 to 1, which is local z, and
    // world Z stays below its limit of 100, so local x keeps its 5.
    m_Particles.velocity[0] = Vector3f(5, 0, 5);
    clamp.Update(system.GetSettings(), system.GetState(), m_Particles, 0, 1);
    ExpectNear(m_Particles.velocity[0], Vector3f(5, 0, 1), 1e-4f, "world limits");
}

// ---- Texture sheet -----------------------------------------------------------------------------------

TEST_F(ParticleMotionModulesTest, TextureSheetValuesFollowTheAgeCyclesAndRows)
{
    UVModule uv;
    uv.enabled = true;
    std::vector<float> values(4);
    Fill({0.0f, 0.25f, 0.5f, 1.0f});
    uv.Update(m_Particles, values.data(), 0, 4);
    EXPECT_EQ(values, (std::vector<float> {0, 0, 0, 0})) << "defaults: frame 0";

    // A line 0 -> 1 twice over the life on a 4 x 4 sheet.
    uv.tilesX = uv.tilesY = 4;
    uv.cycles = 2.0f;
    SetCurve(uv.frameOverTime, 0.0f, 1.0f);
    uv.CheckConsistency();
    uv.Update(m_Particles, values.data(), 0, 4);
    // Age 0.25 times 2 cycles is 0.5 along the curve, and half of 16 frames is frame 8.
    EXPECT_NEAR(values[1] * 16.0f, 8.0f, 1e-3f) << "a quarter of the life: frame 8";
    // 0.5 x 2 = 1 completes the first cycle, so only the fraction 0 is left.
    EXPECT_NEAR(values[2], 0.0f, 1e-5f) << "half the life: back at frame 0";
    // A value of 1 would point past the last frame, so the end of the life has to stay below it.
    EXPECT_LT(values[3], 1.0f);

    // One row: "rowIndex" 5 of 3 rows is row 2; the values stay within the row.
    uv.tilesX = 4;
    uv.tilesY = 3;
    uv.animationType = kUVSingleRow;
    uv.randomRow = false;
    uv.rowIndex = 5;
    uv.CheckConsistency();
    ASSERT_EQ(uv.rowIndex, 2);
    uv.Update(m_Particles, values.data(), 0, 4);
    for (float v : values)
    {
        // The sheet has 4 x 3 = 12 frames, and row 2 holds frames 8 to 11, so its values run from
        // 8/12 to 12/12.
        EXPECT_GE(v * 12.0f, 8.0f - 1e-4f);
        EXPECT_LE(v * 12.0f, 12.0f + 1e-4f);
    }

    // Random rows: fixed by the seed, always a row of the sheet.
    uv.randomRow = true;
    m_Particles.SetCount(64);
    for (size_t i = 0; i < 64; ++i)
    {
        // Multiplying the index spreads the seeds widely, so that 64 particles can be expected to
        // hit each of the three rows.
        m_Particles.randomSeed[i] = static_cast<uint32_t>(i * 7919u);
        m_Particles.startLifetime[i] = 1.0f;
        m_Particles.lifetime[i] = 0.9f;
    }
    // This seed's row value is exactly 1: still the last row.
    m_Particles.randomSeed[0] = 148879u;
    // Confirms that this seed really gives the edge case. 1 x 3 rows would be row 3, one past the
    // last, so the module has to bring it back to row 2.
    ASSERT_EQ(RandomFromSeed(148879u, kUVRowRandomOffset), 1.0f);
    values.resize(64);
    uv.Update(m_Particles, values.data(), 0, 64);
    std::vector<int> rows(3, 0);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_LT(values[i], 1.0f);
        // Each row covers a third of the value range, so the whole part of value x 3 is the row.
        const int row = static_cast<int>(values[i] * 3.0f);
        ASSERT_TRUE(row >= 0 && row < 3);
        rows[static_cast<size_t>(row)] += 1;
        // Prepares the second update: the age goes from 0.1 to 0.8 while the seed stays the same.
        m_Particles.lifetime[i] = 0.2f;
    }
    EXPECT_TRUE(rows[0] > 0 && rows[1] > 0 && rows[2] > 0);
    const std::vector<float> early = values;
    uv.Update(m_Particles, values.data(), 0, 64);
    // Only the rows are compared, because the frame within a row is meant to move on with the age.
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<int>(values[i] * 3.0f), static_cast<int>(early[i] * 3.0f)) << "the row is kept for life";

    // A damaged key shows frame 0 rather than a value outside the sheet.
    uv.animationType = kUVWholeSheet;
    uv.frameOverTime.maxCurve = Line(kNaN, kNaN);
    uv.frameOverTime.minMaxState = kMMCCurve;
    uv.frameOverTime.BuildPolynomial();
    uv.Update(m_Particles, values.data(), 0, 1);
    EXPECT_EQ(values[0], 0.0f);
}

TEST_F(ParticleMotionModulesTest, TheRendererDrawsTheSheetFrame)
{
    AddCamera(Vector3f(0, 0, -10));
    ParticleSystem& system = AddSystem();
    // With no shape the particle keeps its initial position, which the camera at z = -10 has in
    // view.
    system.GetShapeModule().enabled = false;
    system.Emit(1);
    UVModule& uv = system.GetUVModule();
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 2;
    // Frame 3 of 4 (0.75 x 4): the bottom right quarter of the texture.
    uv.frameOverTime.SetScalar(0.75f);
    const VertexChannelBindings bindings = QuadBindings();
    RendererOf(system).Render(0, bindings);
    ASSERT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    // One particle is drawn as one quad, so there must be at least four vertices to read.
    ASSERT_GE(m_Device.dynamicVBO.vertices.size(), 4 * sizeof(ParticleVertex));
    for (int k = 0; k < 4; ++k)
    {
        ParticleVertex v;
        // The vertices are stored as raw bytes, so each one is copied into a properly typed and
        // aligned object before its fields are read.
        std::memcpy(&v, m_Device.dynamicVBO.vertices.data() + k * sizeof(ParticleVertex), sizeof v);
        // Frame 3 of a 2 x 2 sheet is column 1 of the second row. Frames count from the top while
        // v runs upwards, so u is at least 0.5 and v at most 0.5.
        EXPECT_GE(v.uv.x, 0.5f - 1e-6f) << k;
        EXPECT_LE(v.uv.y, 0.5f + 1e-6f) << k;
    }
    system.Clear();
}

TEST_F(ParticleMotionModulesTest, AOneEntryGradientTableGivesTheGradientsColour)
{
    // Every key at one time: the merged table has one entry; the plain evaluation gives the key's
    // colour at every age, and so must the module.
    Gradient gradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.5f}, {ColorRGBAf(1, 0, 0, 1), 0.5f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.5f}, {1.0f, 0.5f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    GradientMergedTable table;
    gradient.BuildMergedTable(table);
    // The test depends on the equal key times merging into a single entry, which leaves no second
    // entry to blend towards.
    ASSERT_EQ(table.count, 1);
    ParticleSystem& system = AddSystem();
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMMGGradient;
    color.gradient.maxGradient = gradient;
    // One age lies before the keys at 0.5 and one after them.
    Fill({0.0f, 0.7f});
    std::vector<ColorRGBA32> drawn(2);
    std::vector<float> sizes(2);
    // Only borrows the two arrays, which must outlive the update. The null entry means that no
    // sheet values are asked for.
    ParticleRenderData rd {drawn.data(), sizes.data(), nullptr, 2};
    system.UpdateModulesNonIncremental(m_Particles, rd, 0, 2);
    EXPECT_EQ(drawn[0], gradient.Evaluate(0.0f));
    EXPECT_EQ(drawn[1], ColorRGBA32(255, 0, 0, 255));
}
