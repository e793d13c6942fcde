#pragma once
// BuiltinParamValues: the values of the built-in shader parameters, the ones the device supplies
// itself (lights, camera, fog, time, fixed-function colours ...). Shaders address them by the ids
// 0x40000000 | vector index, 0x80000000 | matrix index and 0xC0000000 | texture index; the names
// and their order are in BuiltinShaderParams.h.
//
// All vectors and matrices start zero, except the x of each of the eight light positions, which
// starts at 1. Matrices are column-major.

#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"

#include <cstdint>

struct BuiltinVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }
    void Set(const float* v) { Set(v[0], v[1], v[2], v[3]); }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
};

struct BuiltinMatrix
{
    float m[16] = {};
};

// The texture-unit record a texture environment of the shader language keeps, one per built-in
// texture name. The texture id and dimension are what the property lookups read: a slot holds a
// texture when its id is not 0.
struct BuiltinTextureSlot
{
    int32_t textureID = 0;
    int32_t dimension = kTexDimAnyValue;
    int32_t reserved[6] = {};
    float scale[2] = {1.0f, 1.0f};
    float mipBias = 0.0f;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t texGen = -1;
    float texelSize[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint8_t identityMatrix = 1;
    int32_t flags = 0;
    int32_t nameId = -1;

    static constexpr int32_t kTexDimAnyValue = 5;
};

class BuiltinParamValues
{
public:
    BuiltinParamValues();

    const BuiltinVector& GetVectorParam(int index) const { return m_Vectors[index]; }
    BuiltinVector& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const BuiltinVector& v) { m_Vectors[index] = v; }
    void SetVectorParam(int index, float x, float y, float z, float w) { m_Vectors[index].Set(x, y, z, w); }

    const BuiltinMatrix& GetMatrixParam(int index) const { return m_Matrices[index]; }
    BuiltinMatrix& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const float* m);

    const BuiltinTextureSlot& GetTextureParam(int index) const { return m_Textures[index]; }
    BuiltinTextureSlot& GetWritableTextureParam(int index) { return m_Textures[index]; }

    const BuiltinVector& GetInstanceVectorParam(int index) const { return m_Scale; }
    // orvel_Scale: (0, 0, 0, s) after SetInverseScale(s).
    const BuiltinVector& GetScale() const { return m_Scale; }
    BuiltinVector& GetWritableScale() { return m_Scale; }

    // A value by property id (a built-in id as FastPropertyName hands it out): four floats for a
    // vector id, sixteen for a matrix id, null for any other id or an index out of range.
    const float* GetValueByPropertyId(int nameId) const;

private:
    BuiltinVector m_Vectors[kShaderVecCount];
    BuiltinMatrix m_Matrices[kShaderMatCount];
    BuiltinTextureSlot m_Textures[kShaderTexEnvCount];
    BuiltinVector m_Scale;
};
