// Property blocks: record shapes and values, the replace operations with their shape check, and
// colours in the linear colour space.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr const char* kShapeError = "The material property is different from already stored property.";

// A null pointer becomes an empty vector, so a look-up that found nothing fails as a readable
// mismatch against the expected values instead of crashing the test.
std::vector<float> Values(const float* values, int count) { return values != nullptr ? std::vector<float>(values, values + count) : std::vector<float>(); }

TEST(ShaderPropertyBlockTest, RecordsKeepTheirShapesAndTheFirstOfAnIdIsFound)
{
    ShaderPropertyBlock block;
    const float vector[4] = {1, 2, 3, 4};
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // Both records of id 7 stay in the block, and the look-up further down returns the value of
    // the earlier one, 0.5.
    block.AddPropertyFloat(7, 0.5f);
    block.AddPropertyFloat(7, 0.75f);
    block.AddPropertyVector(8, vector);
    block.AddPropertyMatrix(9, matrix);
    block.AddPropertyTexture(10, 4, 123456789);

    ASSERT_EQ(block.GetRecords().size(), 5u) << "a repeated add makes a second record";
    EXPECT_EQ(*block.GetFloat(7), 0.5f);
    EXPECT_EQ(Values(block.GetVector(8), 4), Values(vector, 4));
    EXPECT_EQ(Values(block.FindProperty(9, 4, 4), 16), Values(matrix, 16));
    EXPECT_EQ(block.GetFloat(8), nullptr) << "the shape is part of the look-up";
    // Values are packed in the order of the adds: the floats at 0 and 1, the vector at 2 to 5, the
    // matrix at 6 to 21 and the texture at 22, which makes 23 floats.
    EXPECT_EQ(block.GetValues().size(), 1u + 1u + 4u + 16u + 1u);
    const MaterialPropertyRecord& texture = block.GetRecords()[4];
    EXPECT_EQ(texture.texDimension, 4);
    int32_t id = 0;
    // The slot is typed float but holds an integer's bits, hence the memcpy. Converted to a float,
    // 123456789 would come back as 123456792.
    std::memcpy(&id, &block.GetValues()[size_t(texture.offset)], sizeof(id));
    EXPECT_EQ(id, 123456789) << "the texture id's bits, not a rounded float";
    // Offsets count floats, not bytes: the vector follows two one-float records.
    EXPECT_EQ(block.GetRecords()[2].offset, 2);

    CapturedReports reports;
    // Five columns, then a last argument one past what 16 bits hold. The source array has only
    // four floats, so the refusal has to come before any value is read. The view's counts below,
    // still 5 and 23, show that neither call left a partial record.
    block.AddProperty(11, vector, 1, 5, 1);
    block.AddProperty(11, vector, 1, 4, 0x10000);
    EXPECT_EQ(reports.Console().size(), 2u) << "shapes the device's record cannot hold";
    EXPECT_TRUE(reports.Contains("cannot be stored")) << reports.Text();
    const MaterialPropertyBlockView view = block.GetView();
    EXPECT_EQ(view.recordCount, 5);
    EXPECT_EQ(view.valueCount, 23);
    // The view points into the block's own storage, so it must be taken again after an add that
    // may move that storage.
    EXPECT_EQ(view.values, block.GetValues().data());
}

TEST(ShaderPropertyBlockTest, ReplaceWritesInPlaceAppendsWhenMissingAndRefusesOtherShapes)
{
    CapturedReports reports;
    ShaderPropertyBlock block;
    // The arguments after the value are the column count and the column to write. Id 1 does not
    // exist yet, so a zero-filled record of four is appended and 0.5 goes to column 2.
    block.ReplacePartialFloatProperty(1, 0.5f, 4, 2);
    EXPECT_EQ(Values(block.GetVector(1), 4), (std::vector<float>{0, 0, 0.5f, 0}));
    block.ReplacePartialFloatProperty(1, 0.25f, 4, 0);
    EXPECT_EQ(Values(block.GetVector(1), 4), (std::vector<float>{0.25f, 0, 0.5f, 0}));
    block.ReplacePropertyFloat(2, 3.0f);
    block.ReplacePropertyFloat(2, 4.0f);
    EXPECT_EQ(*block.GetFloat(2), 4.0f);
    block.ReplacePropertyTexture(3, 2, 11);
    block.ReplacePropertyTexture(3, 4, 12);
    EXPECT_EQ(block.GetRecords().back().texDimension, 4) << "both the id and the dimension";
    int32_t id = 0;
    std::memcpy(&id, block.FindProperty(3, 1, 1), sizeof(id));
    EXPECT_EQ(id, 12);
    const float vector[4] = {9, 8, 7, 6};
    block.ReplacePropertyVector(1, vector);
    EXPECT_EQ(Values(block.GetVector(1), 4), Values(vector, 4));
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();

    // Another shape, or an index outside the record: the error, and the block as it was.
    const std::vector<float> before = block.GetValues();
    const size_t records = block.GetRecords().size();
    block.ReplacePropertyFloat(1, 5.0f);           // a float onto the vector
    block.ReplacePropertyVector(2, vector);        // a vector onto the float
    block.ReplacePropertyTexture(1, 2, 13);        // a texture onto the vector
    block.ReplacePartialFloatProperty(1, 5.0f, 3, 0); // three columns onto four
    block.ReplacePartialFloatProperty(1, 5.0f, 4, 4); // past the last column
    block.ReplacePartialFloatProperty(2, 5.0f, 1, -1);
    // Id 9 has no record, so there is no stored shape to compare with. The column index must be
    // checked before anything is appended, or the record count below would grow.
    block.ReplacePartialFloatProperty(9, 5.0f, 2, 2); // a new record would be written past its end
    EXPECT_EQ(block.GetValues(), before);
    EXPECT_EQ(block.GetRecords().size(), records);
    const auto lines = reports.Console();
    ASSERT_EQ(lines.size(), 7u) << reports.Text();
    for (const auto& line : lines)
        EXPECT_NE(line.text.find(kShapeError), std::string::npos) << line.text;
}

TEST(ShaderPropertyBlockTest, ColoursAreStoredLinearAndReadBackInGammaSpace)
{
    // Static, because the colour space code is handed a pointer to it.
    static const ColorSpaceSources linear = {[](int32_t& out) {
                                                 out = kLinearColorSpace;
                                                 return true;
                                             },
                                             [] { return true; }};
    SetColorSpaceSources(&linear);
    ShaderPropertyBlock block;
    block.AddPropertyColor(1, ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    const float* stored = block.GetVector(1);
    EXPECT_NEAR(stored[0], GammaToLinearSpace(0.5f), 1e-6f);
    // Only red, green and blue are converted; alpha is stored as given.
    EXPECT_EQ(stored[3], 0.5f);
    ColorRGBAf read;
    ASSERT_TRUE(block.GetColor(1, read));
    EXPECT_NEAR(read.r, 0.5f, 1e-3f);
    EXPECT_NEAR(read.g, 0.25f, 1e-3f);
    EXPECT_NEAR(read.b, 1.0f, 1e-3f);
    EXPECT_EQ(read.a, 0.5f);
    // Column 3 is alpha, yet it is converted here, unlike in AddPropertyColor: the partial form
    // treats its value alike whatever column it goes to.
    block.ReplacePartialColorProperty(1, 0.5f, 4, 3);
    EXPECT_NEAR(block.GetVector(1)[3], GammaToLinearSpace(0.5f), 1e-6f) << "the partial form converts its one value";
    EXPECT_FALSE(block.GetColor(2, read));
    // The sources are global, so they are reset both for the gamma check below and for tests that
    // run later.
    SetColorSpaceSources(nullptr);

    block.AddPropertyColor(3, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(block.GetVector(3)[0], 0.5f) << "gamma space stores as given";
}
} // namespace
