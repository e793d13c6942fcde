// The procedural kit's two readers of outside bytes: assemblies as packages carry them and linked
// blocks as packages save them. The first byte picks the form and whether the rest is taken raw or
// laid over a real built assembly; accepted data is linked, opened and rendered small, and a
// linked block written by the linker must be accepted again by the engine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Procedural/ProceduralGraph.h"
#include "Platform/Procedural/ProceduralKit.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

std::vector<uint8_t> RealAssembly()
{
    SubstanceAssemblyWriter writer;
    writer.AddInput(1, "$outputsize", 8, 2, 2);
    writer.AddInput(2, "$randomseed", 4, 3);
    writer.AddInput(3, "weight", 0, 0.5f);
    const uint32_t noise = writer.AddNoise(4.0f, 3, 0.0f);
    const float from[4] = {0, 0, 0, 1}, to[4] = {1, 0.5f, 0.25f, 1};
    const uint32_t gradient = writer.AddGradient(from, to, 1);
    const uint32_t blend = writer.AddBlend(noise, gradient, 0.5f, 3);
    const uint32_t levels = writer.AddLevels(blend, 0.1f, 0.9f, 0.0f, 1.0f);
    const uint32_t normal = writer.AddNormalFromHeight(levels, 2.0f);
    writer.AddOutput(10, blend);
    writer.AddOutput(11, normal);
    writer.AddOutput(12, writer.AddConstant(1, 1, 1, 1));
    return writer.Write();
}

// Renders every declared output of an open handle whose size stays small.
void RenderAll(SubstanceHandle* handle)
{
    uint32_t id = 0;
    for (uint32_t index = 0; substanceHandleGetOutputIdentifier(handle, index, &id) == kSubstanceOK && index < 8; ++index)
    {
        SubstanceOutputDesc desc;
        if (substanceHandleGetOutputDesc(handle, id, &desc) != kSubstanceOK || desc.width * desc.height > 64 * 64)
            continue;
        std::vector<uint8_t> pixels(desc.byteCount);
        Check(substanceHandleRenderOutput(handle, id, pixels.data(), pixels.size()) == kSubstanceOK);
    }
}

void LinkAndRender(const std::vector<uint8_t>& assembly)
{
    procedural::Graph graph;
    std::string error;
    const bool readable = procedural::ReadAssembly(assembly.data(), assembly.size(), graph, error);

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceContext* engine = nullptr;
    Check(substanceLinkerContextInit(&context, kSubstanceApiVersion, kSubstanceEngineTarget) == kSubstanceOK);
    Check(substanceLinkerHandleInit(&linker, context) == kSubstanceOK);
    Check(substanceContextInit(&engine, kSubstanceEngineTarget) == kSubstanceOK);
    const int pushed = substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size());
    Check((pushed == kSubstanceOK) == readable);
    if (pushed == kSubstanceOK)
    {
        // Keep renders small: the size input becomes the constant 8 x 8.
        const int32_t small[4] = {3, 3, 0, 0};
        for (const auto& input : graph.inputs)
            if (input.name == "$outputsize")
                Check(substanceLinkerHandleFixInput(linker, input.identifier, small) == kSubstanceOK);
        for (const auto& output : graph.outputs)
        {
            SubstanceChannelsDesc desc = {};
            for (uint32_t c = 0; c < 4; ++c)
                desc.channels[c] = {output.identifier, c, c == 1 ? 1.0f : 0.0f, 0.0f};
            uint32_t id = 0;
            Check(substanceLinkerHandleDeclareOutput(linker, &id, kSubstanceFormatRGBA8, 0, 2, &desc) == kSubstanceOK);
            Check(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, output.identifier) == kSubstanceOK);
        }
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        Check(substanceLinkerHandleLink(linker, &bytes, &count) == kSubstanceOK);
        std::vector<uint32_t> aligned((count + 3) / 4);
        std::memcpy(aligned.data(), bytes, count);
        SubstanceHandle* handle = nullptr;
        Check(substanceHandleInit(&handle, engine, aligned.data(), count, 0) == kSubstanceOK);
        RenderAll(handle);
        substanceHandleRelease(handle);
    }
    substanceContextRelease(engine);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

void OpenLinked(const uint8_t* data, size_t size)
{
    // A count of 0 means "the header says": only whole blocks from the linker may be passed so.
    if (size == 0)
        return;
    std::vector<uint32_t> aligned((size + 3) / 4 + 1);
    std::memcpy(aligned.data(), data, size);
    SubstanceContext* engine = nullptr;
    Check(substanceContextInit(&engine, kSubstanceEngineTarget) == kSubstanceOK);
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, engine, aligned.data(), size, 0) == kSubstanceOK)
    {
        SubstanceInputDesc input;
        for (uint32_t index = 0; substanceHandleGetInputDesc(handle, index, &input) == kSubstanceOK; ++index)
        {
            const float small[4] = {2, 2, 0, 0};
            if (std::strcmp(input.name, "$outputsize") == 0)
                Check(substanceHandleSetInputFloat(handle, index, small) == kSubstanceOK);
        }
        RenderAll(handle);
        substanceHandleRelease(handle);
    }
    substanceContextRelease(engine);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
    {
        LinkAndRender(std::vector<uint8_t>(data, data + size));
    }
    else if (mode == 1)
    {
        // Triples (offset low, offset high, byte) written over a real assembly: damaged but mostly
        // readable data.
        static const std::vector<uint8_t> real = RealAssembly();
        std::vector<uint8_t> bytes = real;
        for (size_t i = 0; i + 2 < size; i += 3)
            bytes[(data[i] | data[i + 1] << 8) % bytes.size()] = data[i + 2];
        LinkAndRender(bytes);
    }
    else
    {
        OpenLinked(data, size);
    }
    return 0;
}
