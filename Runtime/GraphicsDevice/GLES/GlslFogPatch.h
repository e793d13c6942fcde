#pragma once
// Fog for GLSL ES programs. OpenGL ES has no fixed-function fog and shader authors write no fog
// code, so a program drawn with fog gets a variant per fog mode whose two texts are edited here:
// the vertex program computes a fog factor from the clip-space depth right after its gl_Position
// assignment, and the fragment program renders into a local colour that is blended towards the
// fog colour just before main returns.
//
// Two forms exist. With room for two more varying vectors the vertex stage also premultiplies the
// fog colour (two vec4 varyings, _orvel_FogColorPreMul and _orvel_FogVar); without room a single
// float varying carries the factor and the fragment stage mixes with the fog colour itself.
//
// The uniforms the edit introduces are _orvel_FogParams (see CalculateFogParams) and
// _orvel_FogColor (the fog colour). Pure text functions; safe on any thread.

#include <cstddef>
#include <string>

// The white space of the C locale: tab, line feed, vertical tab, form feed, carriage return, space.
bool IsGlslSpace(char c);

// The number of a leading "#version N" directive (white space allowed before the '#', between the
// '#' and "version", and after "version"), or 0 when the text does not start with one.
int GetGlslVersion(const std::string& text);

// The first position at or after position that is neither white space nor inside a line that
// starts (after white space) with '#'; the text's size when there is none.
size_t SkipPreprocessorAndSpace(const std::string& text, size_t position);

// Replaces every occurrence of needle at or after from, resuming behind each replacement (so a
// replacement that contains the needle is not replaced again). An empty needle changes nothing.
// Returns the number of replacements.
int ReplaceAll(std::string& text, const std::string& needle, const std::string& replacement, size_t from);

// True when the vertex text leaves room for the two fog varyings: 2 plus the number of
// occurrences of "varying " is at most maxVaryingVectors.
bool HasRoomForFogVaryings(const std::string& vertexText, int maxVaryingVectors);

// Edits both texts in place for fog mode 1 (linear), 2 (exponential) or 3 (exponential squared);
// any other mode adds only the declarations. The colour output is the first of gl_FragData[0],
// gl_FragColor, _glesFragData[0] and _glesFragColor the fragment text names; failing those, in a
// GLSL ES 3.00 text, the vec4 "out" variable it declares for the first colour attachment (location
// 0 or none given), whose uses in main are replaced as whole names. False when an anchor is
// missing: no gl_Position statement with text behind it in the vertex text, or in the fragment
// text no colour output (or one that is not a vec4), no "main" with a '{' after it, no use of the
// output after that brace (a text that writes it through a macro or another function), or no
// closing '}'. On false the texts may be partly edited; callers throw them away.
bool PatchFog(std::string& vertexText, std::string& fragmentText, int fogMode, bool roomForTwoVaryings);

// The value of _orvel_FogParams (and of the fixed-function _glesFogParams): (density * sqrt(1/ln 2),
// density / ln 2, z, w), so that exp2 of the scaled depth gives e^(-d z) and e^(-(d z)^2). For linear
// fog with a range wider than 0.0001, z = -1 / (end - start) and w = end / (end - start), making
// z * depth + w run from 1 at start to 0 at end; otherwise z = w = 0.
void CalculateFogParams(int fogMode, float start, float end, float density, float outParams[4]);
