// The mesh emitter's mesh follows its game object's mesh filter.
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRegistration.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// Sets up the object and message services each test needs and checks for leaks: the number of
// loaded objects after teardown must equal the number before setup. A test therefore has to
// destroy each object it creates, game object or not.
class ParticleEmitterTest : public ::testing::Test
{
protected:
    // Class registration is done once for the suite; the services in SetUp are made anew for each
    // test.
    static void SetUpTestSuite() { EnsureParticleTestClassesRegistered(); }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry exists before the classes and particle services are initialised, and the
        // handlers are set up last, once those have registered.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        MeshFilter::InitializeClass();
        RegisterParticleServices();
        InitializeMessageHandlers();
    }

    void TearDown() override
    {
        UnregisterParticleServices();
        GameObject::CleanupClass();
        // Counted after the cleanup, so a forgotten object fails the test that left it behind.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart);
    }

    size_t m_ObjectCountAtStart = 0;
};

TEST_F(ParticleEmitterTest, TheMeshFilterSetsTheEmittersMesh)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // A second mesh lets the test tell a renewed assignment from one that was simply left in
    // place.
    auto* other = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", {"Transform", "MeshFilter", "MeshParticleEmitter"});
    auto& filter = *static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID));
    auto& emitter = *static_cast<MeshParticleEmitter*>(gameObject->GetComponentExactClassID(MeshParticleEmitter::kClassID));
    // Setting the filter's mesh is enough for the emitter on the same game object to receive it;
    // the test does not touch the emitter.
    filter.SetMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), mesh->GetInstanceID());

    // Set aside by hand, the emitter takes the filter's mesh again at the filter's awake.
    emitter.SetMesh(PPtr<Mesh>(other));
    filter.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), mesh->GetInstanceID());

    // An emitter added after the filter receives the mesh through OnDidAddComponent.
    GameObject* late = CreateGameObjectWithComponents("Late", {"Transform", "MeshFilter"});
    // The mesh is set while no emitter is present, so the one added next cannot have received it
    // from this call.
    static_cast<MeshFilter*>(late->GetComponentExactClassID(MeshFilter::kClassID))->SetMesh(PPtr<Mesh>(other));
    ASSERT_NE(AddComponentByName(*late, "MeshParticleEmitter"), nullptr);
    EXPECT_EQ(static_cast<MeshParticleEmitter*>(late->GetComponentExactClassID(MeshParticleEmitter::kClassID))->GetMesh().GetInstanceID(),
              other->GetInstanceID());

    DestroyObjectChecked(gameObject);
    DestroyObjectChecked(late);
    // The meshes belong to no game object, so destroying the owners does not remove them and the
    // leak check would count them.
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(other);
}
} // namespace

namespace
{
// Emission: from the game object's world position in world space (both cached positions), from
// the origin otherwise; the settings reach the new particles; the total stays at the cap.
TEST_F(ParticleEmitterTest, EmittingStartsParticlesAtTheEmitterAndStopsAtTheCap)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", {"Transform", "MeshParticleEmitter"});
    gameObject->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    auto& emitter = *static_cast<MeshParticleEmitter*>(gameObject->GetComponentExactClassID(MeshParticleEmitter::kClassID));
    // Equal ends give an exact size to compare, while the energy range of 2 to 4 stays random and
    // is checked by its limits.
    emitter.SetSizeRange(0.5f, 0.5f);
    emitter.SetEnergyRange(2.0f, 4.0f);
    // Only the first vector is non-zero, so there is no random part and each particle must have
    // exactly this velocity.
    emitter.SetVelocities(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    emitter.Emit(3);
    ASSERT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_EQ(emitter.GetEmitterPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(emitter.GetPreviousEmitterPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    for (const LegacyParticle& particle : emitter.GetParticles())
    {
        EXPECT_EQ(particle.position, Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(particle.velocity, Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(particle.size, 0.5f);
        EXPECT_GE(particle.energy, 2.0f);
        EXPECT_LE(particle.energy, 4.0f);
        // A new particle's energy carries the frame (no time manager here: 0) and 0.001 beyond
        // its life, so that the animator's step in the same frame leaves it whole.
        EXPECT_FLOAT_EQ(particle.energy, particle.startEnergy + 0.001f);
    }
    // The game object is still at (1, 2, 3), so a particle at the origin shows that its position
    // is no longer added.
    emitter.SetUseWorldSpace(false);
    emitter.Emit(1);
    EXPECT_EQ(emitter.GetParticles().back().position, Vector3f(0.0f, 0.0f, 0.0f)) << "local space: the origin";

    // Four particles are alive already, so the request for a full kMaxParticles has to be cut by
    // four.
    emitter.Emit(ParticleEmitter::kMaxParticles);
    EXPECT_EQ(emitter.GetParticleCount(), ParticleEmitter::kMaxParticles);
    emitter.Emit(1);
    // A negative count must neither add particles nor take any away.
    emitter.Emit(-5);
    EXPECT_EQ(emitter.GetParticleCount(), ParticleEmitter::kMaxParticles);
    DestroyObjectChecked(gameObject);
}

// The managed form: degrees from radians, colour bytes over 255; a range beyond the live
// particles is reported and converts nothing.
TEST_F(ParticleEmitterTest, ReadingParticlesConvertsThemAndRefusesARangeBeyondTheLiveOnes)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", {"Transform", "MeshParticleEmitter"});
    auto& emitter = *static_cast<MeshParticleEmitter*>(gameObject->GetComponentExactClassID(MeshParticleEmitter::kClassID));
    // 90 degrees is pi / 2 = 1.5707964 radians. The stored value and the converted one are both
    // checked, so a conversion missing on either side shows.
    emitter.SetAngularVelocity(90.0f, 0.0f);
    emitter.Emit(2);
    EXPECT_NEAR(emitter.GetParticles()[0].angularVelocity, 1.5707964f, 1e-6f) << "stored in radians";
    ManagedLegacyParticle out[2] = {};
    ASSERT_TRUE(emitter.ReadParticles(out, 0, 2));
    EXPECT_NEAR(out[1].angularVelocity, 90.0f, 1e-4f);
    EXPECT_EQ(out[1].color.r, 1.0f);
    EXPECT_EQ(out[1].color.a, 1.0f);
    // Energies go out unconverted, so they compare exactly.
    EXPECT_EQ(out[0].startEnergy, emitter.GetParticles()[0].startEnergy);

    ManagedLegacyParticle untouched[2] = {};
    // A marker in the first slot: any conversion done before the range is refused would overwrite
    // it.
    untouched[0].size = -7.0f;
    // With two live particles, (1, 2) ends one too far, (3, 0) is empty but starts beyond the end,
    // and (-1, 1) starts below zero.
    for (const auto& [first, count] : {std::pair{1, 2}, std::pair{3, 0}, std::pair{-1, 1}})
    {
        // A new capture for each case, so that a report from an earlier range cannot satisfy this
        // one.
        CapturedReports reports;
        EXPECT_FALSE(emitter.ReadParticles(untouched, first, count));
        EXPECT_TRUE(reports.Contains("Reading out of bounds particles")) << first << ", " << count;
    }
    EXPECT_EQ(untouched[0].size, -7.0f);
    DestroyObjectChecked(gameObject);
}
// The mesh emitter keeps its emitter settings in its stored form, not only its mesh.
TEST_F(ParticleEmitterTest, AMeshEmittersSettingsRoundTripWithItsMesh)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", {"Transform", "MeshParticleEmitter"});
    auto& emitter = *static_cast<MeshParticleEmitter*>(gameObject->GetComponentExactClassID(MeshParticleEmitter::kClassID));
    // The flags are set away from their defaults: new particles start in world space unless told
    // otherwise, as the emission test shows. A field left out of the stored form would come back
    // different.
    emitter.SetMaxEmission(7.0f);
    emitter.SetEnergyRange(2.0f, 4.0f);
    emitter.SetOneShot(true);
    emitter.SetUseWorldSpace(false);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(emitter);
    auto* read = static_cast<MeshParticleEmitter*>(Object::Produce(MeshParticleEmitter::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Reading must use up exactly the bytes written; any difference means the two directions do
    // not walk the same fields.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetMaxEmission(), 7.0f);
    EXPECT_TRUE(read->GetOneShot());
    EXPECT_FALSE(read->GetUseWorldSpace());
    EXPECT_EQ(read->GetMesh(), emitter.GetMesh());
    // This object sits on no game object and has to be destroyed by itself.
    Object::DestroySingleObject(read);
    DestroyObjectChecked(gameObject);
}
} // namespace
