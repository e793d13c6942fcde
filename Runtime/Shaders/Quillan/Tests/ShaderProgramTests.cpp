// Programs and their keyword variants: building from the parse tree, choosing a variant, and
// handing the chosen programs with their values to the device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"

namespace
{
using Quillan::KeywordMask;
using Quillan::Program;
using Quillan::SubProgram;

// Exercises shader programs from parse tree to device call, mostly against a recording test device
// instead of a real one. Building groups the parsed texts by keyword mask, compiles those meant
// for the device and keeps the supported ones. Choosing scores the variants against a requested
// mask and caches the answer. Drawing selects one variant for each program slot from the global
// keywords, packs its values from a property sheet and passes them on in one call. The tests share
// process-wide state (current device, capabilities, global keywords), which the fixture sets up
// and restores, so they must not run in parallel within a process.
constexpr KeywordMask kA = KeywordMask(1) << 20;
constexpr KeywordMask kB = KeywordMask(1) << 21;
constexpr KeywordMask kC = KeywordMask(1) << 40; // the high word
constexpr KeywordMask kNative = KeywordMask(1) << kKeywordShadowsNative;
constexpr KeywordMask kShadowsScreen = KeywordMask(1) << kKeywordShadowsScreen;

// Programs are reference counted, so the smart pointer gives up its one reference and does not
// delete. A program also held by a ShaderState can therefore outlive the ProgramPtr.
struct ProgramDeleter
{
    void operator()(Program* program) const { program->Release(); }
};
using ProgramPtr = std::unique_ptr<Program, ProgramDeleter>;

// A device of the GL family (OpenGL ES 3.0) is the process's device; capabilities and the global
// keyword set are put back afterwards.
class ShaderProgramTest : public ::testing::Test
{
protected:
    // The scope is the last member, so it is built after the device it publishes and destroyed
    // before it. The keyword reset in the body runs once all members exist.
    ShaderProgramTest() : m_Scope(device) { GetGlobalShaderKeywords().Reset(); }
    ~ShaderProgramTest() override { GetGlobalShaderKeywords().Reset(); }

    // A variant whose device program is a stand-in of kind 1 (supported unless asked otherwise).
    static SubProgram* StandIn(const char* text, bool supported = true)
    {
        // The caller gets a raw pointer and owns it until AddSubProgram takes it over; a test that
        // never adds it wraps it in a unique_ptr.
        return new SubProgram(new QuillanTestGpuProgram(text, QuillanTestDevice::kOtherProgramKind, supported), false);
    }
    static const std::string& SourceOf(const SubProgram* subProgram)
    {
        // Valid only for variants whose device program is a QuillanTestGpuProgram. A variant made
        // with a null program must not be passed, since the result is dereferenced.
        return static_cast<const QuillanTestGpuProgram*>(subProgram->GetGpuProgram())->GetSource();
    }
    static std::unique_ptr<Quillan::ParserSubProgram> Parsed(const std::string& text, KeywordMask mask)
    {
        auto parsed = std::make_unique<Quillan::ParserSubProgram>();
        parsed->programText = text;
        // The 64-bit mask is split into two words: kC, bit 40, is stored as bit 8 of word 1.
        parsed->keywordMask[0] = static_cast<uint32_t>(mask);
        parsed->keywordMask[1] = static_cast<uint32_t>(mask >> 32);
        return parsed;
    }
    ProgramPtr Build(const std::vector<std::pair<std::string, KeywordMask>>& subPrograms)
    {
        Quillan::ParserProgram parsed;
        for (const auto& [text, mask] : subPrograms)
            parsed.subPrograms.push_back(Parsed(text, mask));
        // The parse tree is local and gone once this returns, while errors and use belong to the
        // fixture and go on collecting when a test builds several programs.
        return ProgramPtr(Quillan::BuildProgram(parsed, Quillan::kProgramSlotVertex, -1, errors, use));
    }
    std::vector<std::string> VariantSources(const Program& program) const
    {
        std::vector<std::string> sources;
        for (int i = 0; i < program.GetSubProgramCount(); ++i)
            sources.push_back(SourceOf(program.GetSubProgram(i)));
        return sources;
    }

    QuillanTestDevice device {kGfxRendererOpenGLES30};
    ScopedGraphicsCaps caps;
    Quillan::ShaderErrors errors;
    PropertyNamesSet use;

private:
    ScopedQuillanTestDevice m_Scope;
};

// --- Choosing a variant ---

// The first n keyword bits, below those of kA.
constexpr KeywordMask LowKeywords(int n)
{
    // For n = 15 this gives 0x7FFF, which is bits 0 to 14. Keep n at 20 or less, or the result
    // overlaps kA and the scores in the table no longer hold.
    return (KeywordMask(1) << n) - 1;
}

struct ScoreCase
{
    const char* name;
    std::vector<KeywordMask> variants;
    KeywordMask requested;
    int expected; // index of the chosen variant
};

TEST_F(ShaderProgramTest, TheBestScoringVariantWinsAndTheFirstWinsATie)
{
    // A variant's score is the number of its keywords that were requested, less 16 for each of its
    // keywords that was not. Asking {A,B} of {A,B,C} gives 2 - 16 = -14. Requested keywords that
    // the variant lacks cost nothing, so the variant without keywords scores 0 for any request.
    const ScoreCase cases[] = {
        {"{} and {A}, asking {A}: scores 0 and 1", {0, kA}, kA, 1},
        {"{} and {A}, asking {}: scores 0 and -16", {0, kA}, 0, 0},
        {"{} and {A}, asking {B}: scores 0 and -16", {0, kA}, kB, 0},
        {"{A} and {A,B}, asking {A,B,C}: scores 1 and 2", {kA, kA | kB}, kA | kB | kC, 1},
        {"{A} and {A,B}, asking {A}: scores 1 and -15", {kA, kA | kB}, kA, 0},
        {"{A,C} and {A}, asking {C}: the high word counts", {kA | kC, kA}, kC, 0},
        {"two variants of one mask: the first", {kA, kA}, kA, 0},
        {"only a variant needing a missing keyword: still chosen", {kB}, kA, 0},
        // One missing keyword outweighs fifteen matched ones, and seventeen outweigh one missing.
        {"{K1..K15,B} and {}, asking {K1..K15}: scores -1 and 0", {LowKeywords(15) | kB, 0}, LowKeywords(15), 1},
        {"{} and {K1..K17,B}, asking {K1..K17}: scores 0 and 1", {0, LowKeywords(17) | kB}, LowKeywords(17), 1},
        {"{A,B,C} and {A}, asking {A,B}: scores -14 and 1", {kA | kB | kC, kA}, kA | kB, 1},
    };
    for (const ScoreCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ProgramPtr program(new Program(Quillan::kProgramSlotVertex, -1));
        for (size_t i = 0; i < test.variants.size(); ++i)
            program->AddSubProgram(StandIn(("variant " + std::to_string(i)).c_str()), test.variants[i]);
        EXPECT_EQ(program->GetMatchingSubProgram(test.requested), program->GetSubProgram(test.expected));
    }
}

TEST_F(ShaderProgramTest, AnswersAreCachedPerMaskNullIncluded)
{
    // A program with a GPU program id and no variants answers null, and keeps that answer: a
    // variant added afterwards is not seen for the cached mask, only for a new one.
    ProgramPtr idOnly(new Program(Quillan::kProgramSlotVertex, 7));
    // The id alone makes a program usable; the program with id -1 and no variants at the end of
    // this test is not.
    EXPECT_TRUE(idOnly->IsUsable());
    EXPECT_EQ(idOnly->GetMatchingSubProgram(kA), nullptr);
    // A variant without keywords scores 0 for any mask and is the only one here, so nothing but
    // the cached null can keep it from being the answer for kA.
    idOnly->AddSubProgram(StandIn("late"), 0);
    EXPECT_EQ(idOnly->GetMatchingSubProgram(kA), nullptr);
    EXPECT_EQ(idOnly->GetMatchingSubProgram(kB), idOnly->GetSubProgram(0));

    ProgramPtr program(new Program(Quillan::kProgramSlotVertex, -1));
    program->AddSubProgram(StandIn("plain"), 0);
    // The plain variant is the only candidate now. Scored again after the next line, kA would go
    // to the new variant, 1 against 0, so getting first back proves the cache was used.
    SubProgram* first = program->GetMatchingSubProgram(kA);
    program->AddSubProgram(StandIn("with A"), kA);
    EXPECT_EQ(program->GetMatchingSubProgram(kA), first);
    EXPECT_EQ(program->GetMatchingSubProgram(kA | kB), program->GetSubProgram(1));
    // Asking kA twice made one entry, and kA with kB made the other.
    EXPECT_EQ(program->GetCachedMaskCount(), 2u);

    // Without an id and without variants nothing is asked of the cache.
    ProgramPtr empty(new Program(Quillan::kProgramSlotVertex, -1));
    EXPECT_EQ(empty->GetMatchingSubProgram(kA), nullptr);
    EXPECT_EQ(empty->GetCachedMaskCount(), 0u);
    EXPECT_FALSE(empty->IsUsable());
}

TEST_F(ShaderProgramTest, TheCacheKeepsEveryAnswerAsItGrows)
{
    // 300 masks (the table grows from 32 slots several times), then a variant that would win
    // every one of them: each cached mask keeps its first answer, each new one sees the variant.
    ProgramPtr program(new Program(Quillan::kProgramSlotVertex, -1));
    // Variant i asks for keyword bit i alone, so a mask containing just one of the bits 0 to 7 has
    // one clear winner.
    for (int i = 0; i < 8; ++i)
        program->AddSubProgram(StandIn(("variant " + std::to_string(i)).c_str()), KeywordMask(1) << i);
    std::vector<KeywordMask> masks;
    std::vector<SubProgram*> answers;
    for (KeywordMask i = 0; i < 300; ++i)
    {
        // The low bit picks the winner, i shifted by 20 makes the masks distinct, and every third
        // mask also uses the top bit of the high word. For i = 9 that is bit 1, 9 << 20 and bit
        // 63. Duplicate masks would break the count check below.
        masks.push_back((KeywordMask(1) << (i % 8)) | (i << 20) | (i % 3 == 0 ? KeywordMask(1) << 63 : 0));
        answers.push_back(program->GetMatchingSubProgram(masks.back()));
        ASSERT_NE(answers.back(), nullptr);
    }
    EXPECT_EQ(program->GetCachedMaskCount(), masks.size());
    KeywordMask everything = 0;
    for (KeywordMask mask : masks)
        everything |= mask;
    // The variant's mask covers bits 0 to 7 and 20 to 28, 17 keywords in all. Asked for everything
    // it scores 17 against 1 for the older variants. Bit 63 is requested but not part of the
    // variant, which costs it nothing.
    program->AddSubProgram(StandIn("everything"), everything & ~(KeywordMask(1) << 63));
    // Only masks that are already cached are asked here, so the pass adds no entries; the final
    // count relies on that.
    for (size_t i = 0; i < masks.size(); ++i)
        ASSERT_EQ(program->GetMatchingSubProgram(masks[i]), answers[i]) << "mask " << i;
    EXPECT_EQ(program->GetMatchingSubProgram(everything), program->GetSubProgram(8));
    EXPECT_EQ(program->GetCachedMaskCount(), masks.size() + 1);
}

TEST_F(ShaderProgramTest, TheAllKeywordsMaskIsScoredEveryTimeAndNeverEntersTheCache)
{
    // All 64 bits set is the cache's empty key; storing it would corrupt the cache.
    const KeywordMask all = ~KeywordMask(0);
    ProgramPtr program(new Program(Quillan::kProgramSlotVertex, -1));
    program->AddSubProgram(StandIn("plain"), 0);
    EXPECT_EQ(program->GetMatchingSubProgram(kA), program->GetSubProgram(0));
    // Forty repeats are more than the 32 slots the table starts with. The count below stays at 1,
    // the entry for kA.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(program->GetMatchingSubProgram(all), program->GetSubProgram(0));
    EXPECT_EQ(program->GetCachedMaskCount(), 1u);

    program->AddSubProgram(StandIn("with A and B"), kA | kB);
    // The new variant scores 2 against 0 and is seen at once, because no earlier answer for this
    // mask was stored.
    EXPECT_EQ(program->GetMatchingSubProgram(all), program->GetSubProgram(1));
    EXPECT_EQ(program->GetMatchingSubProgram(kA), program->GetSubProgram(0)); // still the cached answer
    EXPECT_EQ(program->GetCachedMaskCount(), 1u);
}

TEST_F(ShaderProgramTest, ShadowKeywordsAndChannelsComeFromTheVariants)
{
    ProgramPtr program(new Program(Quillan::kProgramSlotVertex, -1));
    auto* withNormal = new VertexChannelBindings();
    withNormal->Bind(kShaderChannelNormal, kVertexInputNormal);
    auto* withUV = new VertexChannelBindings();
    withUV->Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    // The program's channel mask is the union over its variants, so it grows as they are added:
    // first the normal alone, then the normal and texture coordinate 0.
    program->AddSubProgram(new SubProgram(new QuillanTestGpuProgram("a", 1, true), false, withNormal), kA);
    EXPECT_EQ(program->GetChannelMask(), 1u << kShaderChannelNormal);
    EXPECT_FALSE(program->UsesShadowKeywords());

    // One variant with a shadow keyword is enough for the whole program, even when other keywords
    // stand beside it in the mask.
    program->AddSubProgram(new SubProgram(new QuillanTestGpuProgram("b", 1, true), false, withUV), kShadowsScreen | kA);
    EXPECT_EQ(program->GetChannelMask(), (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
    EXPECT_TRUE(program->UsesShadowKeywords());
}

// --- Offering variants ---

TEST_F(ShaderProgramTest, AnUnsupportedVariantIsDeletedAndMakesTheProgramUnusable)
{
    ProgramPtr program(new Program(Quillan::kProgramSlotFragment, -1));
    // A null sub-program is ignored altogether: it does not count as offered and does not spoil
    // the program.
    program->AddSubProgram(nullptr, kA);
    EXPECT_FALSE(program->HadSubPrograms());
    program->AddSubProgram(StandIn("good"), 0);
    EXPECT_TRUE(program->IsUsable());
    program->AddSubProgram(StandIn("bad", false), kA);
    program->AddSubProgram(new SubProgram(nullptr, false), kB); // the device made no program
    // Only "good" is left. The other two went back through the device, which counts them, and the
    // program stays unusable even though a supported variant remains.
    EXPECT_EQ(program->GetSubProgramCount(), 1);
    EXPECT_EQ(device.destroyedSubPrograms, 2);
    EXPECT_TRUE(program->HadUnsupported());
    EXPECT_FALSE(program->IsUsable());
}

TEST_F(ShaderProgramTest, ADeviceThatRunsEveryProgramKeepsUnsupportedVariants)
{
    // Declared before the program so that it is destroyed after it: the program's variants are
    // released while this device is still the current one.
    QuillanTestDevice nullKind(kGfxRendererNull);
    ScopedQuillanTestDevice scope(nullKind);
    ProgramPtr program(new Program(Quillan::kProgramSlotFragment, -1));
    program->AddSubProgram(StandIn("bad", false), kA);
    program->AddSubProgram(new SubProgram(nullptr, false), kB);
    EXPECT_EQ(program->GetSubProgramCount(), 2);
    EXPECT_TRUE(program->IsUsable());
}

// --- Building a program ---

TEST_F(ShaderProgramTest, VariantsAreGroupedByMaskInOrderOfFirstAppearance)
{
    // The masks first appear in the order A, B, none. The second text for A comes last in the
    // input but moves up beside the first, and within a mask the input order is kept.
    ProgramPtr program = Build({{"!!GLES3 a1", kA}, {"!!GLES3 b1", kB}, {"!!GLES3 plain", 0}, {"!!GLES3 a2", kA}});
    EXPECT_EQ(VariantSources(*program), (std::vector<std::string> {"!!GLES3 a1", "!!GLES3 a2", "!!GLES3 b1", "!!GLES3 plain"}));
    EXPECT_EQ(program->GetKeywordMask(0), kA);
    EXPECT_EQ(program->GetKeywordMask(1), kA);
    EXPECT_EQ(program->GetKeywordMask(2), kB);
    EXPECT_EQ(program->GetKeywordMask(3), 0u);
    EXPECT_EQ(program->GetSlot(), Quillan::kProgramSlotVertex);
    EXPECT_TRUE(program->IsUsable());
}

TEST_F(ShaderProgramTest, OnlyTextsForThisDeviceAreCompiled)
{
    // "!!GLES" (ES 2.0) and other platforms' texts never reach an ES 3.0 device.
    ProgramPtr program = Build({{"!!GLES plain", 0}, {"vs_2_0 plain", 0}, {"!!GLES3 plain", 0}, {"!!GLES a", kA}});
    EXPECT_EQ(device.createdSources, (std::vector<std::string> {"!!GLES3 plain"}));
    EXPECT_EQ(VariantSources(*program), (std::vector<std::string> {"!!GLES3 plain"}));
    // A mask with no compiled variant leaves the program usable: it just has no variant of its own.
    EXPECT_TRUE(program->IsUsable());
    // No variant was compiled for A, so the request falls to the plain one, which scores 0.
    EXPECT_EQ(program->GetMatchingSubProgram(kA), program->GetSubProgram(0));
}

TEST_F(ShaderProgramTest, NativeShadowVariantsNeedNativeShadowMapsOrADeviceThatRunsEverything)
{
    const std::vector<std::pair<std::string, KeywordMask>> sources = {{"!!GLES3 depth", 0}, {"!!GLES3 native", kNative}};

    caps->shadowSamplers = false;
    ProgramPtr without = Build(sources);
    EXPECT_EQ(VariantSources(*without), (std::vector<std::string> {"!!GLES3 depth"}));
    // The native text was left out at build, so the request for it is answered by the plain
    // variant with score 0 in place of 1.
    EXPECT_EQ(SourceOf(without->GetMatchingSubProgram(kNative)), "!!GLES3 depth");

    caps->shadowSamplers = true;
    ProgramPtr with = Build(sources);
    EXPECT_EQ(SourceOf(with->GetMatchingSubProgram(kNative)), "!!GLES3 native");

    // The capability is off again, so the second variant can only be there because of the renderer
    // kind. The capability is read while building, which leaves the two earlier programs as they
    // are.
    caps->shadowSamplers = false;
    QuillanTestDevice nullKind(kGfxRendererNull);
    ScopedQuillanTestDevice scope(nullKind);
    ProgramPtr anyDevice = Build(sources);
    EXPECT_EQ(anyDevice->GetSubProgramCount(), 2);
}

TEST_F(ShaderProgramTest, AMaskWithOnlyUnsupportedVariantsMakesTheProgramUnusable)
{
    // Mask A has a supported variant, so its unsupported one is dropped quietly; mask B has only
    // an unsupported one, which is offered and spoils the program.
    ProgramPtr mixed = Build({{"!!GLES3 a unsupported", kA}, {"!!GLES3 a", kA}, {"!!GLES3 plain", 0}});
    EXPECT_EQ(VariantSources(*mixed), (std::vector<std::string> {"!!GLES3 a", "!!GLES3 plain"}));
    EXPECT_TRUE(mixed->IsUsable());

    // Neither text of mask B gives a usable device program: one is unsupported and the other
    // yields no program at all. With nothing to keep for B, the fault shows on the whole program
    // instead of being dropped quietly.
    ProgramPtr spoiled = Build({{"!!GLES3 a", kA}, {"!!GLES3 b unsupported", kB}, {"!!GLES3 b nullprogram", kB}});
    EXPECT_EQ(VariantSources(*spoiled), (std::vector<std::string> {"!!GLES3 a"}));
    EXPECT_TRUE(spoiled->HadUnsupported());
    EXPECT_FALSE(spoiled->IsUsable());
    // Every sub-program that was made and not kept went back to the device.
    EXPECT_EQ(device.destroyedSubPrograms, 3);
}

// --- Building a sub-program ---

TEST_F(ShaderProgramTest, ParametersAreAddedInOrderWithConstantBuffersAndTheirBindSlots)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "plain";
    parsed.vectorParams = {{"_Tint", Quillan::ParserVectorParam::kFloat, 0, 4}};
    // The numbers are the location and the row count. The set stores four columns with them, so
    // this becomes location 1, 3 rows, 4 columns.
    parsed.matrixParams = {{"_Warp", 1, 3}};
    Quillan::ParserConstantBuffer first;
    first.name = "PerMaterial";
    first.size = 20; // rounded up to 32
    first.vectorParams = {{"_Count", Quillan::ParserVectorParam::kInt, 0, 1}};
    Quillan::ParserConstantBuffer second;
    second.name = "PerLight";
    second.size = 64;
    second.matrixParams = {{"_LightWarp", 16, 4}};
    parsed.constantBuffers = {first, second};
    // The first binding of a name counts; an unbound buffer has slot -1.
    parsed.constantBufferBindings = {{"PerMaterial", 2}, {"Unused", 5}, {"PerMaterial", 7}};
    parsed.textureParams = {{"_MainTex", 3, 1, 2}};
    parsed.bufferParams = {{"_Points", 4}};

    std::unique_ptr<SubProgram> subProgram(Quillan::BuildSubProgram(parsed, errors, use));
    const GpuProgramParameters& params = subProgram->GetParams(0);
    const int tint = FastPropertyName("_Tint").index;
    const int warp = FastPropertyName("_Warp").index;

    ASSERT_EQ(params.GetValueParams().size(), 2u);
    // Matched by name and not by position, so the check does not depend on the order in which
    // finalising leaves the parameters.
    for (const GpuProgramParameters::ValueParameter& value : params.GetValueParams())
    {
        if (value.nameId == tint)
            EXPECT_EQ((std::vector<int> {value.location, value.rows, value.columns}), (std::vector<int> {0, 1, 4}));
        else
            EXPECT_EQ((std::vector<int> {value.nameId, value.location, value.rows, value.columns}),
                      (std::vector<int> {warp, 1, 3, 4}));
    }

    const std::vector<GpuProgramParameters::ConstantBuffer>& buffers = params.GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].nameId, FastPropertyName("PerMaterial").index);
    // Sizes go up to the next multiple of 16: 20 becomes 32, while 64 in the second buffer stays
    // as it is.
    EXPECT_EQ(buffers[0].size, 32);
    EXPECT_EQ(buffers[0].bindIndex, 2);
    ASSERT_EQ(buffers[0].valueParams.size(), 1u);
    EXPECT_EQ(buffers[0].valueParams[0].nameId, FastPropertyName("_Count").index);
    EXPECT_EQ(buffers[0].valueParams[0].type, kShaderParamInt);
    EXPECT_EQ(buffers[1].bindIndex, -1);
    ASSERT_EQ(buffers[1].valueParams.size(), 1u);
    EXPECT_EQ(buffers[1].valueParams[0].location, 16);
    // The device hears of each buffer once, by name id and rounded size, in the order the buffers
    // were listed.
    EXPECT_EQ(device.constantBufferInfos, (std::vector<std::pair<int, int>> {{buffers[0].nameId, 32}, {buffers[1].nameId, 64}}));

    ASSERT_EQ(params.GetTextureParams().size(), 1u);
    const GpuProgramParameters::TextureParameter& texture = params.GetTextureParams()[0];
    EXPECT_EQ((std::vector<int> {texture.nameId, texture.textureUnit, texture.samplerUnit, texture.dimension}),
              (std::vector<int> {FastPropertyName("_MainTex").index, 3, 1, 2}));
    ASSERT_EQ(params.GetBufferParams().size(), 1u);
    EXPECT_EQ(params.GetBufferParams()[0].index, 4);
    EXPECT_TRUE(params.IsFinalized());

    // Every name is recorded as used, with its value size: vector 16, matrix 68 (twice), int 16,
    // texture 80, buffer 4.
    EXPECT_EQ(use.names.size(), 6u);
    EXPECT_TRUE(use.names.count(tint) == 1 && use.names.count(FastPropertyName("_Points").index) == 1);
    // Adds up to 252 bytes, with the values inside constant buffers counted like the loose ones.
    EXPECT_EQ(use.valueBytes, 16 + 68 + 16 + 68 + 80 + 4);

    // No parsed or device bindings: the position feeds the vertex input.
    ASSERT_NE(subProgram->GetChannels(), nullptr);
    EXPECT_EQ(subProgram->GetChannels()->GetChannelOfInput(kVertexInputVertex), kShaderChannelVertex);
}

TEST_F(ShaderProgramTest, ProgramsWithoutFogVariantsShareOneParameterSet)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "!!GLES3 glsl";
    std::unique_ptr<SubProgram> glsl(Quillan::BuildSubProgram(parsed, errors, use));
    EXPECT_TRUE(glsl->HasFogVariants());
    for (int mode = 1; mode < 4; ++mode)
    {
        // Modes 1 to 3 have sets of their own from the start, still to be filled when the device
        // makes the fog variant.
        ASSERT_NE(glsl->FindParams(mode), nullptr);
        EXPECT_NE(glsl->FindParams(mode), glsl->FindParams(0));
    }

    parsed.programText = "plain";
    parsed.vectorParams = {{"_Tint", Quillan::ParserVectorParam::kFloat, 0, 4}};
    std::unique_ptr<SubProgram> plain(Quillan::BuildSubProgram(parsed, errors, use));
    EXPECT_FALSE(plain->HasFogVariants());
    for (int mode = 1; mode < 4; ++mode)
        EXPECT_EQ(plain->FindParams(mode), plain->FindParams(0));
    // With a shared set the mode makes no difference, so the one parameter added while building is
    // also seen through mode 2 below.
    EXPECT_EQ(&plain->GetParams(3), plain->FindParams(0));
    EXPECT_EQ(plain->GetParams(2).GetValueParams().size(), 1u);
    // Destruction frees the shared list once (the sanitizer build checks).
}

TEST_F(ShaderProgramTest, TheDevicesRecordSuppliesParametersBindingsAndErrors)
{
    // Takes the place of the device's own program creation. The creation record is how a compile
    // hands back more than the program: reflected parameters, vertex bindings and messages.
    device.makeProgram = [](const std::string& source, GpuProgramCreation& creation) -> GpuProgram* {
        creation.GetParams().AddVectorParam(0, kShaderParamFloat, 4, "_Reflected", -1, nullptr);
        creation.GetChannels().Bind(kShaderChannelColor, kVertexInputColor);
        if (source == "with errors")
        {
            creation.AddError("line 3: undeclared identifier", 3);
            creation.AddError("implicit conversion", 5, true);
        }
        return new QuillanTestGpuProgram(source, 1, true);
    };
    Quillan::ParserSubProgram parsed;
    parsed.programText = "clean";
    parsed.channels.Bind(kShaderChannelNormal, kVertexInputNormal, false, nullptr);
    parsed.vectorParams = {{"_Tint", Quillan::ParserVectorParam::kFloat, 1, 4}};
    errors.AddError("from the parser", 1, true);

    std::unique_ptr<SubProgram> clean(Quillan::BuildSubProgram(parsed, errors, use));
    // The reflected _Reflected joins the parsed _Tint; neither replaces the other. Bindings
    // differ: there one source wins outright.
    EXPECT_EQ(clean->GetParams(0).GetValueParams().size(), 2u);
    // The device's bindings win over the parsed ones.
    EXPECT_EQ(clean->GetChannels()->GetChannelMask(), 1u << kShaderChannelColor);
    EXPECT_EQ(errors.GetCount(), 1u); // an empty compiler list leaves the shader's list alone

    parsed.programText = "with errors";
    std::unique_ptr<SubProgram> failed(Quillan::BuildSubProgram(parsed, errors, use));
    // Two and not three: the compiler's error and warning took the place of the parser's earlier
    // warning.
    ASSERT_EQ(errors.GetCount(), 2u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "line 3: undeclared identifier");
    EXPECT_EQ(errors.GetErrors().begin()->line, 3);
    EXPECT_TRUE(std::next(errors.GetErrors().begin())->warning);
    EXPECT_TRUE(errors.HasErrors());
}

TEST_F(ShaderProgramTest, ParsedBindingsAreUsedWhenTheDeviceGivesNone)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "plain";
    parsed.channels.Bind(kShaderChannelVertex, kVertexInputVertex, false, nullptr);
    parsed.channels.Bind(kShaderChannelTexCoord1, kVertexInputTexCoord1, false, nullptr);
    parsed.channels.Bind(kShaderChannelTangent, 0, false, nullptr); // used, no input
    std::unique_ptr<SubProgram> subProgram(Quillan::BuildSubProgram(parsed, errors, use));
    const VertexChannelBindings& channels = *subProgram->GetChannels();
    EXPECT_EQ(channels.GetChannelOfInput(kVertexInputTexCoord1), kShaderChannelTexCoord1);
    // The tangent was bound to input 0, so no vertex input leads to it, yet it counts in the mask
    // as a channel the program uses.
    EXPECT_EQ(channels.GetChannelMask(),
              (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent));
}

TEST_F(ShaderProgramTest, MoreTexturesThanImageUnitsMarkTheProgramUnsupported)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "plain";
    parsed.textureParams = {{"_MainTex", 0, 0, 2}, {"_Detail", 1, 1, 2}};
    // The limit is inclusive: two textures fit two units. It is read during the build, so lowering
    // it afterwards does not change the sub-program already made.
    caps->maxTextureImageUnits = 2;
    std::unique_ptr<SubProgram> fits(Quillan::BuildSubProgram(parsed, errors, use));
    EXPECT_TRUE(fits->GetGpuProgram()->IsSupported());
    caps->maxTextureImageUnits = 1;
    std::unique_ptr<SubProgram> tooMany(Quillan::BuildSubProgram(parsed, errors, use));
    EXPECT_FALSE(tooMany->GetGpuProgram()->IsSupported());
}

// --- Drawing ---

TEST_F(ShaderProgramTest, SelectionUsesTheGlobalKeywordSet)
{
    ProgramPtr vertex(new Program(Quillan::kProgramSlotVertex, -1));
    vertex->AddSubProgram(StandIn("plain"), 0);
    vertex->AddSubProgram(StandIn("lit"), KeywordMask(1) << kKeywordDirectional);
    Quillan::ShaderState state;
    state.SetProgram(Quillan::kProgramSlotVertex, vertex.get());

    SubProgram* out[Quillan::kProgramSlots];
    // A slot without a program is set to null, so the array needs no initial values.
    Quillan::SelectSubPrograms(state, 1, out);
    EXPECT_EQ(out[Quillan::kProgramSlotVertex], vertex->GetSubProgram(0));
    EXPECT_EQ(out[Quillan::kProgramSlotFragment], nullptr);
    GetGlobalShaderKeywords().Enable(kKeywordDirectional);
    // The keywords are read anew at each selection. The lit variant scored -16 before and scores 1
    // now, against 0 for the plain one.
    Quillan::SelectSubPrograms(state, 1, out);
    EXPECT_EQ(out[Quillan::kProgramSlotVertex], vertex->GetSubProgram(1));
}

// The shader asset's calls, as a test gives them: the error shader's pass (none until a test
// sets one), failed shaders listed.
std::vector<int> g_FailedShaders;
// Kept at namespace scope because the callbacks are lambdas without captures. They outlive a test,
// so the fixture resets them.
const Quillan::Pass* g_ErrorPass = nullptr;
class ShaderProgramErrorShaderTest : public ShaderProgramTest
{
protected:
    ShaderProgramErrorShaderTest() : m_Previous(Quillan::GetShaderAssetCalls())
    {
        g_FailedShaders.clear();
        g_ErrorPass = nullptr;
        m_Calls.getErrorShaderPass = []() { return g_ErrorPass; };
        m_Calls.addFailedShader = [](int id) { g_FailedShaders.push_back(id); };
        // Only a pointer to the member is handed over, so the destructor must put the previous
        // calls back before m_Calls goes away.
        Quillan::SetShaderAssetCalls(&m_Calls);
    }
    ~ShaderProgramErrorShaderTest() override
    {
        Quillan::SetShaderAssetCalls(m_Previous);
        g_ErrorPass = nullptr;
    }

private:
    Quillan::ShaderAssetCalls m_Calls;
    const Quillan::ShaderAssetCalls* m_Previous;
};

TEST_F(ShaderProgramErrorShaderTest, ALoneGlslFragmentProgramDrawsWithTheErrorShader)
{
    ProgramPtr fragment(new Program(Quillan::kProgramSlotFragment, -1));
    // The GLSL kind is what matters: this program sits in the fragment slot with nothing in the
    // vertex slot, which selection treats as a failed shader.
    fragment->AddSubProgram(new SubProgram(new QuillanTestGpuProgram("glsl", kGpuProgramKindGLSLES, true), true), 0);
    Quillan::ShaderState state;
    state.SetProgram(Quillan::kProgramSlotFragment, fragment.get());
    SubProgram* out[Quillan::kProgramSlots];

    // Without an error shader nothing is drawn.
    Quillan::SelectSubPrograms(state, 42, out);
    for (SubProgram* selected : out)
        EXPECT_EQ(selected, nullptr);
    // The shader id passed to the selection is reported even though there is no error shader to
    // draw with.
    EXPECT_EQ(g_FailedShaders, std::vector<int> {42});

    // With one: the first variant of each of its first pass's programs, whatever the keywords.
    ProgramPtr errorVertex(new Program(Quillan::kProgramSlotVertex, -1));
    errorVertex->AddSubProgram(StandIn("error plain"), 0);
    errorVertex->AddSubProgram(StandIn("error lit"), KeywordMask(1) << kKeywordDirectional);
    Quillan::Pass* errorPass = new Quillan::Pass(Quillan::Pass::kNormal);
    errorPass->GetState().SetProgram(Quillan::kProgramSlotVertex, errorVertex.get());
    g_ErrorPass = errorPass;
    // By score the lit variant would now win, 1 against 0. Getting index 0 below shows that the
    // error shader skips the scoring.
    GetGlobalShaderKeywords().Enable(kKeywordDirectional);
    Quillan::SelectSubPrograms(state, 43, out);
    EXPECT_EQ(out[Quillan::kProgramSlotVertex], errorVertex->GetSubProgram(0));
    // The slots are taken from the error pass as a whole, so the failing fragment program does not
    // stay beside the error shader's vertex program.
    EXPECT_EQ(out[Quillan::kProgramSlotFragment], nullptr);
    EXPECT_EQ(g_FailedShaders, (std::vector<int> {42, 43}));
    // Cleared before the release, so the callback cannot hand out a pass that is already gone. The
    // later selection in this test runs without an error shader.
    g_ErrorPass = nullptr;
    errorPass->Release();
    g_FailedShaders.clear();

    // Any other fragment program draws as it is.
    ProgramPtr other(new Program(Quillan::kProgramSlotFragment, -1));
    other->AddSubProgram(StandIn("other kind"), 0);
    Quillan::ShaderState otherState;
    otherState.SetProgram(Quillan::kProgramSlotFragment, other.get());
    Quillan::SelectSubPrograms(otherState, 43, out);
    EXPECT_EQ(out[Quillan::kProgramSlotFragment], other->GetSubProgram(0));
    EXPECT_TRUE(g_FailedShaders.empty());
}

// Property sheets are reference counted like programs, so the smart pointer releases its reference
// and does not delete.
struct SheetDeleter
{
    void operator()(Quillan::PropertySheet* sheet) const { sheet->Release(); }
};

TEST_F(ShaderProgramTest, ValuesGoToTheDeviceInOneCallWithAlignedBuffers)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "plain";
    parsed.vectorParams = {{"_Tint", Quillan::ParserVectorParam::kFloat, 0, 4}};
    std::unique_ptr<SubProgram> vertex(Quillan::BuildSubProgram(parsed, errors, use));
    // The parse record is used again with another parameter; the first sub-program has already
    // taken what it needs from it.
    parsed.vectorParams = {{"_Glow", Quillan::ParserVectorParam::kFloat, 0, 1}};
    std::unique_ptr<SubProgram> fragment(Quillan::BuildSubProgram(parsed, errors, use));
    std::unique_ptr<Quillan::PropertySheet, SheetDeleter> sheet(new Quillan::PropertySheet());
    sheet->SetVectorValues(FastPropertyName("_Tint").index, 0.25f, 0.5f, 0.75f, 1.0f);
    sheet->SetFloat(FastPropertyName("_Glow").index, 3.0f);

    // Zeroed here because the call below looks at the slots it is given; an unset one has to be
    // null to mean that no program is there.
    SubProgram* programs[Quillan::kProgramSlots] = {};
    programs[Quillan::kProgramSlotVertex] = vertex.get();
    programs[Quillan::kProgramSlotFragment] = fragment.get();
    Quillan::SetGpuProgramsOnDevice(device, programs, sheet.get());

    ASSERT_EQ(device.shadersCalls.size(), 1u);
    const QuillanTestDevice::ShadersCall& call = device.shadersCalls[0];
    EXPECT_TRUE(call.buffersAligned);
    EXPECT_EQ(call.programs[kShaderVertex], vertex->GetGpuProgram());
    EXPECT_EQ(call.params[kShaderFragment], fragment->FindParams(0));
    // A stage without a program gets neither a program nor a value buffer.
    EXPECT_EQ(call.programs[kShaderGeometry], nullptr);
    EXPECT_FALSE(call.bufferGiven[kShaderGeometry]);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(call.values[kShaderVertex].size(), 16u);
    EXPECT_EQ(std::memcmp(call.values[kShaderVertex].data(), tint, sizeof(tint)), 0);
    // A single float still takes a full 16-byte slot, and the three unused components are zero.
    const float glow[4] = {3.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(call.values[kShaderFragment].size(), 16u);
    EXPECT_EQ(std::memcmp(call.values[kShaderFragment].data(), glow, sizeof(glow)), 0);
    // Both sets are prepared at build, so the device was asked to make nothing.
    EXPECT_TRUE(device.fogPrepareCalls.empty());
}

struct FogCase
{
    int renderer;
    int fogMode;
    int expectedSet;
};

TEST_F(ShaderProgramTest, TheGLFamilyUsesTheParameterSetOfTheCurrentFogMode)
{
    // A case gives the renderer, the device's current fog mode and the parameter set that must be
    // used. Set 0 is the one without fog, and it also serves when the mode is unknown or the
    // renderer has no fog variants.
    const FogCase cases[] = {
        {kGfxRendererOpenGLES30, 2, 2},
        {kGfxRendererOpenGLES20, 3, 3},
        {kGfxRendererOpenGLES20Desktop, 1, 1},
        {0, 1, 1},
        {kGfxRendererOpenGLES30, -1, 0}, // unknown after InvalidateState
        {kGfxRendererNull, 2, 0},        // not of the GL family
    };
    for (const FogCase& test : cases)
    {
        SCOPED_TRACE("renderer " + std::to_string(test.renderer) + ", fog mode " + std::to_string(test.fogMode));
        QuillanTestDevice fogDevice(test.renderer);
        ScopedQuillanTestDevice scope(fogDevice);
        std::unique_ptr<SubProgram> glsl(new SubProgram(new QuillanTestGpuProgram("glsl", kGpuProgramKindGLSLES, true), true));
        // Set 0 is made and prepared at build.
        glsl->GetParams(0).AddVectorParam(0, kShaderParamFloat, 4, "_Tint", -1, nullptr);
        // Finalising marks the set as ready. Without it the cases that expect set 0 would not
        // start from a prepared set as they do after a real build.
        glsl->GetParams(0).Finalize();
        SubProgram* programs[Quillan::kProgramSlots] = {};
        programs[Quillan::kProgramSlotVertex] = glsl.get();
        fogDevice.SetCurrentFogMode(test.fogMode);

        Quillan::SetGpuProgramsOnDevice(fogDevice, programs, nullptr);
        // The same bind again: the first one has the device prepare the fog set, the second finds
        // it finalised. That gives two shader calls but a single prepare request.
        Quillan::SetGpuProgramsOnDevice(fogDevice, programs, nullptr);
        ASSERT_EQ(fogDevice.shadersCalls.size(), 2u);
        EXPECT_EQ(fogDevice.shadersCalls[1].params[kShaderVertex], glsl->FindParams(test.expectedSet));
        // A fog variant is made once: the set is prepared afterwards.
        const size_t expectedPrepares = test.expectedSet == 0 ? 0 : 1;
        ASSERT_EQ(fogDevice.fogPrepareCalls.size(), expectedPrepares);
        if (expectedPrepares == 1)
        {
            EXPECT_EQ(fogDevice.fogPrepareCalls[0].vertex, glsl.get());
            EXPECT_EQ(fogDevice.fogPrepareCalls[0].fogMode, test.expectedSet);
        }
    }
}

// A fog variant the device cannot make (its fog code could not be patched in) is drawn as the
// program without fog: the device gets the parameters and values of set 0, not the empty set.
TEST_F(ShaderProgramTest, AFogVariantTheDeviceCannotMakeIsBoundWithTheSetWithoutFog)
{
    QuillanTestDevice fogDevice(kGfxRendererOpenGLES30);
    ScopedQuillanTestDevice scope(fogDevice);
    // The device still receives the request but leaves the fog set unfinalised, which is how the
    // binding code learns that the variant could not be made.
    fogDevice.fogPrepareFinalizes = false;
    std::unique_ptr<SubProgram> glsl(new SubProgram(new QuillanTestGpuProgram("glsl", kGpuProgramKindGLSLES, true), true));
    // Only set 0 knows _Tint, so the 16 bytes checked at the end can come from no other set.
    glsl->GetParams(0).AddVectorParam(0, kShaderParamFloat, 4, "_Tint", -1, nullptr);
    glsl->GetParams(0).Finalize();
    SubProgram* programs[Quillan::kProgramSlots] = {};
    programs[Quillan::kProgramSlotVertex] = glsl.get();
    fogDevice.SetCurrentFogMode(kFogExp);
    std::unique_ptr<Quillan::PropertySheet, SheetDeleter> sheet(new Quillan::PropertySheet());
    sheet->SetVectorValues(FastPropertyName("_Tint").index, 0.25f, 0.5f, 0.75f, 1.0f);

    Quillan::SetGpuProgramsOnDevice(fogDevice, programs, sheet.get());
    ASSERT_EQ(fogDevice.shadersCalls.size(), 1u);
    EXPECT_EQ(fogDevice.shadersCalls[0].params[kShaderVertex], glsl->FindParams(0));
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(fogDevice.shadersCalls[0].values[kShaderVertex].size(), 16u);
    EXPECT_EQ(std::memcmp(fogDevice.shadersCalls[0].values[kShaderVertex].data(), tint, sizeof(tint)), 0);
}

TEST_F(ShaderProgramTest, ADeviceThatIsNotThreadableBindsTheSubProgramsItself)
{
    // Not made the process's device: the call works on the device it is given, and the fixture's
    // own device stays current throughout.
    QuillanTestDevice mainThreadDevice(kGfxRendererOpenGLES30, false);
    std::unique_ptr<SubProgram> vertex(StandIn("plain"));
    SubProgram* programs[Quillan::kProgramSlots] = {};
    programs[Quillan::kProgramSlotVertex] = vertex.get();
    std::unique_ptr<Quillan::PropertySheet, SheetDeleter> sheet(new Quillan::PropertySheet());
    Quillan::SetGpuProgramsOnDevice(mainThreadDevice, programs, sheet.get());
    EXPECT_TRUE(mainThreadDevice.shadersCalls.empty());
    ASSERT_EQ(mainThreadDevice.mainThreadShadersCalls.size(), 1u);
    // This path hands over the sub-program and the sheet themselves, where the threadable one
    // passes device programs with values already packed.
    EXPECT_EQ(mainThreadDevice.mainThreadShadersCalls[0].programs[kShaderVertex], vertex.get());
    EXPECT_EQ(mainThreadDevice.mainThreadShadersCalls[0].sheet, sheet.get());
}

TEST_F(ShaderProgramTest, TextureParametersOfAFragmentProgramBindTheChannelsTheirTexGenNeeds)
{
    Quillan::ParserSubProgram parsed;
    parsed.programText = "plain";
    // Parameter i binds texture coordinate 0 to input i + 5 unless its texgen reads the normal
    // (sphere map, cube reflection, cube normal) or the position (object-linear).
    parsed.textureParams = {{"_Plain", 0, 0, 2}, {"_Sphere", 1, 1, 2}, {"_Object", 2, 2, 2}, {"_Unbound", 3, 3, 2}};
    // Four textures need at least four units. With fewer the sub-program would be marked
    // unsupported, and AddSubProgram would delete it instead of keeping it.
    caps->maxTextureImageUnits = 8;
    ProgramPtr program(new Program(Quillan::kProgramSlotFragment, -1));
    program->AddSubProgram(Quillan::BuildSubProgram(parsed, errors, use), 0);

    std::unique_ptr<Quillan::PropertySheet, SheetDeleter> sheet(new Quillan::PropertySheet());
    // Creates the entry and leaves its texgen mode at the default, so this parameter takes the
    // plain path. _Unbound gets no entry at all.
    sheet->GetOrCreateTexEnvEntry(FastPropertyName("_Plain").index);
    Quillan::PropertySheet::TexEnvEntry& sphere = sheet->GetOrCreateTexEnvEntry(FastPropertyName("_Sphere").index);
    ASSERT_NE(sphere.texEnv, nullptr);
    sphere.texEnv->SetTexGenMode(Quillan::kTexGenSphereMap);
    Quillan::PropertySheet::TexEnvEntry& object = sheet->GetOrCreateTexEnvEntry(FastPropertyName("_Object").index);
    ASSERT_NE(object.texEnv, nullptr);
    object.texEnv->SetTexGenMode(Quillan::kTexGenObject);

    VertexChannelBindings bindings;
    program->BindTexGenChannels(bindings, *sheet);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0), kShaderChannelTexCoord0);
    // The sphere map reads the normal, so the normal is bound and texture coordinate input 1 stays
    // empty, as the last check shows.
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputNormal), kShaderChannelNormal);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0 + 2), -1);
    // A texture with no entry in the sheet is treated like a plain one: parameter 3 binds its own
    // input to texture coordinate 0.
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0 + 3), kShaderChannelTexCoord0);
    EXPECT_EQ(bindings.GetChannelOfInput(kVertexInputTexCoord0 + 1), -1);
}
} // namespace
