/*
 * Records which mesh channel feeds each shader input, in a per-input table with two bit masks, and
 * tracks whether the pairs are standard. Bind can only clear that flag, while Unbind recomputes it
 * from the remaining pairs through UpdateDirectMapping. Both judge pairs with IsStandardPair.
 */
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <cstring>
#include <string>

int ShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return kShaderChannelNone;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The index here is the channel returned, so the order must match ShaderChannel: "TexCoord1"
    // gives 4, while "TEXCOORD0" matches no entry and gives -1.
    static const char* const kNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (upper == kNames[channel])
            return channel;
    return kShaderChannelNone;
}

VertexChannelBindings::VertexChannelBindings()
{
    // A byte fill yields -1 per element only because the elements are int8_t.
    std::memset(m_ChannelOfInput, -1, sizeof(m_ChannelOfInput));
}

bool VertexChannelBindings::IsStandardPair(int channel, int input)
{
    switch (channel)
    {
    case kShaderChannelVertex: return input == kVertexInputVertex;
    case kShaderChannelNormal: return input == kVertexInputNormal;
    case kShaderChannelColor: return input == kVertexInputColor;
    case kShaderChannelTexCoord0: return input == kVertexInputTexCoord0;
    case kShaderChannelTexCoord1: return input == kVertexInputTexCoord1;
    case kShaderChannelTangent: return input == kVertexInputTexCoord2;
    default: return false;
    }
}

void VertexChannelBindings::Bind(int channel, int input)
{
    if (input < 0 || input >= kVertexInputCount)
        return;
    if (input != kVertexInputNone)
    {
        m_ChannelOfInput[input] = static_cast<int8_t>(channel);
        m_InputMask |= 1u << input;
    }
    // A channel of -1 must not reach the shift, which would be undefined.
    if (channel >= 0 && channel < 32)
        m_ChannelMask |= 1u << channel;
    // Input 0 belongs to no standard pair, so binding to it clears the flag too.
    if (m_DirectMapping)
        m_DirectMapping = IsStandardPair(channel, input);
}

void VertexChannelBindings::Unbind(int input)
{
    if (input < 0 || input >= kVertexInputCount)
        return;
    m_InputMask &= ~(1u << input);
    // operator== compares the whole table, so a stale channel here would make equal bindings
    // differ.
    m_ChannelOfInput[input] = -1;
    UpdateDirectMapping();
}

void VertexChannelBindings::UpdateDirectMapping()
{
    m_DirectMapping = true;
    for (int input = 0; input < kVertexInputCount; ++input)
    {
        if ((m_InputMask & (1u << input)) == 0)
            continue;
        if (!IsStandardPair(m_ChannelOfInput[input], input))
        {
            m_DirectMapping = false;
            return;
        }
    }
}

bool VertexChannelBindings::operator==(const VertexChannelBindings& other) const
{
    // The direct mapping flag takes no part in equality.
    return m_InputMask == other.m_InputMask && m_ChannelMask == other.m_ChannelMask &&
           std::memcmp(m_ChannelOfInput, other.m_ChannelOfInput, sizeof(m_ChannelOfInput)) == 0;
}
