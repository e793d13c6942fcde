/*
 * Reads the text of one shader by recursive descent and builds a ParserShader tree of properties,
 * sub-shaders, passes and programs. ParseShader sets up the process-wide state, the scanner and
 * its string stack, runs one Parser over the input and then clears that state again. Render state
 * is inherited through a stack of copies: a block pushes a copy of the state around it, its
 * commands change the copy, and closing the block drops it after the wanted fields were taken.
 * Programs travel beside that stack in one slot per kind, which a Pass empties when it opens and
 * collects when it closes. Syntax errors and the nesting limit end the parse with no shader, while
 * errors in the contents of programs are only reported and the shader is still returned.
 */
#include "Runtime/Shaders/Quillan/QuillanParser.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/QuillanScanner.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace Quillan
{
namespace
{
// The largest constant buffer a SubProgram may declare: 4,096 four-float registers (64 KiB), the
// most any device of ours binds.
constexpr int kMaxConstantBufferSize = 65536;

// The process-wide working state of the one parse that may run at a time.
struct ParseGlobals
{
    std::vector<std::unique_ptr<ParserShaderState>> states; // bottom: the base state
    // Indexed by the kind from ProgramKindFromName. Kind 0 means an unknown name, so slot 0 is
    // never filled.
    std::unique_ptr<ParserProgram> programSlots[kProgramSlotCount];
    // Set from the platform string of a SubProgram and put back to false after its body, so a
    // SubProgram without such a string is read.
    bool skipSubProgram = false;
    ParserShader* shader = nullptr;
    // The caller's list, set only while a parse runs; code that may report checks it for null
    // first.
    ShaderErrors* errors = nullptr;
    int rendererKind = 0;
    // A plain flag that turns away a second ParseShader call while one is running. It does not
    // synchronise threads, so callers must not enter from two at once.
    bool busy = false;
};
ParseGlobals g_Parse;
// Outlives the parse: it keeps the last name read, also when the rest of that shader failed, until
// the next parse clears it or SetCurrentShaderName replaces it.
std::string g_CurrentShaderName;

// Needs a non-empty stack, which ParseShader ensures by pushing the base state first. The states
// are held by pointer, so a reference from here survives later pushes, though it may no longer be
// the top.
ParserShaderState& TopState()
{
    return *g_Parse.states.back();
}
// The new state starts as a full copy of the current one, which is how inner blocks inherit. The
// copy is complete before the vector grows.
void PushState()
{
    g_Parse.states.push_back(std::make_unique<ParserShaderState>(TopState()));
}
// Reached only when a block closed properly. A failed parse leaves its states on the stack, and
// ParseShader clears them at the end.
void PopState()
{
    g_Parse.states.pop_back();
}

// Records an error at the scanner's current line without stopping the parse: m_Result stays as it
// is, so the shader can still be returned.
void AddError(const std::string& message)
{
    if (g_Parse.errors != nullptr)
        g_Parse.errors->AddError(message, GetScanLine(), false);
}

// Changes only a to z and leaves other bytes alone, so the result does not depend on the locale.
std::string ToUpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A number truncated to an integer, saturating (NaN gives 0).
int32_t SaturateToInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The limit is 2^31 because INT32_MAX has no exact float; the largest float below it,
    // 2147483520, still converts.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A number truncated to an integer when that integer lies in [minimum, maximum].
bool ToIntInRange(float value, int32_t minimum, int32_t maximum, int32_t& out)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is refused
    // before the cast.
    if (!(value > -2147483649.0f && value < 2147483648.0f))
        return false;
    // The range is tested after truncation: with [1, 4], 4.9 gives 4 and passes while 0.9 gives 0
    // and fails, and with a minimum of 0, -0.5 gives 0 and passes. The output may be written even
    // when the result is false.
    out = static_cast<int32_t>(value);
    return out >= minimum && out <= maximum;
}

// Exact, case-sensitive match: "fp" gives 2. The search starts at 1 because entry 0 is null and 0
// is the answer for an unknown name.
int ProgramKindFromName(const std::string& name)
{
    static const char* const kKinds[kProgramSlotCount] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    for (int kind = 1; kind < kProgramSlotCount; ++kind)
        if (name == kKinds[kind])
            return kind;
    return 0;
}

// The tokens whose value carries text that has to be given back with ReleaseTokenText.
bool IsTextToken(int token)
{
    return token == kTokenIdentifier || token == kTokenString || token == kTokenBracketName;
}

// A parser with one token of lookahead. Its parse methods return false only after Fail or Open has
// set m_Result, so callers just pass the false up and report nothing themselves. The lists stop at
// the first token they do not know and leave it peeked for the caller to check.
class Parser
{
public:
    // After a syntax error the offending token is still peeked. If it carries text, that text goes
    // back here, so the parser must be destroyed while the string stack still exists.
    ~Parser()
    {
        if (m_HasToken && IsTextToken(m_Token))
            ReleaseTokenText(m_Value.text);
    }

    // 0 when the whole input is one shader, 1 after a syntax error, 2 past the stack limit.
    int Run()
    {
        // The returned bool is not needed, as every failure has already set m_Result.
        ParseShaderRoot();
        return m_Result;
    }

private:
    // Scans only when no token is pending, so repeated calls give the same token. The next scan
    // overwrites m_Value, so a value still needed later must be copied before the next Peek.
    int Peek()
    {
        if (!m_HasToken)
        {
            m_Token = ScanToken();
            if (m_Token < 0) // bytes 0x80-0xFF end the input
                m_Token = kTokenEnd;
            m_Value = GetTokenValue();
            m_HasToken = true;
        }
        return m_Token;
    }
    // For tokens without text only. Identifiers, strings and bracket names go through ExpectText,
    // which also releases their text.
    void Consume() { m_HasToken = false; }
    // Reports the first failure only and keeps an earlier result, such as 2 from Open. It returns
    // false so that callers can write "return Fail()".
    bool Fail()
    {
        if (m_Result == 0)
        {
            ReportParseError("syntax error");
            m_Result = 1;
        }
        return false;
    }
    bool Expect(int token)
    {
        if (Peek() != token)
            return Fail();
        Consume();
        return true;
    }
    // The text is copied before it is released, because it belongs to the scanner's storage.
    // Clearing m_HasToken afterwards keeps the destructor from releasing the same text again.
    bool ExpectText(int token, std::string& out)
    {
        if (Peek() != token)
            return Fail();
        out.assign(m_Value.text);
        ReleaseTokenText(m_Value.text);
        m_HasToken = false;
        return true;
    }
    // For tokens that carry a number chosen by the scanner, such as a channel, a texture dimension
    // or a mode. Written numbers are kTokenNumber and go through ExpectNumber.
    bool ExpectInteger(int token, int& out)
    {
        if (Peek() != token)
            return Fail();
        out = m_Value.integer;
        Consume();
        return true;
    }
    bool ExpectNumber(float& out)
    {
        if (Peek() != kTokenNumber)
            return Fail();
        out = m_Value.number;
        Consume();
        return true;
    }
    // Entries on the parser's stack held by the constructs now open.
    bool Open(int entries)
    {
        // Category is the construct that can contain itself, and each level adds 5 here, so this
        // limit also bounds the recursion of ParseCategory and ParseShaderItems. Going past it
        // gives result 2 instead of 1.
        m_Depth += entries;
        if (m_Depth > kParserStackLimit)
        {
            if (m_Result == 0)
            {
                ReportParseError("memory exhausted");
                m_Result = 2;
            }
            return false;
        }
        return true;
    }
    // Takes the same count as the matching Open. Failing paths skip it, since the parse is over by
    // then.
    void Close(int entries) { m_Depth -= entries; }

    bool ParseShaderRoot();
    bool ParseShaderItems();
    bool ParseCategory();
    bool ParseShaderReference();
    bool ParsePropertyList(ParserPropertyList& list);
    bool ParseProperty(ParserPropertyList& list);
    bool ParseNumberVector(float out[4]);
    bool ParseTextureOptions(ParserTextureOptions& options);
    bool ParseSubShader();
    bool ParsePassItem(std::vector<std::unique_ptr<ParserBasePass>>& passes);
    bool ParseGrabPass(std::vector<std::unique_ptr<ParserBasePass>>& passes);
    bool ParseTagList(ParserTagMap& tags);
    bool ParseStateCommands();
    bool ParseBindChannels();
    bool ParseMaterialBlock();
    bool ParseFogBlock();
    bool ParseStencilBlock();
    // A nested state block (its keyword, then "{ ... }"): its commands (parseCommands) change a
    // copy of the current state, and when it closes, handDown copies the fields the block owns
    // into the state below before the copy is dropped.
    template <class Commands, class HandDown>
    bool ParseNestedStateBlock(Commands parseCommands, HandDown handDown);
    bool ParseProgram();
    bool ParseProgramBody(ParserProgram& program);
    bool ParseSubProgramBody(ParserSubProgram* subProgram);
    bool ParseTextureStages(std::vector<ParserTextureStage>& stages);
    bool ParseStageCommands(ParserTextureStage& stage);
    bool ParseCombiner(uint32_t& word);
    bool ParseCombinerSource(uint32_t& source);
    bool ParseFloatValue(FloatVal& out);
    bool ParseEnumValue(int token, FloatVal& out);
    bool ParseColorValue(ParserColor& out);
    bool ParseOnOff(bool& out);
    bool ParseSwitchValue(FloatVal& out);

    int m_Token = kTokenEnd;
    TokenValue m_Value{};
    bool m_HasToken = false;
    int m_Result = 0;
    int m_Depth = 1; // the parser's initial state
};

// The 7 entries opened here are never closed, because the construct lasts for the whole parse.
bool Parser::ParseShaderRoot()
{
    // SHADER STRING "{" properties shaderItems "}", then the end of the input.
    if (!Open(7))
        return false;
    std::string name;
    if (!Expect(kTokenShader) || !ExpectText(kTokenString, name))
        return false;
    // The name is published before the body is parsed, so GetCurrentShaderName already answers
    // during the rest of the parse.
    g_Parse.shader->name = name;
    g_CurrentShaderName = name;
    if (!Expect('{'))
        return false;
    // The Properties block is optional, but it can stand only here, before the first shader item,
    // and only once.
    if (Peek() == kTokenProperties)
    {
        Consume();
        ParserPropertyList properties;
        if (!Expect('{') || !ParsePropertyList(properties) || !Expect('}'))
            return false;
        // Stored only after the closing brace, so the shader never holds half a property list.
        g_Parse.shader->properties = std::move(properties);
    }
    if (!ParseShaderItems() || !Expect('}'))
        return false;
    // Anything but the end of the input after the closing brace is a syntax error, so a text holds
    // exactly one shader.
    if (Peek() != kTokenEnd)
        return Fail();
    return true;
}

// Accepts zero or more items and returns true at the first token that starts none. The caller then
// insists on its closing brace, which is where a misspelt keyword becomes a syntax error.
bool Parser::ParseShaderItems()
{
    for (;;)
    {
        bool parsed;
        switch (Peek())
        {
        case kTokenCategory:
            parsed = ParseCategory();
            break;
        case kTokenSubShader:
            parsed = ParseSubShader();
            break;
        case kTokenFallback:
        case kTokenDependency:
        case kTokenCustomEditor:
            parsed = ParseShaderReference();
            break;
        default:
            return true;
        }
        if (!parsed)
            return false;
    }
}

// Groups shader items under shared state. With LOD 200 in the Category, a SubShader inside that
// gives no LOD ends up with 200, while one after the Category does not see it. The sub-shaders go
// into the shader's one flat list in the order of the text.
bool Parser::ParseCategory()
{
    Consume();
    if (!Expect('{') || !Open(5))
        return false;
    // Commands of the Category must change a copy, or they would leak into the items that follow
    // it.
    PushState();
    if (!ParseStateCommands() || !ParseShaderItems() || !Expect('}'))
        return false;
    PopState();
    Close(5);
    return true;
}

// Reads Fallback, Dependency and CustomEditor. Dependencies add up in order, whereas a repeated
// CustomEditor or named Fallback replaces the one before.
bool Parser::ParseShaderReference()
{
    const int token = Peek();
    Consume();
    ParserShader& shader = *g_Parse.shader;
    std::string first, second;
    if (token == kTokenCustomEditor)
    {
        if (!ExpectText(kTokenString, first))
            return false;
        shader.customEditor = first;
        return true;
    }
    if (token == kTokenDependency)
    {
        if (!ExpectText(kTokenString, first) || !Expect('=') || !ExpectText(kTokenString, second))
            return false;
        shader.dependencies.emplace_back(std::move(first), std::move(second));
        return true;
    }
    // Off only sets the flag and leaves any fallback name as it is.
    if (Peek() == kTokenOff)
    {
        Consume();
        shader.fallbackOff = true;
        return true;
    }
    if (!ExpectText(kTokenString, first))
        return false;
    // A number may follow the fallback name. It is checked for syntax and then dropped.
    if (Peek() == ',')
    {
        Consume();
        float unused;
        if (!ExpectNumber(unused))
            return false;
    }
    shader.fallback = first;
    return true;
}

// A property starts with a bracketed attribute or with its name, so any other token ends the list.
// An empty list is valid.
bool Parser::ParsePropertyList(ParserPropertyList& list)
{
    while (Peek() == kTokenBracketName || Peek() == kTokenIdentifier)
        if (!ParseProperty(list))
            return false;
    return true;
}

// Reads attributes, then name ("description", type) = default. The type token decides the form of
// the default and which Add function receives the result.
bool Parser::ParseProperty(ParserPropertyList& list)
{
    std::vector<std::string> attributes;
    // Each attribute gets a new empty string in the vector, which ExpectText fills in place.
    while (Peek() == kTokenBracketName)
        if (!ExpectText(kTokenBracketName, attributes.emplace_back()))
            return false;
    std::string name, description;
    if (!ExpectText(kTokenIdentifier, name) || !Expect('(') || !ExpectText(kTokenString, description) || !Expect(','))
        return false;
    float value[4] = {0, 0, 0, 0};
    switch (Peek())
    {
    case kTokenColor:
        Consume();
        if (!Expect(')') || !Expect('=') || !ParseNumberVector(value))
            return false;
        AddColorProperty(list, std::move(name), std::move(description), attributes, value);
        return true;
    case kTokenVector:
        Consume();
        if (!Expect(')') || !Expect('=') || !ParseNumberVector(value))
            return false;
        AddVectorProperty(list, std::move(name), std::move(description), attributes, value);
        return true;
    case kTokenFloat:
        Consume();
        if (!Expect(')') || !Expect('='))
            return false;
        // A Float or Int written with a parenthesised default is a Vector property.
        if (Peek() == '(')
        {
            // So a Float with the default (1, 2, 3) becomes a Vector property with the value (1,
            // 2, 3, 1).
            if (!ParseNumberVector(value))
                return false;
            AddVectorProperty(list, std::move(name), std::move(description), attributes, value);
            return true;
        }
        if (!ExpectNumber(value[0]))
            return false;
        AddFloatProperty(list, std::move(name), std::move(description), attributes, value[0]);
        return true;
    case kTokenRange:
    {
        Consume();
        float minimum, maximum;
        // Two closing parentheses are expected in a row, the first ending the limits and the
        // second the type, as in Range(0, 1)) = 0.5. The default is passed on without being
        // compared with the limits here.
        if (!Expect('(') || !ExpectNumber(minimum) || !Expect(',') || !ExpectNumber(maximum) || !Expect(')') ||
            !Expect(')') || !Expect('=') || !ExpectNumber(value[0]))
            return false;
        AddRangeProperty(list, std::move(name), std::move(description), attributes, value[0], minimum, maximum);
        return true;
    }
    case kTokenTextureDimension:
    {
        // Saved now because the next Peek overwrites m_Value.
        const int dimension = m_Value.integer;
        Consume();
        ParserTextureOptions options;
        if (!Expect(')') || !Expect('=') || !ExpectText(kTokenString, options.defaultTextureName))
            return false;
        // The options block after the default texture name may be left out entirely.
        if (Peek() == '{')
        {
            Consume();
            if (!ParseTextureOptions(options) || !Expect('}'))
                return false;
        }
        options.dimension = dimension; // whatever the options block said
        AddTextureProperty(list, std::move(name), std::move(description), attributes, options);
        return true;
    }
    default:
        return Fail();
    }
}

// Three or four numbers in parentheses. The fourth is 1 when omitted, so (0.2, 0.4, 0.6) gives
// (0.2, 0.4, 0.6, 1).
bool Parser::ParseNumberVector(float out[4])
{
    if (!Expect('(') || !ExpectNumber(out[0]) || !Expect(',') || !ExpectNumber(out[1]) || !Expect(',') ||
        !ExpectNumber(out[2]))
        return false;
    out[3] = 1;
    if (Peek() == ',')
    {
        Consume();
        if (!ExpectNumber(out[3]))
            return false;
    }
    return Expect(')');
}

// Options come in any order and may repeat, the later one replacing the earlier. The loop ends at
// the first other token, and the caller checks for the brace.
bool Parser::ParseTextureOptions(ParserTextureOptions& options)
{
    for (;;)
    {
        switch (Peek())
        {
        case kTokenTextureDimension:
            options.dimension = m_Value.integer;
            Consume();
            break;
        case kTokenTexGen:
            Consume();
            if (!ExpectInteger(kTokenTexGenMode, options.texgenMode))
                return false;
            break;
        case kTokenMatrix:
            Consume();
            if (!ExpectText(kTokenBracketName, options.matrixName))
                return false;
            break;
        case kTokenLightmapMode:
            // The lightmap word is accepted and has no effect on the options.
            Consume();
            break;
        default:
            return true;
        }
    }
}

// Tags and LOD are taken from the sub-shader's state after the last pass, so commands written
// between passes count for them too. Other state reaches only the passes written after it, since
// each Pass copies the state when it opens.
bool Parser::ParseSubShader()
{
    Consume();
    if (!Expect('{') || !Open(4))
        return false;
    PushState();
    auto subShader = std::make_unique<ParserSubShader>();
    // (stateCommands passItem)+: commands may stand before each pass, not after the last one.
    do
    {
        // Runs at least once, so a SubShader without a pass is a syntax error: ParsePassItem meets
        // the closing brace and fails.
        if (!ParseStateCommands() || !ParsePassItem(subShader->passes))
            return false;
    } while (Peek() != '}');
    Consume();
    // Both reads must come before PopState, which destroys the state they are taken from.
    subShader->tags = TopState().tags;
    subShader->lod = TopState().lod;
    PopState();
    Close(4);
    g_Parse.shader->subShaders.push_back(std::move(subShader));
    return true;
}

// Appends one finished pass of the three kinds. Nothing is appended on failure.
bool Parser::ParsePassItem(std::vector<std::unique_ptr<ParserBasePass>>& passes)
{
    switch (Peek())
    {
    case kTokenPass:
    {
        Consume();
        if (!Expect('{') || !Open(3))
            return false;
        PushState();
        for (auto& slot : g_Parse.programSlots) // a Program written outside a Pass is dropped here
            slot.reset();
        std::vector<ParserTextureStage> stages;
        if (!ParseStateCommands() || !ParseTextureStages(stages) || !Expect('}'))
            return false;
        // Built while the Pass state is still on the stack, because PopState destroys that state.
        auto pass = std::make_unique<ParserPass>(TopState());
        // Moving the programs out leaves the slots null for the next Pass.
        for (int kind = 0; kind < kProgramSlotCount; ++kind)
            pass->programs[kind] = std::move(g_Parse.programSlots[kind]);
        pass->stages = std::move(stages);
        PopState();
        Close(3);
        passes.push_back(std::move(pass));
        return true;
    }
    case kTokenGrabPass:
        return ParseGrabPass(passes);
    case kTokenUsePass:
    {
        Consume();
        std::string name;
        if (!ExpectText(kTokenString, name))
            return false;
        passes.push_back(std::make_unique<ParserUsePass>(std::move(name)));
        return true;
    }
    default:
        return Fail();
    }
}

// Pushes no state: tags, name and texture name go straight into the pass. They may come in any
// order and any number, including none.
bool Parser::ParseGrabPass(std::vector<std::unique_ptr<ParserBasePass>>& passes)
{
    Consume();
    if (!Expect('{'))
        return false;
    auto grab = std::make_unique<ParserGrabPass>();
    for (bool more = true; more;)
    {
        switch (Peek())
        {
        case kTokenTags:
        {
            Consume();
            ParserTagMap tags;
            if (!Expect('{') || !ParseTagList(tags) || !Expect('}'))
                return false;
            // Merged as in ParseStateCommands, so a tag from an earlier Tags block in this pass is
            // kept.
            MergeTags(grab->tags, tags);
            break;
        }
        case kTokenName:
        {
            Consume();
            std::string name;
            if (!ExpectText(kTokenString, name))
                return false;
            grab->name = ToUpperAscii(std::move(name));
            break;
        }
        case kTokenString:
            // Of several strings the last one stays.
            if (!ExpectText(kTokenString, grab->textureName))
                return false;
            break;
        default:
            more = false;
            break;
        }
    }
    if (!Expect('}'))
        return false;
    passes.push_back(std::move(grab));
    return true;
}

// Reads key = value pairs with no separator between them and stores both sides as tag ids. When a
// key repeats within one list the later value wins, unlike between separate Tags blocks.
bool Parser::ParseTagList(ParserTagMap& tags)
{
    for (;;)
    {
        const int token = Peek();
        if (token != kTokenIdentifier && token != kTokenString)
            return true;
        // The value must have the token type of the key: "Queue" = "Transparent" parses, but Queue
        // = "Transparent" is a syntax error.
        std::string key, value;
        // Both texts are of one form: quoted or not.
        if (!ExpectText(token, key) || !Expect('=') || !ExpectText(token, value))
            return false;
        const int keyID = ShaderTagIDFromName(key);
        tags[keyID] = ShaderTagIDFromName(value);
    }
}

// Accepts a number or a bracketed property name. The name is stored as its property id, so the
// value itself is not known at parse time.
bool Parser::ParseFloatValue(FloatVal& out)
{
    if (Peek() == kTokenNumber)
    {
        out = FloatVal::Literal(m_Value.number);
        Consume();
        return true;
    }
    std::string name;
    if (!ExpectText(kTokenBracketName, name))
        return false;
    out = FloatVal::Property(FastPropertyName().Init(name.c_str()));
    return true;
}

// Accepts one word of the given token type, stored as its number in a float, or a bracketed
// property name. A plain number is a syntax error here.
bool Parser::ParseEnumValue(int token, FloatVal& out)
{
    if (Peek() == token)
    {
        out = FloatVal::Literal(static_cast<float>(m_Value.integer));
        Consume();
        return true;
    }
    std::string name;
    if (!ExpectText(kTokenBracketName, name))
        return false;
    out = FloatVal::Property(FastPropertyName().Init(name.c_str()));
    return true;
}

// Accepts one bracketed name for the whole colour, or three or four values in parentheses that may
// each be a number or a name. A missing alpha is 1. The output is assigned only at the end, so a
// failure leaves it unchanged.
bool Parser::ParseColorValue(ParserColor& out)
{
    if (Peek() == kTokenBracketName)
    {
        ParserColor color = ParserColor::Literal(0, 0, 0, 0);
        if (!ExpectText(kTokenBracketName, color.name))
            return false;
        // The id is made from the name kept in the colour, so both are available afterwards.
        color.propertyID = FastPropertyName().Init(color.name.c_str());
        out = std::move(color);
        return true;
    }
    ParserColor color = ParserColor::Literal(0, 0, 0, 1);
    if (!Expect('(') || !ParseFloatValue(color.r) || !Expect(',') || !ParseFloatValue(color.g) || !Expect(',') ||
        !ParseFloatValue(color.b))
        return false;
    if (Peek() == ',')
    {
        Consume();
        if (!ParseFloatValue(color.a))
            return false;
    }
    if (!Expect(')'))
        return false;
    out = std::move(color);
    return true;
}

// For state that is a plain bool. A bracketed property name is not accepted, unlike in
// ParseSwitchValue.
bool Parser::ParseOnOff(bool& out)
{
    if (Peek() != kTokenOn && Peek() != kTokenOff)
        return Fail();
    out = Peek() == kTokenOn;
    Consume();
    return true;
}

// On is 1 and Off is 0, or a property supplies the value.
bool Parser::ParseSwitchValue(FloatVal& out)
{
    if (Peek() == kTokenOn || Peek() == kTokenOff)
    {
        out = FloatVal::Literal(Peek() == kTokenOn ? 1.0f : 0.0f);
        Consume();
        return true;
    }
    std::string name;
    if (!ExpectText(kTokenBracketName, name))
        return false;
    out = FloatVal::Property(FastPropertyName().Init(name.c_str()));
    return true;
}

// Changes the state on top of the stack in place, with commands in any order. A repeated command
// replaces the earlier value, except for tags and channels, which are merged. It ends at the first
// token that is no state command, and zero commands are valid.
bool Parser::ParseStateCommands()
{
    for (;;)
    {
        // Nested blocks such as Fog push and pop their own copy, so the same state is on top again
        // when they return.
        ParserShaderState& state = TopState();
        bool parsed = true;
        switch (Peek())
        {
        case kTokenLod:
        {
            Consume();
            float lod;
            parsed = ExpectNumber(lod);
            // Fractions are cut and huge values saturate instead of failing: 200.7 gives 200.
            if (parsed)
                state.lod = SaturateToInt(lod);
            break;
        }
        case kTokenName:
        {
            Consume();
            std::string name;
            parsed = ExpectText(kTokenString, name);
            if (parsed)
                state.name = ToUpperAscii(std::move(name));
            break;
        }
        case kTokenTags:
        {
            Consume();
            ParserTagMap tags;
            parsed = Expect('{') && ParseTagList(tags) && Expect('}');
            if (parsed)
                MergeTags(state.tags, tags); // outer and earlier tags win
            break;
        }
        case kTokenBindChannels:
            parsed = ParseBindChannels();
            break;
        case kTokenMaterial:
            parsed = ParseMaterialBlock();
            break;
        case kTokenFog:
            parsed = ParseFogBlock();
            break;
        case kTokenStencil:
            parsed = ParseStencilBlock();
            break;
        case kTokenColor:
            Consume();
            parsed = ParseColorValue(state.color);
            break;
        case kTokenLighting:
            Consume();
            parsed = ParseOnOff(state.lighting);
            break;
        case kTokenSeparateSpecular:
            Consume();
            parsed = ParseOnOff(state.separateSpecular);
            break;
        case kTokenAlphaToMask:
            Consume();
            parsed = ParseSwitchValue(state.alphaToMask);
            break;
        case kTokenZWrite:
            Consume();
            parsed = ParseSwitchValue(state.zWrite);
            break;
        case kTokenZTest:
            Consume();
            if (Peek() == kTokenOn || Peek() == kTokenOff)
            {
                // On stores 4 and Off stores 0, the same numbers AlphaTest uses for its two words.
                state.zTest = FloatVal::Literal(Peek() == kTokenOn ? 4.0f : 0.0f);
                Consume();
            }
            else
                parsed = ParseEnumValue(kTokenCompareFunc, state.zTest);
            break;
        case kTokenAlphaTest:
            Consume();
            if (Peek() == kTokenOff)
            {
                Consume();
                state.alphaTestFunction = FloatVal::Literal(0); // the reference stays
            }
            else if (Peek() == kTokenOn)
            {
                Consume();
                // On takes the reference alone, while a named function below takes the function
                // first and then the reference.
                parsed = ParseFloatValue(state.alphaTestReference);
                state.alphaTestFunction = FloatVal::Literal(4);
            }
            else
                parsed = ParseEnumValue(kTokenCompareFunc, state.alphaTestFunction) &&
                         ParseFloatValue(state.alphaTestReference);
            break;
        case kTokenColorMaterial:
            Consume();
            parsed = ExpectInteger(kTokenColorMaterialMode, state.colorMaterial);
            break;
        case kTokenColorMask:
            Consume();
            if (Peek() == kTokenOff)
            {
                Consume();
                state.colorMask = FloatVal::Literal(0);
            }
            else
                parsed = ParseEnumValue(kTokenColorMaskValue, state.colorMask);
            break;
        case kTokenCull:
            Consume();
            if (Peek() == kTokenOff)
            {
                Consume();
                state.cull = FloatVal::Literal(0);
            }
            else
                parsed = ParseEnumValue(kTokenFace, state.cull);
            break;
        case kTokenBlend:
            Consume();
            if (Peek() == kTokenOff)
            {
                Consume();
                // The alpha factors are set too, because the copied state may hold a separate
                // alpha pair from an outer block.
                state.srcBlend = state.srcBlendAlpha = FloatVal::Literal(1);
                state.destBlend = state.destBlendAlpha = FloatVal::Literal(0);
                break;
            }
            parsed = ParseEnumValue(kTokenBlendFactor, state.srcBlend) &&
                     ParseEnumValue(kTokenBlendFactor, state.destBlend);
            // After a comma a second pair gives the alpha factors.
            if (parsed && Peek() == ',')
            {
                Consume();
                parsed = ParseEnumValue(kTokenBlendFactor, state.srcBlendAlpha) &&
                         ParseEnumValue(kTokenBlendFactor, state.destBlendAlpha);
            }
            else if (parsed)
            {
                // Without a comma alpha follows colour. It has to be written explicitly, or an
                // alpha pair inherited from an outer block would remain.
                state.srcBlendAlpha = state.srcBlend;
                state.destBlendAlpha = state.destBlend;
            }
            break;
        case kTokenBlendOp:
            Consume();
            parsed = ParseEnumValue(kTokenBlendOperation, state.blendOp);
            // Works like Blend: one operation serves colour and alpha, and a second one after a
            // comma is for alpha alone.
            if (parsed && Peek() == ',')
            {
                Consume();
                parsed = ParseEnumValue(kTokenBlendOperation, state.blendOpAlpha);
            }
            else if (parsed)
                state.blendOpAlpha = state.blendOp;
            break;
        case kTokenOffset:
            Consume();
            parsed = ParseFloatValue(state.offsetFactor) && Expect(',') && ParseFloatValue(state.offsetUnits);
            break;
        case kTokenGpuProgramID:
        {
            Consume();
            float id;
            parsed = ExpectNumber(id);
            if (parsed)
                state.gpuProgramID = SaturateToInt(id);
            break;
        }
        case kTokenProgram:
            // The program goes into a slot of g_Parse and not into the state, so PopState does not
            // affect it.
            parsed = ParseProgram();
            break;
        default:
            return true;
        }
        if (!parsed)
            return false;
    }
}

// Needs at least one Bind. The bindings are collected locally and merged into the current state
// only when the whole block has parsed.
bool Parser::ParseBindChannels()
{
    Consume();
    if (!Expect('{'))
        return false;
    ParserBindChannels bindings;
    do
    {
        std::string source;
        int target;
        if (!Expect(kTokenBind) || !ExpectText(kTokenString, source) || !Expect(',') ||
            !ExpectInteger(kTokenChannel, target))
            return false;
        // The flag and the error list make Bind check the channels here, whereas the Bind entries
        // of a SubProgram pass false and no list.
        bindings.Bind(ShaderChannelFromName(source.c_str()), target, true, g_Parse.errors);
    } while (Peek() == kTokenBind);
    if (!Expect('}'))
        return false;
    TopState().channels.Merge(bindings);
    return true;
}

template <class Commands, class HandDown>
bool Parser::ParseNestedStateBlock(Commands parseCommands, HandDown handDown)
{
    Consume();
    if (!Expect('{'))
        return false;
    // Does not count through Open, which is harmless for the depth because none of these blocks
    // can contain another one.
    PushState();
    if (!parseCommands() || !Expect('}'))
        return false;
    // The index size - 2 always exists, since the base state lies below the copy pushed above.
    // This must run before PopState, or the values set in the block would be lost.
    handDown(TopState(), *g_Parse.states[g_Parse.states.size() - 2]);
    PopState();
    return true;
}

// The order of the words is free, and a colour that is not mentioned keeps its outer value,
// because the block works on a copy.
bool Parser::ParseMaterialBlock()
{
    return ParseNestedStateBlock(
        [this] {
            for (bool more = true; more;)
            {
                ParserShaderState& block = TopState();
                bool parsed = true;
                const int token = Peek();
                switch (token)
                {
                case kTokenAmbient:
                case kTokenDiffuse:
                case kTokenSpecular:
                case kTokenEmission:
                    Consume();
                    // The word picks the target by the token saved before Consume, as
                    // ParseColorValue scans on and replaces m_Token.
                    parsed = ParseColorValue(token == kTokenAmbient    ? block.ambient
                                             : token == kTokenDiffuse  ? block.diffuse
                                             : token == kTokenSpecular ? block.specular
                                                                       : block.emission);
                    break;
                case kTokenShininess:
                    Consume();
                    parsed = ParseFloatValue(block.shininess);
                    break;
                default:
                    more = false;
                    break;
                }
                if (!parsed)
                    return false;
            }
            return true;
        },
        [](const ParserShaderState& block, ParserShaderState& below) {
            // Must name every field that the commands above can set. A field left out here would
            // be dropped with the block's state when it is popped.
            below.diffuse = block.diffuse;
            below.ambient = block.ambient;
            below.specular = block.specular;
            below.emission = block.emission;
            below.shininess = block.shininess;
        });
}

// Color and Range are the same tokens that name property types; inside this block they mean the
// fog colour and a pair of start and end values.
bool Parser::ParseFogBlock()
{
    return ParseNestedStateBlock(
        [this] {
            for (bool more = true; more;)
            {
                ParserShaderState& block = TopState();
                bool parsed = true;
                switch (Peek())
                {
                case kTokenColor:
                    Consume();
                    parsed = ParseColorValue(block.fogColor);
                    break;
                case kTokenMode:
                    Consume();
                    parsed = ExpectInteger(kTokenFogMode, block.fogMode);
                    break;
                case kTokenDensity:
                    Consume();
                    parsed = ParseFloatValue(block.fogDensity);
                    break;
                case kTokenRange:
                    Consume();
                    parsed = ParseFloatValue(block.fogStart) && Expect(',') && ParseFloatValue(block.fogEnd);
                    break;
                default:
                    more = false;
                    break;
                }
                if (!parsed)
                    return false;
            }
            return true;
        },
        [](const ParserShaderState& block, ParserShaderState& below) {
            // Copies the whole group of fog fields. Those the block did not set hold the outer
            // values and so write them back unchanged.
            below.fogStart = block.fogStart;
            below.fogEnd = block.fogEnd;
            below.fogDensity = block.fogDensity;
            below.fogColor = block.fogColor;
            below.fogMode = block.fogMode;
        });
}

// Instead of parsing in each case, the switch only picks a target field and the kind of value it
// takes, and one call afterwards reads it. A new word therefore needs only a new case, plus a
// field in the hand-down if it has its own.
bool Parser::ParseStencilBlock()
{
    return ParseNestedStateBlock(
        [this] {
            for (;;)
            {
                ParserShaderState& block = TopState();
                FloatVal* target = nullptr;
                // The default suits the nine operation words, which set only a target; the masks,
                // the reference and the comparisons replace it.
                int valueToken = kTokenStencilOp;
                switch (Peek())
                {
                case kTokenRef: target = &block.stencilRef; valueToken = kTokenNumber; break;
                case kTokenReadMask: target = &block.stencilReadMask; valueToken = kTokenNumber; break;
                case kTokenWriteMask: target = &block.stencilWriteMask; valueToken = kTokenNumber; break;
                case kTokenComp: target = &block.stencil.comp; valueToken = kTokenCompareFunc; break;
                case kTokenCompFront: target = &block.stencilFront.comp; valueToken = kTokenCompareFunc; break;
                case kTokenCompBack: target = &block.stencilBack.comp; valueToken = kTokenCompareFunc; break;
                case kTokenStencilPass: target = &block.stencil.pass; break;
                case kTokenFail: target = &block.stencil.fail; break;
                case kTokenZFail: target = &block.stencil.zFail; break;
                case kTokenPassFront: target = &block.stencilFront.pass; break;
                case kTokenFailFront: target = &block.stencilFront.fail; break;
                case kTokenZFailFront: target = &block.stencilFront.zFail; break;
                case kTokenPassBack: target = &block.stencilBack.pass; break;
                case kTokenFailBack: target = &block.stencilBack.fail; break;
                case kTokenZFailBack: target = &block.stencilBack.zFail; break;
                default: break;
                }
                // The break statements above leave only the switch, so this test is what ends the
                // loop.
                if (target == nullptr) // not a stencil word: the block ends here
                    break;
                Consume();
                // Numbers go to ParseFloatValue because ParseEnumValue accepts only words. Both
                // also accept a bracketed property name.
                const bool parsed = valueToken == kTokenNumber ? ParseFloatValue(*target) : ParseEnumValue(valueToken, *target);
                if (!parsed)
                    return false;
            }
            return true;
        },
        [](const ParserShaderState& block, ParserShaderState& below) {
            // Each of the three holds its comparison and its pass, fail and depth-fail operations,
            // so copying them whole covers all twelve words for those.
            below.stencil = block.stencil;
            below.stencilFront = block.stencilFront;
            below.stencilBack = block.stencilBack;
            below.stencilReadMask = block.stencilReadMask;
            below.stencilWriteMask = block.stencilWriteMask;
            below.stencilRef = block.stencilRef;
        });
}

// The body is parsed before the kind is looked at. An unknown kind is reported and its program
// dropped, yet parsing goes on behind its closing brace.
bool Parser::ParseProgram()
{
    Consume();
    std::string kindName;
    auto program = std::make_unique<ParserProgram>();
    if (!ExpectText(kTokenString, kindName) || !Expect('{') || !Open(3) || !ParseProgramBody(*program) || !Expect('}'))
        return false;
    Close(3);
    const int kind = ProgramKindFromName(kindName);
    if (kind == 0)
    {
        AddError("Shader program had errors");
        return true;
    }
    // A second program of one kind is reported and then replaces the first.
    if (g_Parse.programSlots[kind] != nullptr)
        AddError(FormatString("Shader program of type '%s' already exists", kindName.c_str()));
    g_Parse.programSlots[kind] = std::move(program);
    return true;
}

// Reads SubPrograms until another token appears; none at all is valid. The optional string lists
// the platforms a SubProgram is for, and the renderer kind given to ParseShader decides whether it
// is kept.
bool Parser::ParseProgramBody(ParserProgram& program)
{
    while (Peek() == kTokenSubProgram)
    {
        Consume();
        if (Peek() == kTokenString)
        {
            std::string platforms;
            if (!ExpectText(kTokenString, platforms))
                return false;
            g_Parse.skipSubProgram = SkipSubProgramForRenderer(g_Parse.rendererKind, platforms.c_str());
        }
        if (!Expect('{'))
            return false;
        std::unique_ptr<ParserSubProgram> subProgram;
        // A null pointer marks a SubProgram to be skipped. Its body is still parsed, since that is
        // how its end is found, so a syntax error inside it fails the shader as well.
        if (!g_Parse.skipSubProgram)
            subProgram = std::make_unique<ParserSubProgram>();
        if (!ParseSubProgramBody(subProgram.get()) || !Expect('}'))
            return false;
        if (subProgram != nullptr)
            program.subPrograms.push_back(std::move(subProgram));
        // Reset here because only a platform string sets the flag; otherwise the next SubProgram
        // without one would be skipped too.
        g_Parse.skipSubProgram = false;
    }
    return true;
}

// Every entry is parsed in full and stored only when the sub-program exists. Numbers that become
// indexes, dimensions, row counts, sizes or slots are checked; an entry with one that cannot be
// is reported ("Shader program had errors", at the entry's line) and not stored.
bool Parser::ParseSubProgramBody(ParserSubProgram* subProgram)
{
    int entryLine = 0;
    // Reports and lets the loop go on, so one bad entry costs only itself.
    auto invalid = [&]() {
        if (g_Parse.errors != nullptr)
            g_Parse.errors->AddError("Shader program had errors", entryLine, false);
    };
    for (;;)
    {
        const int token = Peek();
        // Taken while the first token of the entry is the last one scanned. By the time a number
        // is found to be out of range, the scanner may be on a later line.
        entryLine = GetScanLine();
        switch (token)
        {
        case kTokenString:
        {
            std::string text;
            if (!ExpectText(kTokenString, text))
                return false;
            // When several strings appear, the last one becomes the program text.
            if (subProgram != nullptr)
                subProgram->programText = std::move(text);
            break;
        }
        case kTokenBind:
        {
            Consume();
            std::string source;
            int target;
            // There is no comma between source and target here, unlike in a BindChannels block.
            if (!ExpectText(kTokenString, source) || !ExpectInteger(kTokenChannel, target))
                return false;
            if (subProgram != nullptr) // never validated here: an unknown name keeps source -1
                subProgram->channels.Bind(ShaderChannelFromName(source.c_str()), target, false, nullptr);
            break;
        }
        case kTokenFloat:
        case kTokenVector:
        case kTokenScalarInt:
        case kTokenVectorInt:
        case kTokenScalarBool:
        case kTokenVectorBool:
        {
            Consume();
            ParserVectorParam param;
            // For Vector the trailing dimension is optional: "Vector 3 [_X]" has index 3 and
            // dimension 4, and a 2 after the name makes the dimension 2. The int and bool vectors
            // must state it, and the scalar forms always have 1.
            float index, dimension = 4;
            if (!ExpectNumber(index) || !ExpectText(kTokenBracketName, param.name))
                return false;
            const bool scalar = token == kTokenFloat || token == kTokenScalarInt || token == kTokenScalarBool;
            if (scalar)
                dimension = 1;
            else if (token != kTokenVector || Peek() == kTokenNumber)
            {
                if (!ExpectNumber(dimension))
                    return false;
            }
            param.kind = token == kTokenFloat || token == kTokenVector       ? ParserVectorParam::kFloat
                         : token == kTokenScalarInt || token == kTokenVectorInt ? ParserVectorParam::kInt
                                                                                : ParserVectorParam::kBool;
            // This check stands after the last token of the entry, so a skipped SubProgram
            // consumes exactly as much input as a stored one. The same holds for the entries
            // below.
            if (subProgram == nullptr)
                break;
            if (!ToIntInRange(index, 0, INT32_MAX, param.index) || !ToIntInRange(dimension, 1, 4, param.dimension))
                invalid();
            else
                subProgram->AddVectorParam(std::move(param));
            break;
        }
        case kTokenMatrix:
        {
            Consume();
            ParserMatrixParam param;
            // The row count is optional and stays 4 unless a number follows the name.
            float index, rows = 4;
            if (!ExpectNumber(index) || !ExpectText(kTokenBracketName, param.name))
                return false;
            if (Peek() == kTokenNumber && !ExpectNumber(rows))
                return false;
            if (subProgram == nullptr)
                break;
            if (!ToIntInRange(index, 0, INT32_MAX, param.index) || !ToIntInRange(rows, 1, 4, param.rows))
                invalid();
            else
                subProgram->AddMatrixParam(std::move(param));
            break;
        }
        case kTokenSetTexture:
        {
            Consume();
            ParserTextureParam param;
            // With a number the entry names its own index and may add a sampler after the
            // dimension. Without one the position in the list decides.
            if (Peek() == kTokenNumber)
            {
                float index, sampler;
                if (!ExpectNumber(index) || !ExpectText(kTokenBracketName, param.name) ||
                    !ExpectInteger(kTokenTextureDimension, param.dimension))
                    return false;
                // The sampler follows the texture index unless given: index 2 alone means sampler
                // 2, and a trailing 5 makes it 5.
                sampler = index;
                if (Peek() == kTokenNumber && !ExpectNumber(sampler))
                    return false;
                if (subProgram == nullptr)
                    break;
                if (!ToIntInRange(index, 0, INT32_MAX, param.index) ||
                    !ToIntInRange(sampler, 0, INT32_MAX, param.samplerIndex))
                {
                    invalid();
                    break;
                }
            }
            else
            {
                if (!ExpectText(kTokenBracketName, param.name) ||
                    !ExpectInteger(kTokenTextureDimension, param.dimension))
                    return false;
                if (subProgram == nullptr)
                    break;
                // Index and sampler are the number of texture entries already stored, so with two
                // stored this one gets 2. Numbered entries count as well.
                param.index = param.samplerIndex = static_cast<int32_t>(subProgram->textureParams.size());
            }
            subProgram->AddTextureParam(std::move(param));
            break;
        }
        case kTokenKeywords:
        {
            Consume();
            std::vector<std::string> keywords;
            if (!Expect('{'))
                return false;
            while (Peek() == kTokenString)
                if (!ExpectText(kTokenString, keywords.emplace_back()))
                    return false;
            if (!Expect('}'))
                return false;
            // The words are handed over together once the list is closed, also when it is empty.
            if (subProgram != nullptr)
                subProgram->SetKeywords(keywords);
            break;
        }
        case kTokenConstBuffer:
        // Both entries are a quoted name and a number, so they share the reading and differ only
        // in what the number means: a size or a slot.
        case kTokenBindCB:
        {
            Consume();
            std::string name;
            float number;
            if (!ExpectText(kTokenString, name) || !ExpectNumber(number))
                return false;
            if (subProgram == nullptr)
                break;
            if (token == kTokenConstBuffer)
            {
                ParserConstantBuffer buffer;
                buffer.name = std::move(name);
                // Both ends are allowed: 65536 is stored, while 65537 is reported.
                if (!ToIntInRange(number, 0, kMaxConstantBufferSize, buffer.size))
                    invalid();
                else
                    subProgram->AddConstantBuffer(std::move(buffer));
            }
            else
            {
                ParserConstantBufferBinding binding;
                binding.name = std::move(name);
                // Unlike the other indexes, a slot may be -1.
                if (!ToIntInRange(number, -1, INT32_MAX, binding.slot))
                    invalid();
                else
                    subProgram->AddConstantBufferBinding(std::move(binding));
            }
            break;
        }
        case kTokenSetBuffer:
        {
            Consume();
            ParserBufferParam param;
            float index;
            if (!ExpectNumber(index) || !ExpectText(kTokenBracketName, param.name))
                return false;
            if (subProgram == nullptr)
                break;
            if (!ToIntInRange(index, 0, INT32_MAX, param.index))
                invalid();
            else
                subProgram->AddBufferParam(std::move(param));
            break;
        }
        default:
            return true;
        }
    }
}

// Runs after the state commands of the Pass. The caller then expects the closing brace, so no
// state command can follow the first SetTexture. The block after the name is optional, and without
// it the stage keeps its default settings.
bool Parser::ParseTextureStages(std::vector<ParserTextureStage>& stages)
{
    while (Peek() == kTokenSetTexture)
    {
        Consume();
        std::string name;
        if (!ExpectText(kTokenBracketName, name))
            return false;
        ParserTextureStage stage;
        if (Peek() == '{')
        {
            Consume();
            if (!ParseStageCommands(stage) || !Expect('}'))
                return false;
        }
        stage.textureProperty = FastPropertyName().Init(name.c_str());
        stages.push_back(std::move(stage));
    }
    return true;
}

// Commands may come in any order and repeat, the last one counting.
bool Parser::ParseStageCommands(ParserTextureStage& stage)
{
    for (;;)
    {
        switch (Peek())
        {
        case kTokenConstantColor:
            Consume();
            if (!ParseColorValue(stage.constantColor))
                return false;
            // Kept apart from the colour, as the colour's value alone does not tell whether the
            // stage set one.
            stage.hasConstantColor = true;
            break;
        case kTokenCombine:
        {
            Consume();
            uint32_t color, alpha;
            if (!ParseCombiner(color))
                return false;
            // One combiner serves both parts unless a comma brings a second for alpha.
            alpha = color;
            if (Peek() == ',')
            {
                Consume();
                if (!ParseCombiner(alpha))
                    return false;
            }
            stage.colorCombiner = color;
            // The alpha bits are added in both cases, also when the word is just a copy of the
            // colour combiner.
            stage.alphaCombiner = alpha | kCombinerAlphaBits;
            break;
        }
        case kTokenMatrix:
        {
            Consume();
            std::string name;
            if (!ExpectText(kTokenBracketName, name))
                return false;
            stage.matrixProperty = FastPropertyName().Init(name.c_str());
            break;
        }
        default:
            return true;
        }
    }
}

// Either a source word or "one - source". The inverted form adds 8 to the number of the source, so
// source 2 becomes 10.
bool Parser::ParseCombinerSource(uint32_t& source)
{
    if (Peek() == kTokenCombinerSource)
    {
        source = static_cast<uint32_t>(m_Value.integer);
        Consume();
        return true;
    }
    int value;
    if (!Expect(kTokenCombineOne) || !Expect('-') || !ExpectInteger(kTokenCombinerSource, value))
        return false;
    source = static_cast<uint32_t>(value) + 8;
    return true;
}

// Reads a first source, an optional operator with its further sources, and an optional Double or
// Quad. A single source leaves operation and second source at 0. The sign after a plus changes the
// operation, so a + b gives 2, a + - b gives 3 and a - b gives 4.
bool Parser::ParseCombiner(uint32_t& word)
{
    uint32_t first, second = 0, third = 0, operation = 0;
    if (!ParseCombinerSource(first))
        return false;
    switch (Peek())
    {
    case '+':
        Consume();
        operation = 2;
        if (Peek() == '-')
        {
            Consume();
            operation = 3;
        }
        if (!ParseCombinerSource(second))
            return false;
        break;
    case '-':
        Consume();
        operation = 4;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case kTokenDot3:
    case kTokenDot3Rgba:
        operation = Peek() == kTokenDot3 ? 6 : 7;
        Consume();
        if (!ParseCombinerSource(second))
            return false;
        break;
    case kTokenLerp:
    {
        Consume();
        int by;
        // The blending source in parentheses must be a plain source word; the "one - source" form
        // is accepted only for the outer two.
        if (!Expect('(') || !ExpectInteger(kTokenCombinerSource, by) || !Expect(')') || !ParseCombinerSource(second))
            return false;
        // The blending source is folded into the operation: source 2 gives 0x82.
        operation = 0x80 + static_cast<uint32_t>(by);
        break;
    }
    case '*':
        Consume();
        if (!ParseCombinerSource(second))
            return false;
        operation = 1;
        if (Peek() == '+' || Peek() == '-')
        {
            // a * b + c, a * b + - c, a * b - c: b goes into the operation, c is the second source.
            operation = Peek() == '+' ? 0xA0 : 0xE0;
            Consume();
            if (operation == 0xA0 && Peek() == '-')
            {
                Consume();
                operation = 0xC0;
            }
            if (!ParseCombinerSource(third))
                return false;
            // Three sources fit into two fields this way. With b = 2 and c = 3, a * b + c becomes
            // operation 0xA2 and second source 3.
            operation += second;
            second = third;
        }
        break;
    default:
        break;
    }
    // Stays 1 without a suffix; Double makes it 2 and Quad 4.
    uint32_t scale = 1;
    if (Peek() == kTokenDouble || Peek() == kTokenQuad)
    {
        scale = Peek() == kTokenDouble ? 2 : 4;
        Consume();
    }
    word = MakeCombiner(first, operation, second, scale);
    return true;
}
} // namespace

// True only when the renderer has a word and the platform string lacks it. For kind 1 the string
// "opengl d3d11" lacks "d3d9", so that SubProgram is skipped. The search is for a substring, so
// the space at the end of "gles " keeps it from matching inside "glesdesktop ".
bool SkipSubProgramForRenderer(int rendererKind, const char* platforms)
{
    // Indexed by renderer kind; kinds without a word read every SubProgram.
    static const char* const kPlatformWords[] = {"opengl", "d3d9",         "d3d11",  "ps3",  nullptr,
                                                 nullptr,  "xbox360",      nullptr,  "gles ", "flash",
                                                 "glesdesktop ", nullptr, "psp2",   "ps4",  "xboxone"};
    // A missing string or a kind outside the table skips nothing.
    if (platforms == nullptr || rendererKind < 0 ||
        rendererKind >= static_cast<int>(sizeof(kPlatformWords) / sizeof(kPlatformWords[0])))
        return false;
    const char* word = kPlatformWords[rendererKind];
    return word != nullptr && std::strstr(platforms, word) == nullptr;
}

// Returns a reference to the global string, so its contents change with the next parse or
// SetCurrentShaderName. Copy it to keep it.
const std::string& GetCurrentShaderName()
{
    return g_CurrentShaderName;
}
void SetCurrentShaderName(const std::string& name) { g_CurrentShaderName = name; }

// Returns the shader, or null when another parse is running, the scan could not begin, the syntax
// is wrong or the nesting limit was passed. A shader that is returned may still have left errors
// in the list, so callers that care must look there too.
std::unique_ptr<ParserShader> ParseShader(const char* text, size_t length, int rendererKind, ShaderErrors& errors)
{
    if (g_Parse.busy)
    {
        // Leaves before touching g_Parse, so the parse already running is not disturbed.
        errors.AddError("Parse error: another shader is being parsed; this one was not parsed", -1, false);
        return nullptr;
    }
    g_Parse.busy = true;
    // Steps over a UTF-8 byte order mark. The scanner would otherwise meet 0xEF first, and Peek
    // takes bytes from 0x80 up as the end of the input.
    if (length > 2 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    g_Parse.rendererKind = rendererKind;
    g_Parse.states.clear();
    // The bottom state with its defaults. TopState and the index in ParseNestedStateBlock depend
    // on it being there.
    g_Parse.states.push_back(std::make_unique<ParserShaderState>());
    g_CurrentShaderName.clear();
    g_CurrentShaderName.reserve(99);
    g_Parse.errors = &errors;
    SetScanErrorList(&errors);
    auto shader = std::make_unique<ParserShader>();
    g_Parse.shader = shader.get();
    g_Parse.skipSubProgram = false;

    // Stays a failure if the scan cannot begin, so the empty shader is not returned.
    int result = 1;
    {
        // Declared before the parser so that it outlives it: the parser's destructor may still
        // release a text, then the scan ends and the scanner lets go of this stack before it is
        // destroyed.
        StackAllocator strings(0x8000, "ALLOC_TEMP_STRINGS");
        SetScanStringStack(&strings);
        if (BeginScanBytes(text, length))
        {
            Parser parser;
            result = parser.Run();
        }
        EndScan();
        SetScanStringStack(nullptr);
    }

    g_CurrentShaderName.shrink_to_fit();
    // Neither pointer may stay behind: the shader goes to the caller or is destroyed, and the
    // error list belongs to the caller.
    g_Parse.shader = nullptr;
    g_Parse.errors = nullptr;
    SetScanErrorList(nullptr);
    // Drops programs that no Pass collected, such as those of a failed parse or one written after
    // the last Pass had closed.
    for (auto& slot : g_Parse.programSlots)
        slot.reset();
    g_Parse.skipSubProgram = false;
    g_Parse.states.clear();
    g_Parse.states.shrink_to_fit();
    g_Parse.busy = false;
    if (result != 0)
        return nullptr;
    return shader;
}
} // namespace Quillan
