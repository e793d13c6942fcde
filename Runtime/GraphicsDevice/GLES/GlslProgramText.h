#pragma once
// Text handling of GLSL ES program sources, apart from any GL object so it can be tested alone.
//
// A program source holds both stages in one text: the vertex stage fenced by "#ifdef VERTEX" ..
// "#endif", the fragment stage by "#ifdef FRAGMENT" .. "#endif", and everything outside the two
// sections common to both. Each stage's text is the common part followed by its own section.

#include <string>
#include <vector>

// Cuts the section "#ifdef <name>" .. its matching "#endif" out of text. The section is what lies
// between the directive's name and that "#endif" (conditionals nested inside stay in it); rest is
// the text without the section, its two directives and the character right behind the "#endif"
// (its line feed). The name must end at a word boundary, so "#ifdef VERTEXLIGHT_ON" is not the
// VERTEX section. An absent or unclosed section gives an empty section and rest = text.
std::string ExtractSection(const std::string& text, const char* name, std::string& rest);

// Splits a program source into its two stages' texts (see above). With neither section both
// stages get the whole text.
void SplitGlslProgramText(const std::string& source, std::string& vertexText, std::string& fragmentText);

// The fragment text as it is compiled: the default float precision statement goes behind the
// leading white space and preprocessor lines (a "#version" directive must stay first), before the
// first other line. highp when the device's fragment stage defaults to it, else mediump.
std::string AddFragmentPrecision(const std::string& fragmentText, bool highp);

// The engine's name for a built-in GLSL uniform (gl_ModelViewProjectionMatrix ->
// glstate_matrix_mvp, _glesLightSource[0].diffuse -> orvel_LightColor0, ...), or null.
const char* LookupGlesBuiltinUniform(const char* glslName);

// One parameter made from an active uniform: its engine name and the name whose
// glGetUniformLocation gives its location.
struct GlslUniformElement
{
    std::string name;
    std::string locationName;
    int index = 0; // element index within the array
};

inline constexpr int kMaxGlslUniformArraySize = 99;

// The parameters an active uniform becomes. A name ending in "[0]", or an array size above 1, is
// an array: the "[0]" goes, and each element i is named with i appended (x0, x1, ...) and located
// by "x[i]"; a one-element array is the single parameter x0. Arrays are cut to 99 elements, and
// truncated is set when that happened. Anything else is one parameter under its own name.
std::vector<GlslUniformElement> ExpandGlslUniform(const std::string& reportedName, int arraySize, bool& truncated);

// Shader channel names of the engine's vertex attributes, in the order the attribute table gives
// them (location -1: not bound).
struct GlesAttribute
{
    const char* name;
    int location;
    int vertexInput;
    const char* channelName; // null when none
};
inline constexpr int kGlesAttributeCount = 12;
extern const GlesAttribute kGlesAttributes[kGlesAttributeCount];
