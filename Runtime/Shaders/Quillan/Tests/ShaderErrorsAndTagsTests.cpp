// The error list of a shader's parse and build, and the ids of shader tag texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace
{
// Checks two small stores by what they hand back: the sorted, duplicate-free list of shader
// reports, and the table that gives tag texts small integer ids. The report tests fill a
// ShaderErrors and compare what it iterates; Listed flattens a record to one string such as "E 3
// bad blend factor", so order and content are compared together. The tag table is reached through
// free functions and outlives a test, so its fixture empties it before and after.
std::vector<std::string> Listed(const Quillan::ShaderErrors& errors)
{
    std::vector<std::string> listed;
    for (const Quillan::ShaderError& error : errors.GetErrors())
        listed.push_back((error.warning ? "W " : "E ") + std::to_string(error.line) + " " + error.message);
    return listed;
}

TEST(ShaderErrorsTest, ErrorsComeFirstThenByLineThenByTextAndExactRepeatsAreDropped)
{
    Quillan::ShaderErrors errors;
    errors.AddError("unknown keyword", 7, false);
    errors.AddError("fallback 'X' not found", 0, true);
    errors.AddError("shader has no subshader", -1, false);
    errors.AddError("unknown keyword", 7, true);  // same text as a warning: a second record
    errors.AddError("bad blend factor", 3, false);
    errors.AddError("Bad blend factor", 3, false); // byte-wise: 'B' before 'b'
    errors.AddError("unknown keyword", 7, false);  // the same report again
    errors.AddError("unused pass", 3, true);

    // Eight reports leave seven records. The warning flag is compared first, then the line as a
    // signed number, so -1 leads the errors and 0 leads the warnings.
    const std::vector<std::string> expected = {
        "E -1 shader has no subshader", "E 3 Bad blend factor", "E 3 bad blend factor", "E 7 unknown keyword",
        "W 0 fallback 'X' not found",   "W 3 unused pass",      "W 7 unknown keyword",
    };
    EXPECT_EQ(Listed(errors), expected);
    EXPECT_TRUE(errors.HasErrors());

    errors.Clear();
    EXPECT_TRUE(errors.IsEmpty());
    EXPECT_FALSE(errors.HasErrors());
}

TEST(ShaderErrorsTest, OnlyAnErrorMakesTheShaderUnbuildable)
{
    Quillan::ShaderErrors errors;
    errors.AddError("first warning", 2, true);
    errors.AddError("second warning", -1, true);
    EXPECT_FALSE(errors.HasErrors()) << "warnings alone do not stop a build";
    errors.AddError("the error", 9, false);
    EXPECT_TRUE(errors.HasErrors());
    // The count covers warnings as well: two of them plus the one error.
    EXPECT_EQ(errors.GetCount(), 3u);
}

class ShaderTagIDsTest : public ::testing::Test
{
protected:
    // The tests assert literal ids, which hold only when the table starts empty.
    void SetUp() override { CleanupShaderTagIDs(); }
    void TearDown() override { CleanupShaderTagIDs(); }
};

TEST_F(ShaderTagIDsTest, TextsGetIdsInOrderFirstSeenAndCaseOfAsciiLettersIsIgnored)
{
    EXPECT_EQ(ShaderTagIDFromName("Opaque"), 0);
    EXPECT_EQ(ShaderTagIDFromName("Queue"), 1);
    EXPECT_EQ(ShaderTagIDFromName("RenderType"), 2);

    struct Case
    {
        const char* text;
        int id;
    };
    // The order of these rows matters. The first six texts are known and add nothing; the last
    // four are new and take ids 3 to 6 in turn.
    const Case cases[] = {
        {"OPAQUE", 0}, {"opaque", 0}, {"oPaQuE", 0}, {"QUEUE", 1}, {"queue", 1}, {"rendertype", 2},
        {"Opaque ", 3}, // a trailing space is another text
        {"\xC4queue", 4}, {"\xE4queue", 5}, // bytes beyond ASCII are not folded
        {"", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderTagIDFromName(c.text), c.id) << '"' << c.text << '"';

    EXPECT_STREQ(GetShaderTagName(0), "Opaque") << "the text is kept as it was first seen";
    EXPECT_STREQ(GetShaderTagName(2), "RenderType");
    EXPECT_STREQ(GetShaderTagName(6), "");
    // Ids 0 to 6 have been given out, so 7 is the first one past the end.
    EXPECT_STREQ(GetShaderTagName(7), "<unknown tag>");
    EXPECT_STREQ(GetShaderTagName(-1), "<unknown tag>");
}

TEST_F(ShaderTagIDsTest, CleanupForgetsEveryTextAndIdsStartAgain)
{
    EXPECT_EQ(ShaderTagIDFromName("LightMode"), 0);
    EXPECT_EQ(ShaderTagIDFromName("ForwardBase"), 1);
    CleanupShaderTagIDs();
    EXPECT_STREQ(GetShaderTagName(1), "<unknown tag>");
    // This text had id 1 before the cleanup. Now it is the first one seen, so it takes 0 and its
    // new spelling is the one kept.
    EXPECT_EQ(ShaderTagIDFromName("FORWARDBASE"), 0);
    EXPECT_STREQ(GetShaderTagName(0), "FORWARDBASE");
}
} // namespace
