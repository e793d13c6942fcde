/*
 * Checks the process-wide module holders, the lookup of the active colour space and the bounds
 * helpers for ray batches. Do-nothing fakes stand in for the engine modules, because the holder
 * test compares addresses and calls nothing on them. Holders and colour space sources outlive a
 * test, so whoever sets one must clear it before returning; otherwise the checks that expect an
 * empty start fail. The bounds tests share no state and use small boxes whose sides can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Services/IAnimation.h"
#include "Runtime/Services/IAnimationStateNetworkProvider.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Services/IPhysics2D.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// Empty bodies are enough here: the fake exists to have an address that can be stored and read
// back.
struct FakeAudio final : IAudio
{
    void SetPause(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    void StopVideoTextures() override {}
    void UpdateVideoTextures() override {}
    void PauseVideoTextures() override {}
};
struct FakeRaycast final : IRaycast
{
    int BatchedRaycast(const BatchedRay*, int, BatchedRaycastHit*, uint32_t, bool) override { return 0; }
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, RaycastHit&) override { return false; }
};
struct FakeTerrain final : ITerrainManager
{
    void CullAllTerrains(int) override {}
    bool SampleHeight(Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
};
struct FakePhysics2D final : IPhysics2D
{
    void FixedUpdate() override {}
    void DynamicUpdate() override {}
};
struct FakeAnimation final : IAnimation
{
    const tarvok::skeleton::SkeletonPose* GetGlobalSpaceSkeletonPose(Object&) override { return nullptr; }
    bool CalculateSkinMatrices(Object&, const uint16_t*, int, Matrix4x4f*) override { return false; }
    SkinMatricesJobFunction GetSkinMatricesJobFunction() override { return nullptr; }
    bool BuildSkinBoneIndices(Object&, const uint32_t*, int, uint16_t*) override { return false; }
};
struct FakeProvider final : IAnimationStateNetworkProvider
{
    int GetNetworkAnimationStateCount(Animation&) override { return 0; }
    int GetNetworkAnimationState(Animation&, AnimationStateNetworkRecord*, int) override { return 0; }
    int SetNetworkAnimationState(Animation&, const AnimationStateNetworkRecord*, int) override { return 0; }
};

// A holder is empty at start, keeps what is set, and is cleared by null.
template <class Interface>
void ExpectHolder(Interface* (*get)(), void (*set)(Interface*), Interface& module)
{
    // Also fails if earlier code in the process left a module in this holder.
    EXPECT_EQ(get(), nullptr);
    set(&module);
    EXPECT_EQ(get(), &module);
    set(nullptr);
    // The holder is left empty as well, so no pointer to the caller's local fake outlives the
    // test.
    EXPECT_EQ(get(), nullptr);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(ModuleInterfaces, EveryHolderStartsEmptyKeepsItsModuleAndIsClearedByNull)
{
    FakeAudio audio;
    FakeRaycast raycast;
    FakeTerrain terrain;
    FakePhysics2D physics2D;
    FakeAnimation animation;
    FakeProvider provider;
    // The interface has to be named: the getter would deduce IAudio and the last argument
    // FakeAudio, and one template parameter cannot be both.
    ExpectHolder<IAudio>(&GetAudioModule, &SetAudioModule, audio);
    ExpectHolder<IRaycast>(&GetRaycastInterface, &SetRaycastInterface, raycast);
    ExpectHolder<ITerrainManager>(&GetTerrainManager, &SetTerrainManager, terrain);
    ExpectHolder<IPhysics2D>(&GetPhysics2DModule, &SetPhysics2DModule, physics2D);
    ExpectHolder<IAnimation>(&GetTarvokAnimation, &SetTarvokAnimation, animation);
    ExpectHolder<IAnimationStateNetworkProvider>(&GetAnimationStateNetworkProvider, &SetAnimationStateNetworkProvider,
                                                 provider);
    // The holders are independent of one another.
    SetAudioModule(&audio);
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    // This holder has no fake of its own; it is checked here just to stay empty while the audio
    // module is set.
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    SetAudioModule(nullptr);
}

TEST(ModuleInterfaces, ActiveColorSpaceFollowsThePlayerSettingsOnlyWithSRGBSupport)
{
    // Static storage lets the captureless lambdas below read values that change from case to case.
    static int32_t s_Chosen;
    static bool s_HasSettings;
    static bool s_HasSRGB;
    ColorSpaceSources sources;
    // The return value says whether settings exist. The choice is written either way, so the first
    // case offers linear together with false, and the linear value must be ignored.
    sources.getPlayerSettingsColorSpace = [](int32_t& out) {
        out = s_Chosen;
        return s_HasSettings;
    };
    sources.deviceHasSRGBReadWrite = [] { return s_HasSRGB; };

    struct Case
    {
        bool hasSettings;
        int32_t chosen;
        bool hasSRGB;
        int32_t expected;
    };
    // The second and fourth rows differ in sRGB support alone: the same linear choice gives linear
    // with it and gamma without it.
    const Case cases[] = {
        {false, kLinearColorSpace, true, kUninitializedColorSpace},
        {true, kLinearColorSpace, true, kLinearColorSpace},
        {true, kGammaColorSpace, true, kGammaColorSpace},
        {true, kLinearColorSpace, false, kGammaColorSpace},
    };
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace) << "no player settings exist";
    SetColorSpaceSources(&sources);
    for (const Case& c : cases)
    {
        s_HasSettings = c.hasSettings;
        s_Chosen = c.chosen;
        s_HasSRGB = c.hasSRGB;
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.hasSettings << c.chosen << c.hasSRGB;
    }
    // Player settings without any device capability source: gamma.
    sources.deviceHasSRGBReadWrite = nullptr;
    // Handed over again after the edit, so the check holds whether the setter keeps the pointer or
    // a copy.
    SetColorSpaceSources(&sources);
    s_HasSettings = true;
    s_Chosen = kLinearColorSpace;
    EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);
    // The sources are a local variable, so they must be taken out before the test returns.
    SetColorSpaceSources(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
}

TEST(ModuleInterfaces, RayBatchBoundsCoverBothEndsOfEveryRay)
{
    const MinMaxAABB empty = ComputeRayBatchBounds(nullptr, 0);
    // With no rays the minimum stays at plus infinity and the maximum at minus infinity, so any
    // finite point would replace both.
    EXPECT_EQ(empty.m_Min, Vector3f(kInfinity, kInfinity, kInfinity));
    EXPECT_EQ(empty.m_Max, Vector3f(-kInfinity, -kInfinity, -kInfinity));

    const BatchedRay rays[] = {
        {7, {1, 2, 3}, {-4, 5, 0}},
        {8, {0, -6, 9}, {2, 0, 1}},
    };
    // The four ends are (1,2,3), (-4,5,0), (0,-6,9) and (2,0,1). The smallest x, -4, comes from
    // the second end of the first ray and the largest z, 9, from the first end of the second ray,
    // so skipping either end shows.
    const MinMaxAABB bounds = ComputeRayBatchBounds(rays, 2);
    EXPECT_EQ(bounds.m_Min, Vector3f(-4, -6, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(2, 5, 9));
    const MinMaxAABB single = ComputeRayBatchBounds(rays, 1);
    // The second vector of a ray is an end point. Taken as a direction, it would put the far end
    // at (-3,7,3) and the smallest x at -3 instead of -4.
    EXPECT_EQ(single.m_Min, Vector3f(-4, 2, 0));
    EXPECT_EQ(single.m_Max, Vector3f(1, 5, 3));
}

TEST(ModuleInterfaces, IntersectsAnyBoundsTestsEachCentreExtentBox)
{
    // The box from (0,0,0) to (2,2,2): centre (1,1,1), extents 1.
    const MinMaxAABB box {{0, 0, 0}, {2, 2, 2}};
    struct Case
    {
        const char* name;
        CenterExtentAABB other;
        bool expected;
    };
    // Centre 3 with extent 1 runs from 2 to 4 and shares the side at 2, which counts as overlap.
    // Centre 3.01 starts at 2.01 and misses by 0.01. Centre 5 on y starts at 4, and one separated
    // axis is enough for a miss.
    const Case cases[] = {
        {"inside", {{1, 1, 1}, {0.1f, 0.1f, 0.1f}}, true},
        {"touching a face", {{3, 1, 1}, {1, 1, 1}}, true},
        {"touching a corner", {{3, 3, 3}, {1, 1, 1}}, true},
        {"apart on one axis", {{1, 1, 3.01f}, {1, 1, 1}}, false},
        {"overlapping on two axes only", {{1, 5, 1}, {1, 1, 1}}, false},
        {"not a number", {{std::numeric_limits<float>::quiet_NaN(), 1, 1}, {1, 1, 1}}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectsAnyBounds(box, &c.other, 1), c.expected) << c.name;
        // The same box in centre and extents form: both functions must agree on each case,
        // touching sides included.
        EXPECT_EQ(IntersectAABBAABB(CenterExtentAABB {{1, 1, 1}, {1, 1, 1}}, c.other), c.expected) << c.name;
    }
    EXPECT_FALSE(IntersectsAnyBounds(box, &cases[0].other, 0)) << "no boxes";
    // A null list gives false even with a count of 3, so no box may be read through it.
    EXPECT_FALSE(IntersectsAnyBounds(box, nullptr, 3));

    // The one hit sits last, so a count of 3 has to search past two misses and a count of 2 must
    // stop before it.
    const CenterExtentAABB list[] = {cases[3].other, cases[4].other, cases[1].other};
    EXPECT_TRUE(IntersectsAnyBounds(box, list, 3)) << "the third overlaps";
    EXPECT_FALSE(IntersectsAnyBounds(box, list, 2));
    // A box given with its corners swapped has the same extents.
    EXPECT_TRUE(IntersectsAnyBounds(MinMaxAABB {{2, 2, 2}, {0, 0, 0}}, &cases[1].other, 1));
    // The inverted infinite box of an empty ray batch overlaps nothing.
    EXPECT_FALSE(IntersectsAnyBounds(ComputeRayBatchBounds(nullptr, 0), list, 3));
}
