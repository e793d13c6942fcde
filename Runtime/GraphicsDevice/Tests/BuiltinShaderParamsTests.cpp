// The built-in parameter name tables and their hook-up to the property ids.
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <cstring>
#include <string>

// The expected indices are literals, so renumbering a table or dropping an alias fails a row here.
// The light rows fit blocks of eight in the vector table: colour from 0, position from 8, spot
// direction from 16, attenuation from 24. Position of light 2 is thus 8 + 2 = 10, and attenuation
// of light 7 is 24 + 7 = 31, just before the ambient colour at 32.
TEST(BuiltinShaderParams, LookupsFindCanonicalNamesAndAliases)
{
    struct Case
    {
        // The five lookups share this signature, which lets one loop drive them all.
        bool (*find)(const char*, int&);
        const char* name;
        int index; // -1: not found
    } cases[] = {
        {FindBuiltinVector, "orvel_LightColor0", 0},
        {FindBuiltinVector, "orvel_LightAtten7", 31},
        {FindBuiltinVector, "glstate_lightmodel_ambient", 32},
        {FindBuiltinVector, "white_TexelSize", 85},
        {FindBuiltinVector, "orvel_RandomRotation16_TexelSize", 100},
        {FindBuiltinVector, "_glesFFColor", 101},
        {FindBuiltinVector, "_glesTextureEnvColor7", 109},
        {FindBuiltinVector, "_glesFrontMaterial.shininess", 114},
        {FindBuiltinVector, "_glesFogParams", 117},
        {FindBuiltinVector, "glstate_light2_position", 10},
        {FindBuiltinVector, "glstate_light3_diffuse", 3},
        {FindBuiltinVector, "glstate_light1_attenuation", 25},
        {FindBuiltinVector, "glstate_light0_spotDirection", 16},
        {FindBuiltinVector, "glstate_light4_position", -1}, // aliases stop at light 3
        {FindBuiltinVector, "orvel_lightcolor0", -1}, // case-sensitive
        {FindBuiltinVector, "orvel_LightColor", -1}, // exact
        {FindBuiltinMatrix, "orvel_MatrixV", 0},
        {FindBuiltinMatrix, "glstate_matrix_projection", 1},
        {FindBuiltinMatrix, "_LightMatrix0", 14},
        {FindBuiltinMatrix, "orvel_World2Shadow0", 5},
        {FindBuiltinMatrix, "orvel_World2Shadow", 5},
        {FindBuiltinMatrix, "orvel_World2Shadow3", 8},
        {FindBuiltinTexture, "white", 0},
        {FindBuiltinTexture, "orvel_RandomRotation16", 13},
        {FindBuiltinTexture, "White", -1},
        {FindBuiltinInstanceMatrix, "glstate_matrix_mvp", 0},
        {FindBuiltinInstanceMatrix, "glstate_matrix_texture7", 13},
        {FindBuiltinInstanceMatrix, "_glesNormalMatrix", 14},
        {FindBuiltinInstanceVector, "orvel_Scale", 0},
        {FindBuiltinInstanceVector, "orvel_MatrixV", -1},
    };
    for (const Case& c : cases)
    {
        // Set afresh for each row, so that an index found by an earlier row cannot pass for this
        // one's.
        int index = -1;
        const bool found = c.find(c.name, index);
        EXPECT_EQ(found, c.index >= 0) << c.name;
        // The index is compared only after a hit; what a failed lookup leaves in it is not tested.
        if (found)
        {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    int index = 0;
    // A null name has to come back as not found.
    EXPECT_FALSE(FindBuiltinVector(nullptr, index));
}

// Goes from index to name and back. Two entries sharing a name would fail, since one name cannot
// lead back to both indices.
TEST(BuiltinShaderParams, NamesRoundTripThroughEveryTable)
{
    struct Table
    {
        const char* (*name)(int);
        bool (*find)(const char*, int&);
        int count;
    } tables[] = {{GetBuiltinVectorName, FindBuiltinVector, kShaderVecCount},
                  {GetBuiltinMatrixName, FindBuiltinMatrix, kShaderMatCount},
                  {GetBuiltinTextureName, FindBuiltinTexture, kShaderTexEnvCount},
                  {GetBuiltinInstanceMatrixName, FindBuiltinInstanceMatrix, kShaderInstanceMatCount},
                  {GetBuiltinInstanceVectorName, FindBuiltinInstanceVector, kShaderInstanceVecCount}};
    for (const Table& table : tables)
    {
        for (int i = 0; i < table.count; ++i)
        {
            const char* name = table.name(i);
            // Stops the test on a null name, because the lines below look the name up and print
            // it.
            ASSERT_NE(name, nullptr) << i;
            int index = -1;
            EXPECT_TRUE(table.find(name, index)) << name;
            EXPECT_EQ(index, i) << name;
        }
        // The first index past the end and -1 both give null, which also ties each count constant
        // to the length of its table.
        EXPECT_EQ(table.name(table.count), nullptr);
        EXPECT_EQ(table.name(-1), nullptr);
    }
    // Aliases resolve to their index; the name of that index is the canonical one.
    EXPECT_STREQ(GetBuiltinVectorName(10), "orvel_LightPosition2");
    // Index 5 is also what orvel_World2Shadow and orvel_World2Shadow0 resolve to above, yet
    // neither spelling comes back.
    EXPECT_STREQ(GetBuiltinMatrixName(5), "_World2Shadow");
}

// The top two bits of an id tell the table and the low bits hold the index in it: 0x40000000 for
// vectors, 0x80000000 for matrices, 0xC0000000 for textures. Matrix index 5 becomes 0x80000005,
// which is negative as a signed int, hence the casts to unsigned.
TEST(BuiltinShaderParams, PropertyIdsComeFromTheTables)
{
    // The tables are registered at start-up (the init callbacks of the test main).
    EXPECT_EQ(static_cast<uint32_t>(FastPropertyName("glstate_light2_position").index), 0x40000000u | 10u);
    EXPECT_EQ(static_cast<uint32_t>(FastPropertyName("orvel_World2Shadow0").index), 0x80000000u | 5u);
    EXPECT_EQ(static_cast<uint32_t>(FastPropertyName("bump").index), 0xC0000000u | 7u);
    // The reverse direction: a name is recovered from an id built by hand.
    EXPECT_STREQ(FastPropertyName::GetName(static_cast<int>(0x40000000u | 117u)), "_glesFogParams");
    EXPECT_STREQ(FastPropertyName::GetName(static_cast<int>(0x80000000u | 1u)), "glstate_matrix_projection");
    // Per-object parameters are not global built-ins: ordinary ids.
    EXPECT_LT(FastPropertyName("glstate_matrix_mvp").index, 0x40000000);
    // Together the two bounds rule out all three tables: vector ids start at 0x40000000, and
    // matrix and texture ids are negative when signed.
    EXPECT_GE(FastPropertyName("glstate_matrix_mvp").index, 0);
}
