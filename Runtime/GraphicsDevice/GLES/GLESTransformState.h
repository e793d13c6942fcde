#pragma once
// Transform, lighting and texture-stage state of the OpenGL ES devices. ES has no fixed-function
// pipeline, so both devices keep the interface's world/view/projection matrices, four vertex
// lights, material, colour, fog and eight texture stages as plain values here; BeforeDrawCall
// turns them into uniforms of the bound GLSL program or of a generated fixed-function program.
//
// Everything here is plain arithmetic on those values (no GL calls), so it can be checked without
// a context. Matrices are sixteen floats, column-major.
//
// Main thread only.

#include "Runtime/Core/Matrix4x4f.h"

#include <cstdint>

class BuiltinParamValues;

inline constexpr int kMaxTextureUnitsGLES = 16;

// One texture unit: what the device last bound and how its coordinates are generated.
struct TextureUnitStateGLES
{
    float matrix[16];
    float envColor[4];
    float mipBias;
    int texture;         // GL name, -1 unknown
    int colorCombiner;
    int alphaCombiner;
    int dimension;
    int texGen;          // -1 unknown, 0 after the first bind
    bool identityMatrix;
    bool projected;
    bool positionNeeded;
    bool normalNeeded;

    TextureUnitStateGLES() { Reset(); }
    void Reset();
    // Sets the generation mode and the position/normal flags that follow from it.
    void SetTexGen(int mode);
};

// The fixed-function inputs the key of a generated program is built from.
struct FixedFunctionInputsGLES
{
    bool lightingOn = false;
    bool separateSpecular = false;
    int colorMaterial = 0;
    float matDiffuse[4] = {1, 1, 1, 1};
    float matAmbient[4] = {1, 1, 1, 1};
    float matSpecular[4] = {1, 1, 1, 1};
    float matEmissive[4] = {1, 1, 1, 1};
    float shininess = 0.0f;
    float color[4] = {1, 1, 1, 1};
    float ambient[4] = {0, 0, 0, 0};
    int lightCount = 0;
    int lightTypes[4] = {1, 1, 1, 1};
    bool vertexColorSupplied = true;
    int topology = 0;

    void Reset() { *this = FixedFunctionInputsGLES(); }
};

// Bits of the matrix dirty word.
enum : uint32_t
{
    kWorldDirty = 1,
    kViewDirty = 2,
    kProjectionDirty = 4,
};

class GLESTransformState
{
public:
    GLESTransformState();

    void SetWorldMatrix(const float matrix[16]);
    // Stores the view into the built-in values, derives the view-projection from the stored
    // projection and resets the world matrix to identity.
    void SetViewMatrix(const float matrix[16], BuiltinParamValues& builtins);
    void SetProjectionMatrix(const float matrix[16], BuiltinParamValues& builtins);

    // view × world, recomputed only after the world or view changed.
    const Matrix4x4f& GetWorldViewMatrix(const BuiltinParamValues& builtins) const;
    const Matrix4x4f& GetWorldMatrix() const { return m_World; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_Projection; }
    uint32_t GetDirtyBits() const { return m_Dirty; }
    void MarkAllDirty() { m_Dirty = kWorldDirty | kViewDirty | kProjectionDirty; }
    // How often the world-view product was computed (the cache's tests).
    int GetWorldViewComputeCount() const { return m_WorldViewComputeCount; }

private:
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_Dirty = 0;
    mutable int m_WorldViewComputeCount = 0;
};

// The matrices BeforeDrawCall uploads, worked out from the transform state.
// The normal-matrix family takes normalization mode 1 (uniform scale) into account: the upper
// 3x3 is first multiplied by the inverse scale (orvel_Scale.w).
Matrix4x4f ComputeInverseTransposeWorldView(const Matrix4x4f& worldView, int normalizationMode, float inverseScale);
Matrix4x4f ComputeWorldToObject(const Matrix4x4f& world, int normalizationMode, float inverseScale);
// The 3x3 normal matrix (nine floats, column-major).
void ComputeNormalMatrix(const Matrix4x4f& worldView, int normalizationMode, float inverseScale, float out[9]);

// The texture matrix of a unit by its generation mode. unitBound is false for units at or beyond
// the bound-unit count (identity). An unknown mode reports "Unknown TexGen mode %d" and gives the
// identity.
Matrix4x4f ComputeTexGenMatrix(const TextureUnitStateGLES& unit, bool unitBound, const Matrix4x4f& worldView,
                               const Matrix4x4f& world);

// The fog parameter vector of the generated programs: (d · 1.2011224, d · 1.442695, -scale,
// end · scale), scale = 1 / (end - start) for linear fog with |end - start| > 0.0001, else the last
// two are 0.
void ComputeFogParamsVector(int fogMode, float start, float end, float density, float out[4]);
