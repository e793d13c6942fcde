/*
 * Tests the kit end to end: one small graph is written as an assembly, pushed to the linker, given
 * declared and selected outputs, linked, and opened as an engine handle whose pixels and
 * descriptions are compared with values worked out by hand. The fixture holds both contexts, the
 * linker handle and the engine handle, and keeps its own copy of the linked bytes because the open
 * handle goes on reading them. The order is fixed: push before declaring, fixing or selecting, and
 * link before opening. The damage tests overwrite single 32-bit words at offsets computed from the
 * binary layout, so a change to the graph or to a record size must be carried into those offsets
 * as well.
 */
#include "Platform/Procedural/ProceduralKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Procedural/ProceduralGraph.h"
#include "Runtime/Meshes/Noise/PerlinNoise.h"

namespace
{
// Inputs and outputs are numbered apart. The highest values matter: after a first push the next
// free input identifier is 3 and the next free output identifier is 17, and the rename and declare
// tests expect exactly those.
constexpr uint32_t kSizeInput = 1, kTintInput = 2;
constexpr uint32_t kConstantOut = 10, kGradientOut = 11, kBlendOut = 12, kNoiseOut = 13, kNormalOut = 14, kLevelsOut = 15, kTintOut = 16;
const char* kSizeName = "$outputsize";
const char* kTintName = "tint";

// A package graph with one output per node kind, 4 x 4 by its "$outputsize" default.
std::vector<uint8_t> BuildAssembly()
{
    // The inputs go in as size, then tint, and the tests address them by that index. Kind 8 is
    // integer2, and its default of 2, 2 is a log2 size, so the outputs are 2^2 = 4 pixels on a
    // side.
    SubstanceAssemblyWriter writer;
    writer.AddInput(kSizeInput, kSizeName, 8, 2, 2);
    writer.AddInput(kTintInput, kTintName, 3, 0, 0, 0, 1);
    // Nodes are numbered in the order added: constant 0, gradient 1, blend 2, noise 3, normal 4,
    // levels 5, tint 6. A node may only read nodes before it, so the blend has to follow both of
    // its sources. The damage table addresses nodes by these numbers, so inserting one in the
    // middle shifts its offsets.
    const uint32_t constant = writer.AddConstant(0.2f, 0.4f, 0.6f, 1.0f);
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const uint32_t gradient = writer.AddGradient(black, white, 0);
    const uint32_t blend = writer.AddBlend(constant, gradient, 0.5f);
    const uint32_t noise = writer.AddNoise(3.0f, 1, 0.25f);
    const uint32_t normal = writer.AddNormalFromHeight(constant, 4.0f);
    const uint32_t levels = writer.AddLevels(constant, 0.0f, 0.5f, 0.0f, 1.0f);
    // Bound to the tint input, so this node's colour follows that input instead of staying
    // constant. It is how the input tests see a set value arrive in the pixels.
    const uint32_t tint = writer.AddConstant(0, 0, 0, 1, kTintInput);
    writer.AddOutput(kConstantOut, constant);
    writer.AddOutput(kGradientOut, gradient);
    writer.AddOutput(kBlendOut, blend);
    writer.AddOutput(kNoiseOut, noise);
    writer.AddOutput(kNormalOut, normal);
    writer.AddOutput(kLevelsOut, levels);
    writer.AddOutput(kTintOut, tint);
    return writer.Write();
}

// Byte offsets inside BuildAssembly's bytes.
constexpr size_t kInputsStart = 20;
// An input record is 26 fixed bytes followed by its name without padding. With names of 11 and 4
// characters the nodes start at 20 + 37 + 30 = 87, which is not a multiple of four.
size_t NodesStart()
{
    return kInputsStart + (26 + std::strlen(kSizeName)) + (26 + std::strlen(kTintName));
}
// Seven nodes of 52 bytes follow the inputs, so the outputs start at 87 + 364 = 451. The 7 must
// match the number of nodes BuildAssembly adds.
size_t OutputsStart()
{
    return NodesStart() + 7 * 52;
}

// Describes a pixel whose byte c is channel c of one graph output, with nothing turned over. The
// empty initialiser also clears specialLayout.
SubstanceChannelsDesc StraightFrom(uint32_t output)
{
    SubstanceChannelsDesc desc = {};
    for (uint32_t c = 0; c < 4; ++c)
        desc.channels[c] = {output, c, 0.0f, 0.0f};
    return desc;
}

// Overwrites four bytes in place, lowest byte first as the format stores them: 0x12345678 becomes
// 78 56 34 12. Writing byte by byte also copes with the unaligned offsets of the node and output
// records. The caller keeps at + 4 within the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// Holds {kind, {old identifier, new identifier}} in the order reported. It is global because the
// callback is a plain function with no user pointer through which to reach the fixture.
std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> g_Renames;
void RecordRename(SubstanceLinkerHandle*, uint32_t kind, uint32_t oldId, uint32_t newId)
{
    g_Renames.push_back({kind, {oldId, newId}});
}

// A link of the test package in progress, released whatever the test's outcome.
class ProceduralKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so it is emptied here and again in TearDown; a leftover
        // rename would break the tests that expect none.
        g_Renames.clear();
        ASSERT_EQ(substanceLinkerContextInit(&m_LinkerContext, kSubstanceApiVersion, kSubstanceEngineTarget), kSubstanceOK);
        // Must match SubstanceLinkerUIDChangedCallback exactly: the cast to void* removes the
        // type, so the compiler cannot notice a wrong signature.
        ASSERT_EQ(substanceLinkerContextSetCallback(m_LinkerContext, kSubstanceLinkerCallbackUIDChanged, reinterpret_cast<void*>(&RecordRename)), kSubstanceOK);
        ASSERT_EQ(substanceLinkerHandleInit(&m_Linker, m_LinkerContext), kSubstanceOK);
        ASSERT_EQ(substanceContextInit(&m_Context, kSubstanceEngineTarget), kSubstanceOK);
        m_Assembly = BuildAssembly();
    }
    void TearDown() override
    {
        // Some tests never open a handle, so this may still be null. Handles are released before
        // the contexts they were created from.
        if (m_Handle)
            substanceHandleRelease(m_Handle);
        substanceContextRelease(m_Context);
        substanceLinkerHandleRelease(m_Linker);
        substanceLinkerContextRelease(m_LinkerContext);
        g_Renames.clear();
    }

    // Declares one straight output per graph output given, selects them, links and opens a handle.
    std::vector<uint32_t> LinkOutputs(std::initializer_list<uint32_t> outputs, uint32_t mipCount = 1)
    {
        std::vector<uint32_t> declared;
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A failure
        // here is recorded and the helper carries on.
        EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
        for (uint32_t output : outputs)
        {
            const SubstanceChannelsDesc desc = StraightFrom(output);
            uint32_t id = 0;
            EXPECT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatRGBA8, mipCount, 2, &desc), kSubstanceOK);
            // Selects the graph output, not the identifier just declared; the declared output that
            // reads it joins the link with it. InputsSetAndFixed selects by the declared
            // identifier instead, and both ways work.
            EXPECT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, output), kSubstanceOK);
            declared.push_back(id);
        }
        Open();
        return declared;
    }

    // Links what has been declared and selected so far and opens it. Call it once per test: a
    // second call would overwrite m_Handle without releasing it and refill m_Linked while the
    // first handle still reads it. A failed ASSERT leaves only this function, not the test that
    // called it.
    void Open()
    {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        ASSERT_EQ(substanceLinkerHandleLink(m_Linker, &bytes, &count), kSubstanceOK) << substanceLinkerHandleGetLastError(m_Linker);
        // The linker's block lasts only until the next link or release, so it is copied. The
        // handle is opened on the copy, which has to stay unchanged for as long as the handle is
        // open.
        m_Linked.assign(bytes, bytes + count);
        ASSERT_EQ(substanceHandleInit(&m_Handle, m_Context, m_Linked.data(), m_Linked.size(), 0), kSubstanceOK)
            << substanceContextGetLastError(m_Context);
    }

    // Takes a declared identifier, not a graph output's. The buffer is sized from the description,
    // so it holds all levels one after the other and level 0 starts at byte 0.
    std::vector<uint8_t> Render(uint32_t output, SubstanceOutputDesc* descOut = nullptr)
    {
        SubstanceOutputDesc desc = {};
        EXPECT_EQ(substanceHandleGetOutputDesc(m_Handle, output, &desc), kSubstanceOK) << substanceHandleGetLastError(m_Handle);
        std::vector<uint8_t> pixels(desc.byteCount);
        EXPECT_EQ(substanceHandleRenderOutput(m_Handle, output, pixels.data(), pixels.size()), kSubstanceOK) << substanceHandleGetLastError(m_Handle);
        if (descOut)
            *descOut = desc;
        return pixels;
    }

    SubstanceLinkerContext* m_LinkerContext = nullptr;
    SubstanceLinkerHandle* m_Linker = nullptr;
    SubstanceContext* m_Context = nullptr;
    SubstanceHandle* m_Handle = nullptr;
    std::vector<uint8_t> m_Assembly;
    std::vector<uint8_t> m_Linked;
};
} // namespace

TEST_F(ProceduralKit, SmallGraphRendersExpectedPixels)
{
    // The order of this list gives the output numbers used in the cases below: 0 constant, 1
    // gradient, 2 blend, 3 normal, 4 levels.
    const std::vector<uint32_t> ids = LinkOutputs({kConstantOut, kGradientOut, kBlendOut, kNormalOut, kLevelsOut});
    struct Case
    {
        // An index into ids, not an identifier.
        size_t output;
        uint32_t x, y;
        uint8_t rgba[4];
    };
    // Pixel centres at u = (x + 0.5) / 4; bytes are round(v x 255).
    const Case cases[] = {
        {0, 0, 0, {51, 102, 153, 255}},
        {0, 3, 3, {51, 102, 153, 255}},
        {1, 0, 2, {32, 32, 32, 255}},
        {1, 1, 0, {96, 96, 96, 255}},
        {1, 3, 1, {223, 223, 223, 255}},
        {2, 0, 0, {41, 67, 92, 255}},   // halfway between the constant and the gradient's 0.125
        {3, 2, 2, {128, 128, 255, 255}}, // a flat height gives the straight-up normal
        {4, 1, 1, {102, 204, 255, 255}}, // levels stretch 0 to 0.5 over the whole range
    };
    // Example for the gradient at x = 1: u = 1.5 / 4 = 0.375, and 0.375 x 255 = 95.6 rounds to 96.
    // The blend's red is (0.2 + 0.125) / 2 = 0.1625, giving 41. Levels take 0.2 / 0.5 = 0.4 to
    // 102, while blue reaches 0.6 / 0.5 = 1.2 and is held at 255.
    for (const Case& c : cases)
    {
        SubstanceOutputDesc desc;
        const std::vector<uint8_t> pixels = Render(ids[c.output], &desc);
        ASSERT_EQ(desc.width, 4u);
        ASSERT_EQ(desc.height, 4u);
        // Four bytes a pixel and four pixels a row, without row padding: pixel (0, 2) starts at (2
        // x 4 + 0) x 4 = 32.
        const size_t at = (size_t(c.y) * 4 + c.x) * 4;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pixels[at + k], c.rgba[k]) << "output " << c.output << " pixel " << c.x << "," << c.y << " byte " << k;
    }
}

TEST_F(ProceduralKit, NoiseNodeSamplesPerlinNoise)
{
    const std::vector<uint32_t> ids = LinkOutputs({kNoiseOut});
    const std::vector<uint8_t> pixels = Render(ids[0]);
    bool varies = false;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            // Repeats the node's own arithmetic: pixel centre, times the scale of 3, plus the
            // offset of 0.25. Along a row this samples at 0.625, 1.375, 2.125 and 2.875, clear of
            // the whole numbers where gradient noise is zero. The signed noise is then moved to 0
            // to 1, and adding 0.5 before the cast rounds to nearest.
            const float u = (x + 0.5f) / 4, v = (y + 0.5f) / 4;
            float g = 0.5f * PerlinNoise2D(u * 3.0f + 0.25f, v * 3.0f + 0.25f) + 0.5f;
            const uint8_t expected = uint8_t(g * 255.0f + 0.5f);
            EXPECT_EQ(pixels[(y * 4 + x) * 4], expected) << x << "," << y;
            EXPECT_EQ(pixels[(y * 4 + x) * 4 + 3], 255);
            // Guards against a comparison that passes on a flat picture because node and reference
            // both return one value everywhere.
            varies = varies || pixels[(y * 4 + x) * 4] != pixels[0];
        }
    EXPECT_TRUE(varies);
}

TEST_F(ProceduralKit, FullMipChainIsBoxFiltered)
{
    // A declared count of 0 asks for the full chain: 4, 2 and 1 pixels on a side, so 3 levels and
    // 84 bytes.
    const std::vector<uint32_t> ids = LinkOutputs({kGradientOut}, 0);
    SubstanceOutputDesc desc;
    const std::vector<uint8_t> pixels = Render(ids[0], &desc);
    EXPECT_EQ(desc.mipCount, 3u);
    ASSERT_EQ(desc.byteCount, (16u + 4u + 1u) * 4u);
    // Level 1 (2 x 2) after the 64 bytes of level 0; level 2 (1 x 1) after 16 more.
    EXPECT_EQ(pixels[64], 64);       // (32 + 96) / 2
    EXPECT_EQ(pixels[64 + 4], 191);  // (159 + 223) / 2
    // The mean of the whole gradient is 0.5, and 127.5 rounds up to 128.
    EXPECT_EQ(pixels[80], 128);
    // One byte short is enough for a refusal; the capacity must cover the whole chain, not just
    // the largest level.
    std::vector<uint8_t> small(desc.byteCount - 1);
    EXPECT_EQ(substanceHandleRenderOutput(m_Handle, ids[0], small.data(), small.size()), kSubstanceBufferTooSmall);
}

// The channel description orders the bytes (alpha first for ARGB) and turns channels over.
TEST_F(ProceduralKit, ChannelDescriptionPlacesAndInvertsChannels)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    SubstanceChannelsDesc desc = {};
    desc.channels[0] = {kGradientOut, 0, 0.0f, 0.0f}; // alpha from the gradient's grey
    desc.channels[1] = {kConstantOut, 0, 0.0f, 0.0f};
    desc.channels[2] = {kConstantOut, 1, 1.0f, 1.0f}; // green turned over
    desc.channels[3] = {kConstantOut, 2, 0.0f, 0.0f};
    desc.specialLayout = 1;
    uint32_t id = 0;
    ASSERT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatRGBA8, 1, 2, &desc), kSubstanceOK);
    // A declared output gets the next free identifier after the graph outputs: the highest is 16,
    // so this is 17.
    EXPECT_EQ(id, kTintOut + 1);
    // Selecting one of the two graph outputs read is enough; the gradient channel still renders.
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, kConstantOut), kSubstanceOK);
    Open();
    const std::vector<uint8_t> pixels = Render(id);
    // Read at pixel (3, 0): the gradient gives 0.875 x 255 = 223, red 0.2 gives 51, green 0.4
    // turned over is 0.6 and gives 153, and blue 0.6 gives 153 as well.
    const uint8_t expected[4] = {223, 51, 153, 153};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pixels[(0 * 4 + 3) * 4 + k], expected[k]) << k;
}

TEST_F(ProceduralKit, InputsSetAndFixed)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    const SubstanceChannelsDesc desc = StraightFrom(kTintOut);
    uint32_t id = 0;
    ASSERT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatRGBA8, 1, 2, &desc), kSubstanceOK);
    // Log2 values again, given as integers: 1, 1 makes the output 2 x 2 in place of the default 4
    // x 4. Fixing has to come before the link, which turns the input into a constant.
    const int32_t twoByTwo[4] = {1, 1, 0, 0};
    ASSERT_EQ(substanceLinkerHandleFixInput(m_Linker, kSizeInput, twoByTwo), kSubstanceOK);
    EXPECT_EQ(substanceLinkerHandleFixInput(m_Linker, 99, twoByTwo), kSubstanceUnknownInput);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, id), kSubstanceOK);
    Open();

    // The fixed size is a constant now: only the tint is left to set.
    SubstanceInputDesc input = {};
    // Index 0 was the size in the assembly. Indices count only the inputs left unfixed, so the
    // tint moves down from 1 to 0.
    ASSERT_EQ(substanceHandleGetInputDesc(m_Handle, 0, &input), kSubstanceOK);
    EXPECT_EQ(input.identifier, kTintInput);
    EXPECT_EQ(input.kind, 3u);
    EXPECT_STREQ(input.name, kTintName);
    EXPECT_EQ(input.defaultValue[3], 1.0f);
    EXPECT_EQ(substanceHandleGetInputDesc(m_Handle, 1, &input), kSubstanceIndexPastEnd);

    SubstanceOutputDesc out;
    std::vector<uint8_t> pixels = Render(id, &out);
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(pixels[0], 0);
    const float red[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    // The new value takes effect at the next render, without linking or opening again. Blue 0.5
    // comes out as 127.5, rounded up to 128.
    ASSERT_EQ(substanceHandleSetInputFloat(m_Handle, 0, red), kSubstanceOK);
    pixels = Render(id);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 128);
    EXPECT_EQ(substanceHandleSetInputFloat(m_Handle, 1, red), kSubstanceIndexPastEnd);
    // A value that is not a finite number is refused, even at a valid index.
    const float bad[4] = {std::nanf(""), 0, 0, 0};
    EXPECT_EQ(substanceHandleSetInputFloat(m_Handle, 0, bad), kSubstanceBadArgument);
}

// Pushing the same assembly twice makes a second copy whose identifiers are renamed, each rename
// reported through the callback; the copy renders on its own inputs.
TEST_F(ProceduralKit, SecondCopyIsRenamedThroughTheCallback)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    EXPECT_TRUE(g_Renames.empty());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    // Seven outputs and two inputs, outputs reported first. Outputs 10 to 16 become 17 to 23 and
    // inputs 1 and 2 become 3 and 4, so entry 6 is the last output and entry 7 the first input.
    ASSERT_EQ(g_Renames.size(), 9u);
    EXPECT_EQ(g_Renames[0], (std::pair<uint32_t, std::pair<uint32_t, uint32_t>>{kSubstanceUIDOutput, {kConstantOut, 17}}));
    EXPECT_EQ(g_Renames[6], (std::pair<uint32_t, std::pair<uint32_t, uint32_t>>{kSubstanceUIDOutput, {kTintOut, 23}}));
    EXPECT_EQ(g_Renames[7], (std::pair<uint32_t, std::pair<uint32_t, uint32_t>>{kSubstanceUIDInput, {kSizeInput, 3}}));
    EXPECT_EQ(g_Renames[8], (std::pair<uint32_t, std::pair<uint32_t, uint32_t>>{kSubstanceUIDInput, {kTintInput, 4}}));

    uint32_t first = 0, second = 0;
    SubstanceChannelsDesc desc = StraightFrom(kTintOut);
    ASSERT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &first, kSubstanceFormatRGBA8, 1, 2, &desc), kSubstanceOK);
    // The copy's tint output is reachable only under its new identifier; 16 still means the first
    // copy's.
    desc = StraightFrom(23);
    ASSERT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &second, kSubstanceFormatRGBA8, 1, 2, &desc), kSubstanceOK);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, kTintOut), kSubstanceOK);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, 23), kSubstanceOK);
    Open();
    // Inputs in order: size, tint, size copy, tint copy; set only the copy's tint.
    SubstanceInputDesc input;
    ASSERT_EQ(substanceHandleGetInputDesc(m_Handle, 3, &input), kSubstanceOK);
    EXPECT_EQ(input.identifier, 4u);
    const float white[4] = {1, 1, 1, 1};
    ASSERT_EQ(substanceHandleSetInputFloat(m_Handle, 3, white), kSubstanceOK);
    // The first copy keeps its black default, which shows that the second copy's tint node was
    // bound to the renamed input 4 and not left on input 2.
    EXPECT_EQ(Render(first)[0], 0);
    EXPECT_EQ(Render(second)[0], 255);
}

TEST_F(ProceduralKit, LinkerRefusals)
{
    SubstanceLinkerContext* context = nullptr;
    // Version and target must match exactly, so a newer API and an older target both fail. The
    // context pointer is checked afterwards to show that a refusal hands nothing out.
    EXPECT_EQ(substanceLinkerContextInit(&context, 0x10002, kSubstanceEngineTarget), kSubstanceBadVersion);
    EXPECT_EQ(substanceLinkerContextInit(&context, kSubstanceApiVersion, 18), kSubstanceBadVersion);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(substanceLinkerContextSetCallback(m_LinkerContext, 3, nullptr), kSubstanceBadArgument);
    SubstanceContext* engine = nullptr;
    EXPECT_EQ(substanceContextInit(&engine, 20), kSubstanceBadVersion);

    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    const SubstanceChannelsDesc unknown = StraightFrom(77);
    uint32_t id = 0;
    EXPECT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatRGBA8, 1, 2, &unknown), kSubstanceUnknownOutput);
    const SubstanceChannelsDesc straight = StraightFrom(kConstantOut);
    EXPECT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, 5, 1, 2, &straight), kSubstanceUnsupportedFormat);
    EXPECT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatRGBA8, 1, 3, &straight), kSubstanceBadArgument);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, 77), kSubstanceUnknownOutput);
    // The reason has to name the offending identifier, so the text is searched for the number
    // instead of being compared whole.
    EXPECT_NE(std::string(substanceLinkerHandleGetLastError(m_Linker)).find("77"), std::string::npos);

    // A compressed format links but this kit does not render it.
    ASSERT_EQ(substanceLinkerHandleDeclareOutput(m_Linker, &id, kSubstanceFormatPVRTC4, 1, 2, &straight), kSubstanceOK);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, kConstantOut), kSubstanceOK);
    Open();
    SubstanceOutputDesc desc;
    EXPECT_EQ(substanceHandleGetOutputDesc(m_Handle, id, &desc), kSubstanceUnsupportedFormat);
    // Selecting a graph output does not make it an output of the handle; only declared identifiers
    // can be described or rendered.
    EXPECT_EQ(substanceHandleGetOutputDesc(m_Handle, kConstantOut, &desc), kSubstanceUnknownOutput);
    uint32_t listed = 0;
    EXPECT_EQ(substanceHandleGetOutputIdentifier(m_Handle, 0, &listed), kSubstanceOK);
    EXPECT_EQ(listed, id);
    // One output in all: the declarations refused above left nothing behind in the link.
    EXPECT_EQ(substanceHandleGetOutputIdentifier(m_Handle, 1, &listed), kSubstanceIndexPastEnd);
}

// A real built assembly with one count, link or identifier changed: refused with a reason, and the
// link goes on without it.
TEST_F(ProceduralKit, DamagedAssembliesAreRefused)
{
    // One damaged word: what labels the case in failure messages, offset counts from the start of
    // the assembly, and reason is a piece of text the error must contain, so a refusal for some
    // other cause fails the test.
    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* reason;
    };
    // In a node record the word at +4 holds the noise octaves, +8 and +12 the source nodes and +16
    // the bound input; an output record is an identifier and a node, 8 bytes. Wrong counts shift
    // what follows: with 8 nodes, the extra 52 bytes come out of the 56 belonging to the outputs,
    // which then run out, while 6 nodes leave bytes over at the end. 0x7FC00000 is the bit pattern
    // of a float NaN.
    const Damage damages[] = {
        {"version", 4, 2, "version 2"},
        {"magic", 0, 0x12345678, "not a procedural assembly"},
        {"input count up", 8, 3, "name length"},
        {"input count huge", 8, 100000, "input count"},
        {"node count up", 12, 8, "ends inside"},
        {"node count down", 12, 6, "bytes follow"},
        {"output count up", 16, 8, "ends inside"},
        {"output count down", 16, 6, "bytes follow"},
        {"blend reads a later node", NodesStart() + 2 * 52 + 12, 5, "does not come before"},
        {"blend reads itself", NodesStart() + 2 * 52 + 8, 2, "does not come before"},
        {"levels source past the end", NodesStart() + 5 * 52 + 8, 0xFFFFFFFE, "does not come before"},
        {"constant given a source", NodesStart() + 0 * 52 + 8, 0, "source link"},
        {"unknown node type", NodesStart() + 1 * 52, 9, "unknown type"},
        {"noise octaves", NodesStart() + 3 * 52 + 4, 0, "octaves"},
        {"bound input unknown", NodesStart() + 6 * 52 + 16, 9, "input 9"},
        {"output node past the end", OutputsStart() + 4, 7, "past the last"},
        {"output identifier repeated", OutputsStart() + 8, kConstantOut, "used twice"},
        {"input kind", kInputsStart + 4, 11, "unknown kind"},
        {"input default not finite", kInputsStart + 8, 0x7FC00000, "finite"},
    };
    for (const Damage& d : damages)
    {
        // A fresh copy for each case, so just one word is wrong at a time.
        std::vector<uint8_t> bytes = m_Assembly;
        PutU32(bytes, d.offset, d.value);
        EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, bytes.data(), bytes.size()), kSubstanceBadData) << d.what;
        EXPECT_NE(std::string(substanceLinkerHandleGetLastError(m_Linker)).find(d.reason), std::string::npos)
            << d.what << ": " << substanceLinkerHandleGetLastError(m_Linker);
    }
    // The length must fit exactly: three bytes missing and one byte extra are both refused.
    std::vector<uint8_t> cut(m_Assembly.begin(), m_Assembly.end() - 3);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, cut.data(), cut.size()), kSubstanceBadData);
    std::vector<uint8_t> longer = m_Assembly;
    longer.push_back(0);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, longer.data(), longer.size()), kSubstanceBadData);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, nullptr, 0), kSubstanceBadData);

    // None of the refused pushes joined the link: the good one is still the first copy.
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    // Had a refused push left its identifiers in the link, this push would have clashed with them
    // and reported renames.
    EXPECT_TRUE(g_Renames.empty());
}

TEST_F(ProceduralKit, DamagedLinkedDataIsRefused)
{
    LinkOutputs({kConstantOut, kGradientOut});
    // The declared outputs end the block: a 4-byte count, then 84 bytes for each record, 16 of its
    // own and 68 of channel description. With two of them the section starts 172 bytes from the
    // end.
    const size_t declaredStart = m_Linked.size() - 2 * (16 + 68) - 4;
    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Within the first declared record the identifier is at +0, the layout at +12 and the first
    // channel at +16, whose channel number follows 4 bytes later. Channel 4 is one past the last
    // valid one, and a count of 3 asks for a record that is not there.
    const Damage damages[] = {
        {"stored length", 8, 40},
        {"api version", 12, 0x10002},
        {"engine target", 16, 18},
        {"declared count up", declaredStart, 3},
        {"declared count huge", declaredStart, 5000},
        {"channel reads an unknown output", declaredStart + 4 + 16, 99},
        {"channel number", declaredStart + 4 + 16 + 4, 4},
        {"layout", declaredStart + 4 + 12, 3},
        {"declared identifier repeats a graph output", declaredStart + 4, kConstantOut},
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> bytes = m_Linked;
        PutU32(bytes, d.offset, d.value);
        SubstanceHandle* handle = nullptr;
        EXPECT_EQ(substanceHandleInit(&handle, m_Context, bytes.data(), bytes.size(), 0), kSubstanceBadData) << d.what;
        EXPECT_EQ(handle, nullptr);
        EXPECT_NE(std::string(substanceContextGetLastError(m_Context)), "") << d.what;
    }
    // Misaligned bytes and unknown flags are refused before reading.
    std::vector<uint8_t> shifted(m_Linked.size() + 4);
    std::memcpy(shifted.data() + 1, m_Linked.data(), m_Linked.size());
    SubstanceHandle* handle = nullptr;
    EXPECT_EQ(substanceHandleInit(&handle, m_Context, shifted.data() + 1, m_Linked.size(), 0), kSubstanceBadArgument);
    EXPECT_EQ(substanceHandleInit(&handle, m_Context, m_Linked.data(), m_Linked.size(), 1), kSubstanceBadArgument);
    // An assembly is not linked data.
    std::vector<uint32_t> aligned((m_Assembly.size() + 3) / 4);
    std::memcpy(aligned.data(), m_Assembly.data(), m_Assembly.size());
    EXPECT_EQ(substanceHandleInit(&handle, m_Context, aligned.data(), m_Assembly.size(), 0), kSubstanceBadData);
}

// A link with nothing selected holds no outputs but every input: what reading the input
// descriptions of a package needs.
TEST_F(ProceduralKit, LinkWithoutSelectionListsInputsOnly)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Linker, m_Assembly.data(), m_Assembly.size()), kSubstanceOK);
    Open();
    SubstanceInputDesc input;
    ASSERT_EQ(substanceHandleGetInputDesc(m_Handle, 0, &input), kSubstanceOK);
    EXPECT_EQ(input.identifier, kSizeInput);
    ASSERT_EQ(substanceHandleGetInputDesc(m_Handle, 1, &input), kSubstanceOK);
    EXPECT_EQ(input.identifier, kTintInput);
    EXPECT_EQ(substanceHandleGetInputDesc(m_Handle, 2, &input), kSubstanceIndexPastEnd);
    uint32_t id;
    EXPECT_EQ(substanceHandleGetOutputIdentifier(m_Handle, 0, &id), kSubstanceIndexPastEnd);
}

// Saved linked data is opened with a byte count of 0: the block's header gives its length.
TEST_F(ProceduralKit, SavedLinkedDataOpensWithoutACount)
{
    const std::vector<uint32_t> ids = LinkOutputs({kConstantOut});
    SubstanceHandle* saved = nullptr;
    // The second handle reads the same bytes as the fixture's open one; both can do so at once.
    ASSERT_EQ(substanceHandleInit(&saved, m_Context, m_Linked.data(), 0, 0), kSubstanceOK) << substanceContextGetLastError(m_Context);
    uint32_t id = 0;
    EXPECT_EQ(substanceHandleGetOutputIdentifier(saved, 0, &id), kSubstanceOK);
    EXPECT_EQ(id, ids[0]);
    substanceHandleRelease(saved);
    std::vector<uint8_t> damaged = m_Linked;
    // With no count given, the stored length at offset 8 is the only bound. A length of 3 ends
    // before that field itself does, so it cannot be a whole block.
    PutU32(damaged, 8, 3);
    EXPECT_EQ(substanceHandleInit(&saved, m_Context, damaged.data(), 0, 0), kSubstanceBadData);
    // The variable still held the released handle, so this shows that a failed open sets the
    // caller's pointer to null.
    EXPECT_EQ(saved, nullptr);
}
