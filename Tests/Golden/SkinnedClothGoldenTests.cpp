// A skinned cloth on both OpenGL ES devices: a sheet skinned to one bone turned a quarter round
// the vertical, tied along its first row and left free elsewhere, drapes under gravity through
// the physics manager's cloth step (the renderer's CPU skinning handed over, simulated in a cloth
// scene, written back in the bone's orientation and uploaded), drawn in the colours of its
// written-back normals: a wrong normal, winding or orientation changes most of its pixels. The
// two references must show the same figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

namespace
{
// The object-space normal as a colour.
constexpr const char* kNormalColourShader = R"(Shader "Golden/Normal Colour" {
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec3 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesNormal * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
varying lowp vec3 colour;
void main() { gl_FragColor = vec4(colour, 1.0); }
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec3 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesNormal * 0.5 + 0.5; }
#endif
#ifdef FRAGMENT
in lowp vec3 colour;
out lowp vec4 fragColor;
void main() { fragColor = vec4(colour, 1.0); }
#endif
"
                }
            }
        }
    }
})";

class SkinnedClothGoldenTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
        m_Physics = NewAsset<PhysicsManager>();
        m_Physics->Reset();
        m_SavedPhysics = GetManagerFromContext(ManagerContext::kPhysicsManager);
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Time = NewAsset<TimeManager>();
        m_Time->SetTime(1.0);
        m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        SetManagerInContext(ManagerContext::kPhysicsManager, m_SavedPhysics);
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        m_Renderer.End();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    template <class T>
    T* NewAsset()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }
    GameObject& NewGameObject(const char* name, std::initializer_list<int> components, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, components);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }

    GoldenRenderer m_Renderer;
    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    GameManager* m_SavedPhysics = nullptr;
    GameManager* m_SavedTime = nullptr;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Assets;
    int m_ObjectCountAtStart = 0;
};

TEST_P(SkinnedClothGoldenTest, SheetTiedAlongOneEdgeDrapesThroughTheClothStep)
{
    ASSERT_NE(GetPhysicsSDK(), nullptr) << "the physics kit did not start";
    // In front of the hanging sheet and a little above, looking along +X at it.
    GameObject& cameraObject = NewGameObject("Camera", {Camera::kClassID}, Vector3f(-2.2f, 1.0f, -1.0f));
    cameraObject.GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.2f, 1.2f, 0.0f)));
    auto& camera = *static_cast<Camera*>(cameraObject.GetComponentExactClassID(Camera::kClassID));
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f));

    // 9 x 9 vertices 0.2 apart, flat and facing up, the tied row at z = 0.8 (the far edge).
    constexpr int n = 9;
    std::vector<Vector3f> positions;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            positions.push_back(Vector3f(-0.8f + 0.2f * float(c), 0.0f, 0.8f - 0.2f * float(r)));
    std::vector<int32_t> indices;
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
        {
            const int a = r * n + c, b = a + 1, d = a + n, e = d + 1;
            indices.insert(indices.end(), {a, b, d, b, e, d});
        }
    Mesh& mesh = *NewAsset<Mesh>();
    BoneInfluence one;
    one.weight[0] = 1.0f;
    ASSERT_TRUE(mesh.SetVertices(positions));
    ASSERT_TRUE(mesh.SetNormals(std::vector<Vector3f>(positions.size(), Vector3f(0, 1, 0))));
    ASSERT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh.SetBoneWeights(std::vector<BoneInfluence>(positions.size(), one)));
    mesh.SetBindposes({Matrix4x4f::identity()});
    mesh.RecalculateBounds();

    Shader& shader = *NewAsset<Shader>();
    shader.SetScript(kNormalColourShader, false);
    Material* material = Material::CreateWithShader(&shader, 0);
    m_Assets.push_back(material->GetInstanceID());

    // The bone (the renderer's root) turned a quarter round the vertical: the tied edge runs along
    // the view, the sheet hangs to the right.
    GameObject& bone = NewGameObject("Bone", {}, Vector3f(0.0f, 0.9f, 0.0f));
    bone.GetTransformPtr()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kPi / 2));
    GameObject& sheet = NewGameObject("Sheet", {SkinnedMeshRenderer::kClassID, Orvel::SkinnedCloth::kClassID}, Vector3f(0, 0, 0));
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(sheet.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    renderer.SetQuality(1);
    renderer.SetMesh(&mesh);
    renderer.SetBones({PPtr<Transform>(bone.GetTransformPtr())});
    renderer.SetRootBone(PPtr<Transform>(bone.GetTransformPtr()));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    auto& cloth = *static_cast<Orvel::SkinnedCloth*>(sheet.GetComponentExactClassID(Orvel::SkinnedCloth::kClassID));
    cloth.SetBendingStiffness(0.5f);
    cloth.SetDamping(0.4f);
    cloth.AwakeAfterLoad(kAwakeMadeFromCode);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ASSERT_EQ(renderer.GetCloth(), &cloth);
    std::vector<Orvel::ClothConstrainCoefficients>& coefficients = cloth.GetCoefficients();
    for (size_t k = 0; k < coefficients.size(); ++k)
        coefficients[k] = {k < size_t(n) ? 0.0f : 3.0f, 0.0f, 0.0f, 0.0f};
    cloth.ApplyCoefficients();

    // As the player's frame has it: seen by a camera; each frame the late behaviours, then the
    // cloth step (skinning, hand-over, the cloth job, the upload).
    renderer.RendererBecameVisible();
    for (int frame = 0; frame < 60; ++frame)
    {
        m_Time->SetTime(m_Time->GetCurTime() + 0.02);
        cloth.LateUpdate();
        m_Physics->ClothStep();
    }
    ASSERT_NE(renderer.GetVBO(), nullptr);
    EXPECT_GT(m_Physics->GetCounts().largestSkinnedClothSwing, 0.5f) << "the free part drapes";

    const GoldenImage first = m_Renderer.RenderFrame();
    const GoldenImage second = m_Renderer.RenderFrame();
    ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
    EXPECT_TRUE(first.rgba == second.rgba) << "two frames of one cloth state differ";
    EXPECT_TRUE(MatchesGoldenReference("skinned-cloth-" + GoldenDeviceName(GetParam()), first, {2, 8}, DefaultGoldenFolders(),
                                       IsGoldenUpdateRequested()));
}

INSTANTIATE_TEST_SUITE_P(Devices, SkinnedClothGoldenTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
