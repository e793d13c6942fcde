#include "Runtime/Rendering/Bindings/GLBindings.h"

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/MatrixStack.h"

#include <string>

namespace
{
MatrixStack s_WorldStack;
MatrixStack s_ViewStack;
MatrixStack s_ProjectionStack;

Matrix4x4f MatrixFromFloats(const float* values)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = values[i];
    return matrix;
}

// The pass GL draws with when no script set one: the vertices' colours, blended by their alpha,
// depth-tested but not written, both faces.
constexpr const char* kImmediateModeShader = R"(Shader "Hidden/Internal-GL" {
    SubShader {
        Pass {
            ZWrite Off
            Cull Off
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 colour;
void main() { gl_FragColor = colour; }
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 colour;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 colour;
out lowp vec4 fragColor;
void main() { fragColor = colour; }
#endif
"
                }
            }
        }
    }
})";

int s_ImmediateModeMaterialID = 0;

// Made on first use (hide flags 13, kept for the process); null where shaders cannot be made.
Material* GetImmediateModeMaterial()
{
    if (s_ImmediateModeMaterialID != 0)
    {
        if (Material* material = PPtr<Material>::Dereference(s_ImmediateModeMaterialID))
            return material;
        s_ImmediateModeMaterialID = 0;
    }
    if (Object::ClassIDToClassRecord(Shader::kClassID) == nullptr || Object::ClassIDToClassRecord(Material::kClassID) == nullptr)
        return nullptr;
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (shader == nullptr)
        return nullptr;
    shader->Reset();
    shader->SetHideFlags(Material::kHideFlagsEngineObject);
    shader->SetScript(kImmediateModeShader, false);
    Material* material = Material::CreateWithShader(shader, Material::kHideFlagsEngineObject);
    s_ImmediateModeMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Unless the pass applied last is one meant for immediate drawing (a script's SetPass, or this
// default), the default's pass is applied, so that what a script draws shows in its colours.
void EnsureImmediateModePass()
{
    if (Quillan::IsLastAppliedPassForImmediateMode())
        return;
    Material* material = GetImmediateModeMaterial();
    if (material == nullptr || material->SetPass(0) == nullptr)
        return;
    Quillan::MarkLastAppliedPassForImmediateMode();
}

void GL_Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }

void GL_MultiTexCoord2(int unit, float x, float y) { GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f); }

void GL_Begin(int mode)
{
    const int primitive = GLModeToPrimitive(mode);
    if (primitive < 0)
        RaiseOrvelException("Invalid mode for GL.Begin");
    EnsureImmediateModePass();
    GetGfxDevice().ImmediateBegin(primitive);
}

void GL_End() { GetGfxDevice().ImmediateEnd(); }

// The 0..1 projection (half a pixel of the viewport off on devices with half-texel offsets) and an
// identity view.
void GL_LoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
}

void GL_PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    s_ViewStack.Push(MatrixFromFloats(device.GetViewMatrix()));
    s_WorldStack.Push(MatrixFromFloats(device.GetWorldMatrix()));
    s_ProjectionStack.Push(MatrixFromFloats(device.GetProjectionMatrix()));
}

void GL_PopMatrix()
{
    s_WorldStack.Pop();
    s_ViewStack.Pop();
    s_ProjectionStack.Pop();
    // The projection first: setting the view derives the built-in view-projection from the
    // projection the device holds, and resets the world matrix, which therefore comes last.
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(s_ProjectionStack.GetTop().GetPtr());
    device.SetViewMatrix(s_ViewStack.GetTop().GetPtr());
    device.SetWorldMatrix(s_WorldStack.GetTop().GetPtr());
}

void GL_set_wireframe(MonoBoolean enable) { GetGfxDevice().SetWireframe(ScriptingBoolArgument(enable)); }

void GL_SetRevertBackfacing(MonoBoolean revert) { GetGfxDevice().SetUserBackfaceMode(ScriptingBoolArgument(revert)); }

// The player's own calls beyond the managed API's list: the colour and the texture coordinate of
// the next vertices, an identity world and view, a matrix multiplied onto the world matrix, and
// the viewport.
void GL_INTERNAL_CALL_Color(const float* color) { GetGfxDevice().ImmediateColor(color[0], color[1], color[2], color[3]); }

void GL_TexCoord3(float x, float y, float z) { GetGfxDevice().ImmediateTexCoordAll(x, y, z); }

void GL_LoadIdentity()
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
    device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
}

void GL_INTERNAL_CALL_MultMatrix(const float* matrix)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = MatrixFromFloats(device.GetWorldMatrix()) * MatrixFromFloats(matrix);
    device.SetWorldMatrix(world.GetPtr());
}

void GL_INTERNAL_CALL_LoadProjectionMatrix(const float* matrix) { GetGfxDevice().SetProjectionMatrix(matrix); }

// An orthographic projection of the given extent (pixels: (0, width, 0, height) with the origin at
// the bottom left; (0, width, height, 0) for the GUI's rows from the top) and an identity view.
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
}

// The pixels of the current viewport, origin at the bottom left.
void GL_LoadPixelMatrix()
{
    int viewport[4] = {};
    GetGfxDevice().GetViewport(viewport);
    GL_LoadPixelMatrixArgs(0.0f, static_cast<float>(viewport[2]), 0.0f, static_cast<float>(viewport[3]));
}

// A pixel rect of the current target (bottom-left origin); the device flips it where it must.
void GL_INTERNAL_CALL_Viewport(const float* rect) { SetViewportFromRectf(Rectf(rect[0], rect[1], rect[2], rect[3])); }

const ScriptingInternalCall kGLInternalCalls[] = {
    {"OrvelEngine.GL::Vertex3", reinterpret_cast<const void*>(&GL_Vertex3)},
    {"OrvelEngine.GL::MultiTexCoord2", reinterpret_cast<const void*>(&GL_MultiTexCoord2)},
    {"OrvelEngine.GL::Begin", reinterpret_cast<const void*>(&GL_Begin)},
    {"OrvelEngine.GL::End", reinterpret_cast<const void*>(&GL_End)},
    {"OrvelEngine.GL::LoadOrtho", reinterpret_cast<const void*>(&GL_LoadOrtho)},
    {"OrvelEngine.GL::PushMatrix", reinterpret_cast<const void*>(&GL_PushMatrix)},
    {"OrvelEngine.GL::PopMatrix", reinterpret_cast<const void*>(&GL_PopMatrix)},
    {"OrvelEngine.GL::set_wireframe", reinterpret_cast<const void*>(&GL_set_wireframe)},
    {"OrvelEngine.GL::SetRevertBackfacing", reinterpret_cast<const void*>(&GL_SetRevertBackfacing)},
    {"OrvelEngine.GL::INTERNAL_CALL_Color", reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Color)},
    {"OrvelEngine.GL::TexCoord3", reinterpret_cast<const void*>(&GL_TexCoord3)},
    {"OrvelEngine.GL::LoadIdentity", reinterpret_cast<const void*>(&GL_LoadIdentity)},
    {"OrvelEngine.GL::INTERNAL_CALL_MultMatrix", reinterpret_cast<const void*>(&GL_INTERNAL_CALL_MultMatrix)},
    {"OrvelEngine.GL::INTERNAL_CALL_LoadProjectionMatrix", reinterpret_cast<const void*>(&GL_INTERNAL_CALL_LoadProjectionMatrix)},
    {"OrvelEngine.GL::INTERNAL_CALL_Viewport", reinterpret_cast<const void*>(&GL_INTERNAL_CALL_Viewport)},
    {"OrvelEngine.GL::LoadPixelMatrixArgs", reinterpret_cast<const void*>(&GL_LoadPixelMatrixArgs)},
    {"OrvelEngine.GL::LoadPixelMatrix", reinterpret_cast<const void*>(&GL_LoadPixelMatrix)},
};
} // namespace

void DestroyGLImmediateModeMaterial()
{
    Material* material = s_ImmediateModeMaterialID != 0 ? PPtr<Material>::Dereference(s_ImmediateModeMaterialID) : nullptr;
    s_ImmediateModeMaterialID = 0;
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    Object::DestroySingleObject(material);
    if (shader != nullptr && shader->GetName() == std::string("Hidden/Internal-GL"))
        Object::DestroySingleObject(shader);
}

int GLModeToPrimitive(int mode)
{
    switch (mode)
    {
    case 1:
        return kPrimitiveLines;
    case 4:
        return kPrimitiveTriangles;
    case 5:
        return kPrimitiveTriangleStrip;
    case 7:
        return kPrimitiveQuads;
    default:
        return -1;
    }
}

MatrixStack& GetGLWorldMatrixStack() { return s_WorldStack; }
MatrixStack& GetGLViewMatrixStack() { return s_ViewStack; }
MatrixStack& GetGLProjectionMatrixStack() { return s_ProjectionStack; }

ScriptingInternalCallTable GetGLInternalCalls()
{
    return {kGLInternalCalls, static_cast<int>(sizeof(kGLInternalCalls) / sizeof(kGLInternalCalls[0]))};
}
