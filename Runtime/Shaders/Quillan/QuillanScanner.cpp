/*
 * Turns shader text into the tokens the parser asks for one at a time. BeginScanBytes copies the
 * text into a NUL-ended buffer, each ScanToken call reads on from the kept position, and EndScan
 * frees the buffer. What a word means depends on the scan state: a keyword can switch the state as
 * it is returned, so the same word may give another token inside a fog, stencil or texture block.
 * Values, line count and state sit in one shared record, g_Scan, so a token's value must be taken
 * before the next call.
 */
#include "Runtime/Shaders/Quillan/QuillanScanner.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace Quillan
{
namespace
{
constexpr int kNoSwitch = -1;
// What ScanWord answers after a directive: scanning goes on.
constexpr int kDirectiveRead = INT_MIN;

// One row of a state's word list: the word matched, the token returned, the number left in the
// token's value and the state that follows. Words may share a token and differ only in value, as
// FRONT (1) and BACK (2) do with kTokenFace.
struct Keyword
{
    const char* word; // upper case
    int token;
    int value;
    // The ScanState from the next token on, or kNoSwitch to stay. kScanInitial is a real switch:
    // BLEND, for example, ends a CompareFunction state left open by "AlphaTest Off", as OFF itself
    // switches nothing.
    int switchTo;
};

// clang-format off
const Keyword kInitialWords[] = {
    {"PROPERTIES", kTokenProperties, 0, kNoSwitch}, {"RANGE", kTokenRange, 0, kNoSwitch},
    {"BIND", kTokenBind, 0, kScanBindTarget}, {"BINDCHANNELS", kTokenBindChannels, 0, kNoSwitch},
    {"TAGS", kTokenTags, 0, kNoSwitch}, {"LOD", kTokenLod, 0, kNoSwitch}, {"SHADER", kTokenShader, 0, kNoSwitch},
    {"SUBSHADER", kTokenSubShader, 0, kNoSwitch}, {"CATEGORY", kTokenCategory, 0, kNoSwitch},
    {"FALLBACK", kTokenFallback, 0, kNoSwitch}, {"DEPENDENCY", kTokenDependency, 0, kNoSwitch},
    {"CUSTOMEDITOR", kTokenCustomEditor, 0, kNoSwitch}, {"ON", kTokenOn, 0, kNoSwitch}, {"OFF", kTokenOff, 0, kNoSwitch},
    {"SEPARATESPECULAR", kTokenSeparateSpecular, 0, kNoSwitch}, {"OFFSET", kTokenOffset, 0, kNoSwitch},
    {"NAME", kTokenName, 0, kNoSwitch},
    {"ZWRITE", kTokenZWrite, 0, kNoSwitch}, {"ZTEST", kTokenZTest, 0, kScanCompareFunction},
    {"ALPHATEST", kTokenAlphaTest, 0, kScanCompareFunction}, {"FOG", kTokenFog, 0, kScanFogBlock},
    {"STENCIL", kTokenStencil, 0, kScanStencilBlock}, {"COLORMASK", kTokenColorMask, 0, kScanColorMaskValue},
    {"ALPHATOMASK", kTokenAlphaToMask, 0, kNoSwitch}, {"CULL", kTokenCull, 0, kNoSwitch},
    {"FRONT", kTokenFace, 1, kNoSwitch}, {"BACK", kTokenFace, 2, kNoSwitch},
    {"MATERIAL", kTokenMaterial, 0, kNoSwitch}, {"AMBIENT", kTokenAmbient, 0, kNoSwitch},
    {"DIFFUSE", kTokenDiffuse, 0, kNoSwitch}, {"SPECULAR", kTokenSpecular, 0, kNoSwitch},
    {"EMISSION", kTokenEmission, 0, kNoSwitch}, {"SHININESS", kTokenShininess, 0, kNoSwitch},
    {"LIGHTING", kTokenLighting, 0, kNoSwitch}, {"COLOR", kTokenColor, 0, kNoSwitch},
    {"COLORMATERIAL", kTokenColorMaterial, 0, kScanColorMaterialMode},
    {"BLEND", kTokenBlend, 0, kScanInitial},
    {"ZERO", kTokenBlendFactor, 0, kNoSwitch}, {"ONE", kTokenBlendFactor, 1, kNoSwitch},
    {"DSTCOLOR", kTokenBlendFactor, 2, kNoSwitch}, {"SRCCOLOR", kTokenBlendFactor, 3, kNoSwitch},
    {"ONEMINUSDSTCOLOR", kTokenBlendFactor, 4, kNoSwitch}, {"SRCALPHA", kTokenBlendFactor, 5, kNoSwitch},
    {"ONEMINUSSRCCOLOR", kTokenBlendFactor, 6, kNoSwitch}, {"DSTALPHA", kTokenBlendFactor, 7, kNoSwitch},
    {"ONEMINUSDSTALPHA", kTokenBlendFactor, 8, kNoSwitch}, {"SRCALPHASATURATE", kTokenBlendFactor, 9, kNoSwitch},
    {"ONEMINUSSRCALPHA", kTokenBlendFactor, 10, kNoSwitch}, {"CONSTANTCOLOR", kTokenBlendFactor, 1, kNoSwitch},
    {"ONEMINUSCONSTANTCOLOR", kTokenBlendFactor, 0, kNoSwitch}, {"CONSTANTALPHA", kTokenBlendFactor, 1, kNoSwitch},
    {"ONEMINUSCONSTANTALPHA", kTokenBlendFactor, 0, kNoSwitch},
    {"BLENDOP", kTokenBlendOp, 0, kScanInitial},
    {"ADD", kTokenBlendOperation, 0, kNoSwitch}, {"SUB", kTokenBlendOperation, 1, kNoSwitch},
    {"REVSUB", kTokenBlendOperation, 2, kNoSwitch}, {"MIN", kTokenBlendOperation, 3, kNoSwitch},
    {"MAX", kTokenBlendOperation, 4, kNoSwitch}, {"LOGICALCLEAR", kTokenBlendOperation, 5, kNoSwitch},
    {"LOGICALSET", kTokenBlendOperation, 6, kNoSwitch}, {"LOGICALCOPY", kTokenBlendOperation, 7, kNoSwitch},
    {"LOGICALCOPYINVERTED", kTokenBlendOperation, 8, kNoSwitch}, {"LOGICALNOOP", kTokenBlendOperation, 9, kNoSwitch},
    {"LOGICALINVERT", kTokenBlendOperation, 10, kNoSwitch}, {"LOGICALAND", kTokenBlendOperation, 11, kNoSwitch},
    {"LOGICALNAND", kTokenBlendOperation, 12, kNoSwitch}, {"LOGICALOR", kTokenBlendOperation, 13, kNoSwitch},
    {"LOGICALNOR", kTokenBlendOperation, 14, kNoSwitch}, {"LOGICALXOR", kTokenBlendOperation, 15, kNoSwitch},
    {"LOGICALEQUIV", kTokenBlendOperation, 16, kNoSwitch}, {"LOGICALANDREVERSE", kTokenBlendOperation, 17, kNoSwitch},
    {"LOGICALANDINVERTED", kTokenBlendOperation, 18, kNoSwitch}, {"LOGICALORREVERSE", kTokenBlendOperation, 19, kNoSwitch},
    {"LOGICALORINVERTED", kTokenBlendOperation, 20, kNoSwitch},
    {"PASS", kTokenPass, 0, kScanInitial}, {"GRABPASS", kTokenGrabPass, 0, kScanInitial},
    {"USEPASS", kTokenUsePass, 0, kScanInitial}, {"SETTEXTURE", kTokenSetTexture, 0, kScanTextureStage},
    {"2D", kTokenTextureDimension, 2, kScanTextureStage}, {"3D", kTokenTextureDimension, 3, kScanTextureStage},
    {"CUBE", kTokenTextureDimension, 4, kScanTextureStage}, {"RECT", kTokenTextureDimension, 2, kScanTextureStage},
    {"ANY", kTokenTextureDimension, 5, kScanTextureStage},
    {"PROGRAM", kTokenProgram, 0, kScanInitial}, {"SUBPROGRAM", kTokenSubProgram, 0, kScanInitial},
    {"GPUPROGRAMID", kTokenGpuProgramID, 0, kNoSwitch},
    {"FLOAT", kTokenFloat, 0, kNoSwitch}, {"INT", kTokenFloat, 0, kNoSwitch}, {"VECTOR", kTokenVector, 0, kNoSwitch},
    {"MATRIX", kTokenMatrix, 0, kNoSwitch}, {"KEYWORDS", kTokenKeywords, 0, kNoSwitch},
    {"CONSTBUFFER", kTokenConstBuffer, 0, kNoSwitch}, {"BINDCB", kTokenBindCB, 0, kNoSwitch},
    {"SETBUFFER", kTokenSetBuffer, 0, kNoSwitch}, {"VECTORINT", kTokenVectorInt, 0, kNoSwitch},
    {"SCALARINT", kTokenScalarInt, 0, kNoSwitch}, {"VECTORBOOL", kTokenVectorBool, 0, kNoSwitch},
    {"SCALARBOOL", kTokenScalarBool, 0, kNoSwitch},
};

// Words of the state entered by SETTEXTURE and by the dimension words of Initial. It does not fall
// back to Initial's words, so those needed here, such as FLOAT and MATRIX, are listed again; ONE
// and CONSTANTCOLOR become combiner tokens instead of blend factors, and BLEND reads as a plain
// identifier. No word here leads directly back to Initial: a "}" in ScanToken does that.
const Keyword kTextureStageWords[] = {
    {"BIND", kTokenBind, 0, kNoSwitch}, {"SETTEXTURE", kTokenSetTexture, 0, kNoSwitch},
    {"CONSTANTCOLOR", kTokenConstantColor, 0, kNoSwitch}, {"COMBINE", kTokenCombine, 0, kNoSwitch},
    {"PREVIOUS", kTokenCombinerSource, 0, kNoSwitch}, {"TEXTURE", kTokenCombinerSource, 1, kNoSwitch},
    {"CONSTANT", kTokenCombinerSource, 2, kNoSwitch}, {"PRIMARY", kTokenCombinerSource, 3, kNoSwitch},
    {"ONE", kTokenCombineOne, 0, kNoSwitch}, {"QUAD", kTokenQuad, 0, kNoSwitch}, {"DOUBLE", kTokenDouble, 0, kNoSwitch},
    {"LERP", kTokenLerp, 0, kNoSwitch}, {"DOT3", kTokenDot3, 0, kNoSwitch}, {"DOT3RGBA", kTokenDot3Rgba, 0, kNoSwitch},
    {"LIGHTMAPMODE", kTokenLightmapMode, 0, kNoSwitch}, {"TEXGEN", kTokenTexGen, 0, kScanTexGenMode},
    {"2D", kTokenTextureDimension, 2, kNoSwitch}, {"3D", kTokenTextureDimension, 3, kNoSwitch},
    {"CUBE", kTokenTextureDimension, 4, kNoSwitch}, {"RECT", kTokenTextureDimension, 2, kNoSwitch},
    {"ANY", kTokenTextureDimension, 5, kNoSwitch},
    {"FLOAT", kTokenFloat, 0, kNoSwitch}, {"INT", kTokenFloat, 0, kNoSwitch}, {"VECTOR", kTokenVector, 0, kNoSwitch},
    {"MATRIX", kTokenMatrix, 0, kNoSwitch}, {"KEYWORDS", kTokenKeywords, 0, kNoSwitch},
    {"CONSTBUFFER", kTokenConstBuffer, 0, kNoSwitch}, {"BINDCB", kTokenBindCB, 0, kNoSwitch},
    {"SETBUFFER", kTokenSetBuffer, 0, kNoSwitch}, {"VECTORINT", kTokenVectorInt, 0, kNoSwitch},
    {"SCALARINT", kTokenScalarInt, 0, kNoSwitch}, {"VECTORBOOL", kTokenVectorBool, 0, kNoSwitch},
    {"SCALARBOOL", kTokenScalarBool, 0, kNoSwitch},
};

const Keyword kTexGenModeWords[] = {
    {"SPHEREMAP", kTokenTexGenMode, 1, kScanTextureStage}, {"OBJECTLINEAR", kTokenTexGenMode, 2, kScanTextureStage},
    {"EYELINEAR", kTokenTexGenMode, 3, kScanTextureStage}, {"CUBEREFLECT", kTokenTexGenMode, 4, kScanTextureStage},
    {"CUBENORMAL", kTokenTexGenMode, 5, kScanTextureStage},
};

// The values are the fog modes of GetSceneFogMode, with -1 for GLOBAL (follow the scene). OFF is a
// fog mode here, where Initial gives kTokenOff. No word switches the state; the closing brace
// does.
const Keyword kFogBlockWords[] = {
    {"COLOR", kTokenColor, 0, kNoSwitch}, {"MODE", kTokenMode, 0, kNoSwitch}, {"DENSITY", kTokenDensity, 0, kNoSwitch},
    {"RANGE", kTokenRange, 0, kNoSwitch}, {"OFF", kTokenFogMode, 0, kNoSwitch}, {"LINEAR", kTokenFogMode, 1, kNoSwitch},
    {"EXP", kTokenFogMode, 2, kNoSwitch}, {"EXP2", kTokenFogMode, 3, kNoSwitch}, {"GLOBAL", kTokenFogMode, -1, kNoSwitch},
};

// PASS and ZERO change meaning inside the block: PASS gives kTokenStencilPass instead of
// kTokenPass, and ZERO is stencil operation 1 instead of blend factor 0. The compare words carry
// the same values 1 to 8 as in kCompareFunctionWords, so the two lists must change together.
const Keyword kStencilBlockWords[] = {
    {"REF", kTokenRef, 0, kNoSwitch}, {"READMASK", kTokenReadMask, 0, kNoSwitch},
    {"WRITEMASK", kTokenWriteMask, 0, kNoSwitch}, {"COMP", kTokenComp, 0, kNoSwitch},
    {"COMPFRONT", kTokenCompFront, 0, kNoSwitch}, {"COMPBACK", kTokenCompBack, 0, kNoSwitch},
    {"NEVER", kTokenCompareFunc, 1, kNoSwitch}, {"LESS", kTokenCompareFunc, 2, kNoSwitch},
    {"EQUAL", kTokenCompareFunc, 3, kNoSwitch}, {"LEQUAL", kTokenCompareFunc, 4, kNoSwitch},
    {"GREATER", kTokenCompareFunc, 5, kNoSwitch}, {"NOTEQUAL", kTokenCompareFunc, 6, kNoSwitch},
    {"GEQUAL", kTokenCompareFunc, 7, kNoSwitch}, {"ALWAYS", kTokenCompareFunc, 8, kNoSwitch},
    {"PASS", kTokenStencilPass, 0, kNoSwitch}, {"FAIL", kTokenFail, 0, kNoSwitch}, {"ZFAIL", kTokenZFail, 0, kNoSwitch},
    {"PASSFRONT", kTokenPassFront, 0, kNoSwitch}, {"FAILFRONT", kTokenFailFront, 0, kNoSwitch},
    {"ZFAILFRONT", kTokenZFailFront, 0, kNoSwitch}, {"PASSBACK", kTokenPassBack, 0, kNoSwitch},
    {"FAILBACK", kTokenFailBack, 0, kNoSwitch}, {"ZFAILBACK", kTokenZFailBack, 0, kNoSwitch},
    {"KEEP", kTokenStencilOp, 0, kNoSwitch}, {"ZERO", kTokenStencilOp, 1, kNoSwitch},
    {"REPLACE", kTokenStencilOp, 2, kNoSwitch}, {"INCRSAT", kTokenStencilOp, 3, kNoSwitch},
    {"DECRSAT", kTokenStencilOp, 4, kNoSwitch}, {"INVERT", kTokenStencilOp, 5, kNoSwitch},
    {"INCRWRAP", kTokenStencilOp, 6, kNoSwitch}, {"DECRWRAP", kTokenStencilOp, 7, kNoSwitch},
};

// Every word returns to Initial, so the state lasts for one target. Numbered words run on without
// gaps: TEXCOORDn is 5 + n (TEXCOORD7 is 12) and ATTRn is 13 + n (ATTR15 is 28). TEXCOORD without
// a number has its own value, 4, while COLOR and COLOR0 share 2.
const Keyword kBindTargetWords[] = {
    {"VERTEX", kTokenChannel, 1, kScanInitial}, {"COLOR", kTokenChannel, 2, kScanInitial},
    {"COLOR0", kTokenChannel, 2, kScanInitial}, {"NORMAL", kTokenChannel, 3, kScanInitial},
    {"TEXCOORD", kTokenChannel, 4, kScanInitial},
    {"TEXCOORD0", kTokenChannel, 5, kScanInitial}, {"TEXCOORD1", kTokenChannel, 6, kScanInitial},
    {"TEXCOORD2", kTokenChannel, 7, kScanInitial}, {"TEXCOORD3", kTokenChannel, 8, kScanInitial},
    {"TEXCOORD4", kTokenChannel, 9, kScanInitial}, {"TEXCOORD5", kTokenChannel, 10, kScanInitial},
    {"TEXCOORD6", kTokenChannel, 11, kScanInitial}, {"TEXCOORD7", kTokenChannel, 12, kScanInitial},
    {"ATTR0", kTokenChannel, 13, kScanInitial}, {"ATTR1", kTokenChannel, 14, kScanInitial},
    {"ATTR2", kTokenChannel, 15, kScanInitial}, {"ATTR3", kTokenChannel, 16, kScanInitial},
    {"ATTR4", kTokenChannel, 17, kScanInitial}, {"ATTR5", kTokenChannel, 18, kScanInitial},
    {"ATTR6", kTokenChannel, 19, kScanInitial}, {"ATTR7", kTokenChannel, 20, kScanInitial},
    {"ATTR8", kTokenChannel, 21, kScanInitial}, {"ATTR9", kTokenChannel, 22, kScanInitial},
    {"ATTR10", kTokenChannel, 23, kScanInitial}, {"ATTR11", kTokenChannel, 24, kScanInitial},
    {"ATTR12", kTokenChannel, 25, kScanInitial}, {"ATTR13", kTokenChannel, 26, kScanInitial},
    {"ATTR14", kTokenChannel, 27, kScanInitial}, {"ATTR15", kTokenChannel, 28, kScanInitial},
};

// Used after ZTEST and ALPHATEST; any of these words ends the state. Something else in their
// place, such as a bracket name or OFF, leaves the state on, and the words of Initial are still
// found because the state is inclusive.
const Keyword kCompareFunctionWords[] = {
    {"NEVER", kTokenCompareFunc, 1, kScanInitial}, {"LESS", kTokenCompareFunc, 2, kScanInitial},
    {"EQUAL", kTokenCompareFunc, 3, kScanInitial}, {"LEQUAL", kTokenCompareFunc, 4, kScanInitial},
    {"GREATER", kTokenCompareFunc, 5, kScanInitial}, {"NOTEQUAL", kTokenCompareFunc, 6, kScanInitial},
    {"GEQUAL", kTokenCompareFunc, 7, kScanInitial}, {"ALWAYS", kTokenCompareFunc, 8, kScanInitial},
};
// clang-format on

constexpr size_t kMaxKeywordLength = 24;

// An open-addressing table of upper-case words; 256 slots hold every state's list at a low load.
class KeywordTable
{
public:
    // Fills the table from a word list, stepping to the next free slot when the hashed one is
    // taken. Slots point into the list, which must therefore outlive the table. If a list held a
    // word twice, Find would meet the earlier row first.
    template <size_t N>
    explicit KeywordTable(const Keyword (&words)[N])
    {
        for (const Keyword& keyword : words)
        {
            const size_t length = std::strlen(keyword.word);
            size_t slot = Hash(keyword.word, length);
            while (m_Slots[slot] != nullptr)
                slot = (slot + 1) & (kSlots - 1);
            m_Slots[slot] = &keyword;
            m_Lengths[slot] = static_cast<uint8_t>(length);
        }
    }
    // Probing starts at the hashed slot and ends at the first empty one, which means the word is
    // missing and gives null. The stored length is compared first, which keeps memcmp from running
    // past a shorter word.
    const Keyword* Find(const char* upper, size_t length) const
    {
        for (size_t slot = Hash(upper, length); m_Slots[slot] != nullptr; slot = (slot + 1) & (kSlots - 1))
            if (m_Lengths[slot] == length && std::memcmp(m_Slots[slot]->word, upper, length) == 0)
                return m_Slots[slot];
        return nullptr;
    }

private:
    // Must be a power of two, since kSlots - 1 is the mask that wraps slot 255 round to 0, and
    // larger than the longest list: with no empty slot left, looking up a missing word would never
    // end.
    static constexpr size_t kSlots = 256;
    static size_t Hash(const char* text, size_t length)
    {
        // FNV-1a over the bytes; higher bits are folded down before the mask, as only the low
        // eight bits pick the slot.
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
        return (hash ^ (hash >> 13)) & (kSlots - 1);
    }
    const Keyword* m_Slots[kSlots] = {};
    uint8_t m_Lengths[kSlots] = {};
};

const KeywordTable kInitialTable(kInitialWords);
const KeywordTable kTextureStageTable(kTextureStageWords);
const KeywordTable kTexGenModeTable(kTexGenModeWords);
const KeywordTable kFogBlockTable(kFogBlockWords);
const KeywordTable kStencilBlockTable(kStencilBlockWords);
const KeywordTable kBindTargetTable(kBindTargetWords);
const KeywordTable kCompareFunctionTable(kCompareFunctionWords);

// Per state: its own words and whether the keywords of Initial are active too.
struct StateWords
{
    const KeywordTable* own;
    // When true, a word missing from the own table is looked up in Initial's. The own meaning
    // wins, so COLOR after BIND is channel 2 and not kTokenColor.
    bool inclusive;
};
// Indexed by ScanState, so the rows must keep the order of that enumeration.
const StateWords kStateWords[kScanStateCount] = {
    {&kInitialTable, false},         // Initial
    {&kTextureStageTable, false},    // TextureStage
    {&kTexGenModeTable, true},       // TexGenMode
    {&kFogBlockTable, false},        // FogBlock
    {&kStencilBlockTable, false},    // StencilBlock
    {nullptr, false},                // ColorMaterialMode (handled apart)
    {&kBindTargetTable, true},       // BindTarget
    {&kCompareFunctionTable, true},  // CompareFunction
    {nullptr, true},                 // ColorMaskValue (its own rule is handled apart)
};

// Character classes of the rules: identifier start (letter, '_', '#'), identifier part (those and
// digits), and what a bracket name may hold after its first character.
enum : uint8_t
{
    kClassIdentStart = 1,
    kClassIdentPart = 2,
    kClassDigit = 4,
    kClassBracketPart = 8,
    kClassRgba = 16
};
struct CharClasses
{
    // Class bits for each byte value, worked out at compile time. NUL and the bytes from 128 up
    // keep 0: a class loop thus stops at the NUL after the text, and outside strings and comments
    // the bytes of a non-ASCII letter come out of ScanToken one by one.
    uint8_t bits[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; ++c)
        {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (letter || c == '_' || c == '#')
                bits[c] |= kClassIdentStart | kClassIdentPart | kClassBracketPart;
            if (digit)
                bits[c] |= kClassDigit | kClassIdentPart | kClassBracketPart;
            // Lets a bracket name hold arguments, as in "[Range(0, 1.5)]".
            if (c == ' ' || c == '(' || c == ')' || c == ',' || c == '.')
                bits[c] |= kClassBracketPart;
            if (c == 'R' || c == 'G' || c == 'B' || c == 'A' || c == 'r' || c == 'g' || c == 'b' || c == 'a')
                bits[c] |= kClassRgba;
        }
    }
};
constexpr CharClasses kClasses;

inline bool Is(char c, uint8_t classBits)
{
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise index the table
    // with a negative number.
    return (kClasses.bits[static_cast<uint8_t>(c)] & classBits) != 0;
}
inline char ToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool MatchesWordIgnoringCase(const char* text, const char* upperWord, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (ToUpper(text[i]) != upperWord[i])
            return false;
    return true;
}

void* DefaultScanBufferAllocator(size_t size)
{
    return std::malloc(size);
}

// The scanner's process-wide state (one scan at a time).
struct ScannerState
{
    char* buffer = nullptr;
    const char* position = nullptr;
    const char* end = nullptr;
    int32_t line = 1;
    ScanState state = kScanInitial;
    TokenValue value{};
    StackAllocator* strings = nullptr;
    ShaderErrors* errors = nullptr;
    // Used by BeginScanBytes for the scan buffer. EndScan gives that buffer to std::free, so a
    // replacement has to hand out memory that std::free accepts.
    ScanBufferAllocator allocator = DefaultScanBufferAllocator;
};
ScannerState g_Scan;

void AdvanceLines(int32_t count)
{
    g_Scan.line = g_Scan.line > INT32_MAX - count ? INT32_MAX : g_Scan.line + count;
}

void ReportMessage(const std::string& message, bool warning)
{
    if (g_Scan.errors != nullptr)
        g_Scan.errors->AddError(message, g_Scan.line, warning);
}

// Ends the token stream: every later call answers end of input too.
int EndOfInput()
{
    g_Scan.position = g_Scan.end;
    return kTokenEnd;
}

// A copy of the text for a token value; null (with the report) when no memory is left.
char* CopyText(const char* text, size_t length)
{
    // The extra byte holds the terminating NUL. The copy belongs to whoever takes the token, who
    // gives it back through ReleaseTokenText.
    char* copy = static_cast<char*>(g_Scan.strings != nullptr ? g_Scan.strings->Allocate(length + 1, 1)
                                                                : std::malloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

int TextToken(int token, const char* text, size_t length)
{
    // When the copy fails, the input is ended here, so the caller sees a token other than the one
    // it passed and must return without moving the position again.
    char* copy = CopyText(text, length);
    if (copy == nullptr)
    {
        ReportParseError("out of memory");
        return EndOfInput();
    }
    g_Scan.value.text = copy;
    return token;
}

int KeywordToken(const Keyword& keyword, size_t length)
{
    // The length is that of the word in the text, and the position moves past it. The state is
    // switched before the token is returned, so the very next token is read in the new state.
    g_Scan.position += length;
    g_Scan.value.integer = keyword.value;
    if (keyword.switchTo != kNoSwitch)
        g_Scan.state = static_cast<ScanState>(keyword.switchTo);
    return keyword.token;
}

const Keyword* FindWord(const char* upper, size_t length)
{
    const StateWords& words = kStateWords[g_Scan.state];
    if (words.own != nullptr)
        if (const Keyword* keyword = words.own->Find(upper, length))
            return keyword;
    return words.inclusive ? kInitialTable.Find(upper, length) : nullptr;
}

// The block comment after "/*": nesting, counted lines.
bool SkipBlockComment()
{
    const char* p = g_Scan.position + 2;
    const char* end = g_Scan.end;
    int depth = 1;
    while (p < end)
    {
        const char c = *p;
        if (c == '/' && p + 1 < end && p[1] == '*')
        {
            ++depth;
            p += 2;
        }
        else if (c == '*' && p + 1 < end && p[1] == '/')
        {
            p += 2;
            if (--depth == 0)
            {
                g_Scan.position = p;
                return true;
            }
        }
        else if (c == '\n' || c == '\r')
        {
            ++p;
            if (p < end && (*p == '\n' || *p == '\r') && *p != c)
                ++p;
            AdvanceLines(1);
        }
        else
            ++p;
    }
    // The line count has moved on by now, so the report bears the line where the text ends, not
    // the one where the comment opened.
    ReportParseError("Block comment not closed (EOF in comment)");
    return false;
}

// "#line": blanks and digits, ended by (and consuming) the first other character. The value
// saturates at INT32_MAX however many digits are written.
bool ReadLineDirective(const char* p)
{
    const char* end = g_Scan.end;
    // Held in 64 bits: the value is cut back to INT32_MAX after each digit, so ten times it plus
    // nine still fits.
    int64_t value = 0;
    while (p < end)
    {
        const char c = *p++;
        if (c == ' ' || c == '\t')
            continue;
        if (c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            if (value > INT32_MAX)
                value = INT32_MAX;
            continue;
        }
        g_Scan.line = static_cast<int32_t>(value);
        g_Scan.position = p;
        return true;
    }
    ReportParseError("EOF in #LINE directive");
    return false;
}

// "#warning" and "#error": the rest of the line becomes an entry of the error list.
bool ReadMessageDirective(const char* p, bool warning)
{
    // An entry needs text and a line break after it: an empty message, or one cut off by the end
    // of the text, is a parse error, and the false result makes ScanWord end the input.
    const char* end = g_Scan.end;
    const char* notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p >= end || *p == '\n' || *p == '\r')
    {
        ReportParseError(notTerminated);
        return false;
    }
    const char* start = p;
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    if (p >= end)
    {
        ReportParseError(notTerminated);
        return false;
    }
    ReportMessage(std::string(start, static_cast<size_t>(p - start)), warning);
    g_Scan.position = p + 1; // the ending line break is consumed without being counted
    return true;
}

// The length of the number at p ('-'? digits ('.' digits*)? | '-'? '.' digits), 0 when none.
size_t NumberLength(const char* p)
{
    // No check against the end is needed, because the NUL after the text is not a digit. "-5.25"
    // gives 5, "7." gives 2 and "-.5" gives 3, while "-", "." and "-." give 0.
    const char* q = p;
    if (*q == '-')
        ++q;
    const char* digits = q;
    while (Is(*q, kClassDigit))
        ++q;
    if (q > digits)
    {
        if (*q == '.')
            for (++q; Is(*q, kClassDigit); ++q)
            {
            }
        return static_cast<size_t>(q - p);
    }
    if (*q == '.' && Is(q[1], kClassDigit))
    {
        for (++q; Is(*q, kClassDigit); ++q)
        {
        }
        return static_cast<size_t>(q - p);
    }
    return 0;
}

int NumberToken(size_t length)
{
    g_Scan.value.number = StringToFloat(g_Scan.position);
    g_Scan.position += length;
    return kTokenNumber;
}

// A number, or a keyword that starts with a digit ("2D", "3D", and "0" as a colour mask).
int ScanDigitStart()
{
    const char* p = g_Scan.position;
    const size_t numberLength = NumberLength(p);
    const ScanState state = g_Scan.state;
    // Only a lone "0" is the empty mask; "00" or "0.5" goes on as a number.
    if (numberLength == 1 && *p == '0' && state == kScanColorMaskValue)
    {
        g_Scan.position += 1;
        g_Scan.value.integer = 0;
        g_Scan.state = kScanInitial;
        return kTokenColorMaskValue;
    }
    // Checked before the number is taken, since "2D" would otherwise read as 2 followed by the
    // identifier D. That does happen in a state without the word, such as FogBlock, where FindWord
    // gives null.
    if ((p[0] == '2' || p[0] == '3') && (p[1] == 'd' || p[1] == 'D'))
    {
        const char upper[2] = {p[0], 'D'};
        if (const Keyword* keyword = FindWord(upper, 2))
            return KeywordToken(*keyword, 2);
    }
    return NumberToken(numberLength);
}

// Tries the directives first, then the special forms of the TextureStage and ColorMaskValue
// states, then the keyword tables; what is left is an identifier, copied as written. Answers
// kDirectiveRead when it only consumed a directive, so that ScanToken reads on.
int ScanWord()
{
    const char* p = g_Scan.position;
    const char* q = p + 1;
    while (Is(*q, kClassIdentPart))
        ++q;
    const size_t length = static_cast<size_t>(q - p);
    if (*p == '#')
    {
        // The three directives; any longer word ("#line5", "#pragma") is an identifier.
        if (length == 5 && MatchesWordIgnoringCase(p, "#LINE", 5))
            return ReadLineDirective(q) ? kDirectiveRead : EndOfInput();
        if (length == 8 && MatchesWordIgnoringCase(p, "#WARNING", 8))
            return ReadMessageDirective(q, true) ? kDirectiveRead : EndOfInput();
        if (length == 6 && MatchesWordIgnoringCase(p, "#ERROR", 6))
            return ReadMessageDirective(q, false) ? kDirectiveRead : EndOfInput();
    }
    // Longer words cannot be keywords and skip the fixed-size upper-case copy. The longest word in
    // the lists has 21 letters; a new one above kMaxKeywordLength would never be found.
    if (length <= kMaxKeywordLength)
    {
        char upper[kMaxKeywordLength];
        for (size_t i = 0; i < length; ++i)
            upper[i] = ToUpper(p[i]);
        const ScanState state = g_Scan.state;
        if (state == kScanTextureStage)
        {
            // The two-word sources "PREVIOUS ALPHA" and the like (one space between the words).
            if (const Keyword* keyword = kTextureStageTable.Find(upper, length);
                keyword != nullptr && keyword->token == kTokenCombinerSource && q[0] == ' ' &&
                MatchesWordIgnoringCase(q + 1, "ALPHA", 5))
            {
                g_Scan.position = q + 6;
                // The alpha sources follow the four plain ones: TEXTURE is 1, so "TEXTURE ALPHA"
                // is 5.
                g_Scan.value.integer = keyword->value + 4;
                return kTokenCombinerSource;
            }
        }
        else if (state == kScanColorMaskValue)
        {
            // In this state a word made only of the letters R, G, B and A is a mask, in any order
            // and with repeats; other words go on to the keywords of Initial.
            bool rgba = true;
            for (size_t i = 0; i < length && rgba; ++i)
                rgba = Is(p[i], kClassRgba);
            if (rgba)
            {
                int mask = 0;
                // One bit per letter, so "RGB" gives 8 + 4 + 2 = 14 and "RR" just 8. The last case
                // needs no test, as only A is left after the check above.
                for (size_t i = 0; i < length; ++i)
                    mask |= upper[i] == 'R' ? 8 : upper[i] == 'G' ? 4 : upper[i] == 'B' ? 2 : 1;
                g_Scan.position = q;
                g_Scan.value.integer = mask;
                g_Scan.state = kScanInitial;
                return kTokenColorMaskValue;
            }
        }
        if (const Keyword* keyword = FindWord(upper, length))
            return KeywordToken(*keyword, length);
    }
    // The position is set only on success: after a failed copy it already stands at the end, and
    // moving it to q would start the scan again.
    if (TextToken(kTokenIdentifier, p, length) != kTokenIdentifier)
        return kTokenEnd;
    g_Scan.position = q;
    return kTokenIdentifier;
}

// In ColorMaterialMode only "EMISSION" and "AMBIENTANDDIFFUSE" are words; every other character
// is skipped, line breaks included (and not counted).
int ScanColorMaterialMode()
{
    const char* end = g_Scan.end;
    // Each byte is tried as the start of a mode word, and the count of bytes left keeps the
    // comparisons inside the text. When no mode word follows, the rest of the text is used up and
    // the input ends.
    for (const char* p = g_Scan.position; p < end; ++p)
    {
        const size_t left = static_cast<size_t>(end - p);
        int mode = 0;
        size_t length = 0;
        if (left >= 17 && MatchesWordIgnoringCase(p, "AMBIENTANDDIFFUSE", 17))
            mode = 2, length = 17;
        else if (left >= 8 && MatchesWordIgnoringCase(p, "EMISSION", 8))
            mode = 1, length = 8;
        if (mode != 0)
        {
            g_Scan.position = p + length;
            g_Scan.value.integer = mode;
            g_Scan.state = kScanInitial;
            return kTokenColorMaterialMode;
        }
    }
    return EndOfInput();
}

int SingleCharacter(char c)
{
    if (c == 0) // a NUL byte is the end of the input, as the parser takes it, for good
        return EndOfInput();
    ++g_Scan.position;
    g_Scan.value.integer = 0;
    // Through signed char, bytes from 128 up become negative tokens on every platform, whether or
    // not char is signed there.
    return static_cast<signed char>(c);
}
} // namespace

const char* GetTokenName(int token)
{
    // The token number is the index, so the names must keep the order of the enumeration from
    // kTokenFirst. A new token needs its name at the same place; leaving it out shifts the names
    // after it and makes the last entry null.
    static const char* const kNames[kTokenLast - kTokenFirst] = {
        "IDENTIFIER", "STRING", "BRACKET_NAME", "NUMBER", "PROPERTIES", "RANGE", "BIND", "BINDCHANNELS", "TAGS",
        "LOD", "SHADER", "SUBSHADER", "CATEGORY", "FALLBACK", "DEPENDENCY", "CUSTOMEDITOR", "ON", "OFF",
        "SEPARATESPECULAR", "OFFSET", "NAME", "ZWRITE", "ZTEST", "ALPHATEST", "FOG", "STENCIL", "COLORMASK",
        "ALPHATOMASK", "CULL", "FACE", "MATERIAL", "AMBIENT", "DIFFUSE", "SPECULAR", "EMISSION", "SHININESS",
        "LIGHTING", "COLOR", "COLORMATERIAL", "BLEND", "BLEND_FACTOR", "BLENDOP", "BLEND_OPERATION", "PASS",
        "GRABPASS", "USEPASS", "SETTEXTURE", "TEXTURE_DIMENSION", "PROGRAM", "SUBPROGRAM", "GPUPROGRAMID", "FLOAT",
        "VECTOR", "MATRIX", "KEYWORDS", "CONSTBUFFER", "BINDCB", "SETBUFFER", "VECTORINT", "SCALARINT", "VECTORBOOL",
        "SCALARBOOL", "CHANNEL", "COMPARE_FUNC", "COLOR_MASK_VALUE", "TEXGEN_MODE", "MODE", "DENSITY", "FOG_MODE",
        "REF", "READMASK", "WRITEMASK", "COMP", "COMPFRONT", "COMPBACK", "STENCIL_PASS", "FAIL", "ZFAIL",
        "PASSFRONT", "FAILFRONT", "ZFAILFRONT", "PASSBACK", "FAILBACK", "ZFAILBACK", "STENCIL_OP",
        "COLOR_MATERIAL_MODE", "CONSTANTCOLOR", "COMBINE", "COMBINER_SOURCE", "COMBINE_ONE", "QUAD", "DOUBLE",
        "LERP", "DOT3", "DOT3RGBA", "LIGHTMAPMODE", "TEXGEN"};
    if (token >= kTokenFirst && token < kTokenLast)
        return kNames[token - kTokenFirst];
    if (token <= 0)
        return "end of input";
    // Shared by all calls, so the next character token's name overwrites this one. The fourth byte
    // stays 0 from static initialisation and ends the string.
    static char character[4];
    character[0] = '\'';
    character[1] = static_cast<char>(token);
    character[2] = '\'';
    return character;
}

void SetScanStringStack(StackAllocator* stack)
{
    // Change the stack only when no token text is outstanding: ReleaseTokenText chooses between
    // Deallocate and free by the stack set when it is called.
    g_Scan.strings = stack;
}

void SetScanErrorList(ShaderErrors* errors)
{
    g_Scan.errors = errors;
}

void SetScanBufferAllocator(ScanBufferAllocator allocator)
{
    // Null brings back malloc. The change takes effect at the next BeginScanBytes.
    g_Scan.allocator = allocator != nullptr ? allocator : DefaultScanBufferAllocator;
}

void ReportParseError(const char* reason)
{
    ReportMessage(std::string("Parse error: ") + reason, false);
}

// Any scan still open is dropped first, and the text is copied, so the caller may free its own
// afterwards. On false the position and end are both null, and ScanToken answers end of input.
bool BeginScanBytes(const char* text, size_t length)
{
    EndScan();
    g_Scan.line = 1;
    g_Scan.state = kScanInitial;
    g_Scan.value.integer = 0;
    // The test keeps length + 2 from wrapping to a tiny size, which the copy below would overrun.
    char* buffer = length <= SIZE_MAX - 2 ? static_cast<char*>(g_Scan.allocator(length + 2)) : nullptr;
    if (buffer == nullptr)
    {
        ReportParseError("out of memory");
        return false;
    }
    if (length > 0)
        std::memcpy(buffer, text, length);
    // Loops over character classes and the look-ahead by one character rely on a NUL here instead
    // of comparing with the end each time.
    buffer[length] = 0;
    buffer[length + 1] = 0;
    g_Scan.buffer = buffer;
    g_Scan.position = buffer;
    g_Scan.end = buffer + length;
    return true;
}

void EndScan()
{
    // std::free accepts null, so ending twice or without a start does nothing. Line, state and
    // value stay readable until the next BeginScanBytes.
    std::free(g_Scan.buffer);
    g_Scan.buffer = nullptr;
    g_Scan.position = g_Scan.end = nullptr;
}

const TokenValue& GetTokenValue()
{
    // A reference to the one shared value, which the next token may overwrite. The scanner never
    // releases a text held in it.
    return g_Scan.value;
}

void ReleaseTokenText(const char* text)
{
    if (text == nullptr)
        return;
    if (g_Scan.strings != nullptr)
        g_Scan.strings->Deallocate(const_cast<char*>(text));
    else
        std::free(const_cast<char*>(text));
}

int GetScanLine()
{
    // The line reached by scanning: for a string that spans lines, that of its closing quote as
    // far as "\n" breaks are counted.
    return g_Scan.line;
}

ScanState GetScanState()
{
    return g_Scan.state;
}

int ScanToken()
{
    for (;;)
    {
        if (g_Scan.position >= g_Scan.end)
            return EndOfInput();
        // Comes before the switch, because in this state blanks, quotes and comment marks are
        // ordinary bytes to skip.
        if (g_Scan.state == kScanColorMaterialMode)
            return ScanColorMaterialMode();
        const char* p = g_Scan.position;
        const char c = *p;
        switch (c)
        {
        case ' ':
        case '\t':
            do
                ++p;
            while (*p == ' ' || *p == '\t');
            g_Scan.position = p;
            continue;
        case '\n':
        case '\r':
            // "\r\n" and "\n\r" are one line break.
            ++p;
            if ((*p == '\n' || *p == '\r') && *p != c && p < g_Scan.end)
                ++p;
            g_Scan.position = p;
            AdvanceLines(1);
            continue;
        case '"':
        {
            // Strings have no escapes: the next quote ends the string, even after a backslash, and
            // line breaks may lie inside.
            const char* close = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<size_t>(g_Scan.end - p - 1)));
            // An unclosed quote becomes a character token, and the text after it is scanned as
            // usual.
            if (close == nullptr)
                return SingleCharacter(c);
            // Counted here but added only after the copy, so an out-of-memory report names the
            // line where the string starts.
            int32_t lines = 0;
            for (const char* q = p + 1; q < close; ++q)
                lines += *q == '\n';
            if (TextToken(kTokenString, p + 1, static_cast<size_t>(close - p - 1)) != kTokenString)
                return kTokenEnd;
            g_Scan.position = close + 1;
            AdvanceLines(lines);
            return kTokenString;
        }
        case '/':
            if (p[1] == '/')
            {
                p += 2;
                // Stops at the line break without taking it, so that the next round counts it.
                while (p < g_Scan.end && *p != '\n' && *p != '\r')
                    ++p;
                g_Scan.position = p;
                continue;
            }
            if (p[1] == '*')
            {
                if (!SkipBlockComment())
                    return EndOfInput();
                continue;
            }
            return SingleCharacter(c);
        case '[':
            // "[_Tint]" gives the name "_Tint", without the brackets. If the first character does
            // not fit, or something else comes before the "]" as in "[a-b]", the "[" is returned
            // alone and its contents are scanned as separate tokens.
            if (Is(p[1], kClassIdentStart))
            {
                const char* q = p + 2;
                while (Is(*q, kClassBracketPart))
                    ++q;
                if (*q == ']')
                {
                    if (TextToken(kTokenBracketName, p + 1, static_cast<size_t>(q - p - 1)) != kTokenBracketName)
                        return kTokenEnd;
                    g_Scan.position = q + 1;
                    return kTokenBracketName;
                }
            }
            return SingleCharacter(c);
        case '}':
            // A closing brace ends these block states whatever its nesting. This is also how the
            // TextureStage state entered through a dimension word such as "2D" is left.
            if (g_Scan.state == kScanTextureStage || g_Scan.state == kScanFogBlock || g_Scan.state == kScanStencilBlock)
                g_Scan.state = kScanInitial;
            return SingleCharacter(c);
        case '-':
        case '.':
            // A sign or point belongs to a number when digits follow, so "3-1" gives the two
            // numbers 3 and -1, with no minus token between them.
            if (const size_t length = NumberLength(p); length > 0)
                return NumberToken(length);
            return SingleCharacter(c);
        default:
            break;
        }
        if (Is(c, kClassDigit))
            return ScanDigitStart();
        if (Is(c, kClassIdentStart))
        {
            const int token = ScanWord();
            if (token == kDirectiveRead)
                continue;
            return token;
        }
        return SingleCharacter(c);
    }
}
} // namespace Quillan
