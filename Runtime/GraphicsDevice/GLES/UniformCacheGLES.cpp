/*
 * Turns a program's parameter values into GL uniform calls and constant buffer writes, and skips a
 * GL call when the same bits were last sent to that location. CreateUniformCache sizes the tables
 * from the parameter list and has to run before the cache can filter anything. UploadProgramValues
 * then walks the parameters in order, takes values from the stream or the built-in values, and
 * routes single vectors and 4x4 matrices through the cache. GL uniforms belong to the program in
 * use, so a cache describes one program, which must be current during the calls.
 */
#include "Runtime/GraphicsDevice/GLES/UniformCacheGLES.h"

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The top two bits of a name id select the kind and the low 30 bits the index: 0x40000005 is
// built-in vector 5, 0x80000005 is built-in matrix 5.
constexpr uint32_t kBuiltinMask = 0xC0000000u;
constexpr uint32_t kBuiltinVectorBits = 0x40000000u;
constexpr uint32_t kBuiltinMatrixBits = 0x80000000u;
constexpr uint32_t kIndexMask = 0x3FFFFFFFu;

// Sends the value uncached, as the GL call of its size and kind.
void SendUniform(bool isInteger, int location, const float* value, int components)
{
    // Values arrive as floats even for integer uniforms, so they are converted here: 2.9 is sent
    // as 2 and -2.9 as -2. Components must be 1 to 4, the size of the local array.
    if (isInteger)
    {
        GLint ints[4] = {};
        for (int i = 0; i < components; ++i)
            ints[i] = static_cast<GLint>(value[i]); // truncation toward zero
        switch (components)
        {
        case 1: g_GL.Uniform1iv(location, 1, ints); break;
        case 2: g_GL.Uniform2iv(location, 1, ints); break;
        case 3: g_GL.Uniform3iv(location, 1, ints); break;
        default: g_GL.Uniform4iv(location, 1, ints); break;
        }
        return;
    }
    switch (components)
    {
    case 1: g_GL.Uniform1fv(location, 1, value); break;
    case 2: g_GL.Uniform2fv(location, 1, value); break;
    case 3: g_GL.Uniform3fv(location, 1, value); break;
    default: g_GL.Uniform4fv(location, 1, value); break;
    }
}

// Compares and stores the float bits before any integer conversion, so 0.0 and -0.0 count as
// different and cause another send, which costs a call but keeps the value right.
void SetUniformCached(UniformCache& cache, bool isInteger, int location, const float* value, int components)
{
    // GL reports -1 for a uniform the linked program does not use; the test also keeps a negative
    // index away from the table.
    if (location < 0)
        return;
    // A location beyond the table is still sent, just without filtering.
    if (location < cache.count)
    {
        // Four words per location, so location 3 starts at word 12. Only the components in use are
        // compared and stored.
        uint32_t* entry = cache.entries + 4 * location;
        const size_t bytes = sizeof(float) * components;
        if (std::memcmp(entry, value, bytes) == 0)
            return;
        std::memcpy(entry, value, bytes);
    }
    SendUniform(isInteger, location, value, components);
}

// The upper-left 3x3 of a column-major 4x4 block.
void SendMatrix3(int location, const float* m)
{
    // Skips the fourth float of each column, at indices 3, 7 and 11, because GL expects nine
    // tightly packed floats for a 3x3 matrix.
    const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    g_GL.UniformMatrix3fv(location, 1, GL_FALSE, m3);
}

bool IsCachedMatrix(const GpuProgramParameters::ValueParameter& param)
{
    return param.rows == 4 && param.columns == 4 && param.arraySize <= 1;
}

// Single 4x4 matrices go through the matrix table; vector arrays and other matrix shapes are sent
// on every call. The count is the number of floats available at values, and it limits what is
// read.
void SendMatrixOrArray(UniformCache& cache, const GpuProgramParameters::ValueParameter& param, const float* values, int count)
{
    if (param.location < 0 || count <= 0)
        return;
    if (IsCachedMatrix(param) && param.location < cache.matrixCount)
    {
        float block[16] = {};
        std::memcpy(block, values, sizeof(float) * std::min(count, 16));
        SetUniformMatrix4Cached(cache, param.location, block);
        return;
    }
    const bool isInteger = param.type != kShaderParamFloat;
    if (param.rows == 1)
    {
        // A vector array: as many whole elements as the values hold.
        const int columns = std::clamp<int>(param.columns, 1, 4);
        // With 4 columns, an array size of 8 and 20 floats, min(8, 20 / 4) sends 5 elements. With
        // 3 floats the result is 0 and nothing is sent.
        const int elements = std::min(std::max(param.arraySize, 1), count / columns);
        if (elements <= 0)
            return;
        if (isInteger)
        {
            // The GL integer calls read GLint data, so the whole array is converted into a
            // temporary first.
            std::vector<GLint> ints(size_t(elements) * columns);
            for (size_t i = 0; i < ints.size(); ++i)
                ints[i] = static_cast<GLint>(values[i]);
            switch (columns)
            {
            case 1: g_GL.Uniform1iv(param.location, elements, ints.data()); break;
            case 2: g_GL.Uniform2iv(param.location, elements, ints.data()); break;
            case 3: g_GL.Uniform3iv(param.location, elements, ints.data()); break;
            default: g_GL.Uniform4iv(param.location, elements, ints.data()); break;
            }
            return;
        }
        switch (columns)
        {
        case 1: g_GL.Uniform1fv(param.location, elements, values); break;
        case 2: g_GL.Uniform2fv(param.location, elements, values); break;
        case 3: g_GL.Uniform3fv(param.location, elements, values); break;
        default: g_GL.Uniform4fv(param.location, elements, values); break;
        }
        return;
    }
    // Matrices travel as 4x4 column-major blocks; a short block is padded with zeros rather than
    // read past its end.
    float block[16] = {};
    std::memcpy(block, values, sizeof(float) * std::min(count, 16));
    // The GL call has to match the uniform's declared type; a 4x4 upload to a 3x3 uniform is a GL
    // error and leaves the uniform unchanged.
    if (param.rows == 3 && param.columns == 3)
        SendMatrix3(param.location, block);
    else
        g_GL.UniformMatrix4fv(param.location, 1, GL_FALSE, block);
}

// Gives null when the id's kind does not match the parameter's shape or the index is out of range.
// Callers then skip the parameter, so the uniform or block keeps its earlier value.
const float* BuiltinValue(const BuiltinParamValues& values, uint32_t nameId, bool matrix)
{
    const uint32_t kind = nameId & kBuiltinMask;
    const uint32_t index = nameId & kIndexMask;
    if (!matrix && kind == kBuiltinVectorBits && index < uint32_t(kShaderVecCount))
        return values.GetVectorParam(int(index)).GetPtr();
    if (matrix && kind == kBuiltinMatrixBits && index < uint32_t(kShaderMatCount))
        return values.GetMatrixParam(int(index)).m;
    return nullptr;
}

// Writes one value into a constant buffer at the parameter's offset: a vector as its columns, a
// matrix column by column with the 16-byte column stride of the block layouts.
void WriteBlockValue(ConstantBufferSet& buffers, int bufferIndex, const GpuProgramParameters::ValueParameter& param,
                     const float* values, int count)
{
    // Inside a block the location is a byte offset, and a negative one means there is nowhere to
    // write.
    if (param.location < 0)
        return;
    if (param.rows <= 1)
    {
        const int floats = std::min<int>(std::clamp<int>(param.columns, 1, 4) * std::max(param.arraySize, 1), count);
        if (param.arraySize <= 1)
        {
            buffers.SetValue(bufferIndex, param.location, values, floats * int(sizeof(float)));
            return;
        }
        // Array elements sit 16 bytes apart.
        const int columns = std::clamp<int>(param.columns, 1, 4);
        // The source is packed while the destination is not: with 3 columns, element 2 is read
        // from float 6 and written at offset 32.
        for (int element = 0; element * columns < floats; ++element)
            buffers.SetValue(bufferIndex, param.location + 16 * element, values + element * columns,
                             columns * int(sizeof(float)));
        return;
    }
    float block[16] = {};
    std::memcpy(block, values, sizeof(float) * std::clamp(count, 0, 16));
    const int columns = std::clamp<int>(param.columns, 1, 4);
    const int rows = std::clamp<int>(param.rows, 1, 4);
    // The source has four floats per column whatever the row count. A 3x3 matrix becomes three
    // 12-byte writes at offsets 0, 16 and 32, taken from floats 0, 4 and 8.
    for (int c = 0; c < columns; ++c)
        buffers.SetValue(bufferIndex, param.location + 16 * c, block + 4 * c, rows * int(sizeof(float)));
}

// Reads one parameter's value from the stream: a vector is four floats, a matrix or array a count
// and that many floats. Returns the position behind it.
const uint8_t* ReadStreamValue(const uint8_t* stream, const GpuProgramParameters::ValueParameter& param,
                               const float*& values, int& count)
{
    // The values pointer refers into the stream, so the stream must outlive its use. A stored
    // count of 16 moves the position by 4 + 64 = 68 bytes; a negative count is read as 0 and moves
    // it by 4.
    if (GpuProgramParameters::IsArrayLike(param))
    {
        int32_t stored = 0;
        std::memcpy(&stored, stream, sizeof(stored));
        count = std::max(stored, 0);
        values = reinterpret_cast<const float*>(stream + sizeof(int32_t));
        return stream + sizeof(int32_t) + sizeof(float) * size_t(count);
    }
    values = reinterpret_cast<const float*>(stream);
    // A vector takes four floats in the stream even if it has fewer columns; the column count
    // later decides how many are sent.
    count = 4;
    return stream + GpuProgramParameters::kVectorValueSize;
}
} // namespace

// Sizes both tables by the largest location that goes through them. The cache must hold null or
// owned pointers on entry, since its old tables are freed first.
void CreateUniformCache(UniformCache& cache, const GpuProgramParameters& parameters, int fogParamsLocation,
                        int fogColorLocation)
{
    FreeUniformCache(cache);
    int largest = std::max(fogParamsLocation, fogColorLocation);
    // Array-like parameters are left out because SendMatrixOrArray does not use the vector table.
    for (const GpuProgramParameters::ValueParameter& param : parameters.GetValueParams())
        if (!GpuProgramParameters::IsArrayLike(param))
            largest = std::max(largest, param.location);
    largest = std::max<int>(largest, parameters.GetBuiltinSlot(kBuiltinSlotScale).location);
    int largestMatrix = -1;
    for (const GpuProgramParameters::ValueParameter& param : parameters.GetValueParams())
        if (IsCachedMatrix(param))
            largestMatrix = std::max(largestMatrix, param.location);
    // The built-in 4 x 4 matrices that are single uniforms (not in a block).
    for (int slot = kShaderInstanceMatMVP; slot <= kShaderInstanceMatTexture7; ++slot)
    {
        const BuiltinShaderParamSlot& builtin = parameters.GetBuiltinSlot(slot);
        if (builtin.constantBufferIndex < 0)
            largestMatrix = std::max<int>(largestMatrix, builtin.location);
    }
    // Built before the vector table, whose early return below would otherwise leave a program with
    // only matrix uniforms without a matrix table.
    if (largestMatrix >= 0)
    {
        cache.matrixCount = largestMatrix + 1;
        cache.matrices = new uint32_t[size_t(cache.matrixCount) * 16];
        // Words of all ones are a NaN pattern that ordinary values do not match, so the first set
        // of a location reaches GL. Zeros would wrongly filter out a first value of 0.
        std::memset(cache.matrices, 0xFF, sizeof(uint32_t) * 16 * size_t(cache.matrixCount));
    }
    // The largest location is an index, hence the + 1: location 7 gives 8 entries of 16 bytes. If
    // every location is -1 the count is 0 and no table is allocated.
    cache.count = largest + 1;
    if (cache.count <= 0)
    {
        cache.count = 0;
        return;
    }
    cache.entries = new uint32_t[size_t(cache.count) * 4];
    std::memset(cache.entries, 0xFF, sizeof(uint32_t) * 4 * size_t(cache.count));
}

// Pointers and counts are reset together, so a repeated call does nothing and later sets skip the
// tables and go straight to GL.
void FreeUniformCache(UniformCache& cache)
{
    delete[] cache.entries;
    cache.entries = nullptr;
    cache.count = 0;
    delete[] cache.matrices;
    cache.matrices = nullptr;
    cache.matrixCount = 0;
}

void SetUniform1(UniformCache& cache, bool isInteger, int location, const float* value)
{
    SetUniformCached(cache, isInteger, location, value, 1);
}

void SetUniform2(UniformCache& cache, bool isInteger, int location, const float* value)
{
    SetUniformCached(cache, isInteger, location, value, 2);
}

void SetUniform3(UniformCache& cache, bool isInteger, int location, const float* value)
{
    SetUniformCached(cache, isInteger, location, value, 3);
}

void SetUniform4(UniformCache& cache, bool isInteger, int location, const float* value)
{
    SetUniformCached(cache, isInteger, location, value, 4);
}

// The clamp keeps the component count within the four-word entry: 0 columns sends 1 component and
// 7 sends 4.
void SetUniformByColumns(UniformCache& cache, bool isInteger, int location, const float* value, int columns)
{
    SetUniformCached(cache, isInteger, location, value, std::clamp(columns, 1, 4));
}

// A value stream takes precedence over the built-in values. The stream carries no names, so it
// must have been written from the same parameters in the same order. Returns the position behind
// the last value read, or null when no stream was given.
const uint8_t* UploadProgramValues(UniformCache& cache, const GpuProgramParameters& parameters,
                                   const BuiltinParamValues* builtinValues, const uint8_t* valueStream,
                                   ConstantBufferSet* constantBuffers)
{
    for (const GpuProgramParameters::ValueParameter& param : parameters.GetValueParams())
    {
        const bool isInteger = param.type != kShaderParamFloat;
        if (valueStream != nullptr)
        {
            const float* values = nullptr;
            int count = 0;
            // Read before the location is looked at, so that a parameter with location -1 still
            // moves the stream on to the next value.
            valueStream = ReadStreamValue(valueStream, param, values, count);
            if (GpuProgramParameters::IsArrayLike(param))
                SendMatrixOrArray(cache, param, values, count);
            else
                SetUniformByColumns(cache, isInteger, param.location, values, param.columns);
            continue;
        }
        if (builtinValues == nullptr)
            continue;
        const bool matrix = param.rows > 1;
        const float* values = BuiltinValue(*builtinValues, uint32_t(param.nameId), matrix);
        if (values == nullptr)
            continue;
        if (matrix)
            SendMatrixOrArray(cache, param, values, 16);
        else
            SetUniformByColumns(cache, isInteger, param.location, values, param.columns);
    }

    // The constant buffers' values follow the main list in the stream; they go into the device's
    // uniform buffers (which also take their binding points), or are stepped over without them.
    const std::vector<GpuProgramParameters::ConstantBuffer>& blocks = parameters.GetConstantBuffers();
    for (const GpuProgramParameters::ConstantBuffer& block : blocks)
    {
        // An index of -1 means there is no buffer to write to; the loop below still runs so that
        // the stream moves past the block's values.
        const int bufferIndex =
            constantBuffers != nullptr ? constantBuffers->FindBuffer(block.nameId, block.bindIndex, block.size) : -1;
        for (const GpuProgramParameters::ValueParameter& param : block.valueParams)
        {
            const float* values = nullptr;
            int count = 0;
            if (valueStream != nullptr)
            {
                valueStream = ReadStreamValue(valueStream, param, values, count);
            }
            else if (builtinValues != nullptr)
            {
                values = BuiltinValue(*builtinValues, uint32_t(param.nameId), param.rows > 1);
                // Float counts of a built-in value: 16 for a matrix, 4 for a vector.
                // WriteBlockValue uses the count to limit its copy.
                count = param.rows > 1 ? 16 : 4;
            }
            if (values != nullptr && bufferIndex >= 0)
                WriteBlockValue(*constantBuffers, bufferIndex, param, values, count);
        }
    }
    return valueStream;
}

// Leaves the cache untouched, so a later cached set of the same location compares against the
// older cached matrix, not the one sent here.
void SetUniformMatrix4(int location, const float* matrix)
{
    g_GL.UniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

void SetUniformMatrix4Cached(UniformCache& cache, int location, const float* matrix)
{
    if (location < 0)
        return;
    if (location < cache.matrixCount)
    {
        // Sixteen words per location, so location 2 starts at word 32. This table is indexed by
        // the same GL locations as the vector entries but is stored separately.
        uint32_t* entry = cache.matrices + 16 * location;
        if (std::memcmp(entry, matrix, 16 * sizeof(float)) == 0)
            return;
        std::memcpy(entry, matrix, 16 * sizeof(float));
    }
    g_GL.UniformMatrix4fv(location, 1, GL_FALSE, matrix);
}
