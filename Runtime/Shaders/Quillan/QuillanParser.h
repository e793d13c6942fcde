#pragma once
// The Quillan parse driver and parser: a shader text in, its parse tree (ParserShader.h) out.
// The parser is hand-written recursive descent over the scanner's tokens (QuillanScanner.h) with
// one token of look-ahead and no error recovery: the first syntax error ends the parse. Render
// state commands change the top of a stack of ParserShaderState records, so that commands of a
// Category or a SubShader reach every pass inside while those of a pass stay in it.
//
// Reports go into the given error list with their line: "Parse error: syntax error", the
// scanner's "Parse error: ..." reports, "Shader program had errors" (an unknown program kind, or a
// number of a SubProgram that cannot be an index, dimension, row count, size or slot), "Shader
// program of type '%s' already exists" and "Invalid channel binding (%d to %d)". Those after which
// parsing goes on still make the shader fail in the runtime build.
//
// Everything here keeps its working state in process-wide variables: one parse at a time, on the
// main thread. A parse started while another runs is refused with an error.

#include <cstddef>
#include <memory>
#include <string>

#include "Runtime/Shaders/Quillan/ParserShader.h"

namespace Quillan
{
class ShaderErrors;

// The parse tree of the text, or null when it does not parse (syntax error, nesting past the
// parser's stack limit, scan buffer not had). A UTF-8 byte-order mark at the start is skipped.
// The error list is not cleared; reports are added to it.
std::unique_ptr<ParserShader> ParseShader(const char* text, size_t length, int rendererKind, ShaderErrors& errors);

// The parser's stack limit: nesting deeper than this many entries fails with "Parse error: memory
// exhausted". Each open Category holds five entries.
constexpr int kParserStackLimit = 10000;

// True when a SubProgram whose platform list is platforms is not meant for the renderer kind: the
// kind's platform word does not occur in the list. Kinds without a platform word, and a null list,
// read every SubProgram.
bool SkipSubProgramForRenderer(int rendererKind, const char* platforms);

// The name of the shader being parsed, or last parsed (set from its header).
const std::string& GetCurrentShaderName();
} // namespace Quillan
