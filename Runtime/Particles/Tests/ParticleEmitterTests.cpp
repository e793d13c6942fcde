// The mesh emitter's mesh follows its game object's mesh filter.
#include <gtest/gtest.h>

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
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
class ParticleEmitterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureParticleTestClassesRegistered(); }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        MeshFilter::InitializeClass();
        MeshParticleEmitter::InitializeClass();
        InitializeMessageHandlers();
    }

    void TearDown() override
    {
        MeshParticleEmitter::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart);
    }

    size_t m_ObjectCountAtStart = 0;
};

TEST_F(ParticleEmitterTest, TheMeshFilterSetsTheEmittersMesh)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* other = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    GameObject* gameObject = CreateGameObjectWithComponents("Emitter", {"Transform", "MeshFilter", "MeshParticleEmitter"});
    auto& filter = *static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID));
    auto& emitter = *static_cast<MeshParticleEmitter*>(gameObject->GetComponentExactClassID(MeshParticleEmitter::kClassID));
    filter.SetMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), mesh->GetInstanceID());

    // Set aside by hand, the emitter takes the filter's mesh again at the filter's awake.
    emitter.SetMesh(PPtr<Mesh>(other));
    filter.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(emitter.GetMesh().GetInstanceID(), mesh->GetInstanceID());

    // An emitter added after the filter receives the mesh through OnDidAddComponent.
    GameObject* late = CreateGameObjectWithComponents("Late", {"Transform", "MeshFilter"});
    static_cast<MeshFilter*>(late->GetComponentExactClassID(MeshFilter::kClassID))->SetMesh(PPtr<Mesh>(other));
    ASSERT_NE(AddComponentByName(*late, "MeshParticleEmitter"), nullptr);
    EXPECT_EQ(static_cast<MeshParticleEmitter*>(late->GetComponentExactClassID(MeshParticleEmitter::kClassID))->GetMesh().GetInstanceID(),
              other->GetInstanceID());

    DestroyObjectChecked(gameObject);
    DestroyObjectChecked(late);
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(other);
}
} // namespace
