// Property sheets and texture environments: resolution through the sheet, the global sheet, the
// device's built-ins and the defaults; the texture setters and their companions; the runtime's
// start-up and shut-down.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace
{
using Quillan::PropertySheet;
using Quillan::TexEnv;

// A texture as the texture layer would describe it, with its list of environments.
struct FakeTexture
{
    // The describe call below copies this out whole. Tests may edit it before assigning the
    // texture, as the assignment is when an environment reads it.
    Quillan::TexEnvTextureInfo info;
    // The position in this list is the user index that the environment keeps, so entries may be
    // moved only if the moved environment is told its new index.
    std::vector<TexEnv*> users;

    // The pointer is an opaque handle: nothing here reads it as a real Texture, and From casts it
    // back. It is the object's address, so the fake must stay where it is once it has been
    // assigned to a sheet.
    Texture* AsTexture() { return reinterpret_cast<Texture*>(this); }
    static FakeTexture& From(const Texture& texture)
    {
        return *reinterpret_cast<FakeTexture*>(const_cast<Texture*>(&texture));
    }
    // What the texture does for its users when its UV scale changes.
    void ChangeUVScale(float x, float y)
    {
        // The new scale is stored as well as sent to the users, so that an environment assigned
        // this texture later starts from it too.
        info.uvScale[0] = x;
        info.uvScale[1] = y;
        for (TexEnv* user : users)
            user->SetUVScale(x, y);
    }
};

// Sizes default to different powers of two, so that swapped axes show up and the reciprocals are
// exact floats that can be compared with ==. The UV scale is left as the info struct sets it up.
FakeTexture MakeTexture(int id, int dimension, int width = 64, int height = 32)
{
    FakeTexture texture;
    texture.info.textureID = id;
    texture.info.dimension = dimension;
    texture.info.texelSize[0] = 1.0f / float(width);
    texture.info.texelSize[1] = 1.0f / float(height);
    texture.info.deviceWidth = width;
    texture.info.deviceHeight = height;
    return texture;
}

const Quillan::TextureCalls kFakeTextureCalls = {
    [](const Texture& texture, Quillan::TexEnvTextureInfo& info) { info = FakeTexture::From(texture).info; },
    [](Texture& texture, TexEnv* user) {
        std::vector<TexEnv*>& users = FakeTexture::From(texture).users;
        users.push_back(user);
        return int(users.size()) - 1;
    },
    [](Texture& texture, int index) {
        // Remove by moving the last user into the freed slot and telling it its new index.
        std::vector<TexEnv*>& users = FakeTexture::From(texture).users;
        // With users {a, b}, removing index 0 puts b in slot 0 and tells it 0. Removing index 1
        // assigns b to itself, pops it and tells nobody.
        users[size_t(index)] = users.back();
        users.pop_back();
        // When the removed user was the last one, the index now equals the size, and there is no
        // moved environment to notify.
        if (size_t(index) < users.size())
            users[size_t(index)]->SetTextureUserIndex(index);
    },
    [](int dimension) { return 900 + dimension; },
};

// The number belongs to the name table as it stands now. Cleaning up the runtime clears the names,
// but an id taken earlier still works as a plain key in sheets.
int Id(const char* name)
{
    return FastPropertyName(name).index;
}

// Makes the id from the slot index and the bit that marks built-in textures, without looking up a
// name.
int BuiltinTextureId(int index)
{
    return int(FastPropertyName::kBuiltinTextureBit | uint32_t(index));
}

// Copies the values so that a failed check prints whole vectors. The pointer must have at least
// count readable floats, and the comparison is exact, which is why the tests choose values that
// floats hold without rounding.
std::vector<float> Floats(const float* values, int count)
{
    return std::vector<float>(values, values + count);
}

// Owns the reference that a new sheet starts with and gives it back at scope end. Declare it after
// any FakeTexture it uses: locals are destroyed in reverse order, and a released sheet takes its
// environments out of the textures' user lists, which must still exist then.
struct SheetRef
{
    PropertySheet* sheet;
    explicit SheetRef(PropertySheet* s) : sheet(s) {}
    ~SheetRef() { sheet->Release(); }
    PropertySheet* operator->() const { return sheet; }
    PropertySheet& operator*() const { return *sheet; }
};

// Gives each test a fresh null device and a freshly started runtime, and puts back the device that
// was set before.
class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device is a reference and can only be asked for when there is one, so null stands
        // for "none was set".
        m_PreviousDevice = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        // A start-up on a running runtime changes nothing, so anything left running by earlier
        // code has to be shut down first for the test to get an empty global sheet. The device is
        // already in place at this point.
        Quillan::CleanupQuillanRuntime();
        Quillan::InitializeQuillanRuntime();
        // The calls stay installed across a restart of the runtime, which is why the tests that
        // clean up and start again in a loop don't set them again.
        Quillan::SetTextureCalls(&kFakeTextureCalls);
    }
    void TearDown() override
    {
        // The test body has ended, so its local textures are gone. The calls that reach into them
        // are withdrawn before the cleanup drops the global sheet.
        Quillan::SetTextureCalls(nullptr);
        Quillan::SetMarkMaterialPropertiesChanged(nullptr);
        Quillan::CleanupQuillanRuntime();
        SetGfxDevice(m_PreviousDevice);
    }
    // Asks anew on each use, because a restart replaces the global sheet. Between a cleanup and
    // the next start-up there is none, and this must not be called.
    PropertySheet& Global() { return *PropertySheet::GetGlobal(); }
    BuiltinParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }

    GfxNullDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(PropertySheetTest, EveryResolutionReportsItsSource)
{
    SheetRef sheet(new PropertySheet());
    const int own = Id("_Own"), global = Id("_GlobalOnly"), both = Id("_Both"), missing = Id("_Missing");
    const int builtinVector = Id("_Time");
    // Guards the cases below: if this name stopped being a built-in, its id would be an ordinary
    // one and the built-in case would test nothing.
    ASSERT_EQ(uint32_t(builtinVector) & FastPropertyName::kBuiltinMask, FastPropertyName::kBuiltinVectorBit);
    const int builtinMatrix = Id("orvel_MatrixV");
    ASSERT_EQ(uint32_t(builtinMatrix) & FastPropertyName::kBuiltinMask, FastPropertyName::kBuiltinMatrixBit);
    Builtins().SetVectorParam(kShaderVecTime, 7.0f, 8.0f, 9.0f, 10.0f);
    float view[16];
    // Sixteen different values, so a shifted or transposed matrix would not compare equal.
    for (int i = 0; i < 16; ++i)
        view[i] = float(i + 1);
    Builtins().SetMatrixParam(kShaderMatView, view);

    const float sixteen[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    // The sheet holds ones and buffer 11, the global sheet twos and buffer 22. For the id stored
    // in both, the value alone tells which sheet answered.
    for (int id : {own, both})
    {
        sheet->SetFloat(id, 1.0f);
        sheet->SetVectorValues(id, 1, 1, 1, 1);
        sheet->SetFloatArray(id, 16, sixteen);
        sheet->SetBuffer(id, 11);
    }
    for (int id : {global, both})
    {
        Global().SetFloat(id, 2.0f);
        Global().SetVectorValues(id, 2, 2, 2, 2);
        Global().SetFloatArray(id, 16, sixteen);
        Global().SetBuffer(id, 22);
    }

    struct Case
    {
        int id;
        ShaderPropertySource source;
        float value;       // float and vector x
        int32_t buffer;
    };
    // In order of precedence: the sheet hides the global sheet, and built-in ids are answered by
    // the device. Id -1 and an unknown name both give zeros and differ only in the reported
    // source: -1 means no property was asked for, a missing one was asked for and not found.
    const Case cases[] = {
        {own, kPropertyFromSheet, 1.0f, 11},
        {both, kPropertyFromSheet, 1.0f, 11},
        {global, kPropertyFromGlobalSheet, 2.0f, 22},
        {builtinVector, kPropertyFromBuiltin, 7.0f, 0},
        {-1, kPropertyFromDefault, 0.0f, 0},
        {missing, kPropertyNotFound, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(FastPropertyName::GetName(c.id));
        ShaderPropertySource source = kPropertyFromSheet;
        EXPECT_EQ(*sheet->GetValueProp(c.id, &source), c.value);
        EXPECT_EQ(source, c.source);
        const float* vector = sheet->GetVectorValueProp(c.id, &source);
        EXPECT_EQ(vector[0], c.value);
        EXPECT_EQ(source, c.source);
        if (c.id != builtinVector) // buffers have no built-ins
        {
            EXPECT_EQ(*sheet->GetBufferProp(c.id, &source), c.buffer);
            EXPECT_EQ(source, c.source == kPropertyFromBuiltin ? kPropertyNotFound : c.source);
        }
    }
    ShaderPropertySource source = kPropertyFromSheet;
    EXPECT_EQ(Floats(sheet->GetVectorValueProp(builtinVector, &source), 4), (std::vector<float>{7, 8, 9, 10}));

    int count = 0;
    EXPECT_EQ(Floats(sheet->GetFloatArrayProp(builtinMatrix, 16, &count, &source), 16), Floats(view, 16));
    EXPECT_EQ(count, 16);
    EXPECT_EQ(source, kPropertyFromBuiltin);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The default is the first nine floats of a 4x4 identity, 1 0 0 0 0 1 0 0 0, and not a 3x3
    // identity.
    EXPECT_EQ(Floats(sheet->GetFloatArrayProp(-1, 9, &count, &source), 9), std::vector<float>(identity.begin(), identity.begin() + 9));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(source, kPropertyFromDefault);
    // Forty floats are asked for, but only sixteen may be read: callers must go by the returned
    // count, not by what they requested.
    EXPECT_EQ(Floats(sheet->GetFloatArrayProp(missing, 40, &count, &source), 16), identity);
    EXPECT_EQ(count, 16) << "a default holds one matrix";
    EXPECT_EQ(source, kPropertyNotFound);
    sheet->GetFloatArrayProp(global, 16, &count, &source);
    EXPECT_EQ(source, kPropertyFromGlobalSheet);
}

TEST_F(PropertySheetTest, LookupsFindEveryStoredIdWhateverTheInsertionOrder)
{
    SheetRef sheet(new PropertySheet());
    // Ids in a scrambled order, enough to need more than one search window.
    std::vector<int> stored;
    // 97 is prime, so i * 37 % 97 takes each value from 0 to 96 once: 0, 37, 74, 14 and so on.
    // That gives 97 different names in a scattered order.
    for (int i = 0; i < 97; ++i)
        stored.push_back(Id(("_Scrambled" + std::to_string((i * 37) % 97)).c_str()));
    // A registered name without an entry in the sheet. The search has to end in an exact
    // comparison, or it would return a neighbouring id's value.
    const int absent = Id("_NeverStored");
    for (size_t i = 0; i < stored.size(); ++i)
        sheet->SetFloat(stored[i], float(i));
    // Even positions are written twice, so the size check below fails if a second write adds a
    // duplicate. Position 4 ends up as 4.5, while position 5 stays 5.
    for (size_t i = 0; i < stored.size(); i += 2)
        sheet->SetFloat(stored[i], float(i) + 0.5f); // overwriting adds no entry
    ASSERT_EQ(sheet->GetFloats().size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
    {
        ShaderPropertySource source = kPropertyNotFound;
        EXPECT_EQ(*sheet->GetValueProp(stored[i], &source), float(i) + (i % 2 == 0 ? 0.5f : 0.0f));
        EXPECT_EQ(source, kPropertyFromSheet);
    }
    ShaderPropertySource source = kPropertyFromSheet;
    sheet->GetValueProp(absent, &source);
    EXPECT_EQ(source, kPropertyNotFound);
    EXPECT_FALSE(sheet->HasProperty(absent));

    // A copy answers the same.
    SheetRef copy(new PropertySheet(*sheet));
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(*copy->GetValueProp(stored[i], nullptr), *sheet->GetValueProp(stored[i], nullptr));
}

TEST_F(PropertySheetTest, AZeroBufferCountsAsAbsent)
{
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Data");
    sheet->SetBuffer(id, 0);
    Global().SetBuffer(id, 5);
    // Starts as a source that neither look-up below should report, so a call that forgot to write
    // it would be noticed.
    ShaderPropertySource source = kPropertyFromDefault;
    EXPECT_EQ(*sheet->GetBufferProp(id, &source), 5);
    EXPECT_EQ(source, kPropertyFromGlobalSheet);
    Global().SetBuffer(id, 0);
    EXPECT_EQ(*sheet->GetBufferProp(id, &source), 0);
    EXPECT_EQ(source, kPropertyNotFound);
    EXPECT_TRUE(sheet->HasProperty(id)) << "the entry is there; only the look-up passes over it";
}

TEST_F(PropertySheetTest, FloatArraysOverwriteInPlaceUntilTheyGrowThenAppend)
{
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Bones");
    std::vector<float> first(16), second = {5, 6, 7, 8}, third(16);
    for (int i = 0; i < 16; ++i)
    {
        first[size_t(i)] = float(i);
        third[size_t(i)] = float(100 + i);
    }
    sheet->SetFloatArray(id, 16, first.data());
    const float* firstAt = sheet->GetFloatArray(id, nullptr);
    // The write reuses the 16-float room but lowers the recorded count to 4. The larger room is
    // forgotten, which decides what the next write does.
    sheet->SetFloatArray(id, 4, second.data());
    int count = 0;
    EXPECT_EQ(sheet->GetFloatArray(id, &count), firstAt) << "a smaller write overwrites in place";
    EXPECT_EQ(count, 4);
    EXPECT_EQ(sheet->GetFloatArrays().at(id).offset, 0);
    // Sixteen is compared with the recorded 4, not with the room first taken, so the values are
    // appended after the first sixteen floats, at offset 16. Pointers from before a growing write
    // no longer show the current values.
    sheet->SetFloatArray(id, 16, third.data());
    EXPECT_EQ(sheet->GetFloatArrays().at(id).offset, 16) << "more than the recorded count takes new room";
    const float* values = sheet->GetFloatArray(id, &count);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(Floats(values, 16), third);
    EXPECT_EQ(sheet->GetMemorySize(), 172 + 12 + 32) << "the abandoned room still counts";
}

TEST_F(PropertySheetTest, AnArrayTooShortForTheRequestFallsThrough)
{
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Matrix");
    const float four[4] = {4, 4, 4, 4};
    sheet->SetFloatArray(id, 4, four);

    struct Case
    {
        int wanted;
        bool globalHasSixteen;
        ShaderPropertySource source;
        int count;
        float first;
    };
    // The sheet stores four floats. Up to sixteen, a request is met only by an array at least that
    // long: 16 passes over the sheet to the global nines or the identity, while 3 is served and
    // counted as 3. A request for 20 takes the four floats there are and reports 4.
    const Case cases[] = {
        {16, false, kPropertyNotFound, 16, 1.0f}, // identity
        {16, true, kPropertyFromGlobalSheet, 16, 9.0f},
        {4, true, kPropertyFromSheet, 4, 4.0f},
        {3, false, kPropertyFromSheet, 3, 4.0f},
        {20, false, kPropertyFromSheet, 4, 4.0f}, // beyond one matrix any stored array serves
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << (c.globalHasSixteen ? " with global" : ""));
        // The restart empties the global sheet for each case. The sheet under test is not owned by
        // the runtime and keeps its four floats, and the id still matches in both sheets.
        Quillan::CleanupQuillanRuntime();
        Quillan::InitializeQuillanRuntime();
        if (c.globalHasSixteen)
        {
            float nines[16];
            std::fill(nines, nines + 16, 9.0f);
            Global().SetFloatArray(id, 16, nines);
        }
        int count = 0;
        ShaderPropertySource source = kPropertyFromDefault;
        const float* values = sheet->GetFloatArrayProp(id, c.wanted, &count, &source);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(values[0], c.first);
    }
}

TEST_F(PropertySheetTest, TheSTCompanionFollowsScaleOffsetAndTheTexturesUVScale)
{
    FakeTexture texture = MakeTexture(3, Quillan::kTexDim2D, 64, 32);
    SheetRef sheet(new PropertySheet());
    const int id = Id("_MainTex");
    const int stId = Id("_MainTex_ST"), texelId = Id("_MainTex_TexelSize");
    // The entry is held by reference through the whole test, so the later checks read the
    // companions through its stored pointers and show that the setters write in place.
    const PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnvEntry(id);
    EXPECT_EQ(entry.st, sheet->GetVectors().at(stId).v) << "a sheet vector, the entry's pointer into it";
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{1, 1, 0, 0}));
    EXPECT_EQ(Floats(entry.texelSize, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(entry.texelSize, sheet->GetVectors().at(texelId).v);

    // Set before the assignment, which reads it: the scale of 1 times 0.5 gives the 0.5 in the
    // companion's x.
    texture.info.uvScale[0] = 0.5f;
    sheet->SetTexture(id, texture.AsTexture());
    EXPECT_EQ(Floats(entry.texelSize, 4), (std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}));
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{0.5f, 1, 0, 0}));

    // Inserting more vectors leaves the companion where it was.
    for (int i = 0; i < 50; ++i)
        sheet->SetVectorValues(Id(("_Filler" + std::to_string(i)).c_str()), 0, 0, 0, 0);
    EXPECT_EQ(entry.st, sheet->GetVectors().at(stId).v);

    // The companion holds scale times UV scale: 2 * 0.5 = 1 in x and 2 * 1 = 2 in y. The offset
    // goes in as it is, without the UV scale.
    sheet->SetTextureScale(id, 2.0f, 2.0f);
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{1, 2, 0, 0}));
    sheet->SetTextureOffset(id, 0.25f, 0.75f);
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{1, 2, 0.25f, 0.75f}));
    // Component 0 is the x scale, so x becomes 4 * 0.5 = 2 and the other three values stay.
    sheet->SetTextureScaleOffsetComponent(id, 0, 4.0f);
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{2, 2, 0.25f, 0.75f}));

    ASSERT_EQ(texture.users.size(), 1u);
    // Nothing is assigned again here. The change arrives through the user list and is applied to
    // the stored scale, not to the previous product: 4 * 1 = 4 and 2 * 0.25 = 0.5.
    texture.ChangeUVScale(1.0f, 0.25f);
    EXPECT_EQ(Floats(entry.st, 4), (std::vector<float>{4, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(Floats(sheet->GetVectorValueProp(stId, nullptr), 4), Floats(entry.st, 4));

    // The scale and offset reach the texture matrix, the UV scale the prepared one.
    TextureUnitBinding binding;
    // The -1 says that the caller brings no matrix property of its own, so the environment's scale
    // and offset make up the matrix.
    entry.texEnv->PrepareData(id, -1, &*sheet, binding);
    EXPECT_EQ(binding.texture.m_ID, 3);
    EXPECT_EQ(binding.secondWord, id);
    EXPECT_EQ(binding.matrix[0], 4.0f);
    EXPECT_EQ(binding.matrix[5], 0.5f);
    EXPECT_EQ(binding.matrix[12], 0.25f);
    // In the prepared matrix the UV scale also multiplies the offset, 0.75 * 0.25 = 0.1875,
    // whereas the companion vector keeps the plain 0.75.
    EXPECT_EQ(binding.matrix[13], 0.1875f);
    EXPECT_FALSE(binding.IsIdentityMatrix());
    EXPECT_EQ(binding.GetDimension(), Quillan::kTexDim2D);
}

TEST_F(PropertySheetTest, ACompanionWithABuiltinNameIsTheDevicesVector)
{
    FakeTexture texture = MakeTexture(4, Quillan::kTexDim2D, 128, 16);
    SheetRef sheet(new PropertySheet());
    const int id = Id("_GUIClipTexture");
    int builtinIndex = -1;
    ASSERT_TRUE(FindBuiltinVector("_GUIClipTexture_TexelSize", builtinIndex));
    sheet->SetTexture(id, texture.AsTexture());
    const PropertySheet::TexEnvEntry* entry = sheet->GetTexEnvEntry(id);
    ASSERT_NE(entry, nullptr);
    // The entry's pointer leads into the device's values, so assigning the texture writes state
    // that other sheets see too. No vector of that name is made in the sheet, and looking for one
    // there finds nothing.
    EXPECT_EQ(entry->texelSize, Builtins().GetVectorParam(builtinIndex).GetPtr());
    EXPECT_EQ(Floats(Builtins().GetVectorParam(builtinIndex).GetPtr(), 4), (std::vector<float>{1.0f / 128, 1.0f / 16, 128, 16}));
    EXPECT_EQ(sheet->GetVectors().count(Id("_GUIClipTexture_TexelSize")), 0u);
    EXPECT_EQ(sheet->GetVectors().count(Id("_GUIClipTexture_ST")), 1u) << "its _ST is no built-in name";
}

TEST_F(PropertySheetTest, ScaleAndOffsetNearTheirNeutralValuesLeaveTheIdentityFlag)
{
    struct Case
    {
        const char* what;
        void (*change)(TexEnv&);
        bool identity;
        float matrix0, matrix12;
    };
    // Values within the tolerance count as neutral and are stored as exactly 1 or 0. The flag goes
    // one way in these cases: once a scale or offset has been non-neutral, going back to neutral
    // restores the matrix values but not the flag. Setting a single component clears it whatever
    // the value.
    const Case cases[] = {
        {"scale within 1e-6 of 1", [](TexEnv& t) { t.SetScale(1.0000005f, 0.9999995f); }, true, 1.0f, 0.0f},
        {"offset within 1e-6 of 0", [](TexEnv& t) { t.SetOffset(0.0000005f, -0.0000005f); }, true, 1.0f, 0.0f},
        {"scale 2", [](TexEnv& t) { t.SetScale(2.0f, 1.0f); }, false, 2.0f, 0.0f},
        {"offset then neutral scale",
         [](TexEnv& t) {
             t.SetOffset(0.5f, 0.0f);
             t.SetScale(1.0f, 1.0f);
         },
         false, 1.0f, 0.5f},
        {"scale 3 then neutral scale",
         [](TexEnv& t) {
             t.SetScale(3.0f, 3.0f);
             t.SetScale(1.0f, 1.0f);
         },
         false, 1.0f, 0.0f},
        {"a component, even a neutral one", [](TexEnv& t) { t.SetScaleOffsetComponent(2, 0.0f); }, false, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new environment for each case, since a cleared flag would carry over into the next
        // one.
        TexEnv texEnv;
        c.change(texEnv);
        EXPECT_EQ(texEnv.IsIdentityMatrix(), c.identity);
        EXPECT_EQ(texEnv.GetMatrix()[0], c.matrix0);
        EXPECT_EQ(texEnv.GetMatrix()[12], c.matrix12);
    }
}

TEST_F(PropertySheetTest, ATextureOfTheWrongDimensionIsReportedTwiceAndStillAssigned)
{
    FakeTexture texture = MakeTexture(8, Quillan::kTexDim2D);
    FakeTexture cube = MakeTexture(9, Quillan::kTexDimCube);
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Cube");
    // The expected dimension belongs to the environment, so the entry has to exist before the
    // texture is assigned.
    sheet->GetOrCreateTexEnvEntry(id).texEnv->SetExpectedDimension(Quillan::kTexDimCube);
    CapturedReports reports;
    sheet->SetTexture(id, texture.AsTexture());
    const auto lines = reports.Console();
    ASSERT_EQ(lines.size(), 2u) << reports.Text();
    // The first report does not name the property and the second does. The mismatch is only
    // reported: the checks further down find the 2D texture in place.
    EXPECT_NE(lines[0].text.find("Error assigning 2D texture to cubemap texture property: Dimensions must match"),
              std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[1].text.find("Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match"),
              std::string::npos)
        << lines[1].text;
    EXPECT_EQ(sheet->GetTexEnv(id)->GetTextureID(), 8);
    EXPECT_EQ(sheet->GetTexEnv(id)->GetTexture(), texture.AsTexture());

    // A matching texture or none at all says nothing.
    CapturedReports quiet;
    sheet->SetTexture(id, cube.AsTexture());
    sheet->SetTexture(id, nullptr);
    EXPECT_TRUE(quiet.Empty()) << quiet.Text();
}

TEST_F(PropertySheetTest, TextureLookupsFallThroughTheSheetTheGlobalSheetAndTheDefaults)
{
    const int id = Id("_Tex"), fallbackProperty = Id("_FallbackTex");
    FakeTexture globalTexture = MakeTexture(21, Quillan::kTexDim2D);
    FakeTexture fallbackTexture = MakeTexture(22, Quillan::kTexDim2D);
    // A 3D texture, so that a request for any dimension accepts it and a request for 2D passes
    // over it.
    FakeTexture ownTexture = MakeTexture(23, Quillan::kTexDim3D);

    struct Case
    {
        const char* what;
        bool ownHasTexture, ownHasDefaultProperty, globalHasTexture, globalHasFallback;
        int wanted;
        int textureID;
        ShaderPropertySource source;
    };
    // Ids 21, 22 and 23 tell which texture won. A texture of the wrong dimension is skipped like
    // an empty one. An empty environment with a default property looks for that property first,
    // giving 22, and only then for its own id in the global sheet, giving 21. The source says
    // where the texture was found, not which property led to it.
    const Case cases[] = {
        {"own texture", true, false, true, false, Quillan::kTexDimAny, 23, kPropertyFromSheet},
        {"own texture of another dimension", true, false, true, false, Quillan::kTexDim2D, 21, kPropertyFromGlobalSheet},
        {"empty, no default property: the global sheet", false, false, true, false, Quillan::kTexDim2D, 21,
         kPropertyFromGlobalSheet},
        {"empty, no default property, nothing global", false, false, false, false, Quillan::kTexDimCube, 0,
         kPropertyNotFound},
        {"empty with a default property", false, true, true, true, Quillan::kTexDim2D, 22, kPropertyFromGlobalSheet},
        {"default property without global texture", false, true, true, false, Quillan::kTexDim2D, 21,
         kPropertyFromGlobalSheet},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Restarted before the case's sheet is made. Dropping the old global sheet also takes its
        // environments off the textures, which all cases share.
        Quillan::CleanupQuillanRuntime();
        Quillan::InitializeQuillanRuntime();
        SheetRef sheet(new PropertySheet());
        TexEnv& own = *sheet->GetOrCreateTexEnvEntry(id).texEnv;
        if (c.ownHasDefaultProperty)
            own.SetDefaultTextureProperty(fallbackProperty);
        sheet->SetTexture(id, c.ownHasTexture ? ownTexture.AsTexture() : nullptr);
        if (c.globalHasTexture)
            Global().SetTexture(id, globalTexture.AsTexture());
        if (c.globalHasFallback)
            Global().SetTexture(fallbackProperty, fallbackTexture.AsTexture());

        ShaderPropertySource source = kPropertyFromDefault;
        TexEnv* found = sheet->GetTexEnvForParameter(id, c.wanted, &source);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetTextureID(), c.textureID);
        EXPECT_EQ(source, c.source);
        if (c.source == kPropertyNotFound)
        {
            // Even a failed look-up returns an environment, the shared default for the wanted
            // dimension, so callers must tell failure by the source. GetTexEnvProp says it with
            // false, yet still fills in a binding that can be drawn with.
            EXPECT_EQ(found, TexEnv::GetDefault(c.wanted));
            TextureUnitBinding binding;
            EXPECT_FALSE(sheet->GetTexEnvProp(id, c.wanted, binding, &source));
            EXPECT_EQ(binding.texture.m_ID, 900 + Quillan::kTexDimCube) << "the device's default texture";
            EXPECT_EQ(binding.GetDimension(), Quillan::kTexDimCube);
        }
    }
    Quillan::CleanupQuillanRuntime(); // the global sheet leaves the textures' lists before they go
}

TEST_F(PropertySheetTest, BuiltinTextureSlotsServeBuiltinIdsAndDefaultProperties)
{
    SheetRef sheet(new PropertySheet());
    // A reference to the device's own slot: the fields written below are seen by the next look-up
    // without any further call.
    BuiltinTextureSlot& white = Builtins().GetWritableTextureParam(kShaderTexEnvWhite);
    const int whiteId = BuiltinTextureId(kShaderTexEnvWhite);
    ShaderPropertySource source = kPropertyFromSheet;
    int dimension = 0, texGen = 0;
    // The slot has no texture id yet, and the look-up treats that as not found.
    EXPECT_EQ(sheet->GetTexEnvForParameter(whiteId, Quillan::kTexDim2D, &source), TexEnv::GetDefault(Quillan::kTexDim2D))
        << "an empty slot is not taken";
    EXPECT_EQ(source, kPropertyNotFound);

    white.textureID = 31;
    white.dimension = Quillan::kTexDim2D;
    white.texGen = Quillan::kTexGenSphereMap;
    TextureUnitBinding binding;
    EXPECT_TRUE(sheet->GetTexEnvProp(whiteId, Quillan::kTexDimAny, binding, &source));
    EXPECT_EQ(source, kPropertyFromBuiltin);
    EXPECT_EQ(binding.texture.m_ID, 31);
    EXPECT_EQ(binding.GetTexGen(), Quillan::kTexGenSphereMap);
    EXPECT_TRUE(sheet->GetTexEnvDimensionAndTexGen(whiteId, &dimension, &texGen));
    EXPECT_EQ(dimension, Quillan::kTexDim2D);
    EXPECT_EQ(texGen, Quillan::kTexGenSphereMap);

    // An empty texture property whose default names the built-in texture.
    const int id = Id("_Detail");
    TexEnv& detail = *sheet->GetOrCreateTexEnvEntry(id).texEnv;
    // The default property here is a built-in texture id and not a named property, so it leads to
    // the device's slot and skips both sheets.
    detail.SetDefaultTextureProperty(whiteId);
    sheet->SetTexture(id, nullptr);
    EXPECT_EQ(detail.GetEffectiveTextureID(), 31) << "drawn with the default texture's id";
    EXPECT_EQ(sheet->GetTexEnvForParameter(id, Quillan::kTexDim2D, &source)->GetTextureID(), 31);
    EXPECT_EQ(source, kPropertyFromBuiltin);
    EXPECT_TRUE(sheet->GetTexEnvDimensionAndTexGen(id, &dimension, &texGen));
    // This query describes the sheet's own environment and does not follow the default property.
    // It succeeds because the entry exists, but reports no dimension, although the look-up above
    // found a 2D texture for the same id.
    EXPECT_EQ(dimension, Quillan::kTexDimNone);

    EXPECT_FALSE(sheet->GetTexEnvDimensionAndTexGen(Id("_Nothing"), &dimension, &texGen));
    // On failure both outputs are overwritten with -1, so values from an earlier call can't be
    // taken for an answer.
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);
}

TEST_F(PropertySheetTest, EnvironmentsKeepTheTexturesUserListAndMarkTheirMaterial)
{
    FakeTexture first = MakeTexture(1, Quillan::kTexDim2D), second = MakeTexture(2, Quillan::kTexDim2D);
    // Static because the callback is a plain function pointer and its lambda can't capture a
    // local. It is reset by hand, as it would keep its count if the test ran again in the same
    // process.
    static int s_Marks;
    s_Marks = 0;
    Quillan::SetMarkMaterialPropertiesChanged([](Material&) { ++s_Marks; });
    Material* material = reinterpret_cast<Material*>(&first); // any address: only passed through
    {
        SheetRef a(new PropertySheet()), b(new PropertySheet());
        a->SetOwnerMaterial(material);
        a->SetTexture(Id("_A"), first.AsTexture());
        b->SetTexture(Id("_B"), first.AsTexture());
        ASSERT_EQ(first.users.size(), 2u);
        EXPECT_EQ(b->GetTexEnv(Id("_B"))->GetTextureUserIndex(), 1);

        a->SetTexture(Id("_A"), second.AsTexture());
        // The first sheet's environment sat at index 0. When it left, the last user moved into
        // that slot and its index changed from 1 to 0.
        EXPECT_EQ(first.users, std::vector<TexEnv*>{b->GetTexEnv(Id("_B"))});
        EXPECT_EQ(b->GetTexEnv(Id("_B"))->GetTextureUserIndex(), 0) << "told its new index";
        EXPECT_EQ(second.users.size(), 1u);

        for (TexEnv* user : second.users)
            user->SetMipBias(0.5f);
        // One mark for the one mip bias change. The two texture assignments made through the sheet
        // with an owner have added none.
        EXPECT_EQ(s_Marks, 1);
        for (TexEnv* user : first.users) // b has no owner material
            user->SetMipBias(0.5f);
        EXPECT_EQ(s_Marks, 1);

        // A copy joins the list with its own environment; the owner stays behind.
        SheetRef copy(new PropertySheet(*a));
        // A copy that kept the owner would mark the original's material when its own environments
        // change.
        EXPECT_EQ(copy->GetOwnerMaterial(), nullptr);
        EXPECT_EQ(second.users.size(), 2u);
        EXPECT_NE(copy->GetTexEnv(Id("_A")), a->GetTexEnv(Id("_A")));
        EXPECT_EQ(copy->GetTexEnv(Id("_A"))->GetOwner(), &*copy);
    }
    EXPECT_TRUE(first.users.empty());
    EXPECT_TRUE(second.users.empty()) << "released sheets leave every list";
}

TEST_F(PropertySheetTest, ACopyHasItsOwnCompanionsWithTheSourcesValues)
{
    FakeTexture texture = MakeTexture(5, Quillan::kTexDim2D, 16, 8);
    SheetRef source(new PropertySheet());
    const int id = Id("_MainTex"), stId = Id("_MainTex_ST");
    source->SetTexture(id, texture.AsTexture());
    source->SetTextureScale(id, 3.0f, 3.0f);
    source->SetFloat(Id("_Gloss"), 0.5f);
    source->MarkColorProperty(Id("_Color"));

    SheetRef copy(new PropertySheet(*source));
    const PropertySheet::TexEnvEntry* entry = copy->GetTexEnvEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->st, copy->GetVectors().at(stId).v);
    // The copied entry has to point at the copy's own vector. With the source's pointer, a change
    // through the copy would write into the source.
    EXPECT_NE(entry->st, source->GetTexEnvEntry(id)->st);
    EXPECT_EQ(Floats(entry->st, 4), (std::vector<float>{3, 3, 0, 0}));
    EXPECT_EQ(Floats(entry->texelSize, 4), (std::vector<float>{1.0f / 16, 1.0f / 8, 16, 8}));
    EXPECT_EQ(entry->texEnv->GetScaleOffset()[0], 3.0f);
    EXPECT_TRUE(copy->IsColorProperty(Id("_Color")));
    EXPECT_EQ(copy->GetMemorySize(), source->GetMemorySize());

    // Until a texture is assigned through the copy, the texture's UV-scale change reaches only the
    // source's companion.
    texture.ChangeUVScale(2.0f, 2.0f);
    EXPECT_EQ(Floats(source->GetTexEnvEntry(id)->st, 4), (std::vector<float>{6, 6, 0, 0}));
    EXPECT_EQ(Floats(entry->st, 4), (std::vector<float>{3, 3, 0, 0}));
    copy->SetTexture(id, texture.AsTexture());
    EXPECT_EQ(Floats(entry->st, 4), (std::vector<float>{6, 6, 0, 0}));
}

TEST_F(PropertySheetTest, SettersCreateEntriesAndRefuseBadIndices)
{
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Tint");
    // The vector does not exist yet: it is created with zeros and then gets its z component.
    sheet->SetVectorComponent(id, 2, 5.0f);
    EXPECT_EQ(Floats(sheet->GetVectors().at(id).v, 4), (std::vector<float>{0, 0, 5, 0}));
    CapturedReports reports;
    // Three refused calls, each reporting once: a component past 3, a component below 0 and a null
    // array with a count of 3. The arguments are checked before an entry is made, so the refused
    // names don't appear in the sheet afterwards.
    sheet->SetVectorComponent(id, 4, 1.0f);
    sheet->SetTextureScaleOffsetComponent(Id("_Tex"), -1, 1.0f);
    sheet->SetFloatArray(Id("_Array"), 3, nullptr);
    EXPECT_EQ(reports.Console().size(), 3u) << reports.Text();
    EXPECT_TRUE(reports.Contains("'_Tint'")) << reports.Text();
    EXPECT_EQ(Floats(sheet->GetVectors().at(id).v, 4), (std::vector<float>{0, 0, 5, 0}));
    EXPECT_FALSE(sheet->HasProperty(Id("_Tex")));
    EXPECT_FALSE(sheet->HasProperty(Id("_Array")));

    // Render targets: bound by id, with their texel size; id 0 resets the texel size.
    const int target = Id("_GrabTexture");
    // The texel size is stored as passed and not worked out from width and height, which is how
    // the negative y survives. The last two arguments are the UV scale and end up in the
    // companion, here 0.5 and 1.
    sheet->SetTextureWithID(target, 77, 320, 240, 1.0f / 320, -1.0f / 240, 0.5f, 1.0f);
    const PropertySheet::TexEnvEntry* entry = sheet->GetTexEnvEntry(target);
    EXPECT_EQ(Floats(entry->texelSize, 4), (std::vector<float>{1.0f / 320, -1.0f / 240, 320, 240}));
    EXPECT_EQ(Floats(entry->st, 4), (std::vector<float>{0.5f, 1, 0, 0}));
    ShaderPropertySource source = kPropertyFromDefault;
    EXPECT_EQ(sheet->GetTexEnvForParameter(target, Quillan::kTexDim2D, &source)->GetEffectiveTextureID(), 77);
    EXPECT_EQ(source, kPropertyFromSheet);
    // With id 0 the sizes passed along are ignored, and the texel size goes back to the ones a new
    // entry starts with.
    sheet->SetTextureWithID(target, 0, 320, 240, 0.1f, 0.1f, 1.0f, 1.0f);
    EXPECT_EQ(Floats(entry->texelSize, 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(PropertySheetTest, LerpMixesFloatsAndVectorsOfFromWithZeroForWhatToLacks)
{
    SheetRef from(new PropertySheet()), to(new PropertySheet()), result(new PropertySheet());
    const int a = Id("_A"), b = Id("_B"), v = Id("_V"), w = Id("_W");
    from->SetFloat(a, 2.0f);
    from->SetFloat(b, 4.0f);
    to->SetFloat(a, 6.0f);
    to->SetFloat(Id("_OnlyTo"), 1.0f);
    from->SetVectorValues(v, 1, 2, 3, 4);
    to->SetVectorValues(v, 3, 4, 5, 6);
    from->SetVectorValues(w, 8, 8, 8, 8);
    // Only properties of the first sheet are written. At 0.25 the shared float gives 2 + (6 - 2) *
    // 0.25 = 3, and the one missing from the second sheet is mixed with zero, 4 * 0.75 = 3.
    // Vectors work the same way: 1 and 3 give 1.5, and 8 against nothing gives 6.
    result->LerpProperties(*from, *to, 0.25f);
    EXPECT_EQ(result->GetFloats().at(a), 3.0f);
    EXPECT_EQ(result->GetFloats().at(b), 3.0f);
    EXPECT_EQ(result->GetFloats().count(Id("_OnlyTo")), 0u);
    EXPECT_EQ(Floats(result->GetVectors().at(v).v, 4), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
    EXPECT_EQ(Floats(result->GetVectors().at(w).v, 4), (std::vector<float>{6, 6, 6, 6}));
}

TEST_F(PropertySheetTest, PrepareDataTakesTheMatrixFromAMatrixProperty)
{
    SheetRef sheet(new PropertySheet());
    const int id = Id("_Proj"), matrixId = Id("_ProjMatrix");
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    sheet->SetFloatArray(matrixId, 16, matrix);
    TexEnv& texEnv = *sheet->GetOrCreateTexEnvEntry(id).texEnv;
    texEnv.SetExpectedDimension(Quillan::kTexDimAny);
    texEnv.SetMatrixProperty(matrixId);

    TextureUnitBinding binding;
    texEnv.PrepareData(id, -1, &*sheet, binding);
    EXPECT_EQ(Floats(binding.matrix, 16), Floats(matrix, 16));
    // A matrix taken from a property is not checked for being the identity, and the flag is off
    // even when the fallback below really is one.
    EXPECT_FALSE(binding.IsIdentityMatrix());
    EXPECT_EQ(binding.texture.m_ID, 900 + Quillan::kTexDim2D) << "no texture: the default 2D texture";
    EXPECT_EQ(texEnv.GetEffectiveTextureID(), 902);

    // The caller's matrix property wins; an unknown one gives the identity.
    texEnv.PrepareData(id, Id("_NoSuchMatrix"), &*sheet, binding);
    EXPECT_EQ(binding.matrix[0], 1.0f);
    EXPECT_EQ(binding.matrix[1], 0.0f);
    EXPECT_FALSE(binding.IsIdentityMatrix());
}

TEST_F(PropertySheetTest, SetFromTextureWritesTheTexelSizeIntoTheBuiltinVector)
{
    FakeTexture texture = MakeTexture(12, Quillan::kTexDim2D, 256, 128);
    TexEnv texEnv;
    float texelSize[4] = {};
    // The environment stands alone here, without a sheet, so the caller supplies the texel size
    // array. The built-in index names a device vector that receives the same four values.
    texEnv.SetFromTexture(texture.AsTexture(), texelSize, kShaderVecWhiteTexelSize);
    EXPECT_EQ(Floats(texelSize, 4), (std::vector<float>{1.0f / 256, 1.0f / 128, 256, 128}));
    EXPECT_EQ(Floats(Builtins().GetVectorParam(kShaderVecWhiteTexelSize).GetPtr(), 4), Floats(texelSize, 4));
    EXPECT_EQ(texEnv.GetTextureID(), 12);
    EXPECT_EQ(texture.users.size(), 1u);
}

TEST_F(PropertySheetTest, WithoutTextureCallsATextureIsIdZeroAndNoListIsKept)
{
    FakeTexture texture = MakeTexture(5, Quillan::kTexDim2D);
    // Removed before the sheet is made, so the texture is never described and no user is added to
    // its list.
    Quillan::SetTextureCalls(nullptr);
    SheetRef sheet(new PropertySheet());
    sheet->SetTexture(Id("_MainTex"), texture.AsTexture());
    TexEnv* texEnv = sheet->GetTexEnv(Id("_MainTex"));
    EXPECT_EQ(texEnv->GetTextureID(), 0);
    EXPECT_EQ(texEnv->GetDimension(), Quillan::kTexDimNone);
    EXPECT_TRUE(texture.users.empty());
    TextureUnitBinding binding;
    EXPECT_FALSE(sheet->GetTexEnvProp(Id("_MainTex"), Quillan::kTexDim2D, binding, nullptr));
    // The default texture's id comes from the same calls, so without them the failed look-up can't
    // put in a default and leaves 0.
    EXPECT_EQ(binding.texture.m_ID, 0);
}

TEST_F(PropertySheetTest, TheRuntimeStartsOnceAndCleanupClearsItsGlobalsAndNames)
{
    FakeTexture texture = MakeTexture(6, Quillan::kTexDim2D);
    PropertySheet* global = PropertySheet::GetGlobal();
    ASSERT_NE(global, nullptr);
    // A value unlike the INT_MAX of a fresh start, so a second start-up that reset the settings
    // would show.
    Quillan::SetGlobalMaximumLOD(200);
    Quillan::InitializeQuillanRuntime();
    EXPECT_EQ(PropertySheet::GetGlobal(), global) << "a second start-up changes nothing";
    EXPECT_EQ(Quillan::GetGlobalMaximumLOD(), 200);
    for (int dimension = 0; dimension < Quillan::kTexDimCount; ++dimension)
    {
        const TexEnv* texEnv = TexEnv::GetDefault(dimension);
        ASSERT_NE(texEnv, nullptr);
        EXPECT_EQ(texEnv->GetDimension(), dimension);
        EXPECT_EQ(texEnv->GetExpectedDimension(), dimension);
        EXPECT_EQ(texEnv->GetTextureID(), 0);
    }

    global->SetTexture(Id("_GlobalTex"), texture.AsTexture());
    Quillan::SetCurrentShaderName("Custom/Thing");
    ShaderKeywordMap::Create("MY_KEYWORD");
    const int tag = ShaderTagIDFromName("MyTag");
    // The name is looked up by hash later on, where -1 means that no registered name has it. The
    // check before the cleanup proves that the hash does find the name while it is registered.
    const uint32_t hash = ComputePropertyNameHash("_GlobalTex");
    ASSERT_NE(FastPropertyName::InitByHash(hash), -1);

    Quillan::CleanupQuillanRuntime();
    EXPECT_FALSE(Quillan::IsQuillanRuntimeInitialized());
    EXPECT_EQ(PropertySheet::GetGlobal(), nullptr);
    EXPECT_EQ(TexEnv::GetDefault(Quillan::kTexDim2D), nullptr);
    // The texture is still alive here, so the cleanup can take the global sheet's environments out
    // of its list through the installed calls.
    EXPECT_TRUE(texture.users.empty()) << "the global sheet's environments left the texture";
    EXPECT_EQ(FastPropertyName::InitByHash(hash), -1) << "property names cleared";
    EXPECT_EQ(ShaderKeywordMap::GetCount(), 0);
    // The tag's number outlives its name: asking for an old number after the cleanup gives a
    // placeholder text.
    EXPECT_STREQ(GetShaderTagName(tag), "<unknown tag>");
    EXPECT_EQ(Quillan::GetCurrentShaderName(), "");

    // Starting again after a cleanup is a full start-up: the limit of 200 is back at its initial
    // value, and the new global sheet has none of the old textures.
    Quillan::InitializeQuillanRuntime();
    EXPECT_EQ(Quillan::GetGlobalMaximumLOD(), INT_MAX);
    EXPECT_NE(PropertySheet::GetGlobal(), nullptr);
    EXPECT_TRUE(PropertySheet::GetGlobal()->GetTexEnvs().empty());
}
} // namespace
