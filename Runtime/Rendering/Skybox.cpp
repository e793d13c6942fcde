#include "Runtime/Rendering/Skybox.h"

#include <cstring>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

// Each face a quad with its own 0..1 texture coordinates: the image of a six-sided sky's face.
const float kSkyboxCubeVertices[kSkyboxFaceCount][4][5] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},         // +Z
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},     // -Z
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},         // +X
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},     // -X
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},         // +Y
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},     // -Y
};

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", kCustomSkyboxMetaFlags);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Skybox)

template void Skybox::Transfer(BinaryWriteTransfer&);
template void Skybox::Transfer(BinaryReadTransfer&);
template void Skybox::Transfer(PPtrRemapTransfer&);
template void Skybox::Transfer(TypeTreeBuildTransfer&);

Material* Skybox::GetMaterial() const { return m_CustomSkybox; }

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

void Skybox::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Skybox), &ProduceObjectOfClass<Skybox>,
                              false);
}

void Skybox::RegisterClassID() { RegisterClassCallbacks(kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr); }

// --- Drawing ---------------------------------------------------------------------------------------

namespace
{
// A uniform scale about the origin, then a translation to position.
Matrix4x4f TranslateScale(const Vector3f& position, float scale)
{
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.m_Data[0] = matrix.m_Data[5] = matrix.m_Data[10] = scale;
    matrix.SetPosition(position);
    return matrix;
}

// The camera's projection with its near plane pulled in to nearClip and its far plane at
// infinity; an orthographic camera gets a square 90 degree perspective instead (x and y as they
// are, w = -z), since a sky drawn with an orthographic projection would show one flat colour.
Matrix4x4f SkyProjection(const Camera& camera, float nearClip)
{
    Matrix4x4f projection =
        camera.GetOrthographic() ? Matrix4x4f::identity() : camera.CalculateProjectionWithNearPlane(nearClip);
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.999999f * nearClip;
    projection.Get(3, 3) = 0.0f;
    return projection;
}

// Each face in its own chunk of the dynamic buffer (position and first texture coordinate, as
// the sky cube lays them out), drawn with its own pass.
void DrawSixSided(GfxDevice& device, Material& material, Shader* shader, int subShader)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t channels = kVertexMaskPosition | kVertexMaskTexCoord0;
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(channels, 4, 0, kDrawQuads, &vertices, &indices))
            continue;
        std::memcpy(vertices, kSkyboxCubeVertices[face], sizeof(kSkyboxCubeVertices[face]));
        vbo.ReleaseChunk(4, 0);
        if (const VertexChannelBindings* bindings = material.SetPassWithShader(face, shader, subShader))
            vbo.DrawChunk(*bindings);
    }
}

// The whole cube per pass, each vertex's position doubling as its direction.
void DrawCubePerPass(GfxDevice& device, Material& material, Shader* shader, int subShader, int passCount)
{
    for (int pass = 0; pass < passCount; ++pass)
    {
        if (material.SetPassWithShader(pass, shader, subShader) == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& face : kSkyboxCubeVertices)
        {
            for (const float* vertex : face)
            {
                device.ImmediateTexCoordAll(vertex[0], vertex[1], vertex[2]);
                device.ImmediateVertex(vertex[0], vertex[1], vertex[2]);
            }
        }
        device.ImmediateEnd();
    }
}
} // namespace

bool DrawSkyboxMaterial(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    Shader* shader = material->GetShader();
    SavedDeviceMatrices saved(device);
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    if (camera.GetStereoEnabled())
    {
        // Both eyes keep their own projections: the cube shrinks to fit inside the far plane, its
        // corners (at sqrt(3) times the scale) just short of it.
        device.SetWorldMatrix(TranslateScale(position, camera.GetFar() * 0.99f * 0.57735026f).GetPtr());
    }
    else
    {
        const float nearClip = 0.01f * camera.GetNear();
        device.SetWorldMatrix(TranslateScale(position, 10.0f * camera.GetFar()).GetPtr());
        device.SetProjectionMatrix(SkyProjection(camera, nearClip).GetPtr());
    }
    Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed != nullptr && parsed->GetSubShaderCount() > 0)
    {
        const int subShader = parsed->GetActiveSubShaderIndex();
        const int passCount = parsed->GetActiveSubShader().GetPassCount();
        if (passCount == kSkyboxFaceCount)
            DrawSixSided(device, *material, shader, subShader);
        else
            DrawCubePerPass(device, *material, shader, subShader, passCount);
    }
    saved.Restore();
    return true;
}
