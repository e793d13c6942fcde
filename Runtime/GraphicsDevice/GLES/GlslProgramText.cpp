/*
 * Prepares GLSL ES program text for the compiler and maps GL's names onto the engine's. A source
 * is cut into a vertex and a fragment text by taking the two fenced sections out one after the
 * other and putting what is left in front of each; the fragment text can then be given its default
 * float precision. The tables and ExpandGlslUniform serve attribute binding and uniform
 * reflection: they give the attribute slots, the engine names of built-in uniforms and one
 * parameter per array element. Nothing here keeps state between calls or makes a GL call.
 */
#include "Runtime/GraphicsDevice/GLES/GlslProgramText.h"

#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"

#include <algorithm>
#include <cstring>

// The row with location -1 holds a place without being bound, so behind it the location lags the
// row number by one: _glesMultiTexCoord0 is row 4 (counted from 0) with location 3 and vertexInput
// 5. vertexInput is the row number plus one throughout.
const GlesAttribute kGlesAttributes[kGlesAttributeCount] = {
    {"_glesVertex", 0, 1, "Vertex"},
    {"_glesColor", 1, 2, "Color"},
    {"_glesNormal", 2, 3, "Normal"},
    {"_gles_unused__", -1, 4, nullptr},
    {"_glesMultiTexCoord0", 3, 5, "TexCoord"},
    {"_glesMultiTexCoord1", 4, 6, "TexCoord1"},
    {"_glesMultiTexCoord2", 5, 7, "TexCoord2"},
    {"_glesMultiTexCoord3", 6, 8, "TexCoord3"},
    {"_glesMultiTexCoord4", 7, 9, "TexCoord4"},
    {"_glesMultiTexCoord5", 8, 10, "TexCoord5"},
    {"_glesMultiTexCoord6", 9, 11, "TexCoord6"},
    {"_glesMultiTexCoord7", 10, 12, "TexCoord7"},
};

namespace
{
bool IsIdentifierChar(char c)
{
    // Plain ASCII ranges, so the answer does not depend on the locale as isalnum's would.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A hit inside a longer name is passed over and the search goes on one character later, so an
// earlier "#ifdef VERTEXLIGHT_ON" does not hide the real VERTEX section. The end of the text
// counts as a word boundary.
size_t FindDirective(const std::string& text, const std::string& directive)
{
    for (size_t position = text.find(directive); position != std::string::npos;
         position = text.find(directive, position + 1))
    {
        const size_t end = position + directive.size();
        if (end >= text.size() || !IsIdentifierChar(text[end]))
            return position;
    }
    return std::string::npos;
}

struct BuiltinUniformName
{
    const char* glsl;
    const char* engine;
};

// LookupGlesBuiltinUniform compares whole names, so gl_ModelViewMatrix and its longer Transpose
// and InverseTranspose forms may stand in any order.
constexpr BuiltinUniformName kBuiltinUniforms[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_NormalMatrix", "_glesNormalMatrix"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"gl_TextureMatrix0", "glstate_matrix_texture0"},
    {"gl_TextureMatrix1", "glstate_matrix_texture1"},
    {"gl_TextureMatrix2", "glstate_matrix_texture2"},
    {"gl_TextureMatrix3", "glstate_matrix_texture3"},
    {"gl_TextureMatrix4", "glstate_matrix_texture4"},
    {"gl_TextureMatrix5", "glstate_matrix_texture5"},
    {"gl_TextureMatrix6", "glstate_matrix_texture6"},
    {"gl_TextureMatrix7", "glstate_matrix_texture7"},
    {"_glesLightSource[0].diffuse", "orvel_LightColor0"},
    {"_glesLightSource[1].diffuse", "orvel_LightColor1"},
    {"_glesLightSource[2].diffuse", "orvel_LightColor2"},
    {"_glesLightSource[3].diffuse", "orvel_LightColor3"},
    {"_glesLightSource[0].position", "orvel_LightPosition0"},
    {"_glesLightSource[1].position", "orvel_LightPosition1"},
    {"_glesLightSource[2].position", "orvel_LightPosition2"},
    {"_glesLightSource[3].position", "orvel_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "orvel_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "orvel_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "orvel_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "orvel_SpotDirection3"},
    {"_glesLightSource[0].atten", "orvel_LightAtten0"},
    {"_glesLightSource[1].atten", "orvel_LightAtten1"},
    {"_glesLightSource[2].atten", "orvel_LightAtten2"},
    {"_glesLightSource[3].atten", "orvel_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};
} // namespace

// rest must not be the same string as text, because text is read again after rest is written.
// Example: for the lines A, "#ifdef VERTEX", V, "#endif", B the directive is at 2, begin is 15 and
// the "#endif" is at 18; the section is V with a line feed on each side, and rest is the lines A
// and B.
std::string ExtractSection(const std::string& text, const char* name, std::string& rest)
{
    const std::string directive = std::string("#ifdef ") + name;
    const size_t open = FindDirective(text, directive);
    if (open == std::string::npos)
    {
        rest = text;
        return std::string();
    }
    const size_t begin = open + directive.size();
    size_t position = begin;
    int depth = 1;
    for (;;)
    {
        const size_t endif = text.find("#endif", position);
        const size_t nestedIf = text.find("#if", position);
        if (endif == std::string::npos)
        {
            rest = text;
            return std::string();
        }
        if (nestedIf != std::string::npos && nestedIf < endif)
        {
            // "#if" also matches the start of "#ifdef" and "#ifndef", while "#endif" does not
            // contain it, so each nested opener raises the depth once and needs its own "#endif".
            ++depth;
            position = nestedIf + 3;
            continue;
        }
        if (--depth == 0)
        {
            // 7 is the six characters of "#endif" plus the one behind them. The min covers a text
            // that ends right at the directive, where substr would otherwise throw.
            const size_t after = std::min(text.size(), endif + 7);
            rest = text.substr(0, open) + text.substr(after);
            return text.substr(begin, endif - begin);
        }
        position = endif + 6;
    }
}

void SplitGlslProgramText(const std::string& source, std::string& vertexText, std::string& fragmentText)
{
    std::string withoutVertex;
    const std::string vertex = ExtractSection(source, "VERTEX", withoutVertex);
    std::string common;
    // Searched in what the first cut left over, so a FRAGMENT block nested inside the VERTEX
    // section stays with the vertex text and is not found here.
    const std::string fragment = ExtractSection(withoutVertex, "FRAGMENT", common);
    vertexText = common + vertex;
    fragmentText = common + fragment;
}

// GLSL ES gives fragment shaders no default precision for float, so a float declared without a
// qualifier would not compile without this statement.
std::string AddFragmentPrecision(const std::string& fragmentText, bool highp)
{
    const size_t head = SkipPreprocessorAndSpace(fragmentText, 0);
    std::string text = fragmentText.substr(0, head);
    text += highp ? "precision highp float;\n" : "precision mediump float;\n";
    text.append(fragmentText, head, std::string::npos);
    return text;
}

const char* LookupGlesBuiltinUniform(const char* glslName)
{
    for (const BuiltinUniformName& entry : kBuiltinUniforms)
        if (std::strcmp(entry.glsl, glslName) == 0)
            return entry.engine;
    return nullptr;
}

std::vector<GlslUniformElement> ExpandGlslUniform(const std::string& reportedName, int arraySize, bool& truncated)
{
    truncated = false;
    std::vector<GlslUniformElement> elements;
    // The size test leaves a bare "[0]" alone, so the base name cannot become empty.
    const bool hasIndexSuffix = reportedName.size() > 3 && reportedName.compare(reportedName.size() - 3, 3, "[0]") == 0;
    if (!hasIndexSuffix && arraySize <= 1)
    {
        elements.push_back({reportedName, reportedName, 0});
        return elements;
    }
    const std::string base = hasIndexSuffix ? reportedName.substr(0, reportedName.size() - 3) : reportedName;
    int count = std::max(arraySize, 1);
    // An array of 120 becomes the 99 parameters x0 to x98; the caller learns of the cut only
    // through truncated.
    if (count > kMaxGlslUniformArraySize)
    {
        truncated = true;
        count = kMaxGlslUniformArraySize;
    }
    // Only a name with the "[0]" suffix gets here, since a plain name of size 1 or less has
    // already returned. reportedName is therefore a usable location name as it stands: "x[0]" of
    // size 1 becomes x0.
    if (count == 1)
    {
        elements.push_back({base + "0", reportedName, 0});
        return elements;
    }
    elements.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        // "x[0]" of size 3 gives x0, x1 and x2, located by x[0], x[1] and x[2]; a driver that
        // reports plain "x" with size 3 leads to the same list.
        const std::string index = std::to_string(i);
        elements.push_back({base + index, base + "[" + index + "]", i});
    }
    return elements;
}
