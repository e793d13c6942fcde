#pragma once
// VertexChannelBindings: which mesh vertex channel feeds which shader vertex input of a program.
// directMapping stays true while every bound pair is a standard one (position 1, colour 2,
// normal 3, first texture coordinate 5, second 6, tangent 7), which lets the draw paths feed the
// mesh's layout as it is.

#include <cstdint>

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTangent = 5,
    kShaderChannelCount = 6
};

// Shader vertex inputs (29; 0 is none).
enum VertexInput : int32_t
{
    kVertexInputNone = 0,
    kVertexInputVertex = 1,
    kVertexInputColor = 2,
    kVertexInputNormal = 3,
    kVertexInputUnused = 4,
    kVertexInputTexCoord0 = 5,
    kVertexInputTexCoord1 = 6,
    kVertexInputTexCoord2 = 7, // also where a tangent goes in the standard layout
    kVertexInputCount = 29
};

// The channel of a semantic name, upper-cased (ASCII letters only) and compared with "VERTEX",
// "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"; -1 for anything else (and for null).
int ShaderChannelFromName(const char* name);

class VertexChannelBindings
{
public:
    VertexChannelBindings();

    // Binds channel to input (input 0 only records the channel as used). Inputs outside 0..28 are
    // ignored; mask bits are set only for values below 32.
    void Bind(int channel, int input);
    void Unbind(int input);
    // Recomputes directMapping from the bound pairs.
    void UpdateDirectMapping();

    static bool IsStandardPair(int channel, int input);

    bool operator==(const VertexChannelBindings& other) const;
    bool operator!=(const VertexChannelBindings& other) const { return !(*this == other); }

    uint32_t GetInputMask() const { return m_InputMask; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    int GetChannelOfInput(int input) const { return input >= 0 && input < kVertexInputCount ? m_ChannelOfInput[input] : -1; }
    bool IsDirectMapping() const { return m_DirectMapping; }

private:
    uint32_t m_InputMask = 0;
    uint32_t m_ChannelMask = 0;
    int8_t m_ChannelOfInput[kVertexInputCount];
    bool m_DirectMapping = true;
};
