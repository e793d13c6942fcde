// The runtime shader build from Quillan text: removal of what the device cannot run, subshader
// choice per render path and LOD, queues and tags, fallbacks (Off, to itself, cycles through other
// shaders), UsePass, dependencies and the sheet of declared defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/Quillan/Tests/ShaderBuildTestSupport.h"

namespace
{
using namespace Quillan;
using QuillanBuildTests::ShaderBuildTest;

// Turns a property name into the number the build stores, so that expectations compare numbers
// with numbers. Where a sheet or texture record has no property to name, the tests expect -1 in
// its place.
int PropertyID(const char* name)
{
    return FastPropertyName(name).index;
}

// Copies the names in pass order, so a subshader can be compared with one literal list in which
// order and repeats count. Expected names must be in upper case whatever the shader text says:
// Name "fine" comes back as FINE.
std::vector<std::string> PassNames(const SubShader& subShader)
{
    std::vector<std::string> names;
    for (const Pass* pass : subShader.m_Passes)
        names.push_back(pass->GetName());
    return names;
}

// A pass the device refuses while blend subtraction is off.
const char* const kSubtractPass = "Pass { Name \"sub\" BlendOp Sub }";

// Builds a shader from the case's first subshader and a plain second one. With fixed-function
// passes on, a refused normal pass takes its subshader along and the state warning is the single
// line printed. With them off, the pass is first removed with a warning of its own, and the
// subshader then goes too unless shadow passes are what remains.
TEST_F(ShaderBuildTest, UnsupportedPassesAndTheSubshadersThatKeepOrLoseThem)
{
    struct Case
    {
        const char* what;
        std::string firstSubShader;
        // Copied to the device caps before the build. It decides between dropping the subshader at
        // once and removing the pass by itself.
        bool fixedFunction;
        int subShaders;          // after the build (a plain second subshader always stays)
        // The whole console output of the build, in order and with line ends. The lists are
        // compared as a whole, so an additional or a missing warning fails the case.
        std::vector<std::string> console;
        bool onlyShadowPasses;   // of the first subshader, when it stays
        // Compared with m_ValidPassCount, and read just in the cases that expect two subshaders.
        // The 0 in the other rows is filler.
        int validPasses;
    };
    // The second pass writes both the key and the value in a different case from the first, so the
    // row that uses this text holds only if case matters in neither of them.
    const std::string shadowPasses = "Pass { Name \"caster\" Tags { \"LightMode\" = \"ShadowCaster\" } } "
                                     "Pass { Name \"collector\" Tags { \"LIGHTMODE\" = \"shadowcollector\" } }";
    // Rows three and four show the difference a normal pass makes. "fine" could run, yet its
    // subshader goes because a normal pass beside it was removed, which leaves 1. The two shadow
    // passes survive the same removal, which leaves 2. In the last two rows the refused pass is a
    // shadow or an RGBM lightmap pass, so it does not pull "fine" down, and the valid count is 1.
    const std::vector<Case> cases = {
        {"with a fixed-function pipeline the subshader goes without a removal warning",
         kSubtractPass,
         true,
         1,
         {"WARNING: Shader Unsupported: 'T' - Pass 'SUB' shader state not supported\n"},
         false,
         0},
        {"without one the pass goes with a warning, then the subshader",
         kSubtractPass,
         false,
         1,
         {"WARNING: Shader Unsupported: 'T' - Pass 'SUB' shader state not supported\n",
          "WARNING: Shader Unsupported: 'T' - Pass 'SUB' removed.\n",
          "WARNING: Shader Unsupported: 'T' - All passes removed\n"},
         false,
         0},
        {"a normal pass left beside the removed one",
         std::string(kSubtractPass) + " Pass { Name \"fine\" }",
         false,
         1,
         {"WARNING: Shader Unsupported: 'T' - Pass 'SUB' shader state not supported\n",
          "WARNING: Shader Unsupported: 'T' - Pass 'SUB' removed.\n",
          "WARNING: Shader Unsupported: 'T' - Has unsupported passes\n"},
         false,
         0},
        {"only shadow passes left",
         std::string(kSubtractPass) + " " + shadowPasses,
         false,
         2,
         {"WARNING: Shader Unsupported: 'T' - Pass 'SUB' shader state not supported\n",
          "WARNING: Shader Unsupported: 'T' - Pass 'SUB' removed.\n"},
         true,
         2},
        {"an unsupported shadow pass stays but does not count as valid",
         "Pass { Name \"caster\" BlendOp Sub Tags { \"LightMode\" = \"ShadowCaster\" } } Pass { Name \"fine\" }",
         true,
         2,
         {"WARNING: Shader Unsupported: 'T' - Pass 'CASTER' shader state not supported\n"},
         false,
         1},
        {"an unsupported RGBM lightmap pass goes silently with a fixed-function pipeline",
         "Pass { Name \"rgbm\" BlendOp Sub Tags { \"LightMode\" = \"VertexLMRGBM\" } } Pass { Name \"fine\" }",
         true,
         2,
         {"WARNING: Shader Unsupported: 'T' - Pass 'RGBM' shader state not supported\n"},
         false,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The caps have to be set before the build, which checks the passes against them. Without
        // blend subtraction the device refuses a pass with BlendOp Sub, and that is what starts
        // each row's warnings.
        caps->blendSubtract = false;
        caps->fixedFunctionPasses = c.fixedFunction;
        // Made anew on each turn and before the build, so the lines compared below come from this
        // case alone.
        const CapturedReports reports;
        const auto shader = Build("Shader \"T\" { SubShader { " + c.firstSubShader +
                                  " } SubShader { Pass { Name \"plain\" } } }");
        ASSERT_NE(shader, nullptr);
        // A fatal check, because the indices used below are worked out from this count.
        ASSERT_EQ(shader->GetSubShaderCount(), c.subShaders);
        std::vector<std::string> console;
        for (const CapturedReports::ConsoleLine& line : reports.Console())
            console.push_back(line.text);
        EXPECT_EQ(console, c.console);
        // The plain subshader is last whether or not the first one stayed: its index is 1 - 1 = 0
        // after a removal and 2 - 1 = 1 otherwise.
        EXPECT_EQ(PassNames(shader->GetSubShader(c.subShaders - 1)), std::vector<std::string>{"PLAIN"});
        // With one subshader left, index 0 is the plain one, so the flags of the first can be
        // checked only when two remain.
        if (c.subShaders == 2)
        {
            EXPECT_EQ(shader->GetSubShader(0).m_OnlyShadowPasses, c.onlyShadowPasses);
            EXPECT_EQ(shader->GetSubShader(0).m_ValidPassCount, c.validPasses);
        }
    }
}

// A queue text is one of five names in either case, then optionally an offset that is added to the
// name's number: "Geometry-1" gives 2000 - 1 = 1999 and "Geometry 5" gives 2005. Letters after the
// digits are ignored, but a sign without digits, a letter straight after the name, a cut-off name
// or a bare number makes the whole text fail.
TEST_F(ShaderBuildTest, ParseQueueNameReadsTheFiveNamesWithAnOffset)
{
    const struct
    {
        const char* text;
        bool parsed;
        int queue;
    } cases[] = {
        {"Background", true, 1000}, {"Geometry", true, 2000},     {"AlphaTest", true, 2450},
        {"Transparent", true, 3000}, {"overlay", true, 4000},      {"Transparent+1", true, 3001},
        {"Geometry-1", true, 1999}, {"Geometry 5", true, 2005},    {"Geometry+5abc", true, 2005},
        {"GeometryX", false, 0},    {"2500", false, 0},            {"", false, 0},
        {"Geometry+", false, 0},    {"Transparen", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No row expects -7, so if a failed parse wrote to the out parameter, the last check would
        // show it.
        int queue = -7;
        EXPECT_EQ(ParseQueueName(c.text, queue), c.parsed);
        if (c.parsed)
            EXPECT_EQ(queue, c.queue);
        else
            EXPECT_EQ(queue, -7);
    }
}

// The shader's own queue and projector setting come from the active subshader. The first block has
// usable tags, the second has texts that are not accepted and so shows the values used instead.
TEST_F(ShaderBuildTest, ActiveSubshaderQueueAndIgnoreProjector)
{
    {
        const CapturedReports reports;
        const auto shader = BuildAndSelect(R"(Shader "T" {
            SubShader { Tags { "Queue" = "Transparent+1" "IgnoreProjector" = "TRUE" } Pass { } }
            SubShader { Tags { "Queue" = "Overlay" } Pass { } }
            SubShader { Pass { } } })");
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
        EXPECT_EQ(shader->GetQueue(), 3001);
        EXPECT_TRUE(shader->GetIgnoreProjector());
        // Subshader 1 is not active, but its own queue can still be read by index. Its 4000 does
        // not disturb the shader's 3000 + 1 = 3001.
        EXPECT_EQ(shader->GetSubShaderQueue(1), 4000);
        EXPECT_EQ(shader->GetSubShaderQueue(2), 3001) << "a subshader without a queue takes the shader's";
        // The third subshader has no Queue tag. Leaving the tag out is no error, in contrast to
        // the text "2500" in the next block.
        EXPECT_FALSE(reports.Contains("Undefined Queue"));
    }
    {
        const CapturedReports reports;
        const auto shader = BuildAndSelect(R"(Shader "T" {
            SubShader { Tags { "Queue" = "2500" "IgnoreProjector" = "yes" } Pass { } } })");
        ASSERT_NE(shader, nullptr);
        // The refused text leaves the subshader's queue at -1, and the shader then answers 2000,
        // the number of Geometry. "yes" does not switch IgnoreProjector on, while "TRUE" did
        // above.
        EXPECT_EQ(shader->GetQueue(), 2000);
        EXPECT_EQ(shader->GetSubShader(0).m_Queue, -1);
        EXPECT_FALSE(shader->GetIgnoreProjector());
        EXPECT_TRUE(reports.Contains("Undefined Queue: '2500'")) << reports.Text();
    }
}

// The second argument of GetTag chooses where to look: true restricts the search to the active
// subshader, false walks the subshaders in order and stops at the first that has the key.
TEST_F(ShaderBuildTest, GetTagLooksInTheActiveSubshaderOrInTheFirstThatHasTheKey)
{
    const auto shader = BuildAndSelect(R"(Shader "T" {
        SubShader { Tags { "RenderType" = "Opaque" } Pass { } }
        SubShader { Tags { "RenderType" = "Other" "Special" = "Yes" } Pass { } } })");
    ASSERT_NE(shader, nullptr);
    const int special = ShaderTagIDFromName("Special");
    // Subshader 0 is active and lacks the key, so the answer is -1 although subshader 1 has it.
    EXPECT_EQ(shader->GetTag(special, true), -1);
    // The shader text says "Yes" and the test asks for "yes". They are equal because tag texts
    // that differ in ASCII case share one id.
    EXPECT_EQ(shader->GetTag(special, false), ShaderTagIDFromName("yes"));
    // Both subshaders have this key. The earlier one wins, so the value is "Opaque" and not
    // "Other".
    EXPECT_EQ(shader->GetTag(ShaderTagIDFromName("RenderType"), false), ShaderTagIDFromName("Opaque"));
    // Asking for the id adds "Missing" to the tag map, so the key is a valid id here. The -1 comes
    // from no subshader using it.
    EXPECT_EQ(shader->GetTag(ShaderTagIDFromName("Missing"), false), -1);
}

// Each render path is given the index of a subshader that can serve it, and the order in the
// shader text settles conflicts. A deferred subshader is taken when it stands before the forward
// one. Behind a subshader that already serves forward it is passed over, which is why the first
// row ends in -1 and the second in 0.
TEST_F(ShaderBuildTest, RenderPathSubshadersFollowTheListOrder)
{
    const std::string forward = R"(SubShader { Pass { Tags { "LightMode" = "ForwardBase" } } Pass { Tags { "LightMode" = "ForwardAdd" } } })";
    const std::string deferred = R"(SubShader { Pass { Tags { "LightMode" = "PrePassBase" } } Pass { Tags { "LightMode" = "PrePassFinal" } } })";
    const std::string vertex = R"(SubShader { Pass { Tags { "LightMode" = "Vertex" } } })";
    const std::string lightmapped = R"(SubShader { Pass { Tags { "LightMode" = "VertexLM" } } })";
    const std::string always = R"(SubShader { Pass { } })";
    const struct
    {
        const char* what;
        std::string subShaders;
        // The expected subshader index for each path number, -1 when no subshader serves the path.
        // Forward passes fill position 2 and deferred ones position 3. Positions 0 and 1 are for
        // plain and lightmapped vertex lighting.
        int paths[kRenderPathCount];
    } cases[] = {
        {"forward first, deferred second", forward + deferred, {-1, -1, 0, -1}},
        {"deferred first, forward second", deferred + forward, {-1, -1, 1, 0}},
        {"vertex-lit first, lightmapped second", vertex + lightmapped, {0, 1, -1, -1}},
        {"lightmapped first keeps path 1 and path 0 later", lightmapped + vertex, {1, 0, -1, -1}},
        {"only unlit passes serve vertex-lit and forward", always + deferred, {0, -1, 0, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto shader = BuildAndSelect("Shader \"T\" { " + c.subShaders + " }");
        ASSERT_NE(shader, nullptr);
        for (int path = 0; path < kRenderPathCount; ++path)
            EXPECT_EQ(shader->GetPathSubShader(path), c.paths[path]) << "path " << path;
    }
    // Forward alone once more, to look at the subshader's flags: the additive pass is noticed, but
    // without a SHADOWSUPPORT tag it gets no shadows.
    const auto shader = BuildAndSelect("Shader \"T\" { " + forward + " }");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->GetSubShader(0).m_HasForwardAddPass);
    EXPECT_FALSE(shader->GetSubShader(0).m_ForwardAddShadows);
}

// Checks what is worked out from the pass tags once the subshader is complete: pass indices for
// shadows, the flags for additive lights and the set of render paths.
TEST_F(ShaderBuildTest, PostLoadFindsShadowPassesForwardAddShadowsAndShadowCasting)
{
    const auto shader = BuildAndSelect(R"(Shader "T" {
        SubShader {
            Tags { "ForceNoShadowCasting" = "True" }
            Pass { Tags { "LightMode" = "ForwardBase" } }
            Pass { Tags { "LightMode" = "ForwardAdd" "SHADOWSUPPORT" = "whatever" } }
            Pass { Tags { "LightMode" = "shadowcollector" } }
            Pass { Tags { "LightMode" = "ShadowCaster" } }
            Pass { Tags { "LightMode" = "SHADOWCASTER" } } }
        SubShader { Tags { "ForceNoShadowCasting" = "no" } Pass { } } })");
    ASSERT_NE(shader, nullptr);
    const SubShader& first = shader->GetSubShader(0);
    EXPECT_TRUE(first.m_HasForwardAddPass);
    // The tag's value here is "whatever", so it is the presence of the SHADOWSUPPORT key that
    // turns the shadows on. Its case does not matter either.
    EXPECT_TRUE(first.m_ForwardAddShadows);
    EXPECT_EQ(first.m_ShadowCollectorPass, 2);
    // Passes 3 and 4 are both shadow casters, and the index of the earlier one is kept. The
    // indices count all passes of the subshader, starting at 0.
    EXPECT_EQ(first.m_ShadowCasterPass, 3);
    // "True" turns casting off, whereas "no" in the second subshader leaves it on. The value of
    // this tag counts, not just its presence.
    EXPECT_FALSE(first.m_CastsShadows);
    // One bit per render path. The shadow passes add no bit, so the forward bit stands alone.
    EXPECT_EQ(first.m_RenderPathFlags, 1u << kRenderPathForward);
    const SubShader& second = shader->GetSubShader(1);
    EXPECT_TRUE(second.m_CastsShadows);
    EXPECT_EQ(second.m_ShadowCasterPass, -1);
    EXPECT_EQ(second.FindPassWithLightMode(kLightModeAlways), -1) << "a pass without the tag names no light mode";
}

// The same two subshaders are chosen from under three limits. A subshader whose LOD is above the
// limit is skipped both for the active index and for the render paths.
TEST_F(ShaderBuildTest, SubshadersAboveTheLODLimitTakeNoPartInTheChoice)
{
    const std::string text = R"(Shader "T" {
        SubShader { LOD 300 Pass { Tags { "LightMode" = "ForwardBase" } } }
        SubShader { LOD 100 Tags { "Queue" = "Overlay" } Pass { Tags { "LightMode" = "Vertex" } } } })";
    // Set before the build because the selection that follows it reads the limit. With 200, LOD
    // 300 is out and LOD 100 is in, so index 1 becomes active and its Overlay queue becomes the
    // shader's.
    SetGlobalMaximumLOD(200);
    auto shader = BuildAndSelect(text);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(shader->GetQueue(), 4000);
    // The forward pass sits in the skipped subshader, so this path is left without one instead of
    // going over the limit.
    EXPECT_EQ(shader->GetPathSubShader(kRenderPathForward), -1);
    EXPECT_EQ(shader->GetPathSubShader(kRenderPathVertexLit), 1);

    shader->m_MaximumLOD = 300; // the shader's own limit wins over the global one
    // The selection has to run again after the field has changed. The limit is inclusive: LOD 300
    // passes a limit of 300.
    shader->SelectSubShaders();
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(shader->GetPathSubShader(kRenderPathForward), 0);

    shader->m_MaximumLOD = 50; // none within the limit: the first is active, no path is served
    shader->SelectSubShaders();
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    for (int path = 0; path < kRenderPathCount; ++path)
        EXPECT_EQ(shader->GetPathSubShader(path), -1);
}

// The single subshader has one pass that the device refuses, so nothing is left to run. A missing
// fallback line and a fallback that cannot be found both warn, while "Fallback Off" declares that
// having none is acceptable and keeps the build quiet.
TEST_F(ShaderBuildTest, NoRunnableSubshaderWarnsUnlessFallbackIsOff)
{
    caps->blendSubtract = false;
    const struct
    {
        const char* tail;
        bool warned;
    } cases[] = {{"", true}, {"Fallback Off", false}, {"Fallback \"Missing\"", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tail);
        const CapturedReports reports;
        const auto shader = Build(std::string("Shader \"T\" { SubShader { ") + kSubtractPass + " } " + c.tail + " }");
        EXPECT_EQ(shader, nullptr);
        ASSERT_NE(tree, nullptr) << "the parse tree is handed back";
        EXPECT_EQ(HasReport("No subshaders can run on this graphics card", -1, true), c.warned);
    }
}

TEST_F(ShaderBuildTest, ParseFailuresAndParseErrorsGiveNoShader)
{
    // ZWrite without a value stops the parser. There is no tree to hand back, in contrast to the
    // error below, after which parsing continues.
    EXPECT_EQ(Build("Shader \"T\" { SubShader { Pass { ZWrite } } }"), nullptr);
    EXPECT_EQ(tree, nullptr);
    EXPECT_TRUE(errors.HasErrors());

    // Parses, but with an error after which parsing went on: the tree comes back, no shader.
    EXPECT_EQ(Build("Shader \"T\" { SubShader { Pass { BindChannels { Bind \"vertex\", normal } } } }"), nullptr);
    EXPECT_NE(tree, nullptr);
    EXPECT_TRUE(HasReport("Invalid channel binding (0 to 3)", 0, false));
}

// The fallback name equals the shader's own name, so it is cleared and the shader is built from
// its own subshader.
TEST_F(ShaderBuildTest, FallbackToItselfIsIgnoredWithAWarning)
{
    const auto shader = Build(R"(Shader "Self" { SubShader { Pass { } } Fallback "Self" })");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(HasReport("can't fallback to the same shader name 'Self'", 0, true));
    EXPECT_TRUE(shader->GetFallbackName().empty());
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
    // Nothing was asked for: the names are compared before a look-up, which would otherwise be for
    // the very shader under construction.
    EXPECT_TRUE(lookup.asked.empty());
}

// The fallback's subshaders are added behind the shader's own. Their LOD and tags carry over, but
// the pass objects are shared and counted, so either shader may be destroyed first.
TEST_F(ShaderBuildTest, FallbackSubshadersAreAppendedSharingTheirPasses)
{
    lookup.sources["Base"] = R"(Shader "Base" { SubShader { Tags { "Kind" = "Base" } LOD 7 Pass { Name "B" } } })";
    const auto shader = BuildAndSelect(R"(Shader "T" { SubShader { Pass { Name "OWN" } } Fallback "Base" })");
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaderCount(), 2);
    EXPECT_EQ(shader->GetFallbackName(), "Base");
    EXPECT_EQ(lookup.dependencyClears, 2) << "the shader and, built on demand, its fallback";
    const SubShader& copy = shader->GetSubShader(1);
    // This reference points into a shader owned by the look-up and must not be used once
    // lookup.built has been cleared below.
    const SubShader& original = lookup.built.at("Base")->GetSubShader(0);
    ASSERT_EQ(copy.GetPassCount(), 1);
    EXPECT_EQ(copy.GetPass(0), original.GetPass(0));
    // One reference belongs to Base and one to the shader that took over its subshader.
    EXPECT_EQ(copy.GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(copy.m_LOD, 7);
    EXPECT_EQ(copy.GetTag(ShaderTagIDFromName("Kind")), ShaderTagIDFromName("Base"));

    Pass* shared = copy.GetPass(0);
    // The test takes a reference of its own so that the pointer stays usable whatever the shaders
    // do. The count goes from 2 to 3, and falls back to 2 when Base is destroyed on the next line.
    shared->Retain();
    lookup.built.clear();
    EXPECT_EQ(shared->GetRefCount(), 2) << "the copy outlives the shader that built the pass";
    // Gives the test's reference back, which leaves the one held by the shader still alive.
    shared->Release();

    const CapturedReports reports;
    // A fallback that cannot be found costs a warning and no more, since this shader has a
    // subshader that can run.
    const auto lonely = Build(R"(Shader "Lonely" { SubShader { Pass { } } Fallback "Nowhere" })");
    ASSERT_NE(lonely, nullptr);
    EXPECT_TRUE(reports.Contains("Shader 'Lonely': fallback shader 'Nowhere' not found\n")) << reports.Text();
}

// Building A asks for B, and building B asks for A again. The inner request gets nothing, so B
// finishes with its own subshader, and A then appends that one and ends with two.
TEST_F(ShaderBuildTest, AFallbackCycleThroughAnotherShaderEnds)
{
    lookup.sources["A"] = R"(Shader "A" { SubShader { Pass { Name "PA" } } Fallback "B" })";
    lookup.sources["B"] = R"(Shader "B" { SubShader { Pass { Name "PB" } } Fallback "A" })";
    const CapturedReports reports;
    // The build is started through the look-up, not through Build, so that the look-up knows A is
    // in progress when B asks for it.
    const ParsedShader* a = lookup.FindShaderForParsing("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetSubShaderCount(), 2);
    EXPECT_EQ(PassNames(a->GetSubShader(1)), std::vector<std::string>{"PB"});
    const ParsedShader& b = *lookup.built.at("B");
    EXPECT_EQ(b.GetSubShaderCount(), 1) << "B's look-up of A, whose build is under way, finds nothing";
    EXPECT_TRUE(reports.Contains("Shader 'B': fallback shader 'A' not found\n")) << reports.Text();
}

// The library holds the wanted name twice in its first subshader, with another pass between, and
// once more in its second. The two from the first are taken in order and placed where the UsePass
// line stands, behind "own".
TEST_F(ShaderBuildTest, UsePassTakesEveryPassOfThatNameFromTheFirstSubshader)
{
    lookup.sources["Lib/Passes"] = R"(Shader "Lib/Passes" {
        SubShader { Pass { Name "Shared" ZWrite Off } Pass { Name "other" } Pass { Name "shared" Cull Front } }
        SubShader { Pass { Name "shared" } } })";
    const auto shader = Build(R"(Shader "T" { SubShader { Pass { Name "own" } UsePass "Lib/Passes/SHARED" } })");
    ASSERT_NE(shader, nullptr);
    const SubShader& subShader = shader->GetSubShader(0);
    ASSERT_EQ(PassNames(subShader), (std::vector<std::string>{"OWN", "SHARED", "SHARED"}));
    EXPECT_EQ(subShader.m_ValidPassCount, 3);
    const SubShader& library = lookup.built.at("Lib/Passes")->GetSubShader(0);
    // The passes are the library's own objects, at indices 0 and 2, and not copies. Each therefore
    // has two owners, as the count below shows.
    EXPECT_EQ(subShader.GetPass(1), library.GetPass(0));
    EXPECT_EQ(subShader.GetPass(2), library.GetPass(2));
    EXPECT_EQ(library.GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(lookup.asked, std::vector<std::string>{"Lib/Passes"}) << "split at the last slash";
}

// In each row the UsePass line yields no pass, so the subshader that contains it is dropped with
// the pass it did define, and the second subshader is left. The first row fails because names are
// stored in upper case and the part after the slash is compared as written: "p" is not "P".
TEST_F(ShaderBuildTest, AUsePassThatAppendsNothingDropsItsSubshader)
{
    lookup.sources["Lib"] = R"(Shader "Lib" { SubShader { Pass { Name "P" } } })";
    const std::string longName(300, 'n');
    const struct
    {
        const char* what;
        std::string usePass;
    } cases[] = {
        {"a pass name in lower case", "Lib/p"},
        {"no shader of that name", "Nowhere/P"},
        {"a shader part longer than 255 characters", longName + "/P"},
        {"a leading slash", "/P"},
        {"no slash at all", "LibP"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied on each turn, so that the names compared below were asked for by this build.
        lookup.asked.clear();
        const auto shader = Build("Shader \"T\" { SubShader { Pass { Name \"lost\" } UsePass \"" + c.usePass +
                                  "\" } SubShader { Pass { Name \"kept\" } } }");
        ASSERT_NE(shader, nullptr);
        ASSERT_EQ(shader->GetSubShaderCount(), 1);
        EXPECT_EQ(PassNames(shader->GetSubShader(0)), std::vector<std::string>{"KEPT"});
        // A text can be split when its last slash exists and is not the first character. "/P" has
        // it at 0 and "LibP" has none, so those two rows expect the error and the other three a
        // look-up.
        const bool separated = c.usePass.rfind('/') != std::string::npos && c.usePass.rfind('/') != 0;
        EXPECT_EQ(HasReport("UsePass: unable to separate shader/passname part in '" + c.usePass + "'", -1, false),
                  !separated);
        if (separated)
        {
            EXPECT_EQ(lookup.asked, std::vector<std::string>{c.usePass.substr(0, c.usePass.rfind('/'))});
        }
    }
    // Slashes elsewhere in the text do not count: only the last one separates.
    lookup.asked.clear();
    // The last slash of "/Lib/P" is at position 4, so "/Lib" is asked for, leading slash included.
    // No such shader exists, and the second subshader keeps the result from being null.
    EXPECT_NE(Build(R"(Shader "T" { SubShader { UsePass "/Lib/P" } SubShader { Pass { } } })"), nullptr);
    EXPECT_EQ(lookup.asked, std::vector<std::string>{"/Lib"});

    // A long shader part is kept whole, so such a shader is found when it exists.
    lookup.sources[longName] = "Shader \"" + longName + "\" { SubShader { Pass { Name \"P\" } } }";
    const auto found = Build("Shader \"T\" { SubShader { UsePass \"" + longName + "/P\" } }");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(PassNames(found->GetSubShader(0)), std::vector<std::string>{"P"});
}

// While Self is being built the look-up does not hand it out, so it cannot borrow even from the
// subshader in progress, which does contain a pass P. That subshader is dropped and Q remains.
TEST_F(ShaderBuildTest, UsePassOfTheShaderBeingBuiltFindsNothing)
{
    lookup.sources["Self"] = R"(Shader "Self" { SubShader { Pass { Name "P" } UsePass "Self/P" } SubShader { Pass { Name "Q" } } })";
    const ParsedShader* shader = lookup.FindShaderForParsing("Self");
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaderCount(), 1);
    EXPECT_EQ(PassNames(shader->GetSubShader(0)), std::vector<std::string>{"Q"});
}

// A dependency whose shader is missing is reported, and the build goes on. Dependency names are
// matched with their case, unlike tag texts: "addition" does not find "Addition".
TEST_F(ShaderBuildTest, DependenciesAreLookedUpAndFoundByExactName)
{
    lookup.sources["Other"] = R"(Shader "Other" { SubShader { Pass { } } })";
    const CapturedReports reports;
    const auto shader = Build(R"(Shader "T" {
        Dependency "Addition" = "Other"
        Dependency "Missing" = "Nowhere"
        SubShader { Pass { } } })");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(reports.Contains("Shader 'T': dependency 'Missing' shader 'Nowhere' not found\n")) << reports.Text();
    EXPECT_FALSE(reports.Contains("'Other' not found"));
    ASSERT_NE(shader->FindDependency("Addition"), nullptr);
    EXPECT_STREQ(shader->FindDependency("Addition"), "Other");
    EXPECT_EQ(shader->FindDependency("addition"), nullptr);
}

// The Properties block becomes a sheet of default values. _Value and _Vec are declared twice to
// show that the later declaration replaces the earlier one.
TEST_F(ShaderBuildTest, DefaultPropertiesHoldTheDeclaredValues)
{
    const auto shader = Build(R"(Shader "T" {
        Properties {
            _Color ("Color", Color) = (1, 0.5, 0.25, 1)
            _Value ("Value", Float) = 1
            _Value ("Value again", Float) = 2
            _Range ("Range", Range(0, 10)) = 3
            _Vec ("Vector", Vector) = (1, 2, 3, 4)
            _Vec ("Vector again", Vector) = (5, 6, 7, 8)
            _Cube ("Cube", Cube) = "white" { TexGen CubeReflect Matrix [_CubeMatrix] }
            _Plain ("Plain", 2D) = "" { }
        }
        SubShader { Pass { } } })");
    ASSERT_NE(shader, nullptr);
    // This sheet belongs to the shader, so the test does not release it. The copy made further
    // down is the caller's to release.
    const PropertySheet& defaults = *shader->GetDefaultProperties();
    // Colours and vectors are stored in the same table. The colour mark is what tells them apart,
    // so it must be set for _Color and absent for _Vec.
    EXPECT_TRUE(defaults.IsColorProperty(PropertyID("_Color")));
    EXPECT_FALSE(defaults.IsColorProperty(PropertyID("_Vec")));
    EXPECT_EQ(defaults.GetVectors().at(PropertyID("_Color")).v[1], 0.5f);
    EXPECT_EQ(defaults.GetFloats().at(PropertyID("_Value")), 2.0f) << "declared twice: the last default";
    EXPECT_EQ(defaults.GetFloats().at(PropertyID("_Range")), 3.0f);
    EXPECT_EQ(defaults.GetVectors().at(PropertyID("_Vec")).v[0], 5.0f);

    const TexEnv* cube = defaults.GetTexEnv(PropertyID("_Cube"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetExpectedDimension(), Quillan::kTexDimCube);
    EXPECT_EQ(cube->GetTexGenMode(), Quillan::kTexGenCubeReflect);
    EXPECT_EQ(cube->GetMatrixProperty(), PropertyID("_CubeMatrix"));
    // The name of the default texture is kept as a property number like other names. The empty
    // name of _Plain is kept as -1.
    EXPECT_EQ(cube->GetDefaultTextureProperty(), PropertyID("white"));
    EXPECT_NE(defaults.GetTexEnvEntry(PropertyID("_Cube"))->texelSize, nullptr);
    const TexEnv* plain = defaults.GetTexEnv(PropertyID("_Plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetExpectedDimension(), Quillan::kTexDim2D);
    EXPECT_EQ(plain->GetDefaultTextureProperty(), -1);
    EXPECT_EQ(plain->GetMatrixProperty(), -1);

    PropertySheet* copy = shader->CreatePropertySheet();
    // A new sheet with the same defaults, so values can be changed on it without touching the
    // shader's own.
    EXPECT_NE(copy, shader->GetDefaultProperties());
    EXPECT_EQ(copy->GetFloats().at(PropertyID("_Value")), 2.0f);
    EXPECT_NE(copy->GetTexEnv(PropertyID("_Cube")), nullptr);
    copy->Release();
}

// Properties read by the passes are split in two lists: those of the render state, collected for
// the shader, and those read at each apply, such as the _Tint colour, kept per subshader.
TEST_F(ShaderBuildTest, StatePropertiesAndRequiredChannelsAreCollected)
{
    const auto shader = BuildAndSelect(R"(Shader "T" {
        Properties { _Cull ("Cull", Float) = 2 }
        SubShader { Pass { Cull [_Cull] ZWrite [_Write] Lighting On Color [_Tint] } Pass { Cull [_Cull] } } })");
    ASSERT_NE(shader, nullptr);
    const std::vector<int> expected = {PropertyID("_Write"), PropertyID("_Cull")}; // in the state's order
    // _Cull is used by both passes and listed once. _Write is listed although the Properties block
    // does not declare it.
    EXPECT_EQ(shader->GetStatePropertyIds(), expected);
    const SubShader& subShader = shader->GetSubShader(0);
    // The subshader needs what its passes need together. Lighting in the first pass adds normals,
    // and the second pass asks for positions alone.
    const uint32_t positionAndNormal = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    EXPECT_EQ(subShader.m_RequiredChannels, positionAndNormal);
    EXPECT_EQ(subShader.m_StatePropertyIds, std::vector<int>{PropertyID("_Tint")})
        << "the values read at every apply";
}
} // namespace
