/*
 * Holds the world and projection matrices and works out from them, the view and a texture unit's
 * record what a draw uploads. The setters store values and raise dirty bits; the world-view
 * product is made at the first read after a change of world or view. The view lives in the
 * built-in values, so the same BuiltinParamValues must go to SetViewMatrix and GetWorldViewMatrix.
 * The Compute functions keep no state: they take matrices and return new ones.
 */
#include "Runtime/GraphicsDevice/GLES/GLESTransformState.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"

#include <cmath>
#include <cstring>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix4x4f FromFloats(const float* m)
{
    Matrix4x4f result;
    std::memcpy(result.m_Data, m, sizeof(result.m_Data));
    return result;
}

// Scales the upper 3x3 by s (uniform scale mode: undo the object's scale before inverting).
Matrix4x4f ScaledUpper3x3(const Matrix4x4f& m, int normalizationMode, float inverseScale)
{
    Matrix4x4f result = m;
    // Translation and bottom row stay as they are. With an object scale of 2 and an inverse scale
    // of 0.5 the axes get length 1 again.
    if (normalizationMode == 1)
    {
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                result.Get(row, column) *= inverseScale;
    }
    return result;
}

float Length3(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

void TextureUnitStateGLES::Reset()
{
    // The -1 and out-of-range values mean "unknown": a texture of -1 makes the device's next
    // SetTexture bind, and a texGen of -1 lets that bind choose mode 0.
    std::memcpy(matrix, kIdentity, sizeof(matrix));
    for (float& c : envColor)
        c = -1.0f;
    mipBias = 1.0e6f;
    texture = -1;
    colorCombiner = -1;
    alphaCombiner = -1;
    dimension = 0;
    texGen = -1;
    identityMatrix = true;
    projected = false;
    positionNeeded = false;
    normalNeeded = false;
}

void TextureUnitStateGLES::SetTexGen(int mode)
{
    texGen = mode;
    // The flags reach the device's per-unit masks through UpdateTexGenMasks, which must run after
    // a change of mode.
    positionNeeded = mode == 2 || mode == 3;
    normalNeeded = mode == 1 || mode == 4 || mode == 5;
}

GLESTransformState::GLESTransformState()
{
    m_World = Matrix4x4f::identity();
    m_Projection = Matrix4x4f::identity();
    m_WorldView = Matrix4x4f::identity();
}

void GLESTransformState::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_World.m_Data, matrix, sizeof(m_World.m_Data));
    m_Dirty |= kWorldDirty;
}

void GLESTransformState::SetViewMatrix(const float matrix[16], BuiltinParamValues& builtins)
{
    m_Dirty |= kWorldDirty | kViewDirty;
    builtins.SetMatrixParam(kShaderMatView, matrix);
    // Uses the projection stored at this moment, so the projection has to be set before the view.
    const Matrix4x4f viewProjection = m_Projection * FromFloats(matrix);
    builtins.SetMatrixParam(kShaderMatViewProj, viewProjection.m_Data);
    // A world matrix set before the view is lost; set it afterwards.
    m_World = Matrix4x4f::identity();
}

void GLESTransformState::SetProjectionMatrix(const float matrix[16], BuiltinParamValues& builtins)
{
    std::memcpy(m_Projection.m_Data, matrix, sizeof(m_Projection.m_Data));
    builtins.SetMatrixParam(kShaderMatProj, matrix);
    m_Dirty |= kProjectionDirty;
}

const Matrix4x4f& GLESTransformState::GetWorldViewMatrix(const BuiltinParamValues& builtins) const
{
    // The projection bit is left alone, since the product does not depend on it. The returned
    // reference is to the cached member, which a later recompute overwrites.
    if ((m_Dirty & (kWorldDirty | kViewDirty)) != 0)
    {
        m_WorldView = FromFloats(builtins.GetMatrixParam(kShaderMatView).m) * m_World;
        m_Dirty &= ~(kWorldDirty | kViewDirty);
        ++m_WorldViewComputeCount;
    }
    return m_WorldView;
}

Matrix4x4f ComputeInverseTransposeWorldView(const Matrix4x4f& worldView, int normalizationMode, float inverseScale)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Affine(ScaledUpper3x3(worldView, normalizationMode, inverseScale), inverse);
    return inverse.Transpose();
}

Matrix4x4f ComputeWorldToObject(const Matrix4x4f& world, int normalizationMode, float inverseScale)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Affine(ScaledUpper3x3(world, normalizationMode, inverseScale), inverse);
    return inverse;
}

void ComputeNormalMatrix(const Matrix4x4f& worldView, int normalizationMode, float inverseScale, float out[9])
{
    const Matrix4x4f scaled = ScaledUpper3x3(worldView, normalizationMode, inverseScale);
    // The matrix is not inverted here, just scaled and packed by columns: row 1 of column 2 lands
    // in out[7].
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[row + 3 * column] = scaled.Get(row, column);
}

Matrix4x4f ComputeTexGenMatrix(const TextureUnitStateGLES& unit, bool unitBound, const Matrix4x4f& worldView,
                               const Matrix4x4f& world)
{
    if (!unitBound)
        return Matrix4x4f::identity();
    const Matrix4x4f texture = FromFloats(unit.matrix);
    switch (unit.texGen)
    {
    case -1: // not bound since the reset: behaves as no generation
    case 0:
    case 2:
        return unit.identityMatrix ? Matrix4x4f::identity() : texture;
    case 1:
    {
        // Sphere map: eye-space normals (-1..1) to texture space (0..1), halved again by the
        // length of the first axis so that a scaled object maps the same.
        const float length = Length3(worldView[0], worldView[1], worldView[2]);
        // With a scale of 2, k is 0.25, and a unit normal along the first axis gives 2 * 0.25 +
        // 0.5 = 1. A collapsed axis gives 0 instead of a division by zero.
        const float k = length > 0.0f ? 0.5f / length : 0.0f;
        Matrix4x4f scaleBias = Matrix4x4f::identity();
        scaleBias[0] = k;
        scaleBias[5] = k;
        scaleBias[10] = 0.0f;
        scaleBias[12] = 0.5f;
        scaleBias[13] = 0.5f;
        Matrix4x4f rotation = worldView;
        // Normals are directions, so the translation must not move them.
        rotation[12] = rotation[13] = rotation[14] = 0.0f;
        return texture * scaleBias * rotation;
    }
    case 3:
        return texture * worldView;
    case 4:
    case 5:
    {
        // The first axis stands for the whole scale, which is exact for uniformly scaled objects.
        // The unit's own matrix plays no part in these modes.
        const float length = Length3(world[0], world[1], world[2]);
        const float s = length > 0.0f ? 1.0f / length : 0.0f;
        Matrix4x4f scale = Matrix4x4f::identity();
        scale[0] = scale[5] = scale[10] = s;
        Matrix4x4f result = worldView * scale;
        result[12] = result[13] = result[14] = 0.0f;
        return result;
    }
    default:
        ORVEL_ERROR("Unknown TexGen mode %d", unit.texGen);
        return Matrix4x4f::identity();
    }
}

void ComputeFogParamsVector(int fogMode, float start, float end, float density, float out[4])
{
    out[0] = density * 1.2011224f;
    out[1] = density * 1.442695f;
    out[2] = 0.0f;
    out[3] = 0.0f;
    if (fogMode == 1)
    {
        // From start 10 to end 60 the scale is 0.02 and the last two values are -0.02 and 1.2: z *
        // -0.02 + 1.2 is 1 at distance 10 and 0 at 60.
        const float range = end - start;
        const float scale = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        out[2] = -scale;
        out[3] = end * scale;
    }
}
