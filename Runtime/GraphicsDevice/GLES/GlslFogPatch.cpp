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

bool IsGlslNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// The tokens of a GLSL text outside comments and preprocessor lines: identifiers and numbers
// whole, every other character alone.
class GlslTokens
{
public:
    explicit GlslTokens(const std::string& text) : m_Text(text) {}

    // The next token, or an empty one at the end of the text.
    std::string Next()
    {
        SkipIgnored();
        if (m_Position >= m_Text.size())
            return std::string();
        const size_t start = m_Position;
        if (IsGlslNameChar(m_Text[m_Position]))
            while (m_Position < m_Text.size() && IsGlslNameChar(m_Text[m_Position]))
                ++m_Position;
        else
            ++m_Position;
        return m_Text.substr(start, m_Position - start);
    }

private:
    void SkipIgnored()
    {
        bool lineStart = m_Position == 0 || m_Text[m_Position - 1] == '\n';
        while (m_Position < m_Text.size())
        {
            const char c = m_Text[m_Position];
            if (IsGlslSpace(c))
            {
                lineStart = lineStart || c == '\n';
                ++m_Position;
            }
            else if (c == '#' && lineStart)
            {
                // A directive runs to the end of its line, continued lines included.
                while (m_Position < m_Text.size() && m_Text[m_Position] != '\n')
                    m_Position += m_Text[m_Position] == '\\' ? 2 : 1;
            }
            else if (m_Text.compare(m_Position, 2, "//") == 0)
            {
                const size_t end = m_Text.find('\n', m_Position);
                m_Position = end == std::string::npos ? m_Text.size() : end;
            }
            else if (m_Text.compare(m_Position, 2, "/*") == 0)
            {
                const size_t end = m_Text.find("*/", m_Position + 2);
                m_Position = end == std::string::npos ? m_Text.size() : end + 2;
            }
            else
                return;
        }
    }

    const std::string& m_Text;
    size_t m_Position = 0;
};

bool IsPrecision(const std::string& token)
{
    return token == "lowp" || token == "mediump" || token == "highp";
}

// The colour output a GLSL ES 3.00 fragment text declares for the first colour attachment: the
// first file-scope "out" declaration whose location is 0 or not given. Its name, with "[0]" when
// it is an array; empty when there is none or it is not a vec4 (an integer or narrower output
// cannot be blended towards the fog colour).
std::string FindDeclaredColourOutput(const std::string& text)
{
    GlslTokens tokens(text);
    // Function bodies and parameter lists ("out" parameters) are not file scope.
    int braceDepth = 0;
    int parenDepth = 0;
    int location = -1; // of the layout qualifier of the declaration being read
    for (std::string token = tokens.Next(); !token.empty(); token = tokens.Next())
    {
        if (token == "{")
            ++braceDepth;
        else if (token == "}")
            braceDepth = braceDepth > 0 ? braceDepth - 1 : 0;
        else if (token == "(")
            ++parenDepth;
        else if (token == ")")
            parenDepth = parenDepth > 0 ? parenDepth - 1 : 0;
        else if (token == ";")
            location = -1;
        if (braceDepth != 0 || parenDepth != 0)
            continue;
        if (token == "layout")
        {
            // layout ( qualifier [= value] , ... )
            if (tokens.Next() != "(")
                return std::string();
            for (token = tokens.Next(); !token.empty() && token != ")"; token = tokens.Next())
            {
                if (token != "location")
                    continue;
                if (tokens.Next() != "=")
                    return std::string();
                const std::string value = tokens.Next();
                if (value.empty() || !IsDigit(value[0]) || value.size() > 4)
                    return std::string();
                location = std::stoi(value);
            }
            continue;
        }
        if (token != "out")
            continue;
        std::string type = tokens.Next();
        if (IsPrecision(type))
            type = tokens.Next();
        const std::string name = tokens.Next();
        if (name.empty() || !IsGlslNameChar(name[0]) || IsDigit(name[0]))
            return std::string();
        const std::string after = tokens.Next();
        if (location > 0)
        {
            location = after == ";" ? -1 : location;
            continue;
        }
        if (type != "vec4" || (after != ";" && after != "[" && after != ","))
            return std::string();
        return after == "[" ? name + "[0]" : name;
    }
    return std::string();
}

// Replaces every occurrence of needle at or after from that stands as a whole name (no name
// character right before it, nor right after it when the needle ends in one), resuming behind
// each replacement.
int ReplaceName(std::string& text, const std::string& needle, const std::string& replacement, size_t from)
{
    if (needle.empty())
        return 0;
    int count = 0;
    const bool checkAfter = IsGlslNameChar(needle.back());
    size_t position = text.find(needle, from);
    while (position != std::string::npos)
    {
        const size_t end = position + needle.size();
        const bool whole = (position == 0 || !IsGlslNameChar(text[position - 1])) &&
                           (!checkAfter || end >= text.size() || !IsGlslNameChar(text[end]));
        if (whole)
        {
            text.replace(position, needle.size(), replacement);
            ++count;
            position = text.find(needle, position + replacement.size());
        }
        else
            position = text.find(needle, end);
    }
    return count;
}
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

int ReplaceAll(std::string& text, const std::string& needle, const std::string& replacement, size_t from)
{
    if (needle.empty())
        return 0;
    int count = 0;
    size_t position = text.find(needle, from);
    while (position != std::string::npos)
    {
        text.replace(position, needle.size(), replacement);
        ++count;
        position = text.find(needle, position + replacement.size());
    }
    return count;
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

    // The colour output: one of the built-in names (or the names translated texts give them);
    // else, in a GLSL ES 3.00 text, the output variable the text declares.
    std::string output;
    for (const char* candidate : kFragmentOutputs)
    {
        if (fragmentText.find(candidate) != std::string::npos)
        {
            output = candidate;
            break;
        }
    }
    const bool declaredOutput = output.empty() && GetGlslVersion(fragmentText) > 149;
    if (declaredOutput)
        output = FindDeclaredColourOutput(fragmentText);
    if (output.empty())
        return false;

    const size_t mainName = fragmentText.find("main");
    if (mainName == std::string::npos)
        return false;
    const size_t mainBrace = fragmentText.find('{', mainName);
    if (mainBrace == std::string::npos)
        return false;
    fragmentText.insert(mainBrace + 1, "\nlowp vec4 _patchFragColor;\n");
    // A declared output is a name of the text's own, which may begin other names. When main never
    // names the output (it is written through a macro or in another function) the fogged colour
    // would overwrite the real one with an unset value: such a text cannot be patched.
    const int replaced = declaredOutput ? ReplaceName(fragmentText, output, kPatchColor, mainBrace + 1)
                                        : ReplaceAll(fragmentText, output, kPatchColor, mainBrace + 1);
    if (replaced == 0)
        return false;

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
        blend = "\n  " + output + " = _patchFragColor * _orvel_FogVar + _orvel_FogColorPreMul;\n";
    else
        blend = "\n  _patchFragColor.rgb = mix (_orvel_FogColor.rgb, _patchFragColor.rgb, _orvel_FogVar); " + output +
                " = _patchFragColor;\n";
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
