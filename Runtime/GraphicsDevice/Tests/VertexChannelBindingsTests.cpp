/*
 * Checks how channel names become channel numbers and how a binding table pairs channels with
 * vertex inputs. Bind and Unbind change the pairs, and the tests then read the two masks, the
 * per-input lookup and the direct-mapping answer. The order of calls matters for equality, because
 * a channel once bound still counts after its input is unbound.
 */
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <gtest/gtest.h>

TEST(VertexChannelBindings, ChannelFromName)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {{"VERTEX", 0}, {"normal", 1}, {"Color", 2}, {"TEXCOORD", 3}, {"texcoord1", 4}, {"TANGENT", 5},
                 {"TEXCOORD2", -1}, {"", -1}, {"VERTEX ", -1}, {"tex\xC3\xA9", -1}};
    // Case is ignored but the whole name must match, so a trailing space fails. A bare TEXCOORD
    // means the first texture coordinate channel.
    for (const auto& c : cases)
        EXPECT_EQ(ShaderChannelFromName(c.name), c.channel) << c.name;
    EXPECT_EQ(ShaderChannelFromName(nullptr), -1);
}

TEST(VertexChannelBindings, DirectMappingHoldsOnlyForStandardPairs)
{
    VertexChannelBindings bindings;
    EXPECT_TRUE(bindings.IsDirectMapping());
    bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
    bindings.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    EXPECT_TRUE(bindings.IsDirectMapping());
    // The masks are indexed differently: inputs 1 and 5 set bits in this one, while their channels
    // 0 and 3 set bits in the other.
    EXPECT_EQ(bindings.GetInputMask(), (1u << 1) | (1u << 5));
    EXPECT_EQ(bindings.GetChannelMask(), (1u << 0) | (1u << 3));
    EXPECT_EQ(bindings.GetChannelOfInput(5), kShaderChannelTexCoord0);
    EXPECT_EQ(bindings.GetChannelOfInput(2), -1);

    bindings.Bind(kShaderChannelTangent, 8);
    EXPECT_FALSE(bindings.IsDirectMapping());
    // Unbinding the odd pair brings direct mapping back.
    bindings.Unbind(8);
    EXPECT_TRUE(bindings.IsDirectMapping());
    EXPECT_EQ(bindings.GetChannelOfInput(8), -1);
    EXPECT_EQ(bindings.GetInputMask(), (1u << 1) | (1u << 5));

    bindings.Bind(kShaderChannelTangent, kVertexInputTexCoord2);
    EXPECT_TRUE(bindings.IsDirectMapping());

    // Out-of-range inputs are ignored rather than written past the table.
    VertexChannelBindings copy = bindings;
    // The count is one past the last valid input, the nearest value that must be refused.
    bindings.Bind(kShaderChannelNormal, kVertexInputCount);
    bindings.Bind(kShaderChannelNormal, -3);
    bindings.Unbind(99);
    EXPECT_EQ(bindings, copy);
}

TEST(VertexChannelBindings, EqualityComparesMasksAndEveryInput)
{
    VertexChannelBindings a, b;
    a.Bind(kShaderChannelColor, kVertexInputColor);
    EXPECT_NE(a, b);
    b.Bind(kShaderChannelColor, kVertexInputColor);
    EXPECT_EQ(a, b);
    // From here b returns to the same pair as a by way of another channel. Unbinding clears the
    // input but leaves the normal channel in the channel mask.
    b.Unbind(kVertexInputColor);
    b.Bind(kShaderChannelNormal, kVertexInputColor);
    b.Unbind(kVertexInputColor);
    b.Bind(kShaderChannelColor, kVertexInputColor);
    // Same inputs, but b also used the normal channel once.
    EXPECT_NE(a, b);
}
