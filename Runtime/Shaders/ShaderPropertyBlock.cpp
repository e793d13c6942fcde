/*
 * Keeps two arrays in step: records with shape and offset, and one flat float array they index
 * into. The add methods end in AppendRecord and never look for an existing id, while the replace
 * methods search first and append only when the id is absent. Offsets are indexes, not pointers,
 * so they survive a reallocation of the values. Lookups scan linearly, so the earliest matching
 * record wins.
 */
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
void ReportShapeMismatch() { ORVEL_ERROR("The material property is different from already stored property."); }

// Copies the bits instead of converting the number, so every int32 id survives exactly; id 5 is
// not stored as 5.0f. A reader has to copy the bits back.
float TextureIDAsValue(int32_t textureID)
{
    float value;
    std::memcpy(&value, &textureID, sizeof(value));
    return value;
}
} // namespace

// Both arrays are emptied together because offsets start again at 0. The vectors keep their
// capacity, so refilling a block to the same size allocates nothing.
void ShaderPropertyBlock::Clear()
{
    m_Records.clear();
    m_Values.clear();
}

// Returns the index of the new record's first value; the slots are zero until the caller fills
// them. The shape is not checked here, and the narrowing casts rely on the caller's range check.
// After a float and a vector, a 4 x 4 matrix gets offset 5 and the values grow from 5 to 21.
int ShaderPropertyBlock::AppendRecord(int id, int rows, int columns, int arraySize, int dimension)
{
    // Records double their room when full, starting at one; values grow to exactly what they hold.
    if (m_Records.size() == m_Records.capacity())
        m_Records.reserve(m_Records.empty() ? 1 : m_Records.capacity() * 2);
    MaterialPropertyRecord record;
    record.nameId = id;
    record.rows = static_cast<uint8_t>(rows);
    record.columns = static_cast<uint8_t>(columns);
    record.arraySize = static_cast<uint16_t>(arraySize);
    // Taken before the resize below, while the size is still the index of the first new slot.
    record.offset = static_cast<int32_t>(m_Values.size());
    record.texDimension = dimension;
    m_Records.push_back(record);
    const size_t count = m_Values.size() + static_cast<size_t>(rows) * columns * arraySize;
    if (count > m_Values.capacity())
        m_Values.reserve(count);
    m_Values.resize(count, 0.0f);
    return record.offset;
}

void ShaderPropertyBlock::AddProperty(int id, const float* values, int rows, int columns, int arraySize)
{
    // The device's record holds the shape in bytes and the array size in 16 bits.
    if (values == nullptr || rows < 1 || rows > 4 || columns < 1 || columns > 4 || arraySize < 1 || arraySize > 0xFFFF)
    {
        ORVEL_ERROR("Property block value '%s' of %d x %d x %d floats cannot be stored (rows and columns 1 to 4, array "
                    "size 1 to 65535); it is left out.",
                    FastPropertyName::GetName(id), rows, columns, arraySize);
        return;
    }
    const int offset = AppendRecord(id, rows, columns, arraySize, 0);
    // The values must not point into this block, because AppendRecord may already have reallocated
    // the array they would be read from.
    std::memcpy(m_Values.data() + offset, values, sizeof(float) * static_cast<size_t>(rows) * columns * arraySize);
}

void ShaderPropertyBlock::AddPropertyFloat(int id, float value) { AddProperty(id, &value, 1, 1, 1); }

void ShaderPropertyBlock::AddPropertyVector(int id, const float value[4]) { AddProperty(id, value, 1, 4, 1); }

void ShaderPropertyBlock::AddPropertyColor(int id, const ColorRGBAf& color)
{
    float value[4] = {color.r, color.g, color.b, color.a};
    if (IsLinearColorSpaceActive())
    {
        for (int i = 0; i < 3; ++i)
            value[i] = GammaToLinearSpace(value[i]);
    }
    AddProperty(id, value, 1, 4, 1);
}

void ShaderPropertyBlock::AddPropertyMatrix(int id, const float matrix[16]) { AddProperty(id, matrix, 4, 4, 1); }

// Bypasses AddProperty, which always records dimension 0. The shape equals a float's, so GetFloat
// on this id returns the raw id bits.
void ShaderPropertyBlock::AddPropertyTexture(int id, int dimension, int32_t textureID)
{
    const float value = TextureIDAsValue(textureID);
    const int offset = AppendRecord(id, 1, 1, 1, dimension);
    m_Values[static_cast<size_t>(offset)] = value;
}

MaterialPropertyRecord* ShaderPropertyBlock::FindRecord(int id)
{
    for (MaterialPropertyRecord& record : m_Records)
    {
        if (record.nameId == id)
            return &record;
    }
    return nullptr;
}

// A null result has two meanings that found separates: false lets the caller append, true means a
// mismatch was already reported and nothing may be added. Arrays never match, whatever their rows
// and columns.
MaterialPropertyRecord* ShaderPropertyBlock::FindRecordWithShape(int id, int rows, int columns, bool& found)
{
    MaterialPropertyRecord* record = FindRecord(id);
    found = record != nullptr;
    if (record == nullptr)
        return nullptr;
    if (record->rows != rows || record->columns != columns || record->arraySize != 1)
    {
        ReportShapeMismatch();
        return nullptr;
    }
    return record;
}

void ShaderPropertyBlock::ReplacePropertyFloat(int id, float value) { ReplacePartialFloatProperty(id, value, 1, 0); }

void ShaderPropertyBlock::ReplacePartialFloatProperty(int id, float value, int columns, int index)
{
    // An index past the record's columns would write into the next record's values.
    if (columns < 1 || columns > 4 || index < 0 || index >= columns)
    {
        ReportShapeMismatch();
        return;
    }
    bool found = false;
    if (MaterialPropertyRecord* record = FindRecordWithShape(id, 1, columns, found))
    {
        // With offset 5 and index 2 this writes slot 7, leaving the vector's other three values
        // alone.
        m_Values[static_cast<size_t>(record->offset + index)] = value;
        return;
    }
    // Appending after a mismatch would add a second record that FindRecord never reaches, since it
    // stops at the first.
    if (found)
        return;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    values[index] = value;
    AddProperty(id, values, 1, columns, 1);
}

void ShaderPropertyBlock::ReplacePartialColorProperty(int id, float value, int columns, int index)
{
    ReplacePartialFloatProperty(id, IsLinearColorSpaceActive() ? GammaToLinearSpace(value) : value, columns, index);
}

void ShaderPropertyBlock::ReplacePropertyVector(int id, const float value[4])
{
    bool found = false;
    if (MaterialPropertyRecord* record = FindRecordWithShape(id, 1, 4, found))
    {
        std::memcpy(m_Values.data() + record->offset, value, sizeof(float) * 4);
        return;
    }
    if (!found)
        AddPropertyVector(id, value);
}

void ShaderPropertyBlock::ReplacePropertyTexture(int id, int dimension, int32_t textureID)
{
    bool found = false;
    if (MaterialPropertyRecord* record = FindRecordWithShape(id, 1, 1, found))
    {
        m_Values[static_cast<size_t>(record->offset)] = TextureIDAsValue(textureID);
        record->texDimension = dimension;
        return;
    }
    if (!found)
        AddPropertyTexture(id, dimension, textureID);
}

// Passes over records of the id with another shape, unlike FindRecord. The array size is not
// compared, so for an array the result points to its first element.
const float* ShaderPropertyBlock::FindProperty(int id, int rows, int columns) const
{
    for (const MaterialPropertyRecord& record : m_Records)
    {
        if (record.nameId == id && record.rows == rows && record.columns == columns)
            return m_Values.data() + record.offset;
    }
    return nullptr;
}

// outColor is left untouched when the id has no 1 x 4 record. Alpha is returned as stored.
bool ShaderPropertyBlock::GetColor(int id, ColorRGBAf& outColor) const
{
    const float* value = FindProperty(id, 1, 4);
    if (value == nullptr)
        return false;
    outColor = ColorRGBAf(value[0], value[1], value[2], value[3]);
    if (IsLinearColorSpaceActive())
    {
        outColor.r = LinearToGammaSpace(outColor.r);
        outColor.g = LinearToGammaSpace(outColor.g);
        outColor.b = LinearToGammaSpace(outColor.b);
    }
    return true;
}

// Nothing is copied. For an empty block both counts are 0 and the pointers may be null, so readers
// must go by the counts.
MaterialPropertyBlockView ShaderPropertyBlock::GetView() const
{
    MaterialPropertyBlockView view;
    view.records = m_Records.data();
    view.recordCount = static_cast<int>(m_Records.size());
    view.values = m_Values.data();
    view.valueCount = static_cast<int>(m_Values.size());
    return view;
}
