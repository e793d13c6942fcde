// The Quillan scanner: tokens and their values per start condition, line counting, comments and
// the three directives.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/Quillan/QuillanScanner.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
using namespace Quillan;

// Decides whether Scan prints value.integer after the name. A token left out of this list prints
// as a bare name, so a wrong value in it would go unnoticed by the tables below; a new token that
// carries an integer has to be added here.
bool CarriesInteger(int token)
{
    switch (token)
    {
    case kTokenFace: case kTokenBlendFactor: case kTokenBlendOperation: case kTokenTextureDimension:
    case kTokenChannel: case kTokenCompareFunc: case kTokenColorMaskValue: case kTokenTexGenMode:
    case kTokenFogMode: case kTokenStencilOp: case kTokenColorMaterialMode: case kTokenCombinerSource:
        return true;
    default:
        return false;
    }
}

// What one scan produced, flattened to text so that a table row can state the expected result as a
// single string.
struct Scanned
{
    std::string tokens;   // "NAME[:value]" joined by spaces
    // Stays 0 when the text yields no token at all.
    int lastLine = 0;     // the line when the last token was returned
    ScanState endState = kScanInitial;
};

// Scans the whole text (the scanner's own string copies go to the heap: no stack is set).
Scanned Scan(const std::string& text, ShaderErrors* errors = nullptr)
{
    // The list is set before the scan begins because beginning can itself report an error, as the
    // out-of-memory test shows.
    SetScanErrorList(errors);
    Scanned scanned;
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
    // returning Scanned cannot do.
    EXPECT_TRUE(BeginScanBytes(text.data(), text.size()));
    for (int token = ScanToken(); token != kTokenEnd; token = ScanToken())
    {
        // A negative token is a raw byte seen as a signed char and is printed as its number: 0xC3
        // is 195, and 195 - 256 gives "BYTE:-61".
        std::string item;
        if (token < 0)
            item = "BYTE:" + std::to_string(token);
        else
            item = GetTokenName(token);
        const TokenValue& value = GetTokenValue();
        if (token == kTokenIdentifier || token == kTokenString || token == kTokenBracketName)
        {
            // The text is copied into item first, because the release on the next line gives up
            // the scanner's copy.
            item += ":" + std::string(value.text);
            ReleaseTokenText(value.text);
        }
        else if (token == kTokenNumber)
        {
            // %g drops trailing zeros and keeps six significant digits, so "3." prints as 3 and
            // "-.5" as -0.5.
            char number[32];
            std::snprintf(number, sizeof(number), "%g", value.number);
            item += std::string(":") + number;
        }
        else if (CarriesInteger(token))
            item += ":" + std::to_string(value.integer);
        scanned.tokens += (scanned.tokens.empty() ? "" : " ") + item;
        // Read before the next ScanToken call, which would already count the breaks that follow
        // this token.
        scanned.lastLine = GetScanLine();
        // The scan stops at the first raw byte, so "\xC3\xA9 }" leaves just one BYTE item and no
        // closing brace.
        if (token < 0)
            break;
    }
    // Taken before EndScan, while the state the text ended in is still there to read.
    scanned.endState = GetScanState();
    EndScan();
    // The list belongs to the caller and may be a local, so the scanner must not keep a pointer to
    // it after the scan.
    SetScanErrorList(nullptr);
    return scanned;
}

// Flattens each report to kind, line and message, such as "E 2 Parse error: ...", in the order the
// list holds them.
std::vector<std::string> Listed(const ShaderErrors& errors)
{
    std::vector<std::string> listed;
    for (const ShaderError& error : errors.GetErrors())
        listed.push_back((error.warning ? "W " : "E ") + std::to_string(error.line) + " " + error.message);
    return listed;
}

TEST(QuillanScannerTest, TokensAndValuesFollowTheStartConditions)
{
    struct Case
    {
        const char* text;
        const char* tokens;
        ScanState endState;
    };
    // Some rows fix rules that are easy to break. Mask letters add up in any order and case: a is
    // 1 and rgb is 14, so "GBr" is 14 too. A word with a stray letter, "RGBAX", is an identifier
    // and leaves the mask state open. "-7" is one number but "+1" is two tokens, and "1e5" has no
    // exponent. Block comments nest, and a backslash does not keep a quote from ending a string.
    const Case cases[] = {
        {"ColorMask RGB", "COLORMASK COLOR_MASK_VALUE:14", kScanInitial},
        {"ColorMask a", "COLORMASK COLOR_MASK_VALUE:1", kScanInitial},
        {"ColorMask 0", "COLORMASK COLOR_MASK_VALUE:0", kScanInitial},
        {"ColorMask RGBAX", "COLORMASK IDENTIFIER:RGBAX", kScanColorMaskValue},
        {"ColorMask Off GBr", "COLORMASK OFF COLOR_MASK_VALUE:14", kScanInitial},
        {"1e5", "NUMBER:1 IDENTIFIER:e5", kScanInitial},
        {"-.5 +1 3. -7", "NUMBER:-0.5 '+' NUMBER:1 NUMBER:3 NUMBER:-7", kScanInitial},
        {"- . x", "'-' '.' IDENTIFIER:x", kScanInitial},
        {"Shader SHADER sHaDeR Shaders Pass2", "SHADER SHADER SHADER IDENTIFIER:Shaders IDENTIFIER:Pass2", kScanInitial},
        {"2Dx", "TEXTURE_DIMENSION:2 IDENTIFIER:x", kScanTextureStage},
        {"Cube { Color Range }", "TEXTURE_DIMENSION:4 '{' IDENTIFIER:Color IDENTIFIER:Range '}'", kScanInitial},
        {"#line5 #pragma #LINEX", "IDENTIFIER:#line5 IDENTIFIER:#pragma IDENTIFIER:#LINEX", kScanInitial},
        {"[_Color] [My Tex(2),x.y] [a-b] [1x]",
         "BRACKET_NAME:_Color BRACKET_NAME:My Tex(2),x.y '[' IDENTIFIER:a '-' IDENTIFIER:b ']' '[' NUMBER:1 IDENTIFIER:x ']'",
         kScanInitial},
        {"\"a \\\" b\"", "STRING:a \\ IDENTIFIER:b '\"'", kScanInitial},
        {"/* a /* b */ c */ x // y\nz", "IDENTIFIER:x IDENTIFIER:z", kScanInitial},
        {"a/b", "IDENTIFIER:a '/' IDENTIFIER:b", kScanInitial},
        {"ZTest On Less", "ZTEST ON COMPARE_FUNC:2", kScanInitial},
        {"ZTest On Blend Less", "ZTEST ON BLEND IDENTIFIER:Less", kScanInitial},
        {"AlphaTest GEqual 0.5", "ALPHATEST COMPARE_FUNC:7 NUMBER:0.5", kScanInitial},
        {"Cull Front Back", "CULL FACE:1 FACE:2", kScanInitial},
        {"Blend SrcAlpha OneMinusSrcAlpha", "BLEND BLEND_FACTOR:5 BLEND_FACTOR:10", kScanInitial},
        {"BlendOp LogicalOrInverted", "BLENDOP BLEND_OPERATION:20", kScanInitial},
        {"Bind \"normal\", TexCoord3 Color", "BIND STRING:normal ',' CHANNEL:8 COLOR", kScanInitial},
        {"Bind \"c\", color0", "BIND STRING:c ',' CHANNEL:2", kScanInitial},
        {"Bind \"a\", Attr15", "BIND STRING:a ',' CHANNEL:28", kScanInitial},
        {"Fog { Mode Exp2 Color Range Off Global }",
         "FOG '{' MODE FOG_MODE:3 COLOR RANGE FOG_MODE:0 FOG_MODE:-1 '}'", kScanInitial},
        {"Stencil { Pass Replace Comp NotEqual ZFailBack IncrWrap Ref 2 Zero }",
         "STENCIL '{' STENCIL_PASS STENCIL_OP:2 COMP COMPARE_FUNC:6 ZFAILBACK STENCIL_OP:6 REF NUMBER:2 STENCIL_OP:1 '}'",
         kScanInitial},
        {"ColorMaterial\n\n x AmbientAndDiffuse Emission", "COLORMATERIAL COLOR_MATERIAL_MODE:2 EMISSION", kScanInitial},
        {"SetTexture [_T] { combine previous alpha * texture Alpha, one - primary double }",
         "SETTEXTURE BRACKET_NAME:_T '{' COMBINE COMBINER_SOURCE:4 '*' COMBINER_SOURCE:5 ',' COMBINE_ONE '-' "
         "COMBINER_SOURCE:3 DOUBLE '}'",
         kScanInitial},
        {"SetTexture [_T] { previous  alpha Bind Pass }",
         "SETTEXTURE BRACKET_NAME:_T '{' COMBINER_SOURCE:0 IDENTIFIER:alpha BIND IDENTIFIER:Pass '}'", kScanInitial},
        {"SetTexture [_T] { TexGen CubeNormal lerp }",
         "SETTEXTURE BRACKET_NAME:_T '{' TEXGEN TEXGEN_MODE:5 LERP '}'", kScanInitial},
        {"SubProgram { SetTexture 0 [_T] 2D Bind \"v\", vertex }",
         "SUBPROGRAM '{' SETTEXTURE NUMBER:0 BRACKET_NAME:_T TEXTURE_DIMENSION:2 BIND STRING:v ',' IDENTIFIER:vertex '}'",
         kScanInitial},
        {"Int Float ScalarBool", "FLOAT FLOAT SCALARBOOL", kScanInitial},
        {"Pass { \xC3\xA9 }", "PASS '{' BYTE:-61", kScanInitial},
        {"\"caf\xC3\xA9\"", "STRING:caf\xC3\xA9", kScanInitial},
    };
    for (const Case& c : cases)
    {
        const Scanned scanned = Scan(c.text);
        // The input is streamed into the message because all rows share this one assertion.
        EXPECT_EQ(scanned.tokens, c.tokens) << c.text;
        EXPECT_EQ(scanned.endState, c.endState) << c.text;
    }
}

TEST(QuillanScannerTest, LinesAreCountedByBreaksStringsAndTheLineDirective)
{
    struct Case
    {
        std::string text;
        int lastLine; // the line of the last token
    };
    // 300 digits fit no integer type, so the directive has to saturate while it reads them, not
    // afterwards.
    const std::string manyDigits = "#line " + std::string(300, '9') + "\nx";
    const Case cases[] = {
        {"a\r\nb", 2},
        {"a\n\rb", 2},
        {"a\n\nb", 3},
        {"a\r\rb", 3},
        {"\"x\ny\nz\" b", 3},
        {"/* \r\n\n */ b", 3},
        {"a\n#line 42\nx", 42},
        {"#line 42\r\nx", 43},
        {"#line 4 2\nx", 42},
        {"#line\nx", 0},
        {"#line 2147483647\nx", INT_MAX},
        {"#line 2147483648\nx", INT_MAX},
        {manyDigits, INT_MAX},
        {"#line 2147483647\n\n\"\n\n\" x", INT_MAX}, // advancing past the largest line saturates
        {"ColorMaterial \n\n\r\n Emission x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text).lastLine, c.lastLine) << c.text;
}

TEST(QuillanScannerTest, DirectivesAndUnclosedCommentsReportAtTheirLine)
{
    struct Case
    {
        const char* text;
        const char* tokens; // what is scanned before the token stream ends
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"a\n\n\n\n\n\n#warning  text here \nb", "IDENTIFIER:a IDENTIFIER:b", {"W 7 text here "}},
        {"#error broken\r\nb", "IDENTIFIER:b", {"E 1 broken"}},
        {"a #error\nb", "IDENTIFIER:a", {"E 1 Parse error: #error not terminated"}},
        {"#warning", "", {"E 1 Parse error: #warning not terminated"}},
        {"#error no line break", "", {"E 1 Parse error: #error not terminated"}},
        {"a\n/* never /* closed */", "IDENTIFIER:a", {"E 2 Parse error: Block comment not closed (EOF in comment)"}},
        {"x #line 12", "IDENTIFIER:x", {"E 1 Parse error: EOF in #LINE directive"}},
    };
    for (const Case& c : cases)
    {
        // A fresh list for each row, so reports do not pile up from one to the next.
        ShaderErrors errors;
        EXPECT_EQ(Scan(c.text, &errors).tokens, c.tokens) << c.text;
        EXPECT_EQ(Listed(errors), c.reports) << c.text;
    }
}

TEST(QuillanScannerTest, TextOfAnyLengthAndEmbeddedNulBytes)
{
    // Long enough to force any modest fixed-size token buffer to grow, tried both as an identifier
    // and as a bracket name.
    const std::string longName(100000, 'n');
    EXPECT_EQ(Scan(longName + " [" + longName + "]").tokens, "IDENTIFIER:" + longName + " BRACKET_NAME:" + longName);
    // A NUL byte inside the text is a character token of code 0: the end of the input.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(Scan(withNul).tokens, "IDENTIFIER:a");
    // ... for good: asked again, the scanner does not go on behind it.
    ASSERT_TRUE(BeginScanBytes(withNul.data(), withNul.size()));
    // The scanner is driven by hand here because Scan stops at the first kTokenEnd and could not
    // ask again. The identifier's text then has to be released by hand as well.
    EXPECT_EQ(ScanToken(), kTokenIdentifier);
    ReleaseTokenText(GetTokenValue().text);
    EXPECT_EQ(ScanToken(), kTokenEnd);
    EXPECT_EQ(ScanToken(), kTokenEnd);
    EndScan();
}

TEST(QuillanScannerTest, AScanBufferThatCannotBeHadFailsTheScan)
{
    // Every request for a scan buffer is now refused. The allocator outlives this scan, so it is
    // reset below before other tests run.
    SetScanBufferAllocator([](size_t) -> void* { return nullptr; });
    ShaderErrors errors;
    SetScanErrorList(&errors);
    EXPECT_FALSE(BeginScanBytes("Shader", 6));
    // After a failed begin, ScanToken must still be callable and answer the end, so a caller that
    // ignores the result does not loop.
    EXPECT_EQ(ScanToken(), kTokenEnd);
    EndScan();
    SetScanBufferAllocator(nullptr);
    SetScanErrorList(nullptr);
    EXPECT_EQ(Listed(errors), (std::vector<std::string>{"E 1 Parse error: out of memory"}));
    // A length whose buffer size cannot even be counted fails the same way, before any allocation.
    ShaderErrors overflow;
    SetScanErrorList(&overflow);
    // Adding just two bytes to SIZE_MAX - 1 wraps to 0. The text holds a single character, so the
    // length must be refused before anything is read from it.
    EXPECT_FALSE(BeginScanBytes("x", SIZE_MAX - 1));
    SetScanErrorList(nullptr);
    EXPECT_TRUE(overflow.HasErrors());
}
} // namespace
