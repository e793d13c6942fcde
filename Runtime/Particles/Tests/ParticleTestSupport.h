/*
 * Builds a small engine world around each test and takes it down afterwards. SetUpTestSuite
 * registers the classes, then SetUp brings up messages, services, the render manager, the test
 * device and the time manager, in that order. A test adds systems and cameras and calls Frame to
 * step them. TearDown destroys what the two member lists hold, puts the earlier device back and
 * compares the object count with the one SetUp took, so an object that reaches neither list nor a
 * listed parent shows up as a failure.
 */
#pragma once
// What the particle tests share: the classes registered once per program, and a fixture that
// makes particle-system game objects, a time manager stepping a fixed 0.1 s a frame, a camera, and
// a device whose dynamic buffer keeps what each chunk received.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GraphicsDevice/TestSupport/BatchingTestDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRegistration.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

// Being inline, the function has a single s_Done for the whole program, so several test files and
// suites can call it and the classes are still registered once.
inline void EnsureParticleTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Behaviour::RegisterClassID();
    Camera::RegisterClassID();
    GameManager::RegisterClassID();
    TimeManager::RegisterClassID();
    QualitySettings::RegisterClassID();
    Shader::RegisterClassID();
    Material::RegisterClassID();
    Texture::RegisterClassID();
    RenderTexture::RegisterClassID();
    Mesh::RegisterClassID();
    MeshFilter::RegisterClassID();
    Renderer::RegisterClassID();
    ParticleSystem::RegisterClassID();
    ParticleSystemRenderer::RegisterClassID();
    TrailRenderer::RegisterClassID();
    ParticleEmitter::RegisterClassID();
    MeshParticleEmitter::RegisterClassID();
    EllipsoidParticleEmitter::RegisterClassID();
    ParticleAnimator::RegisterClassID();
    ParticleRenderer::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    Object::InitializeAllClasses();
    // The cleanup follows the initialisation at once because SetUp calls the InitializeClass
    // functions it needs before every test.
    Object::CallClassCleanupFunctions();
    ClearComponentRequirementTables();
    ManagerContext::InitializeClassIDs();
}

class ParticleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureParticleTestClassesRegistered(); }

    void SetUp() override
    {
        // Counted before anything is created, so the time manager and everything a test makes must
        // be gone again by the check in TearDown.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry has to exist before the InitializeClass calls below, since they may
        // register handlers in it, as TrailRenderer's does; InitializeMessageHandlers runs once
        // they are all in.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Renderer::InitializeClass();
        RegisterMeshServices();
        ParticleSystem::InitializeClass();
        RegisterParticleServices();
        ParticleSystemRenderer::InitializeClass();
        TrailRenderer::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        InitializeMessageHandlers();
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        // GetGfxDevice returns a reference and cannot say "none", so IsGfxDevice is asked first
        // and a missing device is remembered as null.
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // Ten frames a second makes each step 1 / 10 = 0.1 s, however long the test really takes.
        m_Time->SetCaptureFramerate(10);
        // The first frames after a reset have their own deltas: from here on every frame is 0.1 s.
        m_Time->Update();
        m_Time->Update();
        // Seeds and statistics start over, so that a result does not depend on the tests that ran
        // earlier in the same program.
        ResetSeedCounter();
        ParticleSystem::ResetStats();
    }

    void TearDown() override
    {
        // Particle jobs have to finish before the systems they work on are destroyed.
        ParticleSystem::SyncJobs();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        // The context lets go of the time manager before it is destroyed; otherwise GetTimeManager
        // would hand out a dangling pointer, which a null check such as the one in
        // TrailRenderer::UpdateInScene cannot catch.
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        // m_Device is a member and dies with the fixture, so it must not stay the current device
        // past this point.
        SetGfxDevice(m_Previous);
        DestroyRenderManager();
        ParticleSystem::CleanupClass();
        UnregisterParticleServices();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        // Both checks come last and use EXPECT, so one failing does not hide the other.
        EXPECT_EQ(ParticleSystem::GetRegisteredCount(), 0) << "a test left systems registered";
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A game object with a particle system (and a renderer unless withRenderer is off).
    ParticleSystem& AddSystem(const char* name = "Particles", bool withRenderer = true, Transform* parent = nullptr)
    {
        // The system brings its renderer along (ResetFittedToObject).
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
        // Only a system without a parent is listed for TearDown. A child goes with its parent's
        // hierarchy, and listing it too would have it destroyed twice; the parent itself must
        // therefore be listed or destroyed by the test.
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent);
        else
            m_GameObjects.push_back(gameObject);
        auto& system = *static_cast<ParticleSystem*>(gameObject->GetComponentExactClassID(ParticleSystem::kClassID));
        // A system added from code brings a renderer along; take it off when none is wanted.
        if (!withRenderer)
            if (Component* renderer = gameObject->GetComponentExactClassID(ParticleSystemRenderer::kClassID))
                DestroyObjectChecked(renderer);
        // Systems start idle: a test plays them itself.
        system.Stop();
        // Stopping alone would leave particles already emitted, so they are cleared as well and
        // the test starts from an empty system.
        system.Clear();
        return system;
    }

    // Needs a system that still has its renderer: after AddSystem with withRenderer off there is
    // nothing to dereference.
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system) { return *system.GetRenderer(); }

    // The new camera becomes the current one, so with several cameras the last one added is in
    // effect. TearDown destroys its game object.
    Camera& AddCamera(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(position);
        auto* camera = static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID));
        GetRenderManager().SetCurrentCamera(camera);
        return *camera;
    }

    // One player-loop frame of the particle systems (0.1 s of game time).
    void Frame()
    {
        // Time moves first, so that the update works with this frame's delta. Begin and End are
        // paired here, which lets a test read the particles as soon as Frame returns.
        m_Time->Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    // Position, colour, first texture coordinates and normal, each bound to the vertex input of
    // the same kind.
    static VertexChannelBindings QuadBindings()
    {
        VertexChannelBindings bindings;
        bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
        bindings.Bind(kShaderChannelColor, kVertexInputColor);
        bindings.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
        bindings.Bind(kShaderChannelNormal, kVertexInputNormal);
        return bindings;
    }

    size_t m_ObjectCountAtStart = 0;
    // Googletest creates a new fixture object for every test, so each one starts with a fresh
    // device.
    BatchingTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
    // Root game objects, destroyed in the order they were added.
    std::vector<GameObject*> m_GameObjects;
    // Other objects a test wants destroyed for it. The fixture adds none itself; they go after the
    // game objects, so components that use them are gone first.
    std::vector<Object*> m_Objects;
};
