// Shader property ids: ordinary and built-in ranges, names of ids, name hashes, the end of the
// ordinary range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
// Stand-in device tables: vector 0 with an alias, vector 117, matrix 1, texture 7.
int FindVector(const char* name)
{
    // Both names give number 0, while VectorName can answer only one name for a number. That is
    // how the tests tell the canonical name from the name that was asked for.
    if (std::strcmp(name, "orvel_LightColor0") == 0 || std::strcmp(name, "glstate_light0_diffuse") == 0)
        return 0;
    return std::strcmp(name, "_glesFogParams") == 0 ? 117 : -1;
}
int FindMatrix(const char* name) { return std::strcmp(name, "glstate_matrix_projection") == 0 ? 1 : -1; }
int FindTexture(const char* name) { return std::strcmp(name, "bump") == 0 ? 7 : -1; }
// A number outside the table gives null, which GetName turns into "<noninit>".
const char* VectorName(int number) { return number == 0 ? "orvel_LightColor0" : number == 117 ? "_glesFogParams" : nullptr; }
const char* MatrixName(int number) { return number == 1 ? "glstate_matrix_projection" : nullptr; }
const char* TextureName(int number) { return number == 7 ? "bump" : nullptr; }

class FastPropertyNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The map has to go before names are looked up against the new tables: a stored name keeps
        // its id. Had "bump" been stored as an ordinary name earlier, Init would find that entry
        // and never ask FindTexture.
        FastPropertyName::CleanupNameMap();
        BuiltinShaderParameters tables;
        tables.findVector = FindVector;
        tables.findMatrix = FindMatrix;
        tables.findTexture = FindTexture;
        tables.vectorName = VectorName;
        tables.matrixName = MatrixName;
        tables.textureName = TextureName;
        // The tables are copied, so the local variable may end with this method.
        SetBuiltinShaderParameters(&tables);
    }
    void TearDown() override
    {
        SetBuiltinShaderParameters(nullptr);
        FastPropertyName::CleanupNameMap();
    }
};

// Runs without the fixture because the hash uses neither the name map nor the device tables.
TEST(PropertyNameHashTest, IsTheCrc32OfTheNameWithTheTopFourBitsCleared)
{
    // Expected values: zlib's crc32 of the bytes, & 0x0FFFFFFF.
    struct Case
    {
        const char* name;
        uint32_t hash;
    };
    const Case cases[] = {
        {"_MainTex", 225084361u},     // crc 0x6D6A83C9
        {"_Color", 229608305u},       // crc 0x2DAF8B71
        {"123456789", 0x0BF43926u},   // the check value 0xCBF43926: its top bits go
        {"_Prop3985819", 0x0FC87D9Au}, // crc 0xCFC87D9A
        {"_Prop4420602", 0x0FC87D9Au}, // crc 0x4FC87D9A: the same 28 bits
        {"", 0u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputePropertyNameHash(c.name), c.hash) << c.name;
        // The largest possible hash is 0x0FFFFFFF, so it stays non-negative when it is held in a
        // signed int.
        EXPECT_GE(static_cast<int32_t>(ComputePropertyNameHash(c.name)), 0) << c.name;
    }
}

TEST_F(FastPropertyNameTest, OrdinaryNamesCountUpAndBuiltinNamesGetTheirRangesWithCanonicalNames)
{
    const int color = FastPropertyName("_Color").index;
    const int mainTex = FastPropertyName("_MainTex").index;
    EXPECT_GE(color, 0);
    EXPECT_EQ(mainTex, color + 1);
    EXPECT_EQ(FastPropertyName("_Color").index, color);
    EXPECT_STREQ(FastPropertyName::GetName(mainTex), "_MainTex");

    struct Case
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    };
    const Case builtins[] = {
        {"orvel_LightColor0", 0x40000000u, "orvel_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "orvel_LightColor0"}, // an alias
        {"_glesFogParams", 0x40000000u | 117u, "_glesFogParams"},
        {"glstate_matrix_projection", 0x80000001u, "glstate_matrix_projection"},
        {"bump", 0xC0000007u, "bump"},
    };
    for (const Case& c : builtins)
    {
        const int id = FastPropertyName().Init(c.name);
        EXPECT_EQ(static_cast<uint32_t>(id), c.id) << c.name;
        EXPECT_STREQ(FastPropertyName::GetName(id), c.canonical) << c.name;
    }
    EXPECT_EQ(FastPropertyName("_Offset").index, mainTex + 1) << "built-in names take no ordinary id";

    const int neverHandedOut[] = {-1, mainTex + 2, 0x3FFFFFFF, static_cast<int>(0x40000005u),
                                  static_cast<int>(0x80000002u), static_cast<int>(0xC0000000u)};
    for (const int id : neverHandedOut)
        EXPECT_STREQ(FastPropertyName::GetName(id), "<noninit>") << std::hex << id;
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    EXPECT_FALSE(FastPropertyName().IsValid());
}

TEST_F(FastPropertyNameTest, HashLookupTakesTheLastMatchInNameOrderAndCleanupKeepsTheCounter)
{
    // SetUp removed the map and InitByHash does not create one; the first Init below does.
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("_Color")), -1) << "no map yet";
    // The larger name is registered first on purpose: '4' sorts after '3', so a look-up that
    // simply took the newest match would answer the other id.
    const int later = FastPropertyName("_Prop4420602").index;
    const int earlier = FastPropertyName("_Prop3985819").index;
    const int color = FastPropertyName("_Color").index;
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("_Color")), color);
    EXPECT_EQ(FastPropertyName::InitByHash(0x0FC87D9Au), later)
        << "both names hash alike; the last in name order wins, not the last one seen (" << earlier << ")";
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("never seen")), -1);
    const int bump = FastPropertyName("bump").index;
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("bump")), bump) << "built-in ids too";

    FastPropertyName::CleanupNameMap();
    EXPECT_STREQ(FastPropertyName::GetName(color), "<noninit>");
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("_Color")), -1);
    // With the first name at n, _Color got n + 2; "bump" took no ordinary id, so _Color now gets n
    // + 3.
    EXPECT_GT(FastPropertyName("_Color").index, earlier) << "a name seen again after a clean-up gets a new id";
}

TEST_F(FastPropertyNameTest, TheOrdinaryRangeEndsWithAnErrorInsteadOfRunningIntoTheBuiltinRanges)
{
    // The counter is shared by the whole process, so it is put back at the end; otherwise later
    // tests would find the range full.
    const int saved = FastPropertyName::GetNextOrdinaryIDForTests();
    FastPropertyName::SetNextOrdinaryIDForTests(0x3FFFFFFE);
    EXPECT_EQ(FastPropertyName("_NextToLast").index, 0x3FFFFFFE);
    EXPECT_EQ(FastPropertyName("_Last").index, 0x3FFFFFFF);
    {
        CapturedReports reports;
        // After _Last the counter stands at 0x40000000, which is above kIndexMask, so ChooseID
        // reports and hands nothing out.
        EXPECT_EQ(FastPropertyName("_OneTooMany").index, -1);
        EXPECT_TRUE(reports.Contains("_OneTooMany")) << reports.Text();
        // A refused name is not stored, so this second Init goes through ChooseID again.
        EXPECT_EQ(FastPropertyName("_OneTooMany").index, -1) << "still no id, and no built-in one";
        EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("_OneTooMany")), -1);
        EXPECT_EQ(static_cast<uint32_t>(FastPropertyName("bump").index), 0xC0000007u) << "built-in names still get theirs";
        EXPECT_EQ(FastPropertyName("_Last").index, 0x3FFFFFFF) << "names held keep their ids";
    }
    EXPECT_STREQ(FastPropertyName::GetName(0x3FFFFFFF), "_Last");
    FastPropertyName::SetNextOrdinaryIDForTests(saved);
}
} // namespace
