// The legacy particle animator and renderer over the ellipsoid emitter: ageing and removal, the
// colour keys, damping and growth, autodestruct, the stored forms with damaged values, the quad
// layouts, the size limit, the sheet frames, the depth sort, the bounds, and the emitter stepped
// by the player's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRegistration.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
constexpr float kLegacyNaN = std::numeric_limits<float>::quiet_NaN();

class LegacyParticlesTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ParticleEmitter::InitializeClass();
        RegisterParticleServices();
        ParticleEmitter::ResetRandomGenerators();
    }
    void TearDown() override
    {
        UnregisterParticleServices();
        ParticleEmitter::CleanupClass();
        ParticleTest::TearDown();
    }
    struct Legacy
    {
        GameObject* gameObject;
        EllipsoidParticleEmitter* emitter;
        ParticleAnimator* animator;
        ParticleRenderer* renderer;
    };
    // An emitter that emits only when asked, with an animator and (optionally) a renderer.
    Legacy AddLegacy(bool withRenderer = true, bool track = true)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Sparkles", {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator"});
        if (withRenderer)
            AddComponentByName(*gameObject, "ParticleRenderer");
        if (track)
            m_GameObjects.push_back(gameObject);
        Legacy l {gameObject, static_cast<EllipsoidParticleEmitter*>(gameObject->GetComponentExactClassID(EllipsoidParticleEmitter::kClassID)),
                  static_cast<ParticleAnimator*>(gameObject->GetComponentExactClassID(ParticleAnimator::kClassID)),
                  static_cast<ParticleRenderer*>(gameObject->GetComponentExactClassID(ParticleRenderer::kClassID))};
        l.emitter->SetEmit(false);
        return l;
    }
    static LegacyParticle Particle(const Vector3f& position, float energy, float size = 1.0f, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        LegacyParticle p;
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        p.energy = p.startEnergy = energy;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }
    // The quads the renderer writes for the current camera's view.
    std::vector<LegacyParticleVertex> Quads(Legacy& l)
    {
        std::vector<LegacyParticleVertex> out(l.emitter->GetParticles().size() * 4);
        const Matrix4x4f view = GetRenderManager().GetCurrentCamera()->GetWorldToCameraMatrix();
        out.resize(l.renderer->WriteQuads(*l.emitter, view, out.data()));
        return out;
    }
};

TEST_F(LegacyParticlesTest, AgeingRemovesTheDeadBySwappingAndDampingIsPerSecond)
{
    Legacy l = AddLegacy(false);
    LegacyParticleInfo info;
    // Particle 0 dies in this frame (energy exactly dt): the last takes its place and is updated there.
    std::vector<LegacyParticle> particles = {Particle({0, 0, 0}, 0.1f), Particle({1, 0, 0}, 5.0f), Particle({2, 0, 0}, 5.0f)};
    l.animator->UpdateAnimator(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].position.x, 2.0f);
    EXPECT_FLOAT_EQ(particles[0].energy, 4.9f);
    EXPECT_EQ(particles[1].position.x, 1.0f);
    EXPECT_EQ(info.boundsMin.x, 1.0f);
    EXPECT_EQ(info.boundsMax.x, 2.0f);

    // Damping 0.5 halves the speed over a second at any frame rate.
    l.animator->SetDamping(0.5f);
    for (const int frames : {10, 50})
    {
        std::vector<LegacyParticle> moving = {Particle({0, 0, 0}, 100.0f, 1.0f, Vector3f(4, 0, 0))};
        for (int i = 0; i < frames; ++i)
            l.animator->UpdateAnimator(moving, info, 1.0f / frames);
        EXPECT_NEAR(moving[0].velocity.x, 2.0f, 1e-4f) << frames;
    }
    // Growth -1: sizes drop to 0 while the limit handed to the renderer stays the emitted one.
    l.animator->SetSizeGrow(-1.0f);
    info.emittedSizeLimit = 0.3f;
    info.energyLimit = 3.0f;
    std::vector<LegacyParticle> growing = {Particle({0, 0, 0}, 2.0f, 0.3f)};
    l.animator->UpdateAnimator(growing, info, 0.1f);
    EXPECT_EQ(growing[0].size, 0.0f);
    EXPECT_EQ(info.animatedSizeLimit, 0.3f);
    // Stopped: nothing ages or moves.
    l.animator->SetStopSimulation(true);
    std::vector<LegacyParticle> frozen = {Particle({0, 0, 0}, 0.05f, 1.0f, Vector3f(1, 0, 0))};
    for (int i = 0; i < 5; ++i)
        l.animator->UpdateAnimator(frozen, info, 0.1f);
    ASSERT_EQ(frozen.size(), 1u);
    EXPECT_EQ(frozen[0].position.x, 0.0f);
}

TEST_F(LegacyParticlesTest, TheColourBlendsTheKeysByRemainingLifeWithFlooredSteps)
{
    Legacy l = AddLegacy(false);
    l.animator->SetColorKey(0, ColorRGBA32(255, 0, 10, 255));
    l.animator->SetColorKey(1, ColorRGBA32(0, 255, 10, 0));
    l.animator->SetColorKey(4, ColorRGBA32(7, 8, 9, 10));
    LegacyParticleInfo info;
    const float dt = 0.1f;
    // Newborn (the emitter's margin of 0.001 above its start energy): 255/256 of the way from key 1 to key 0.
    LegacyParticle newborn = Particle({0, 0, 0}, 1.0f);
    newborn.energy = 1.0f + dt + 0.001f;
    // About to die: key 4. A start energy of 0: the newborn's colour, not garbage.
    LegacyParticle dying = Particle({0, 0, 0}, 1.0f);
    dying.energy = dt + 1e-4f;
    LegacyParticle noStart = Particle({0, 0, 0}, 1.0f);
    noStart.startEnergy = 0.0f;
    std::vector<LegacyParticle> particles = {newborn, dying, noStart};
    l.animator->UpdateAnimator(particles, info, dt);
    ASSERT_EQ(particles.size(), 3u);
    // Floored, not truncated: 0 + floor(255 * 255 / 256) = 254 and 255 + floor(-255 * 255 / 256) = 0.
    EXPECT_EQ(particles[0].color, ColorRGBA32(254, 0, 10, 254));
    EXPECT_EQ(particles[1].color.a, 10);
    EXPECT_EQ(particles[2].color, ColorRGBA32(254, 0, 10, 254));
}

TEST_F(LegacyParticlesTest, AnArmedOneShotDestroysItsObjectOnceItsParticlesDiedAndFiresNoMore)
{
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    SetManagerInContext(ManagerContext::kDelayedCallManager, calls);
    struct Case
    {
        bool oneShot;
        bool emitOffFirst; // switched off by a script before any particle was seen
    };
    for (const Case c : {Case{true, false}, Case{false, true}})
    {
        Legacy l = AddLegacy(true, false);
        const int id = l.gameObject->GetInstanceID();
        l.emitter->SetOneShot(c.oneShot);
        l.emitter->SetMinEmission(20.0f);
        l.emitter->SetMaxEmission(20.0f);
        l.emitter->SetEnergyRange(0.25f, 0.25f);
        l.animator->SetAutodestruct(true);
        l.emitter->SetEmit(true);
        if (c.emitOffFirst)
        {
            l.emitter->UpdateParticleEmitter(0.001f); // emission on for one update, nothing emitted yet
            ASSERT_EQ(l.emitter->GetParticleCount(), 0);
            l.emitter->SetEmit(false);
        }
        else
        {
            l.emitter->UpdateParticleEmitter(0.1f);
            EXPECT_EQ(l.emitter->GetParticleCount(), 20);
            EXPECT_EQ(l.animator->GetAutodestructState(), ParticleAnimator::kAutodestructSeenParticles);
        }
        // Once empty, the next update queues the destruction and the one-shot never fires again.
        int frames = 0, emptyAt = -1;
        while (Object::IDToPointer(id) != nullptr && frames < 20)
        {
            const bool wasEmpty = l.emitter->GetParticleCount() == 0;
            if (wasEmpty && emptyAt < 0)
                emptyAt = frames;
            l.emitter->UpdateParticleEmitter(0.1f);
            if (wasEmpty)
                ASSERT_EQ(l.emitter->GetParticleCount(), 0) << "fired again at " << frames;
            calls->Update(kRunDynamicFrameRate);
            ++frames;
        }
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "destroyed";
        EXPECT_EQ(frames, emptyAt + 1);
    }
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    Object::DestroySingleObject(calls);
}

TEST_F(LegacyParticlesTest, StoredFormsRoundTripAndDamagedValuesLoadClamped)
{
    Legacy l = AddLegacy();
    l.animator->SetColorKey(2, ColorRGBA32(1, 2, 3, 4));
    l.animator->SetForce(Vector3f(0, -9, 0));
    l.animator->SetDamping(0.75f);
    l.animator->SetAutodestruct(true);
    l.renderer->SetStretchParticles(3);
    l.renderer->SetUVAnimation(3, 2, 1.5f);
    l.renderer->SetMaxParticleSize(0.125f);
    const dynamic_array<uint8_t> animatorBytes = WriteObjectBytes(*l.animator);
    const dynamic_array<uint8_t> rendererBytes = WriteObjectBytes(*l.renderer);
    auto patch = [](dynamic_array<uint8_t> bytes, const auto was, const auto now) {
        for (size_t at = 0; at + sizeof(was) <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, &was, sizeof(was)) == 0)
            {
                std::memcpy(bytes.data() + at, &now, sizeof(now));
                return bytes;
            }
        ADD_FAILURE() << "value not found";
        return bytes;
    };
    auto readAnimator = [&](const dynamic_array<uint8_t>& bytes) {
        auto* read = static_cast<ParticleAnimator*>(Object::Produce(ParticleAnimator::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        return read;
    };
    ParticleAnimator* same = readAnimator(animatorBytes);
    EXPECT_EQ(same->GetColorKey(2), ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(same->GetDamping(), 0.75f);
    EXPECT_EQ(same->GetAutodestructState(), ParticleAnimator::kAutodestructArmed);
    for (const auto& [stored, loaded] : {std::pair{1.5f, 1.0f}, std::pair{-1.0f, 0.0f}, std::pair{kLegacyNaN, 0.0f}})
        EXPECT_EQ(readAnimator(patch(animatorBytes, 0.75f, stored))->GetDamping(), loaded) << stored;

    // The renderer's record ends with "m_StretchParticles" (28 bytes from the end), the two scales,
    // "m_MaxParticleSize" (16), "x Tile" (12), "y Tile" (8) and "cycles" (4).
    auto patchFromEnd = [](dynamic_array<uint8_t> bytes, size_t fromEnd, const auto value) {
        std::memcpy(bytes.data() + bytes.size() - fromEnd, &value, sizeof(value));
        return bytes;
    };
    // Read back into the renderer on its game object, then the load's checks and frames.
    auto readRenderer = [&](const dynamic_array<uint8_t>& bytes) {
        EXPECT_EQ(ReadObjectBytes(*l.renderer, bytes), bytes.size());
        l.renderer->CheckConsistency();
        l.renderer->BuildUVFrames();
        return l.renderer;
    };
    ParticleRenderer* copy = readRenderer(rendererBytes);
    EXPECT_EQ(copy->GetStretchParticles(), 3);
    EXPECT_EQ(copy->GetMaxParticleSize(), 0.125f);
    EXPECT_EQ(copy->GetUVFrames().size(), 6u);
    EXPECT_EQ(copy->GetCycles(), 1.5f);
    EXPECT_EQ(readRenderer(patchFromEnd(rendererBytes, 12, int32_t(0)))->GetXTile(), 1); // x Tile 0 loads as 1
    EXPECT_EQ(l.renderer->GetUVFrames().size(), 2u); // one column of two rows
    EXPECT_EQ(readRenderer(patchFromEnd(rendererBytes, 4, kLegacyNaN))->GetCycles(), 0.0f);
    EXPECT_EQ(readRenderer(patchFromEnd(rendererBytes, 16, kLegacyNaN))->GetMaxParticleSize(), 0.0f);
    CapturedReports reports;
    ParticleRenderer* unknown = readRenderer(patchFromEnd(rendererBytes, 28, int32_t(9)));
    EXPECT_EQ(unknown->GetLayout(), ParticleRenderer::kBillboard);
    EXPECT_TRUE(reports.Contains("unknown stretch mode 9"));
}

TEST_F(LegacyParticlesTest, SheetFramesFollowTheRemainingLife)
{
    Legacy l = AddLegacy();
    AddCamera(Vector3f(0, 0, -10));
    struct Case
    {
        int xTile, yTile;
        float cycles, lifeLeft;
        float u, v, w, h; // the frame drawn (A is at (u, v + h))
    } cases[] = {
        {1, 1, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},   // no sheet: the whole texture
        {2, 2, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f},   // newborn: top left
        {2, 2, 1.0f, 0.25f, 0.5f, 0.0f, 0.5f, 0.5f},  // three quarters through: frame 3
        {2, 2, 2.0f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f},  // played twice: frame 6 mod 4 = 2, bottom left
        {2, 2, 1e30f, 0.25f, 0.0f, 0.5f, 0.5f, 0.5f}, // huge cycles: a whole multiple of the four frames, frame 0
    };
    for (const Case& c : cases)
    {
        l.renderer->SetUVAnimation(c.xTile, c.yTile, c.cycles);
        l.emitter->GetParticlesForUpdate() = {Particle({0, 0, 0}, 1.0f)};
        l.emitter->GetParticlesForUpdate()[0].energy = c.lifeLeft;
        const std::vector<LegacyParticleVertex> q = Quads(l);
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[0].uv, Vector2f(c.u, c.v + c.h)) << c.xTile << " " << c.lifeLeft;
        EXPECT_EQ(q[2].uv, Vector2f(c.u + c.w, c.v)) << c.xTile << " " << c.lifeLeft;
    }
}

TEST_F(LegacyParticlesTest, LayoutsTheSizeLimitAndTheDepthSort)
{
    Legacy l = AddLegacy();
    Camera& camera = AddCamera(Vector3f(0, 0, -10));
    auto& particles = l.emitter->GetParticlesForUpdate();
    auto width = [](const std::vector<LegacyParticleVertex>& q) { return q[1].position.x - q[0].position.x; };

    // A billboard of size 1 at 10 units: 1 wide in view space, at depth -10.
    particles = {Particle({0, 0, 0}, 1.0f, 1.0f)};
    std::vector<LegacyParticleVertex> q = Quads(l);
    EXPECT_NEAR(width(q), 1.0f, 1e-5f);
    EXPECT_NEAR(q[0].position.z, -10.0f, 1e-4f);
    EXPECT_EQ(q[0].normal, Vector3f(0, 0, 1));
    // Size 100 far away: a quarter of the view's width at its depth.
    particles = {Particle({0, 0, 90}, 1.0f, 100.0f)};
    q = Quads(l);
    const float viewWidthAtDepth = camera.GetFarPlaneWorldWidth() * 100.0f / camera.GetFar();
    EXPECT_NEAR(width(q), 0.25f * viewWidthAtDepth, 1e-3f);

    // At rest, the stretched layouts make quads without area; moving, layout 1 runs from the particle forward.
    for (const int layout : {1, 3})
    {
        l.renderer->SetStretchParticles(layout);
        particles = {Particle({0, 0, 0}, 1.0f, 1.0f)};
        q = Quads(l);
        EXPECT_EQ(q[0].position, q[1].position) << layout;
        EXPECT_EQ(q[2].position, q[3].position) << layout;
    }
    l.renderer->SetStretchParticles(1);
    l.renderer->SetVelocityScale(0.5f);
    l.renderer->SetLengthScale(0.0f);
    particles = {Particle({0, 0, 0}, 1.0f, 1.0f, Vector3f(2, 0, 0))};
    q = Quads(l);
    EXPECT_NEAR(q[1].position.x - q[0].position.x, 1.0f, 1e-5f); // tail = head + v * 0.5
    EXPECT_NEAR(q[0].position.y - q[3].position.y, 1.0f, 1e-5f);

    // An unknown layout draws billboards: every vertex written, the same as layout 0.
    l.renderer->SetStretchParticles(0);
    particles = {Particle({1, 2, 3}, 1.0f, 0.5f), Particle({-1, 0, 5}, 1.0f, 0.7f)};
    const std::vector<LegacyParticleVertex> billboards = Quads(l);
    l.renderer->SetStretchParticles(7);
    q = Quads(l);
    ASSERT_EQ(q.size(), billboards.size());
    EXPECT_EQ(std::memcmp(q.data(), billboards.data(), q.size() * sizeof(LegacyParticleVertex)), 0);

    // Upright quads with the camera looking straight down: no horizontal axis, vertical lines.
    l.renderer->SetStretchParticles(5);
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi / 2.0f));
    particles = {Particle({0, 0, 0}, 1.0f, 1.0f)};
    q = Quads(l);
    EXPECT_NEAR(Magnitude(q[0].position - q[1].position), 0.0f, 1e-5f);
    EXPECT_GT(Magnitude(q[1].position - q[2].position), 0.1f); // a line, not a point
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(Quaternionf(0, 0, 0, 1));

    // Sorted billboards: the emitter's array ends farthest first (the camera looks along +z).
    l.renderer->SetStretchParticles(2);
    particles.clear();
    for (int i = 0; i < 6; ++i)
        particles.push_back(Particle({0, 0, static_cast<float>(i)}, 1.0f));
    q = Quads(l);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(particles[static_cast<size_t>(i)].position.z, static_cast<float>(5 - i));
    EXPECT_GT(q[0].position.z, -10.0f - 5.0f - 1e-3f);
    EXPECT_LT(q[0].position.z, q[20].position.z); // the farthest quad first
}

TEST(LegacyParticleSortTest, FarFromSortedTheDepthSortGivesTheStableOrder)
{
    // Many equal keys in a shuffled order: the result is the stable order by key (ties keep their
    // first order, told by the particles' sizes), whether the swaps stay within their budget or not.
    for (const size_t count : {size_t(40), size_t(2000)})
    {
        std::vector<LegacyParticle> particles(count);
        std::vector<float> keys(count);
        uint32_t state = 12345;
        for (size_t i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            keys[i] = static_cast<float>((state >> 8) % 17);
            particles[i].position.z = keys[i];
            particles[i].size = static_cast<float>(i);
        }
        std::vector<size_t> expected(count);
        for (size_t i = 0; i < count; ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        ParticleRenderer::SortByDepth(particles.data(), keys.data(), count);
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(particles[i].size, static_cast<float>(expected[i])) << count << " at " << i;
            ASSERT_EQ(keys[i], particles[i].position.z);
        }
    }
}

TEST_F(LegacyParticlesTest, BoundsVisibilityAndDrawingThroughTheDevice)
{
    // Without an emitter: zero-size bounds at the origin and nothing drawn.
    GameObject* lone = CreateGameObjectWithComponents("Lone", {"Transform", "ParticleRenderer"});
    m_GameObjects.push_back(lone);
    lone->GetTransformPtr()->SetPosition(Vector3f(5, 5, 5));
    auto& loneRenderer = *static_cast<ParticleRenderer*>(lone->GetComponentExactClassID(ParticleRenderer::kClassID));
    loneRenderer.UpdateTransformInfo();
    EXPECT_EQ(loneRenderer.GetTransformInfo().worldAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(loneRenderer.GetTransformInfo().worldAABB.m_Extent, Vector3f(0, 0, 0));
    AddCamera(Vector3f(0, 0, -10));
    MemoryDynamicVBO& vbo = m_Device.dynamicVBO;
    loneRenderer.Render(0, QuadBindings());
    EXPECT_TRUE(vbo.drawn.empty());

    // An emitter's particles: one chunk of four vertices a particle; the box padded by half the
    // largest quad's diagonal; invisible once the particles are gone.
    Legacy l = AddLegacy();
    l.emitter->SetSizeRange(0.2f, 0.2f);
    l.emitter->SetEnergyRange(0.3f, 0.3f);
    l.emitter->Emit(10);
    l.emitter->UpdateParticleEmitter(0.1f);
    EXPECT_TRUE(l.renderer->IsPendingSceneUpdate());
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_TRUE(l.renderer->GetVisible());
    l.renderer->UpdateTransformInfo();
    const LegacyParticleInfo& info = l.emitter->GetInfo();
    const float pad = 0.2f * 0.70710677f;
    EXPECT_NEAR(l.renderer->GetTransformInfo().worldAABB.GetMax().x, info.boundsMax.x + pad, 1e-5f);
    l.renderer->Render(0, QuadBindings());
    ASSERT_EQ(vbo.drawn.size(), 1u);
    EXPECT_EQ(vbo.drawn[0].vertexCount, 40u);
    EXPECT_EQ(vbo.drawn[0].primitiveType, kDrawQuads);
    for (int i = 0; i < 3; ++i)
        l.emitter->UpdateParticleEmitter(0.1f);
    EXPECT_EQ(l.emitter->GetParticleCount(), 0);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_FALSE(l.renderer->GetVisible());
    // A refused chunk draws nothing.
    l.emitter->Emit(3);
    vbo.failChunks = true;
    l.renderer->Render(0, QuadBindings());
    EXPECT_EQ(vbo.drawn.size(), 1u);
    vbo.failChunks = false;
}

TEST_F(LegacyParticlesTest, ThePlayersFramesEmitTheFirstParticleInTheSeventh)
{
    // Rate 10 a second at 62 frames a second: the carried fraction first reaches 1 in frame 7.
    m_Time->SetCaptureFramerate(62);
    m_Time->Update();
    m_Time->Update();
    Legacy l = AddLegacy();
    l.emitter->SetMinEmission(10.0f);
    l.emitter->SetMaxEmission(10.0f);
    l.emitter->SetEmit(true);
    const PlayerLoopServices saved = GetPlayerLoopServices();
    PlayerLoopServices services;
    services.updateLegacyParticleEmitters = saved.updateLegacyParticleEmitters;
    services.updatePendingRenderers = &Renderer::ProcessPendingSceneUpdates;
    SetPlayerLoopServices(&services);
    int first = 0;
    for (int frame = 1; frame <= 10 && first == 0; ++frame)
    {
        PlayerLoop();
        if (l.emitter->GetParticleCount() > 0)
            first = frame;
    }
    SetPlayerLoopServices(&saved);
    EXPECT_EQ(first, 7);
    EXPECT_TRUE(l.renderer->GetVisible());
}
} // namespace
