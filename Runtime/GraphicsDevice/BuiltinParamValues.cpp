/*
 * Sets the starting values of the built-in parameters and turns a property id into a pointer to
 * its floats, with the kind bits choosing the array and the index bits the entry.
 */
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"

#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <cstring>

BuiltinParamValues::BuiltinParamValues()
{
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
}

// The index must be below kShaderMatCount, and m must point to sixteen floats.
void BuiltinParamValues::SetMatrixParam(int index, const float* m)
{
    std::memcpy(m_Matrices[index].m, m, sizeof(m_Matrices[index].m));
}

const float* BuiltinParamValues::GetValueByPropertyId(int nameId) const
{
    const uint32_t id = static_cast<uint32_t>(nameId);
    const uint32_t kind = id & FastPropertyName::kBuiltinMask;
    const uint32_t index = id & FastPropertyName::kIndexMask;
    if (nameId == -1)
        return nullptr;
    if (kind == FastPropertyName::kBuiltinVectorBit)
        return index < static_cast<uint32_t>(kShaderVecCount) ? m_Vectors[index].GetPtr() : nullptr;
    if (kind == FastPropertyName::kBuiltinMatrixBit)
        return index < static_cast<uint32_t>(kShaderMatCount) ? m_Matrices[index].m : nullptr;
    return nullptr;
}
