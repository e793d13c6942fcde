#pragma once
// The Quillan scanner: cuts a shader text into tokens. It works on its own copy of the text (two
// NUL bytes behind it), counts lines, follows nine start conditions that decide which words are
// keywords, and handles nesting block comments and the "#line", "#warning" and "#error"
// directives. Keywords ignore the case of ASCII letters; the longest match wins, and between
// matches of one length a state's own words come first, then the keywords of Initial (inclusive
// states), then identifiers.
//
// The scanner is one process-wide instance, as the parse it serves (QuillanParser.h): one scan at
// a time, on the main thread. Text token values are copies on the string stack the parse driver
// set up (SetScanStringStack); whoever takes such a value releases it (ReleaseTokenText).

#include <cstddef>
#include <cstdint>

class StackAllocator;

namespace Quillan
{
class ShaderErrors;

enum Token : int
{
    kTokenEnd = 0,
    // Single characters are returned as their code taken as a signed byte; the codes below start
    // past that range.
    kTokenFirst = 258,
    kTokenIdentifier = kTokenFirst,
    kTokenString,
    kTokenBracketName,
    kTokenNumber,
    kTokenProperties, kTokenRange, kTokenBind, kTokenBindChannels, kTokenTags, kTokenLod, kTokenShader,
    kTokenSubShader, kTokenCategory, kTokenFallback, kTokenDependency, kTokenCustomEditor, kTokenOn, kTokenOff,
    kTokenSeparateSpecular, kTokenOffset, kTokenName,
    kTokenZWrite, kTokenZTest, kTokenAlphaTest, kTokenFog, kTokenStencil, kTokenColorMask, kTokenAlphaToMask,
    kTokenCull, kTokenFace,
    kTokenMaterial, kTokenAmbient, kTokenDiffuse, kTokenSpecular, kTokenEmission, kTokenShininess, kTokenLighting,
    kTokenColor, kTokenColorMaterial,
    kTokenBlend, kTokenBlendFactor, kTokenBlendOp, kTokenBlendOperation,
    kTokenPass, kTokenGrabPass, kTokenUsePass, kTokenSetTexture, kTokenTextureDimension,
    kTokenProgram, kTokenSubProgram, kTokenGpuProgramID,
    kTokenFloat, kTokenVector, kTokenMatrix, kTokenKeywords, kTokenConstBuffer, kTokenBindCB, kTokenSetBuffer,
    kTokenVectorInt, kTokenScalarInt, kTokenVectorBool, kTokenScalarBool,
    kTokenChannel, kTokenCompareFunc, kTokenColorMaskValue, kTokenTexGenMode,
    kTokenMode, kTokenDensity, kTokenFogMode,
    kTokenRef, kTokenReadMask, kTokenWriteMask, kTokenComp, kTokenCompFront, kTokenCompBack, kTokenStencilPass,
    kTokenFail, kTokenZFail, kTokenPassFront, kTokenFailFront, kTokenZFailFront, kTokenPassBack, kTokenFailBack,
    kTokenZFailBack, kTokenStencilOp,
    kTokenColorMaterialMode,
    kTokenConstantColor, kTokenCombine, kTokenCombinerSource, kTokenCombineOne, kTokenQuad, kTokenDouble,
    kTokenLerp, kTokenDot3, kTokenDot3Rgba, kTokenLightmapMode, kTokenTexGen,
    kTokenLast
};

// The name of a token code for messages and the parse-tree tool ("IDENTIFIER", "'{'", "end of input").
const char* GetTokenName(int token);

enum ScanState : int
{
    kScanInitial = 0,
    kScanTextureStage,      // exclusive
    kScanTexGenMode,        // inclusive
    kScanFogBlock,          // exclusive
    kScanStencilBlock,      // exclusive
    kScanColorMaterialMode, // exclusive, its own words only; everything else is skipped
    kScanBindTarget,        // inclusive
    kScanCompareFunction,   // inclusive
    kScanColorMaskValue,    // inclusive
    kScanStateCount
};

// The value carried by a token: keyword values, masks and channels as integers, numbers as floats,
// texts (IDENTIFIER, STRING, BRACKET_NAME) as pointers to NUL-terminated copies.
union TokenValue
{
    int32_t integer;
    float number;
    const char* text;
};

// The string stack for text token values and the error list for reports; both are borrowed for
// one scan (null error list: reports are dropped; null stack: texts go to the heap).
void SetScanStringStack(StackAllocator* stack);
void SetScanErrorList(ShaderErrors* errors);

// Copies the text (length + 2 bytes, the last two NUL) into a new scan buffer, makes it current,
// sets the line to 1 and the state to Initial. False, with "Parse error: out of memory" reported,
// when the buffer cannot be had (no scan buffer is current then).
bool BeginScanBytes(const char* text, size_t length);
// The next token: a token code, a single character (negative for bytes 0x80-0xFF) or 0 at the end
// of the input; its value is in GetTokenValue.
int ScanToken();
const TokenValue& GetTokenValue();
// Releases a text token value taken from the string stack.
void ReleaseTokenText(const char* text);
// Deletes the current scan buffer.
void EndScan();

int GetScanLine();
ScanState GetScanState();

// Adds "Parse error: <reason>" at the current line, as an error.
void ReportParseError(const char* reason);

// The allocation the scan buffer is taken from (std::malloc by default; null restores it), so that
// the failure path can be driven. Buffers are released with std::free.
using ScanBufferAllocator = void* (*)(size_t size);
void SetScanBufferAllocator(ScanBufferAllocator allocator);
} // namespace Quillan
