// 2D physics against bare Box2D on the same bodies: 2,000 boxes and circles settling on a floor
// for 10 s (500 fixed steps: ours with the pose write-back and the contact messages), and 10,000
// raycasts per frame through the settled pile (ours: every collider along the segment once,
// sorted; the peer: b2World::RayCast collecting every fixture along the whole segment).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Collider2DShapes.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Each workload runs through the engine's 2D physics manager and again through Box2D calls, with
// one start grid, one step count and one ray pattern feeding both sides so the timings can be
// compared. The settling rows build and drop a fresh pile per iteration outside the timed part.
// The raycast rows build one pile, step it before timing starts and then only query it. Piles of
// game objects live in the one world behind the global manager, so each must be gone before the
// next is built.
constexpr int kBodies2D = 2000;
constexpr int kSettleSteps2D = 500;
constexpr int kRays2D = 10000;

// Rows of 50, one unit apart and 1.1 up per row: body 0 starts at (-25, 1), body 50 at (-25, 2.1)
// and body 1999 at (24, 43.9). The integer division i / 50 is the row number and must happen
// before the cast. With half extents of 0.5 the lowest row starts exactly on the floor's top at y
// = 0.5.
b2Vec2 BodyStart2D(int i) { return b2Vec2(-25.0f + static_cast<float>(i % 50) * 1.0f, 1.0f + static_cast<float>(i / 50) * 1.1f); }

// Our pile: game objects with a Rigidbody2D and a box or circle, over a static floor.
struct Pile2D
{
    std::vector<GameObject*> objects;
    Pile2D()
    {
        EnsureEngineObjectsStarted();
        GameObject* floor = CreateGameObjectWithComponentIDs("Floor2D", {Transform::kClassID, BoxCollider2D::kClassID});
        // SetSize takes full extents, so this is the same floor as the half extents 30 and 0.5
        // given to SetAsBox in the bare world.
        static_cast<BoxCollider2D*>(floor->GetComponentDerivedFrom(BoxCollider2D::kClassID))->SetSize({60.0f, 1.0f});
        objects.push_back(floor);
        for (int i = 0; i < kBodies2D; ++i)
        {
            // A row has an even number of bodies, so parity follows the column: even columns are
            // all boxes and odd columns all circles. BarePile2D picks shapes by the same test.
            const int shape = i % 2 == 0 ? BoxCollider2D::kClassID : CircleCollider2D::kClassID;
            GameObject* body = CreateGameObjectWithComponentIDs("Body2D", {Transform::kClassID, Rigidbody2D::kClassID, shape});
            const b2Vec2 p = BodyStart2D(i);
            body->GetTransformPtr()->SetPosition({p.x, p.y, 0.0f});
            objects.push_back(body);
        }
    }
    // Empties the shared world again, floor first, so the next pile does not settle on top of this
    // one.
    ~Pile2D()
    {
        for (GameObject* object : objects)
            DestroyObjectChecked(object);
    }
};

// The same pile in a bare world: density 1 fixtures, then the mass set to 1 as ours has it.
std::unique_ptr<b2World> BarePile2D()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape floor;
    floor.SetAsBox(30.0f, 0.5f);
    b2FixtureDef floorFixture;
    floorFixture.shape = &floor;
    floorFixture.friction = 0.4f;
    ground->CreateFixture(&floorFixture);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < kBodies2D; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = BodyStart2D(i);
        def.angularDamping = 0.05f;
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        // The cast gives both branches of the conditional a common base pointer type.
        // CreateFixture clones the shape, so the local shapes may go out of scope when the world
        // is returned.
        fixture.shape = i % 2 == 0 ? static_cast<const b2Shape*>(&box) : &circle;
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
        b2MassData mass;
        body->GetMassData(&mass);
        // The inertia must be scaled before the mass is overwritten, or the factor would be 1. A
        // circle of radius 0.5 has mass 0.785 and inertia 0.098 at density 1, which becomes 0.125
        // at mass 1; the unit box already has mass 1 and stays as it is.
        mass.I *= 1.0f / mass.mass;
        mass.mass = 1.0f;
        body->SetMassData(&mass);
    }
    return world;
}

// Hits accumulate in the order Box2D reports them, which is not sorted by distance, and the caller
// clears them between rays.
class AllHits2D final : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, fraction});
        // Returning 1 keeps the ray at its full length; returning the fraction would clip it to
        // this hit, and 0 would end the cast.
        return 1.0f;
    }
    std::vector<std::pair<b2Fixture*, float>> hits;
};

// Rays start above the pile and end below the floor, leaning by -3 to 3 units. Rays 0 and 600 both
// start at x = -30 but end at x = -33 and x = -28, because 600 is not a multiple of 7, so repeated
// start points still give different segments.
void RayEnds2D(int i, b2Vec2& start, b2Vec2& end)
{
    const float x = -30.0f + static_cast<float>(i % 600) * 0.1f;
    start.Set(x, 60.0f);
    end.Set(x + static_cast<float>(i % 7) - 3.0f, -1.0f);
}
} // namespace

static void BM_Physics2D_Settle2000(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pile = std::make_unique<Pile2D>();
        state.ResumeTiming();
        for (int i = 0; i < kSettleSteps2D; ++i)
            GetPhysics2DManager()->FixedUpdate();
        state.PauseTiming();
        benchmark::DoNotOptimize(GetPhysics2DManager()->GetContactCount());
        // Destroyed by hand while the clock is paused; left to the end of the scope, the teardown
        // would run after ResumeTiming and be counted.
        pile.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2D_Settle2000)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_Physics2D_Settle2000_BareBox2DPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<b2World> world = BarePile2D();
        state.ResumeTiming();
        // 500 steps of 0.02 s make the 10 s, with 8 velocity and 3 position iterations per step.
        for (int i = 0; i < kSettleSteps2D; ++i)
            world->Step(0.02f, 8, 3);
        state.PauseTiming();
        benchmark::DoNotOptimize(world->GetContactCount());
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2D_Settle2000_BareBox2DPeer)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_Physics2D_Raycasts(benchmark::State& state)
{
    Pile2D pile;
    for (int i = 0; i < 200; ++i)
        GetPhysics2DManager()->FixedUpdate();
    std::vector<RaycastHit2DRecord> hits;
    size_t total = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays2D; ++i)
        {
            b2Vec2 start, end;
            RayEnds2D(i, start, end);
            total += static_cast<size_t>(GetPhysics2DManager()->Raycast({start.x, start.y}, {end.x, end.y}, 0xFFFFFFFFu, -INFINITY, INFINITY, hits));
        }
    }
    // The total runs over all iterations, so dividing by their number gives the mean hits for one
    // batch of 10,000 rays, to be held against the peer's counter.
    state.counters["hits/frame"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Physics2D_Raycasts)->Unit(benchmark::kMillisecond);

static void BM_Physics2D_Raycasts_BareBox2DPeer(benchmark::State& state)
{
    Pile2D pile;
    for (int i = 0; i < 200; ++i)
        GetPhysics2DManager()->FixedUpdate();
    // The peer queries the engine's own b2World rather than a BarePile2D, so both rows cast into a
    // pile built and stepped the same way and differ only in the query path.
    b2World& world = *GetPhysics2DWorld();
    AllHits2D callback;
    size_t total = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays2D; ++i)
        {
            b2Vec2 start, end;
            RayEnds2D(i, start, end);
            // Without the clear, each ray would count the hits of all rays before it. Clearing
            // keeps the vector's capacity, so later rays rarely allocate.
            callback.hits.clear();
            world.RayCast(&callback, start, end);
            total += callback.hits.size();
        }
    }
    state.counters["hits/frame"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Physics2D_Raycasts_BareBox2DPeer)->Unit(benchmark::kMillisecond);
