/*
 * Turns packaged node graphs into pixels in two stages joined by a block of linked bytes. The
 * linking stage merges pushed assemblies into one graph, checks declared outputs, fixed inputs and
 * selections against it, and then writes the block. The rendering stage parses a block into a
 * handle, takes values for the inputs left open, and renders a declared output with its mip chain
 * into the caller's buffer. Order matters while linking: declaring, fixing and selecting look
 * identifiers up in what was pushed before. Calls return a status, and a refusal made through
 * Refuse also leaves its text on the handle or context concerned.
 */
#include "Platform/Procedural/ProceduralKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "Platform/Procedural/ProceduralGraph.h"

using procedural::DeclaredOutput;
using procedural::Graph;

// Shared by the linker handles made from it. They keep a plain pointer to it, so it must outlive
// each push made through them.
struct SubstanceLinkerContext
{
    // Null means nobody is told of renames; the push tests it before calling.
    SubstanceLinkerUIDChangedCallback uidChanged = nullptr;
};

// Collects one link in progress. Linking works on a copy of the graph, so a handle can be linked
// again after its selection or fixed inputs change.
struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    Graph graph;
    // Output identifiers, graph or declared, in the order they were selected. A repeated one does
    // no harm, since the list is only searched.
    std::vector<uint32_t> selection;
    // Owns the bytes the last link handed out; the next successful link replaces them.
    std::vector<uint8_t> linked;
    std::string lastError;
};

// Holds the error text for a handle that could not be made. A finished SubstanceHandle keeps no
// pointer back to it.
struct SubstanceContext
{
    std::string lastError;
};

// A parsed block plus its current input values. The two vectors below are filled once at init, and
// callers' input indices go through openInputs to reach values.
struct SubstanceHandle
{
    Graph graph;
    std::vector<std::array<float, 4>> values; // current value of every input, in graph order
    std::vector<uint32_t> openInputs;         // graph indices of the inputs not fixed at link time
    std::string lastError;
};

namespace
{
// Stores the text and hands the status back, so a caller can refuse in one return statement. The
// text is not cleared by later successes, so it means something only after a failing status.
int Refuse(std::string& lastError, int status, std::string message)
{
    lastError = std::move(message);
    return status;
}

// A fresh identifier above every output (graph or declared) or every input the link holds.
uint32_t NextOutputId(const Graph& graph)
{
    // Graph outputs and declared outputs share one number space, because a selection names either
    // by identifier alone. With graph outputs 10 and 11 and a declared output 12, the result is
    // 13.
    uint32_t top = 0;
    for (const auto& o : graph.outputs)
        top = std::max(top, o.identifier);
    for (const auto& d : graph.declared)
        top = std::max(top, d.identifier);
    return top + 1;
}

// Starting from 0 makes the first identifier of an empty graph 1, which keeps 0 free to mean "no
// bound input" in a node.
uint32_t NextInputId(const Graph& graph)
{
    uint32_t top = 0;
    for (const auto& i : graph.inputs)
        top = std::max(top, i.identifier);
    return top + 1;
}

// Counts the levels down to 1 x 1, halving each side and holding it at 1 once it gets there. For 8
// x 2 the levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so the count is 4.
uint32_t FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t count = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++count;
    }
    return count;
}

// Takes the size from the input named "$outputsize", whose first two values are base-2 exponents:
// 8 and 9 give 256 x 512. Fractions are cut off and exponents held to 0 to 11, so a side runs from
// 1 to 2048. Without such an input the size is 256 x 256.
void OutputSize(const SubstanceHandle& handle, uint32_t& width, uint32_t& height)
{
    width = height = 256;
    for (size_t i = 0; i < handle.graph.inputs.size(); ++i)
        if (handle.graph.inputs[i].name == "$outputsize")
        {
            const auto& v = handle.values[i];
            const auto exponent = [](float e) { return uint32_t(std::clamp(int(e), 0, 11)); };
            width = 1u << exponent(v[0]);
            height = 1u << exponent(v[1]);
        }
}

// Finds a declared output and works out its size from the current input values, for both the
// description and the render call. On failure it sets status and the handle's error text and
// leaves desc untouched; on success it leaves status as the caller set it, which is why callers
// start it at kSubstanceOK.
bool Describe(SubstanceHandle& handle, uint32_t outputId, SubstanceOutputDesc& desc, const DeclaredOutput*& output, int& status)
{
    output = handle.graph.FindDeclared(outputId);
    if (!output)
    {
        status = Refuse(handle.lastError, kSubstanceUnknownOutput, "output " + std::to_string(outputId) + " is not in the linked data");
        return false;
    }
    // The linker accepts several formats, so a block may well hold an output that can be listed
    // but not described or rendered here.
    if (output->format != kSubstanceFormatRGBA8)
    {
        status = Refuse(handle.lastError, kSubstanceUnsupportedFormat,
                        "output " + std::to_string(outputId) + " asks for format " + std::to_string(output->format) + ", which this kit does not render");
        return false;
    }
    desc.identifier = outputId;
    desc.format = output->format;
    OutputSize(handle, desc.width, desc.height);
    const uint32_t full = FullMipCount(desc.width, desc.height);
    // A stored count of 0 asks for the full chain. A larger request than the size allows is cut
    // down, so 12 levels asked of a 256 x 256 output become 9.
    desc.mipCount = output->mipCount == 0 ? full : std::min(output->mipCount, full);
    desc.byteCount = 0;
    uint32_t w = desc.width, h = desc.height;
    // Sums the tightly packed levels at four bytes a pixel. A 4 x 2 output with its full chain
    // takes 32 + 8 + 4 = 44 bytes.
    for (uint32_t level = 0; level < desc.mipCount; ++level)
    {
        desc.byteCount += size_t(w) * h * 4;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return true;
}
} // namespace

const char* substanceStatusText(int status)
{
    switch (status)
    {
    case kSubstanceOK: return "success";
    case kSubstanceBadArgument: return "bad argument";
    case kSubstanceBadVersion: return "unsupported API version or engine target";
    case kSubstanceBadData: return "damaged or foreign data";
    case kSubstanceUnknownOutput: return "unknown output";
    case kSubstanceUnknownInput: return "unknown input";
    case kSubstanceIndexPastEnd: return "index past the end";
    case kSubstanceUnsupportedFormat: return "unsupported output format";
    case kSubstanceBufferTooSmall: return "buffer too small";
    case kSubstanceOutOfMemory: return "out of memory";
    default: return "unknown status";
    }
}

int substanceLinkerContextInit(SubstanceLinkerContext** outContext, uint32_t apiVersion, uint32_t engineTarget)
{
    if (!outContext)
        return kSubstanceBadArgument;
    *outContext = nullptr;
    // Both numbers must match exactly; there is no fallback to a nearby version. The out pointer
    // is already null by now, so a refused caller holds no stale context.
    if (apiVersion != kSubstanceApiVersion || engineTarget != kSubstanceEngineTarget)
        return kSubstanceBadVersion;
    *outContext = new (std::nothrow) SubstanceLinkerContext();
    return *outContext ? kSubstanceOK : kSubstanceOutOfMemory;
}

// Only the one slot is known. Passing a null callback turns the notices off again.
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t slot, void* callback)
{
    if (!context || slot != kSubstanceLinkerCallbackUIDChanged)
        return kSubstanceBadArgument;
    // The callback arrives as an untyped pointer, so nothing checks its signature: it must really
    // be a SubstanceLinkerUIDChangedCallback.
    context->uidChanged = reinterpret_cast<SubstanceLinkerUIDChangedCallback>(callback);
    return kSubstanceOK;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (!context)
        return kSubstanceBadArgument;
    delete context;
    return kSubstanceOK;
}

// Makes an empty link bound to the context. The handle does not own the context, and releasing the
// handle leaves the context alive.
int substanceLinkerHandleInit(SubstanceLinkerHandle** outHandle, SubstanceLinkerContext* context)
{
    if (!outHandle || !context)
        return kSubstanceBadArgument;
    *outHandle = new (std::nothrow) SubstanceLinkerHandle();
    if (!*outHandle)
        return kSubstanceOutOfMemory;
    (*outHandle)->context = context;
    return kSubstanceOK;
}

// Adds one assembly to the link. It is parsed and renumbered in a local graph first and appended
// only at the end, so a refused push leaves the earlier graphs as they were. Callbacks run last,
// when the handle already holds the merged graph.
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t byteCount)
{
    if (!handle)
        return kSubstanceBadArgument;
    Graph pushed;
    std::string error;
    if (!procedural::ReadAssembly(static_cast<const uint8_t*>(bytes), byteCount, pushed, error))
        return Refuse(handle->lastError, kSubstanceBadData, "the assembly was refused: " + error);
    // The ceiling covers the whole link, not one assembly: 256 * 16 = 4096 nodes over all pushes.
    if (handle->graph.nodes.size() + pushed.nodes.size() > procedural::kMaxNodes * 16)
        return Refuse(handle->lastError, kSubstanceBadData, "the link would hold too many nodes");

    // A second copy of a graph gets identifiers of its own; the caller hears of every rename so
    // that whatever refers to the copy's outputs and inputs can follow.
    Graph& graph = handle->graph;
    // Pairs of old and new identifier, kept because the nodes' bindings must be rewritten and the
    // callback told after the identifiers themselves have changed.
    std::vector<std::pair<uint32_t, uint32_t>> inputRenames, outputRenames;
    uint32_t nextInput = NextInputId(graph);
    for (auto& input : pushed.inputs)
        if (graph.FindInput(input.identifier))
        {
            inputRenames.emplace_back(input.identifier, nextInput);
            input.identifier = nextInput++;
        }
    uint32_t nextOutput = NextOutputId(graph);
    // Declared outputs count as taken too, so an assembly pushed after a declaration cannot reuse
    // the declared identifier unnoticed.
    for (auto& output : pushed.outputs)
        if (graph.FindOutput(output.identifier) || graph.FindDeclared(output.identifier))
        {
            outputRenames.emplace_back(output.identifier, nextOutput);
            output.identifier = nextOutput++;
        }
    // Node references are indices, so the pushed nodes shift by the number already present. With 5
    // nodes in the link, a pushed source of 2 becomes 7.
    const uint32_t base = uint32_t(graph.nodes.size());
    for (auto& node : pushed.nodes)
    {
        // The "no source" marker must be left alone: adding the base would wrap it round to a
        // small number that looks like a real node.
        for (uint32_t& source : node.source)
            if (source != procedural::kNoSource)
                source += base;
        // A bound input names an identifier, not an index, so it changes only when that input was
        // renamed. Without this the copy's nodes would follow the first graph's input.
        for (const auto& [from, to] : inputRenames)
            if (node.boundInput == from)
            {
                node.boundInput = to;
                break;
            }
    }
    // Graph outputs point at nodes by index as well and need the same shift as the sources.
    for (auto& output : pushed.outputs)
        output.node += base;
    graph.inputs.insert(graph.inputs.end(), pushed.inputs.begin(), pushed.inputs.end());
    graph.nodes.insert(graph.nodes.end(), pushed.nodes.begin(), pushed.nodes.end());
    graph.outputs.insert(graph.outputs.end(), pushed.outputs.begin(), pushed.outputs.end());

    // Outputs are reported before inputs, each as old identifier, then new. Only changed
    // identifiers are reported.
    if (SubstanceLinkerUIDChangedCallback callback = handle->context->uidChanged)
    {
        for (const auto& [from, to] : outputRenames)
            callback(handle, kSubstanceUIDOutput, from, to);
        for (const auto& [from, to] : inputRenames)
            callback(handle, kSubstanceUIDInput, from, to);
    }
    return kSubstanceOK;
}

// Adds an output that composes channels of graph outputs already pushed, and gives it a fresh
// identifier. Everything is checked before the list grows, so a refusal adds nothing. Declaring
// alone does not put it in the block: it or an output it reads must also be selected.
int substanceLinkerHandleDeclareOutput(SubstanceLinkerHandle* handle, uint32_t* outOutputId, uint32_t format, uint32_t mipCount,
                                       uint32_t layout, const SubstanceChannelsDesc* channels)
{
    if (!handle || !outOutputId || !channels)
        return kSubstanceBadArgument;
    Graph& graph = handle->graph;
    if (format != kSubstanceFormatRGBA8 && format != kSubstanceFormatDXT1 && format != kSubstanceFormatPVRTC4 &&
        format != kSubstanceFormatDXT5 && format != kSubstanceFormatRGB8)
        return Refuse(handle->lastError, kSubstanceUnsupportedFormat, "unknown output format " + std::to_string(format));
    // A mip count of 0 passes on purpose; it asks for the full chain when the output is described.
    if (mipCount > procedural::kMaxMipCount || layout != kSubstanceLayoutLevelsInOrder || channels->specialLayout > 1)
        return Refuse(handle->lastError, kSubstanceBadArgument, "the mip count, layout or layout flag is out of range");
    if (graph.declared.size() >= procedural::kMaxDeclaredOutputs)
        return Refuse(handle->lastError, kSubstanceBadArgument, "too many outputs declared");
    for (const SubstanceChannel& c : channels->channels)
    {
        // Only graph outputs are searched, so a declared output cannot read another declared one.
        if (!graph.FindOutput(c.outputId))
            return Refuse(handle->lastError, kSubstanceUnknownOutput, "a channel reads output " + std::to_string(c.outputId) + ", which no pushed graph has");
        if (c.channel > 3 || !std::isfinite(c.invert) || !std::isfinite(c.dataChannel))
            return Refuse(handle->lastError, kSubstanceBadArgument, "a channel record is out of range");
    }
    DeclaredOutput output;
    output.identifier = NextOutputId(graph);
    output.format = format;
    output.mipCount = mipCount;
    output.layout = layout;
    output.channels = *channels;
    graph.declared.push_back(output);
    *outOutputId = output.identifier;
    return kSubstanceOK;
}

// Marks an input as constant for the coming links. The rendering stage then uses these integers,
// converted to float, instead of the default and no longer lists the input. Fixing the same input
// again overwrites the earlier values.
int substanceLinkerHandleFixInput(SubstanceLinkerHandle* handle, uint32_t inputId, const int32_t values[4])
{
    if (!handle || !values)
        return kSubstanceBadArgument;
    for (auto& input : handle->graph.inputs)
        if (input.identifier == inputId)
        {
            input.fixed = true;
            std::copy(values, values + 4, input.fixedValue);
            return kSubstanceOK;
        }
    return Refuse(handle->lastError, kSubstanceUnknownInput, "input " + std::to_string(inputId) + " is in no pushed graph");
}

// Adds one identifier to the selection or empties it. Either sort of output is accepted: a graph
// output brings in the declared outputs that read it.
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t outputId)
{
    if (!handle)
        return kSubstanceBadArgument;
    if (kind == Substance_Linker_Select_UnselectAll)
    {
        handle->selection.clear();
        return kSubstanceOK;
    }
    if (kind != Substance_Linker_Select_Select)
        return Refuse(handle->lastError, kSubstanceBadArgument, "unknown selection kind " + std::to_string(kind));
    if (!handle->graph.FindOutput(outputId) && !handle->graph.FindDeclared(outputId))
        return Refuse(handle->lastError, kSubstanceUnknownOutput, "output " + std::to_string(outputId) + " is in no pushed graph");
    handle->selection.push_back(outputId);
    return kSubstanceOK;
}

// Writes the block from a filtered copy of the graph. The returned pointer belongs to the handle
// and holds until the next successful link or the handle's release, so a caller who needs the
// bytes longer must copy them.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** outBytes, size_t* outByteCount)
{
    if (!handle || !outBytes || !outByteCount)
        return kSubstanceBadArgument;
    // A declared output joins the link when it or any graph output it reads is selected. With
    // nothing selected the block still carries every input: enough to read their descriptions.
    Graph linked = handle->graph;
    // Only the copy loses its declared outputs. The handle keeps the full list, so a later link
    // with another selection can still find them.
    linked.declared.clear();
    const auto selected = [&](uint32_t id) { return std::find(handle->selection.begin(), handle->selection.end(), id) != handle->selection.end(); };
    for (const DeclaredOutput& d : handle->graph.declared)
    {
        // One selected channel source is enough. If channels read outputs 3, 3, 3 and 4, selecting
        // 4 alone keeps the declared output.
        bool keep = selected(d.identifier);
        for (const SubstanceChannel& c : d.channels.channels)
            keep = keep || selected(c.outputId);
        if (keep)
            linked.declared.push_back(d);
    }
    std::string error;
    if (!procedural::ValidateGraph(linked, true, error))
        return Refuse(handle->lastError, kSubstanceBadData, "the link is inconsistent: " + error);
    handle->linked = procedural::WriteLinked(linked);
    *outBytes = handle->linked.data();
    *outByteCount = handle->linked.size();
    return kSubstanceOK;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (!handle)
        return kSubstanceBadArgument;
    delete handle;
    return kSubstanceOK;
}

// The text belongs to the handle and may move at the next refusal, so copy it if it must last.
const char* substanceLinkerHandleGetLastError(const SubstanceLinkerHandle* handle)
{
    return handle ? handle->lastError.c_str() : "";
}

int substanceContextInit(SubstanceContext** outContext, uint32_t engineTarget)
{
    if (!outContext)
        return kSubstanceBadArgument;
    *outContext = nullptr;
    if (engineTarget != kSubstanceEngineTarget)
        return kSubstanceBadVersion;
    *outContext = new (std::nothrow) SubstanceContext();
    return *outContext ? kSubstanceOK : kSubstanceOutOfMemory;
}

int substanceContextRelease(SubstanceContext* context)
{
    if (!context)
        return kSubstanceBadArgument;
    delete context;
    return kSubstanceOK;
}

const char* substanceContextGetLastError(const SubstanceContext* context)
{
    return context ? context->lastError.c_str() : "";
}

// Parses a linked block into a new handle and sets up its input values. A byteCount of 0 means the
// length is to be read from the block itself, so at least the 12 bytes up to the end of that field
// must be readable. Failures are written to the context, as the caller gets no handle to ask.
int substanceHandleInit(SubstanceHandle** outHandle, SubstanceContext* context, const void* bytes, size_t byteCount, uint32_t flags)
{
    if (!outHandle || !context)
        return kSubstanceBadArgument;
    *outHandle = nullptr;
    if (flags != 0 || !bytes || reinterpret_cast<uintptr_t>(bytes) % 4 != 0)
        return Refuse(context->lastError, kSubstanceBadArgument, "the linked bytes must be present and 4-byte aligned, the flags 0");
    if (byteCount == 0)
    {
        // Saved linked data is handed on without its count: the block's header gives it.
        const uint8_t* header = static_cast<const uint8_t*>(bytes);
        // The count is the third little-endian word of the header. Bytes 2C 01 00 00 give 44 + 256
        // = 300.
        byteCount = size_t(header[8]) | size_t(header[9]) << 8 | size_t(header[10]) << 16 | size_t(header[11]) << 24;
        if (byteCount < procedural::kLinkedHeaderSize || byteCount > procedural::kMaxLinkedSize)
            return Refuse(context->lastError, kSubstanceBadData, "the linked data's stored length " + std::to_string(byteCount) + " is out of range");
    }
    auto* handle = new (std::nothrow) SubstanceHandle();
    if (!handle)
        return kSubstanceOutOfMemory;
    std::string error;
    if (!procedural::ReadLinked(static_cast<const uint8_t*>(bytes), byteCount, handle->graph, error))
    {
        delete handle;
        return Refuse(context->lastError, kSubstanceBadData, "the linked data was refused: " + error);
    }
    // Every input gets an entry in values, fixed or not, so values stays in step with the graph's
    // inputs. Only the unfixed ones enter openInputs. With three inputs and the middle one fixed,
    // openInputs is 0, 2, and a caller's index 1 means graph input 2.
    for (size_t i = 0; i < handle->graph.inputs.size(); ++i)
    {
        const auto& input = handle->graph.inputs[i];
        if (input.fixed)
            handle->values.push_back({float(input.fixedValue[0]), float(input.fixedValue[1]), float(input.fixedValue[2]), float(input.fixedValue[3])});
        else
        {
            handle->values.push_back({input.defaultValue[0], input.defaultValue[1], input.defaultValue[2], input.defaultValue[3]});
            handle->openInputs.push_back(uint32_t(i));
        }
    }
    *outHandle = handle;
    return kSubstanceOK;
}

// The index counts open inputs only, so callers can walk from 0 until kSubstanceIndexPastEnd; that
// ending leaves no error text.
int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* outDesc)
{
    if (!handle || !outDesc)
        return kSubstanceBadArgument;
    if (index >= handle->openInputs.size())
        return kSubstanceIndexPastEnd;
    const auto& input = handle->graph.inputs[handle->openInputs[index]];
    outDesc->identifier = input.identifier;
    outDesc->kind = input.kind;
    // This is the default stored in the block, not a value set since.
    std::copy(input.defaultValue, input.defaultValue + 4, outDesc->defaultValue);
    // The name is not copied out: the pointer is into the handle's graph and dies with the handle.
    outDesc->name = input.name.c_str();
    return kSubstanceOK;
}

// Sets all four values whatever the input's kind. The index is the one substanceHandleGetInputDesc
// uses. A change to "$outputsize" alters the size and byte count of the outputs, so fetch their
// descriptions again afterwards.
int substanceHandleSetInputFloat(SubstanceHandle* handle, uint32_t index, const float values[4])
{
    if (!handle || !values)
        return kSubstanceBadArgument;
    if (index >= handle->openInputs.size())
        return Refuse(handle->lastError, kSubstanceIndexPastEnd, "input index " + std::to_string(index) + " is past the last input");
    // All four are checked before one is stored, so a refused call keeps the previous value whole.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(values[i]))
            return Refuse(handle->lastError, kSubstanceBadArgument, "an input value is not a finite number");
    auto& value = handle->values[handle->openInputs[index]];
    std::copy(values, values + 4, value.begin());
    return kSubstanceOK;
}

// Lists the declared outputs that were linked, by position; the graph outputs they read are not
// listed. Running past the end is the normal way to stop and leaves no error text.
int substanceHandleGetOutputIdentifier(SubstanceHandle* handle, uint32_t index, uint32_t* outOutputId)
{
    if (!handle || !outOutputId)
        return kSubstanceBadArgument;
    if (index >= handle->graph.declared.size())
        return kSubstanceIndexPastEnd;
    *outOutputId = handle->graph.declared[index].identifier;
    return kSubstanceOK;
}

// Gives the size, level count and bytes needed under the current input values, which is what a
// render buffer must be sized from.
int substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t outputId, SubstanceOutputDesc* outDesc)
{
    if (!handle || !outDesc)
        return kSubstanceBadArgument;
    const DeclaredOutput* output;
    int status = kSubstanceOK;
    Describe(*handle, outputId, *outDesc, output, status);
    return status;
}

// Renders the top level, then builds the smaller ones from it, packed one after another in the
// caller's buffer.
int substanceHandleRenderOutput(SubstanceHandle* handle, uint32_t outputId, void* pixels, size_t capacity)
{
    if (!handle || !pixels)
        return kSubstanceBadArgument;
    SubstanceOutputDesc desc;
    const DeclaredOutput* output;
    int status = kSubstanceOK;
    // Described afresh rather than taken from the caller, because inputs may have changed since
    // the buffer was sized.
    if (!Describe(*handle, outputId, desc, output, status))
        return status;
    if (capacity < desc.byteCount)
        return Refuse(handle->lastError, kSubstanceBufferTooSmall,
                      "output " + std::to_string(outputId) + " needs " + std::to_string(desc.byteCount) + " bytes");
    std::vector<uint8_t> level;
    procedural::RenderDeclared(handle->graph, &handle->values, *output, desc.width, desc.height, level);
    uint8_t* out = static_cast<uint8_t*>(pixels);
    std::copy(level.begin(), level.end(), out);
    // Each further level is the 2 x 2 box average of the one above, rounded to nearest.
    uint32_t w = desc.width, h = desc.height;
    // Each level is read back from the caller's buffer, so that memory must be readable as well as
    // writable.
    const uint8_t* above = out;
    out += level.size();
    for (uint32_t m = 1; m < desc.mipCount; ++m)
    {
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // The clamp matters once a side has shrunk to 1: both samples then fall on the
                    // same row or column, which counts twice and keeps the divisor at 4.
                    const uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                    const uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                    const uint32_t sum = above[(size_t(y0) * w + x0) * 4 + c] + above[(size_t(y0) * w + x1) * 4 + c] +
                                         above[(size_t(y1) * w + x0) * 4 + c] + above[(size_t(y1) * w + x1) * 4 + c];
                    // Adding 2 before dividing rounds to nearest with halves going up: 10, 10, 11
                    // and 11 sum to 42, and 44 / 4 gives 11 where plain division would give 10.
                    out[(size_t(y) * nw + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
        // Step to the level just written before w and h take its size; the three must change
        // together or the next pass would index with the wrong row length.
        above = out;
        out += size_t(nw) * nh * 4;
        w = nw;
        h = nh;
    }
    return kSubstanceOK;
}

// Frees the parsed graph with its input names, so name pointers from input descriptions end here
// too.
int substanceHandleRelease(SubstanceHandle* handle)
{
    if (!handle)
        return kSubstanceBadArgument;
    delete handle;
    return kSubstanceOK;
}

const char* substanceHandleGetLastError(const SubstanceHandle* handle)
{
    return handle ? handle->lastError.c_str() : "";
}
