#pragma once
// GpuProgramParameters: the parameter list of one GPU program: which material properties it reads
// and where each goes (uniform location or constant-buffer offset, texture unit, buffer index),
// and the gathering of their values into one byte buffer per draw (PrepareValues), which the
// program's upload code then walks in the same order.
//
// Value buffer layout, in order: the value parameters of valueParams, then those of each constant
// buffer; a scalar or vector takes 16 bytes (four floats, a scalar as (v, 0, 0, 0)); a matrix or
// an array an int32 float count and then that many floats (68 bytes reserved: count + 16); then
// one TextureUnitBinding (80 bytes) per texture parameter, then one int32 per buffer parameter.
// A matrix or array asks the sheet for max(rows x columns x array size, 16) floats and reserves
// room for that many (68 bytes for anything up to 16 floats), so valuesSize bounds what
// PrepareValues writes and sizes the buffer.
//
// Built-in per-object parameters (the matrices of BuiltinShaderParams' instance table and
// orvel_Scale) never enter valueParams: the device sets them per draw into builtinSlots.

#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"

#include <cstdint>
#include <set>
#include <vector>

class ShaderPropertySheet;

enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2
};

// The property ids a shader reads (ordinary ids only) and the bytes their values take.
struct PropertyNamesSet
{
    std::set<int> names;
    int valueBytes = 0;
};

// A per-object built-in slot: where the program takes the value, or location -1.
struct BuiltinShaderParamSlot
{
    int32_t location = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBufferIndex = -1;

    bool IsBound() const { return location >= 0; }
};
constexpr int kBuiltinSlotCount = int(kShaderInstanceMatCount) + int(kShaderInstanceVecCount); // 16
constexpr int kBuiltinSlotScale = kShaderInstanceMatCount; // orvel_Scale's slot

// What the display-list recorder receives for values that come from outside the material (the
// global sheet, the built-ins) or are missing; nothing records in this system, but the gathering
// reports through it when one is given.
class GpuProgramValueRecorder
{
public:
    virtual ~GpuProgramValueRecorder() = default;
    // value is null for a value that was not found; offset is from bufferStart.
    virtual void RecordValue(int nameId, const void* value, int offset) = 0;
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameId = -1;
        int32_t location = -1;
        int32_t arraySize = 0;
        int32_t type = kShaderParamFloat;
        uint8_t rows = 0;
        uint8_t columns = 0;
    };
    struct NameIndexEntry
    {
        int32_t nameId = -1;
        int16_t constantBufferIndex = -1;
        uint16_t parameterIndex = 0;
    };
    struct TextureParameter
    {
        int32_t nameId = -1;
        int32_t textureUnit = -1;
        int32_t samplerUnit = -1;
        int32_t dimension = 0;
    };
    struct BufferParameter
    {
        int32_t nameId = -1;
        int32_t index = -1;
    };
    struct ConstantBuffer
    {
        int32_t nameId = -1;
        std::vector<ValueParameter> valueParams;
        int32_t size = 0;
        int32_t bindIndex = -1;
    };

    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusFinalized = 2
    };

    static constexpr int kVectorValueSize = 16;
    static constexpr int kMatrixValueSize = 68;
    static constexpr int kTextureValueSize = 80;
    static constexpr int kBufferValueSize = 4;

    GpuProgramParameters();

    // name becomes a property id through FastPropertyName::Init. When names is given, an ordinary
    // id (below 0x40000000) is added once and its value size counted. A name of the per-object
    // tables fills its builtinSlots record instead and adds nothing else. constantBufferIndex -1
    // adds to valueParams, otherwise to that constant buffer's list (an index with no buffer is
    // reported and the parameter dropped).
    void AddVectorParam(int location, ShaderParamType type, int columns, const char* name, int constantBufferIndex,
                        PropertyNamesSet* names, int arraySize = 1);
    void AddMatrixParam(int location, const char* name, int rows, int columns, int constantBufferIndex,
                        PropertyNamesSet* names, int arraySize = 1);
    void AddTextureParam(int unit, int samplerUnit, const char* name, int dimension, PropertyNamesSet* names);
    void AddBufferParam(int index, const char* name, PropertyNamesSet* names);
    // Appends a constant buffer record; returns its index.
    int AddConstantBuffer(const char* name, int size, int bindIndex);

    // Sorts the value lists by name id and rebuilds nameIndex; only when something changed.
    void Finalize();
    bool IsFinalized() const { return m_Status == kStatusFinalized; }
    int GetStatus() const { return m_Status; }

    // The value parameter of a name id (main list or a constant buffer, which constantBufferIndex
    // tells: -1 for the main list), or null. Finalizes first when needed.
    const ValueParameter* FindValueParam(int nameId, int* constantBufferIndex);
    // The texture parameter of a name id and dimension (dimension 5 matches any), or null.
    const TextureParameter* FindTextureParam(int nameId, int dimension) const;

    // Gathers the values (layout above) into buffer and returns the end of the written data.
    // bufferStart is where offsets given to the recorder count from. missing (when given) is set
    // when a texture property was not found. A value the sheet does not have is written as zeros
    // (an array as count 0); a null sheet finds nothing.
    uint8_t* PrepareValues(const ShaderPropertySheet* sheet, uint8_t* buffer, const uint8_t* bufferStart,
                           GpuProgramValueRecorder* recorder, bool* missing);

    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<NameIndexEntry>& GetNameIndex() const { return m_NameIndex; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    std::vector<ConstantBuffer>& GetConstantBuffers() { return m_ConstantBuffers; }
    const BuiltinShaderParamSlot* GetBuiltinSlots() const { return m_BuiltinSlots; }
    const BuiltinShaderParamSlot& GetBuiltinSlot(int index) const { return m_BuiltinSlots[index]; }
    int GetValuesSize() const { return m_ValuesSize; }

    // The float count a matrix or array parameter asks the sheet for.
    static int ArrayRequestCount(const ValueParameter& param);
    // True when the parameter is written as count + floats rather than one vector.
    static bool IsArrayLike(const ValueParameter& param) { return param.rows != 1 || param.arraySize > 1; }

private:
    bool AddToBuiltinSlot(const char* name, bool matrix, int location, int rows, int columns, int constantBufferIndex);
    void AddValueParam(const ValueParameter& param, int constantBufferIndex, PropertyNamesSet* names, int valueBytes);
    void CountName(int nameId, PropertyNamesSet* names, int valueBytes);

    std::vector<ValueParameter> m_ValueParams;
    std::vector<NameIndexEntry> m_NameIndex;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<BufferParameter> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    BuiltinShaderParamSlot m_BuiltinSlots[kBuiltinSlotCount];
    int32_t m_ValuesSize = 0;
    int32_t m_Status = kStatusNew;
};
