#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"

#include <cmath>
#include <cstring>

bool IsGlslSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace
{
size_t SkipSpace(const std::string& text, size_t position)
{
    while (position < text.size() && IsGlslSpace(text[position]))
        ++position;
    return position;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Declarations added at the top of each text, by [room][in/out].
struct FogDeclarations
{
    const char* vertex;
    const char* fragment;
};

constexpr FogDeclarations kDeclarations[2][2] = {
    // No room: one float varying; the fragment stage reads the fog colour.
    {{"uniform highp vec4 _orvel_FogParams;\nvarying lowp float _orvel_FogVar;\n",
      "uniform lowp vec4 _orvel_FogColor;\nvarying lowp float _orvel_FogVar;\n"},
     {"uniform highp vec4 _orvel_FogParams;\nout lowp float _orvel_FogVar;\n",
      "uniform lowp vec4 _orvel_FogColor;\nin lowp float _orvel_FogVar;\n"}},
    // Room: the vertex stage premultiplies the fog colour.
    {{"uniform highp vec4 _orvel_FogParams;\nuniform lowp vec4 _orvel_FogColor;\n"
      "varying lowp vec4 _orvel_FogColorPreMul;\nvarying lowp vec4 _orvel_FogVar;\n",
      "varying lowp vec4 _orvel_FogColorPreMul;\nvarying lowp vec4 _orvel_FogVar;\n"},
     {"uniform highp vec4 _orvel_FogParams;\nuniform lowp vec4 _orvel_FogColor;\n"
      "out lowp vec4 _orvel_FogColorPreMul;\nout lowp vec4 _orvel_FogVar;\n",
      "in lowp vec4 _orvel_FogColorPreMul;\nin lowp vec4 _orvel_FogVar;\n"}},
};

// Vertex code inserted behind the gl_Position statement, by mode 1..3 and [room].
constexpr const char* kFogCode[3][2] = {
    {"  _orvel_FogVar = clamp (_orvel_FogParams.z * gl_Position.z + _orvel_FogParams.w, 0.0, 1.0);\n",
     "  _orvel_FogVar = vec4(clamp (_orvel_FogParams.z * gl_Position.z + _orvel_FogParams.w, 0.0, 1.0)); "
     "_orvel_FogVar.a = 1.0;\n"
     "  _orvel_FogColorPreMul = _orvel_FogColor * (vec4(1.0)-_orvel_FogVar);\n"},
    {"  float _patchFog = _orvel_FogParams.y * gl_Position.z;\n"
     "  _orvel_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _orvel_FogParams.y * gl_Position.z;\n"
     "  _orvel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _orvel_FogVar.a = 1.0;\n"
     "  _orvel_FogColorPreMul = _orvel_FogColor * (vec4(1.0)-_orvel_FogVar);\n"},
    {"  float _patchFog = _orvel_FogParams.x * gl_Position.z;\n"
     "  _patchFog = _patchFog * _patchFog;\n"
     "  _orvel_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _orvel_FogParams.x * gl_Position.z;\n"
     "  _patchFog = _patchFog * _patchFog;\n"
     "  _orvel_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _orvel_FogVar.a = 1.0;\n"
     "  _orvel_FogColorPreMul = _orvel_FogColor * (vec4(1.0)-_orvel_FogVar);\n"},
};

constexpr const char* kFragmentOutputs[] = {"gl_FragData[0]", "gl_FragColor", "_glesFragData[0]", "_glesFragColor"};
constexpr const char* kPatchColor = "_patchFragColor";
} // namespace

int GetGlslVersion(const std::string& text)
{
    size_t position = SkipSpace(text, 0);
    if (position >= text.size() || text[position] != '#')
        return 0;
    position = SkipSpace(text, position + 1);
    if (text.compare(position, 7, "version") != 0)
        return 0;
    position = SkipSpace(text, position + 7);
    int version = 0;
    // Versions have three digits; the cap keeps a hostile run of digits from overflowing.
    while (position < text.size() && IsDigit(text[position]) && version < 100000)
        version = version * 10 + (text[position++] - '0');
    return version;
}

size_t SkipPreprocessorAndSpace(const std::string& text, size_t position)
{
    for (;;)
    {
        position = SkipSpace(text, position);
        if (position >= text.size() || text[position] != '#')
            return position;
        const size_t lineEnd = text.find('\n', position);
        if (lineEnd == std::string::npos)
            return text.size();
        position = lineEnd + 1;
    }
}

void ReplaceAll(std::string& text, const std::string& needle, const std::string& replacement, size_t from)
{
    if (needle.empty())
        return;
    size_t position = text.find(needle, from);
    while (position != std::string::npos)
    {
        text.replace(position, needle.size(), replacement);
        position = text.find(needle, position + replacement.size());
    }
}

bool HasRoomForFogVaryings(const std::string& vertexText, int maxVaryingVectors)
{
    int count = 0;
    for (size_t position = vertexText.find("varying "); position != std::string::npos;
         position = vertexText.find("varying ", position + 1))
        ++count;
    return 2 + count <= maxVaryingVectors;
}

bool PatchFog(std::string& vertexText, std::string& fragmentText, int fogMode, bool roomForTwoVaryings)
{
    const size_t vertexTop = SkipPreprocessorAndSpace(vertexText, 0);
    const size_t fragmentTop = SkipPreprocessorAndSpace(fragmentText, 0);
    const int version = GetGlslVersion(roomForTwoVaryings ? vertexText : fragmentText);
    const FogDeclarations& declarations = kDeclarations[roomForTwoVaryings ? 1 : 0][version > 149 ? 1 : 0];
    vertexText.insert(vertexTop, declarations.vertex);
    fragmentText.insert(fragmentTop, declarations.fragment);

    // The fog factor follows the statement that assigns gl_Position.
    const size_t positionWrite = vertexText.find("gl_Position");
    if (positionWrite == std::string::npos)
        return false;
    size_t insertAt = vertexText.find(';', positionWrite);
    if (insertAt == std::string::npos)
        return false;
    ++insertAt;
    while (insertAt < vertexText.size() && (vertexText[insertAt] == '\n' || vertexText[insertAt] == '\r'))
        ++insertAt;
    if (insertAt >= vertexText.size())
        return false;
    if (fogMode >= 1 && fogMode <= 3)
        vertexText.insert(insertAt, kFogCode[fogMode - 1][roomForTwoVaryings ? 1 : 0]);

    const char* output = nullptr;
    for (const char* candidate : kFragmentOutputs)
    {
        if (fragmentText.find(candidate) != std::string::npos)
        {
            output = candidate;
            break;
        }
    }
    if (output == nullptr)
        return false;

    const size_t mainName = fragmentText.find("main");
    if (mainName == std::string::npos)
        return false;
    const size_t mainBrace = fragmentText.find('{', mainName);
    if (mainBrace == std::string::npos)
        return false;
    fragmentText.insert(mainBrace + 1, "\nlowp vec4 _patchFragColor;\n");
    ReplaceAll(fragmentText, output, kPatchColor, mainBrace + 1);

    // The blend goes in front of the final '}'. When the brace stands on its own line the text
    // goes in front of that line feed, so the usual "...;\n}" keeps its shape; in compact text
    // ("...c;}") it goes right at the brace, never inside the last statement.
    size_t closing = fragmentText.rfind('}');
    if (closing == std::string::npos || closing <= mainBrace)
        return false;
    if (closing > 0 && fragmentText[closing - 1] == '\n')
        --closing;
    std::string blend;
    if (roomForTwoVaryings)
        blend = std::string("\n  ") + output + " = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n";
    else
        blend = std::string("\n  _patchFragColor.rgb = mix (_orvel_FogColor.rgb, _patchFragColor.rgb, _orvel_FogVar); ") +
                output + " = _patchFragColor;\n";
    fragmentText.insert(closing, blend);
    return true;
}

void CalculateFogParams(int fogMode, float start, float end, float density, float outParams[4])
{
    outParams[0] = density * 1.2011224f;
    outParams[1] = density * 1.442695f;
    outParams[2] = 0.0f;
    outParams[3] = 0.0f;
    const float range = end - start;
    if (fogMode == 1 && std::fabs(range) > 0.0001f)
    {
        outParams[2] = -1.0f / range;
        outParams[3] = end / range;
    }
}
