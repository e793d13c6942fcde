// The parameter list of a program and the gathering of its values.
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
// Turns a name into the integer id under which parameters and the fake sheet are keyed. The same
// name gives the same id, so tests can look values up by name.
int Id(const char* name) { return FastPropertyName(name).index; }

// A property sheet with just what a test puts in it; it remembers how many floats were asked for.
class FakeSheet : public ShaderPropertySheet
{
public:
    std::map<int, float> floats;
    // Serves both GetVectorValueProp and GetFloatArrayProp, so a test fills in one map whichever
    // way the parameter list asks.
    std::map<int, std::vector<float>> vectors; // vectors and arrays
    std::map<int, TextureUnitBinding> textures;
    std::map<int, int32_t> buffers;
    // An entry here changes where a value claims to come from, but not whether it is found; a
    // missing value is reported as not found regardless.
    std::map<int, ShaderPropertySource> sources; // default: the sheet
    // Mutable because the getters that write it are const.
    mutable std::map<int, int> requested;

    ShaderPropertySource SourceOf(int id) const
    {
        auto it = sources.find(id);
        return it != sources.end() ? it->second : kPropertyFromSheet;
    }
    // The returned pointer leads into the map's own node and stays valid while the entry exists,
    // as std::map does not move its elements.
    const float* GetValueProp(int id, ShaderPropertySource* source) const override
    {
        auto it = floats.find(id);
        *source = it != floats.end() ? SourceOf(id) : kPropertyNotFound;
        return it != floats.end() ? &it->second : nullptr;
    }
    const float* GetVectorValueProp(int id, ShaderPropertySource* source) const override
    {
        auto it = vectors.find(id);
        *source = it != vectors.end() ? SourceOf(id) : kPropertyNotFound;
        return it != vectors.end() ? it->second.data() : nullptr;
    }
    // The count returned is the full stored size even when it exceeds the request. This lets tests
    // check that the caller limits what it writes.
    const float* GetFloatArrayProp(int id, int requestedCount, int* count, ShaderPropertySource* source) const override
    {
        requested[id] = requestedCount;
        auto it = vectors.find(id);
        *source = it != vectors.end() ? SourceOf(id) : kPropertyNotFound;
        *count = it != vectors.end() ? static_cast<int>(it->second.size()) : 0;
        return it != vectors.end() ? it->second.data() : nullptr;
    }
    // On a miss the binding is left untouched, so what ends up in the output is up to the caller's
    // own initial value.
    bool GetTexEnvProp(int id, int, TextureUnitBinding& binding, ShaderPropertySource* source) const override
    {
        auto it = textures.find(id);
        *source = it != textures.end() ? SourceOf(id) : kPropertyNotFound;
        if (it == textures.end())
            return false;
        binding = it->second;
        return true;
    }
    const int32_t* GetBufferProp(int id, ShaderPropertySource* source) const override
    {
        auto it = buffers.find(id);
        *source = it != buffers.end() ? SourceOf(id) : kPropertyNotFound;
        return it != buffers.end() ? &it->second : nullptr;
    }
};

// Keeps whether a value pointer was given, not the pointer itself, which need not stay valid after
// the call.
struct Recorded
{
    int nameId;
    bool hasValue;
    int offset;
};
class ListRecorder : public GpuProgramValueRecorder
{
public:
    std::vector<Recorded> values;
    void RecordValue(int nameId, const void* value, int offset) override { values.push_back({nameId, value != nullptr, offset}); }
};

// Reads one value and moves the cursor past it. It copies with memcpy because values are packed
// one after another and need not be aligned for T; T therefore has to be trivially copyable.
template <class T>
T Read(const uint8_t*& at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}
} // namespace

TEST(GpuProgramParameters, PerObjectBuiltinsFillSlotsOnly)
{
    GpuProgramParameters params;
    PropertyNamesSet names;
    // The -1 means the main list and not a constant buffer. Per-object built-ins are recognised by
    // name and go to a slot, so they take no space in the value buffer and do not enter the name
    // set.
    params.AddVectorParam(7, kShaderParamFloat, 4, "orvel_Scale", -1, &names);
    params.AddMatrixParam(3, "glstate_matrix_mvp", 4, 4, -1, &names);
    params.AddMatrixParam(9, "_glesNormalMatrix", 3, 3, -1, &names);
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_EQ(params.GetValuesSize(), 0);
    EXPECT_TRUE(names.names.empty());

    const BuiltinShaderParamSlot& scale = params.GetBuiltinSlot(kBuiltinSlotScale);
    EXPECT_EQ(scale.location, 7);
    EXPECT_EQ(scale.columns, 4);
    const BuiltinShaderParamSlot& mvp = params.GetBuiltinSlot(kShaderInstanceMatMVP);
    EXPECT_EQ(mvp.location, 3);
    EXPECT_EQ(mvp.rows, 4);
    EXPECT_EQ(mvp.constantBufferIndex, -1);
    EXPECT_EQ(params.GetBuiltinSlot(kShaderInstanceMatNormalMatrix).rows, 3);
    // A built-in that was not added stays unbound, so callers can tell which ones the program
    // uses.
    EXPECT_FALSE(params.GetBuiltinSlot(kShaderInstanceMatMV).IsBound());
}

TEST(GpuProgramParameters, NameSetCountsOrdinaryPropertiesOnce)
{
    GpuProgramParameters params;
    PropertyNamesSet names;
    params.AddVectorParam(0, kShaderParamFloat, 4, "_Color", -1, &names);
    params.AddVectorParam(1, kShaderParamFloat, 4, "_Color", -1, &names); // a second use of the name
    params.AddMatrixParam(2, "_MyMatrix", 4, 4, -1, &names);
    params.AddTextureParam(0, -1, "_MainTex", kTexDim2D, &names);
    params.AddBufferParam(0, "_MyBuffer", &names);
    params.AddVectorParam(3, kShaderParamFloat, 4, "orvel_LightColor0", -1, &names); // built-in: not counted
    EXPECT_EQ(names.names.size(), 4u);
    // One vector of 16, a matrix of 4 + 64 = 68, a texture binding of 80 and a buffer of 4 make
    // 168. The second _Color adds nothing, as the set counts names and not uses.
    EXPECT_EQ(names.valueBytes, 16 + 68 + 80 + 4);
    // Here each parameter needs its own room: both uses of _Color and the light colour make three
    // vectors, 48 + 68 + 80 + 4 = 200 bytes.
    EXPECT_EQ(params.GetValuesSize(), 16 * 3 + 68 + 80 + 4);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusChanged);
}

TEST(GpuProgramParameters, FinalizeIndexesMainListAndConstantBuffers)
{
    GpuProgramParameters params;
    const int cb = params.AddConstantBuffer("Globals", 64, 0);
    params.AddVectorParam(0, kShaderParamFloat, 4, "_Zeta", -1, nullptr);
    params.AddVectorParam(1, kShaderParamFloat, 4, "_Alpha", -1, nullptr);
    params.AddVectorParam(16, kShaderParamFloat, 4, "_InBuffer", cb, nullptr);
    {
        CapturedReports reports;
        // No constant buffer 5 was added, so the parameter is reported and dropped; the index
        // below has three entries and not four.
        params.AddVectorParam(32, kShaderParamFloat, 4, "_NoSuchBuffer", 5, nullptr);
        EXPECT_TRUE(reports.Contains("constant buffer 5"));
    }
    params.Finalize();
    EXPECT_TRUE(params.IsFinalized());
    ASSERT_EQ(params.GetNameIndex().size(), 3u);
    // Ids must rise strictly. The main list and the constant buffer's parameters share this one
    // index.
    for (size_t i = 1; i < params.GetNameIndex().size(); ++i)
        EXPECT_LT(params.GetNameIndex()[i - 1].nameId, params.GetNameIndex()[i].nameId);
    EXPECT_LT(params.GetValueParams()[0].nameId, params.GetValueParams()[1].nameId);

    // Starts at a value that is no valid answer here, so the checks prove that the lookup wrote
    // it: the buffer's index for _InBuffer and -1 for the main list.
    int bufferIndex = 99;
    const GpuProgramParameters::ValueParameter* inBuffer = params.FindValueParam(Id("_InBuffer"), &bufferIndex);
    ASSERT_NE(inBuffer, nullptr);
    EXPECT_EQ(inBuffer->location, 16);
    EXPECT_EQ(bufferIndex, cb);
    const GpuProgramParameters::ValueParameter* zeta = params.FindValueParam(Id("_Zeta"), &bufferIndex);
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(zeta->location, 0);
    EXPECT_EQ(bufferIndex, -1);
    // The index output is optional, and an unknown name answers null.
    EXPECT_EQ(params.FindValueParam(Id("_NoSuchBuffer"), nullptr), nullptr);

    params.AddTextureParam(2, 3, "_Cube", kTexDimCUBE, nullptr);
    EXPECT_NE(params.FindTextureParam(Id("_Cube"), kTexDimCUBE), nullptr);
    // kTexDimAny matches whatever dimension the parameter has, while a specific one has to agree,
    // so the cube texture is not found as 2D.
    EXPECT_NE(params.FindTextureParam(Id("_Cube"), kTexDimAny), nullptr);
    EXPECT_EQ(params.FindTextureParam(Id("_Cube"), kTexDim2D), nullptr);
}

TEST(GpuProgramParameters, PrepareValuesWritesTheDocumentedLayout)
{
    GpuProgramParameters params;
    params.AddVectorParam(0, kShaderParamFloat, 1, "_Scalar", -1, nullptr);
    params.AddVectorParam(1, kShaderParamFloat, 4, "_Vector", -1, nullptr);
    params.AddMatrixParam(2, "_Small", 2, 2, -1, nullptr);
    params.AddVectorParam(3, kShaderParamFloat, 4, "_Missing", -1, nullptr);
    params.AddTextureParam(0, -1, "_Tex", kTexDim2D, nullptr);
    params.AddTextureParam(1, -1, "_NoTex", kTexDim2D, nullptr);
    params.AddBufferParam(4, "_Buf", nullptr);
    params.Finalize();

    FakeSheet sheet;
    sheet.floats[Id("_Scalar")] = 2.5f;
    sheet.vectors[Id("_Vector")] = {1, 2, 3, 4};
    // The sheet answers more floats than the 2x2 holds: its count is what gets written.
    sheet.vectors[Id("_Small")] = std::vector<float>(16, 7.0f);
    TextureUnitBinding texture;
    texture.texture = TextureID(33);
    sheet.textures[Id("_Tex")] = texture;
    sheet.buffers[Id("_Buf")] = 12;
    // Marks the value as coming from the global sheet, which is one of the two cases the recorder
    // is told about.
    sheet.sources[Id("_Vector")] = kPropertyFromGlobalSheet;

    // The fill of 0xAB makes untouched bytes visible: a zero read back further down must have been
    // written by PrepareValues. The extra 64 bytes are slack beyond the computed size.
    std::vector<uint8_t> buffer(params.GetValuesSize() + 64, 0xAB);
    ListRecorder recorder;
    bool missing = false;
    // The buffer is passed twice, as the place to write and as the start from which the recorder's
    // offsets count.
    uint8_t* end = params.PrepareValues(&sheet, buffer.data(), buffer.data(), &recorder, &missing);
    EXPECT_LE(end - buffer.data(), params.GetValuesSize());
    EXPECT_TRUE(missing);
    EXPECT_EQ(sheet.requested[Id("_Small")], 16); // the minimum request

    // Values in name-id order (Finalize sorted them), each as the layout says.
    const uint8_t* at = buffer.data();
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
    {
        if (p.nameId == Id("_Scalar"))
        {
            EXPECT_EQ(Read<float>(at), 2.5f);
            // A scalar still takes a full 16 bytes, with its value first and zero behind it. The
            // step of 8 passes the last two floats.
            EXPECT_EQ(Read<float>(at), 0.0f);
            at += 8;
        }
        else if (p.nameId == Id("_Vector"))
        {
            EXPECT_EQ(Read<float>(at), 1.0f);
            at += 8;
            EXPECT_EQ(Read<float>(at), 4.0f);
        }
        else if (p.nameId == Id("_Small"))
        {
            // Matrices are preceded by their float count. This is an ASSERT because the loop and
            // the reads after it depend on the count being 16.
            ASSERT_EQ(Read<int32_t>(at), 16);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(Read<float>(at), 7.0f);
        }
        else // _Missing: zeros
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Read<float>(at), 0.0f);
        }
    }
    // Textures follow the values, and buffers come last. The missing texture still takes up a full
    // binding, with texture id 0, so what lies behind it keeps its place.
    EXPECT_EQ(Read<TextureUnitBinding>(at).texture.m_ID, 33);
    EXPECT_EQ(Read<TextureUnitBinding>(at).texture.m_ID, 0);
    EXPECT_EQ(Read<int32_t>(at), 12);
    // The cursor and the returned end must meet, which shows that the layout has no gaps and that
    // nothing was written beyond what was read here.
    EXPECT_EQ(at, end);

    // The recorder hears of values from the global sheet and of values not found, at their offsets.
    std::map<int, Recorded> recorded;
    for (const Recorded& r : recorder.values)
        recorded[r.nameId] = r;
    // The three are _Vector, _Missing and _NoTex. The values found in the sheet itself are not
    // recorded.
    EXPECT_EQ(recorded.size(), 3u);
    ASSERT_TRUE(recorded.count(Id("_Vector")));
    EXPECT_TRUE(recorded[Id("_Vector")].hasValue);
    // Scalars and vectors fill 16 bytes each, so the offset is a multiple of 16 while _Small with
    // its 4 + 64 = 68 bytes comes later.
    EXPECT_EQ(recorded[Id("_Vector")].offset % 16, 0);
    EXPECT_FALSE(recorded[Id("_Missing")].hasValue);
    EXPECT_FALSE(recorded[Id("_NoTex")].hasValue);
}

TEST(GpuProgramParameters, LargeArraysStayInsideTheirReserve)
{
    GpuProgramParameters params;
    // The last argument is the array size: 8 elements of 4 floats are 32 floats, which with the
    // count in front reserve 4 + 128 = 132 bytes.
    params.AddVectorParam(0, kShaderParamFloat, 4, "_Array", -1, nullptr, 8); // 32 floats
    params.Finalize();
    EXPECT_EQ(params.GetValuesSize(), 4 + 32 * 4);

    FakeSheet sheet;
    sheet.vectors[Id("_Array")] = std::vector<float>(100, 1.0f); // a sheet answering too much
    // Exactly the reserved size, with no slack. The sheet offers 100 floats, so copying its whole
    // answer would run past the end; just the 32 asked for may be written.
    std::vector<uint8_t> buffer(params.GetValuesSize(), 0);
    uint8_t* end = params.PrepareValues(&sheet, buffer.data(), buffer.data(), nullptr, nullptr);
    EXPECT_EQ(sheet.requested[Id("_Array")], 32);
    EXPECT_EQ(end - buffer.data(), params.GetValuesSize());
    const uint8_t* at = buffer.data();
    EXPECT_EQ(Read<int32_t>(at), 32);

    // No sheet at all: counts of zero, zero vectors, nothing read.
    end = params.PrepareValues(nullptr, buffer.data(), buffer.data(), nullptr, nullptr);
    // For an array without a value the 4-byte count is the whole output. Unlike a missing vector,
    // it is not padded with zeros, so the data ends well short of the reserve.
    EXPECT_EQ(end - buffer.data(), 4);
}
