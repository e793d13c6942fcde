/*
 * Collects what a GPU program reads and gathers those values into a byte buffer for each draw. The
 * Add methods append records and grow a running byte size, except for per-object built-in names,
 * which go to a slot table. Finalize sorts the value lists and builds one lookup index over them.
 * PrepareValues and FindValueParam call it first, so parameters may be added in any order. Because
 * sorting changes the order in which values are written, code that walks the buffer must read the
 * lists after that step.
 */
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <algorithm>
#include <cstring>

namespace
{
// Negative ids and ids from kBuiltinVectorBit upwards are left out of the names a shader is said
// to read.
bool IsOrdinaryPropertyId(int nameId)
{
    return nameId >= 0 && static_cast<uint32_t>(nameId) < FastPropertyName::kBuiltinVectorBit;
}

// Must agree with what PrepareValues writes, since these sizes add up to the buffer size. A 4x4
// matrix takes 4 + 4 * 16 = 68 bytes; an array of ten 4-vectors takes 4 + 4 * 40 = 164.
int ValueSizeOf(const GpuProgramParameters::ValueParameter& param)
{
    if (GpuProgramParameters::IsArrayLike(param))
        return 4 + 4 * GpuProgramParameters::ArrayRequestCount(param);
    return GpuProgramParameters::kVectorValueSize;
}

template <class T>
void WriteValue(uint8_t*& out, const T& value)
{
    // Copying bytes puts no alignment demand on the output position.
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// Values found in the material itself are not reported to the recorder; those from the other two
// sources, and missing ones, are.
bool RecordsSource(ShaderPropertySource source)
{
    return source == kPropertyFromGlobalSheet || source == kPropertyFromBuiltin || source == kPropertyNotFound;
}
} // namespace

GpuProgramParameters::GpuProgramParameters() = default;

int GpuProgramParameters::ArrayRequestCount(const ValueParameter& param)
{
    // The product is formed in 64 bits because a large array size would overflow an int. An array
    // size of 0 counts as 1, and a 3x3 matrix gives 9, which is raised to 16.
    const int64_t count = static_cast<int64_t>(param.rows) * param.columns * std::max(param.arraySize, 1);
    return static_cast<int>(std::clamp<int64_t>(count, 16, 1 << 20));
}

void GpuProgramParameters::CountName(int nameId, PropertyNamesSet* names, int valueBytes)
{
    if (names == nullptr || !IsOrdinaryPropertyId(nameId))
        return;
    // A name counts its bytes only on first insertion, so the set can be shared by several
    // programs without counting a property twice. m_ValuesSize, in contrast, grows with every
    // parameter added.
    if (names->names.insert(nameId).second)
        names->valueBytes += valueBytes;
}

bool GpuProgramParameters::AddToBuiltinSlot(const char* name, bool matrix, int location, int rows, int columns,
                                            int constantBufferIndex)
{
    // Matrices take the slots from 0 and vectors follow from kBuiltinSlotScale, so the two tables'
    // indices cannot collide.
    int index = -1;
    int slot = -1;
    if (FindBuiltinInstanceVector(name, index))
        slot = kBuiltinSlotScale + index;
    else if (FindBuiltinInstanceMatrix(name, index))
        slot = index;
    if (slot < 0)
        return false;
    // Adding the same built-in name again overwrites the record. The status stays as it is,
    // because slots are neither sorted nor part of the value buffer.
    BuiltinShaderParamSlot& record = m_BuiltinSlots[slot];
    record.location = location;
    record.rows = static_cast<int16_t>(matrix ? rows : 1);
    record.columns = static_cast<int16_t>(columns);
    record.constantBufferIndex = constantBufferIndex;
    return true;
}

void GpuProgramParameters::AddValueParam(const ValueParameter& param, int constantBufferIndex, PropertyNamesSet* names,
                                         int valueBytes)
{
    if (constantBufferIndex >= 0)
    {
        // The buffer must have been added with AddConstantBuffer before its parameters. Returning
        // here leaves the size and the names untouched, so they still match the lists.
        if (constantBufferIndex >= static_cast<int>(m_ConstantBuffers.size()))
        {
            ORVEL_ERROR("Shader parameter %s refers to constant buffer %d, which the program does not have",
                        FastPropertyName::GetName(param.nameId), constantBufferIndex);
            return;
        }
        m_ConstantBuffers[constantBufferIndex].valueParams.push_back(param);
    }
    else
        m_ValueParams.push_back(param);
    m_ValuesSize += valueBytes;
    m_Status = kStatusChanged;
    CountName(param.nameId, names, valueBytes);
}

void GpuProgramParameters::AddVectorParam(int location, ShaderParamType type, int columns, const char* name,
                                          int constantBufferIndex, PropertyNamesSet* names, int arraySize)
{
    if (name == nullptr)
        name = "";
    // Built-in names must be caught before a property id is made, or the value would also be
    // gathered from the sheet.
    if (AddToBuiltinSlot(name, false, location, 1, columns, constantBufferIndex))
        return;
    ValueParameter param;
    param.nameId = FastPropertyName(name).index;
    param.location = location;
    param.arraySize = arraySize;
    param.type = type;
    param.rows = 1;
    // The field is one byte, so the count is clamped rather than left to wrap: 256 would otherwise
    // become 0.
    param.columns = static_cast<uint8_t>(std::clamp(columns, 0, 255));
    AddValueParam(param, constantBufferIndex, names, ValueSizeOf(param));
}

void GpuProgramParameters::AddMatrixParam(int location, const char* name, int rows, int columns, int constantBufferIndex,
                                          PropertyNamesSet* names, int arraySize)
{
    if (name == nullptr)
        name = "";
    if (AddToBuiltinSlot(name, true, location, rows, columns, constantBufferIndex))
        return;
    ValueParameter param;
    param.nameId = FastPropertyName(name).index;
    param.location = location;
    param.arraySize = arraySize;
    // Matrices have no type argument and are stored as float. PrepareValues does not look at the
    // type and writes floats for every value parameter.
    param.type = kShaderParamFloat;
    param.rows = static_cast<uint8_t>(std::clamp(rows, 0, 255));
    param.columns = static_cast<uint8_t>(std::clamp(columns, 0, 255));
    AddValueParam(param, constantBufferIndex, names, ValueSizeOf(param));
}

void GpuProgramParameters::AddTextureParam(int unit, int samplerUnit, const char* name, int dimension, PropertyNamesSet* names)
{
    TextureParameter param;
    param.nameId = FastPropertyName(name != nullptr ? name : "").index;
    param.textureUnit = unit;
    param.samplerUnit = samplerUnit;
    param.dimension = dimension;
    m_TextureParams.push_back(param);
    m_ValuesSize += kTextureValueSize;
    m_Status = kStatusChanged;
    CountName(param.nameId, names, kTextureValueSize);
}

void GpuProgramParameters::AddBufferParam(int index, const char* name, PropertyNamesSet* names)
{
    BufferParameter param;
    param.nameId = FastPropertyName(name != nullptr ? name : "").index;
    param.index = index;
    m_BufferParams.push_back(param);
    m_ValuesSize += kBufferValueSize;
    m_Status = kStatusChanged;
    CountName(param.nameId, names, kBufferValueSize);
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindIndex)
{
    ConstantBuffer buffer;
    buffer.nameId = FastPropertyName(name != nullptr ? name : "").index;
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    m_ConstantBuffers.push_back(std::move(buffer));
    m_Status = kStatusChanged;
    // The index is what callers pass as constantBufferIndex when adding this buffer's parameters.
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::Finalize()
{
    if (m_Status != kStatusChanged)
        return;
    auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.nameId < b.nameId; };
    // The stable sort keeps parameters with the same name in the order they were added, so the
    // buffer layout is repeatable.
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
        std::stable_sort(buffer.valueParams.begin(), buffer.valueParams.end(), byName);

    // The index stores positions, so it can only be built once the lists have their final order.
    m_NameIndex.clear();
    for (size_t i = 0; i < m_ValueParams.size(); ++i)
        m_NameIndex.push_back({m_ValueParams[i].nameId, -1, static_cast<uint16_t>(i)});
    for (size_t b = 0; b < m_ConstantBuffers.size(); ++b)
        for (size_t i = 0; i < m_ConstantBuffers[b].valueParams.size(); ++i)
            m_NameIndex.push_back({m_ConstantBuffers[b].valueParams[i].nameId, static_cast<int16_t>(b), static_cast<uint16_t>(i)});
    // Main-list entries were pushed first and stay first among equal ids, so a name found in both
    // places resolves to the main list.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
                     [](const NameIndexEntry& a, const NameIndexEntry& b) { return a.nameId < b.nameId; });
    m_Status = kStatusFinalized;
}

// Binary search over the sorted index. The returned pointer goes into a list, so adding parameters
// or finalizing again can invalidate it. The constantBufferIndex output is left unwritten when
// nothing is found.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(int nameId, int* constantBufferIndex)
{
    Finalize();
    auto it = std::lower_bound(m_NameIndex.begin(), m_NameIndex.end(), nameId,
                               [](const NameIndexEntry& entry, int id) { return entry.nameId < id; });
    if (it == m_NameIndex.end() || it->nameId != nameId)
        return nullptr;
    if (constantBufferIndex != nullptr)
        *constantBufferIndex = it->constantBufferIndex;
    if (it->constantBufferIndex < 0)
        return &m_ValueParams[it->parameterIndex];
    return &m_ConstantBuffers[it->constantBufferIndex].valueParams[it->parameterIndex];
}

const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParam(int nameId, int dimension) const
{
    for (const TextureParameter& param : m_TextureParams)
        if (param.nameId == nameId && (dimension == kTexDimAny || param.dimension == dimension))
            return &param;
    return nullptr;
}

// The buffer must have room for GetValuesSize() bytes. One scalar, one 4x4 matrix, one texture and
// one buffer parameter reserve 16 + 68 + 80 + 4 = 168.
uint8_t* GpuProgramParameters::PrepareValues(const ShaderPropertySheet* sheet, uint8_t* buffer, const uint8_t* bufferStart,
                                             GpuProgramValueRecorder* recorder, bool* missing)
{
    Finalize();
    uint8_t* out = buffer;
    auto record = [&](int nameId, const void* value, ShaderPropertySource source, const uint8_t* at) {
        if (recorder != nullptr && RecordsSource(source))
            recorder->RecordValue(nameId, source == kPropertyNotFound ? nullptr : value, static_cast<int>(at - bufferStart));
    };

    auto writeParam = [&](const ValueParameter& param) {
        ShaderPropertySource source = kPropertyNotFound;
        // Remembers where the value begins, because the recorder is called after out has moved on.
        uint8_t* at = out;
        if (IsArrayLike(param))
        {
            const int request = ArrayRequestCount(param);
            int count = 0;
            const float* values = sheet != nullptr ? sheet->GetFloatArrayProp(param.nameId, request, &count, &source) : nullptr;
            if (values == nullptr)
                count = 0;
            // The reserve is sized for the request; a sheet answering more is cut to it.
            count = std::clamp(count, 0, request);
            // Only the floats received are written, with no padding. A 4x4 matrix answered with 12
            // floats takes 4 + 48 = 52 of its 68 reserved bytes, and the next value starts right
            // behind it. A reader must therefore advance by the stored count.
            WriteValue(out, static_cast<int32_t>(count));
            if (count > 0)
                std::memcpy(out, values, sizeof(float) * count);
            out += sizeof(float) * count;
            record(param.nameId, values, values != nullptr ? source : kPropertyNotFound, at);
            return;
        }
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float* value = nullptr;
        // The column count picks the lookup: one column reads a single float, any other count
        // copies four, so the sheet's vector must hold four even for a two-column parameter.
        if (param.columns == 1)
        {
            value = sheet != nullptr ? sheet->GetValueProp(param.nameId, &source) : nullptr;
            if (value != nullptr)
                v[0] = *value;
        }
        else
        {
            value = sheet != nullptr ? sheet->GetVectorValueProp(param.nameId, &source) : nullptr;
            if (value != nullptr)
                std::memcpy(v, value, sizeof(v));
        }
        std::memcpy(out, v, sizeof(v));
        out += sizeof(v);
        record(param.nameId, value, value != nullptr ? source : kPropertyNotFound, at);
    };

    for (const ValueParameter& param : m_ValueParams)
        writeParam(param);
    // Constant buffers follow in the order they were added; only the parameters within each are
    // sorted.
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        for (const ValueParameter& param : buffer.valueParams)
            writeParam(param);

    for (const TextureParameter& param : m_TextureParams)
    {
        TextureUnitBinding binding;
        ShaderPropertySource source = kPropertyNotFound;
        const bool found = sheet != nullptr && sheet->GetTexEnvProp(param.nameId, param.dimension, binding, &source);
        // The flag is only raised, never cleared, so the caller must set it to false beforehand.
        if (!found && missing != nullptr)
            *missing = true;
        // The binding is written whether or not the texture was found, which keeps later values in
        // place. Its size has to stay equal to kTextureValueSize for the reserve to hold.
        std::memcpy(out, &binding, sizeof(binding));
        // The recorder gets the copy in the buffer, since the local binding ends with this
        // iteration.
        record(param.nameId, out, found ? source : kPropertyNotFound, out);
        out += sizeof(binding);
    }

    for (const BufferParameter& param : m_BufferParams)
    {
        ShaderPropertySource source = kPropertyNotFound;
        const int32_t* value = sheet != nullptr ? sheet->GetBufferProp(param.nameId, &source) : nullptr;
        // Recorded before the write because out still marks the value's offset here.
        record(param.nameId, value, value != nullptr ? source : kPropertyNotFound, out);
        WriteValue(out, value != nullptr ? *value : int32_t(0));
    }
    return out;
}
