#pragma once
// ShaderPropertyBlock: a compact list of property values that one renderer (or one batch) applies
// on top of its material's values, so that objects sharing a material can still differ in a
// colour, a float or a texture. Values are kept flat, keyed by property id (FastPropertyName),
// without any knowledge of the shader: records in insertion order, each naming its shape (rows x
// columns x array size) and the offset of its first value in one float array. A texture is its
// texture id (the bits of an int32 in one value slot) with the texture dimension in the record.
// Colours are stored in the active colour space (converted from gamma on the way in).
//
// The device takes a block as a MaterialPropertyBlockView (GetView); the view points into the
// block and is valid until the block next changes.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

class ShaderPropertyBlock
{
public:
    void Clear();
    bool IsEmpty() const { return m_Records.empty(); }

    // Appends a record (dimension 0) and rows x columns x arraySize values. Rows and columns 1 to
    // 4 and an array size 1 to 65535; another shape is reported and left out.
    void AddProperty(int id, const float* values, int rows, int columns, int arraySize);
    void AddPropertyFloat(int id, float value);
    void AddPropertyVector(int id, const float value[4]);
    // r, g, b converted to linear space when the colour space is linear; alpha kept.
    void AddPropertyColor(int id, const ColorRGBAf& color);
    void AddPropertyMatrix(int id, const float matrix[16]);
    void AddPropertyTexture(int id, int dimension, int32_t textureID);

    // The first record of the id is overwritten in place when it has the expected shape; with
    // another shape "The material property is different from already stored property." is
    // reported and nothing changes; without a record one is appended.
    void ReplacePropertyFloat(int id, float value);
    // One value of a 1 x columns record (columns 1 to 4) at index 0..columns-1; a new record is a
    // vector of zeros with the value at index. An index outside the record, or a column count
    // outside 1 to 4, is reported as the shape error above and changes nothing.
    void ReplacePartialFloatProperty(int id, float value, int columns, int index);
    // The value converted to linear space when the colour space is linear, then as above.
    void ReplacePartialColorProperty(int id, float value, int columns, int index);
    void ReplacePropertyVector(int id, const float value[4]);
    // Overwrites the id and the dimension.
    void ReplacePropertyTexture(int id, int dimension, int32_t textureID);

    // The values of the first record with that id and shape; null when none.
    const float* FindProperty(int id, int rows, int columns) const;
    const float* GetFloat(int id) const { return FindProperty(id, 1, 1); }
    const float* GetVector(int id) const { return FindProperty(id, 1, 4); }
    // Converted back to gamma space when the colour space is linear; false when absent.
    bool GetColor(int id, ColorRGBAf& outColor) const;

    const std::vector<MaterialPropertyRecord>& GetRecords() const { return m_Records; }
    const std::vector<float>& GetValues() const { return m_Values; }
    MaterialPropertyBlockView GetView() const;

private:
    MaterialPropertyRecord* FindRecord(int id);
    // The record of id when it has the shape (reporting the shape error when it has another);
    // null with found false when there is none.
    MaterialPropertyRecord* FindRecordWithShape(int id, int rows, int columns, bool& found);
    int AppendRecord(int id, int rows, int columns, int arraySize, int dimension);

    std::vector<MaterialPropertyRecord> m_Records;
    std::vector<float> m_Values;
};
