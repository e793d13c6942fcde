/*
 * Turns a small image-node graph into bytes and back, and renders its outputs to four-channel,
 * 8-bit pixels. Both stored forms share one body layout, and the linked form adds a longer header,
 * fixed input values and declared outputs. Reading goes from header to body to validation, and the
 * evaluator relies on that validation, since it follows node links and channel numbers without
 * checking them again. The assembly writer at the end builds the same graph by appending nodes,
 * with each returned index serving as a link for later nodes. Rendering works out which nodes an
 * output needs, computes them in order and packs the chosen channels into bytes.
 */
#include "Platform/Procedural/ProceduralGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Runtime/Meshes/Noise/PerlinNoise.h"

namespace procedural
{
namespace
{
// Reads little-endian values; every read checks the bytes left, and the first short read sticks.
class Reader
{
public:
    // Keeps a pointer to the caller's buffer, which must outlive the reader. A null pointer with a
    // count of 0 is never read through, since Need fails first for any length above 0.
    Reader(const uint8_t* bytes, size_t count) : m_Bytes(bytes), m_Count(count) {}

    bool U32(uint32_t& value, const char* what)
    {
        if (!Need(4, what))
            return false;
        // Built with shifts, so the result does not depend on the byte order of the machine: the
        // bytes 2C 01 00 00 give 300. On a short read the value is left untouched.
        value = uint32_t(m_Bytes[m_Offset]) | uint32_t(m_Bytes[m_Offset + 1]) << 8 | uint32_t(m_Bytes[m_Offset + 2]) << 16 |
                uint32_t(m_Bytes[m_Offset + 3]) << 24;
        m_Offset += 4;
        return true;
    }
    bool I32(int32_t& value, const char* what)
    {
        uint32_t raw;
        if (!U32(raw, what))
            return false;
        value = int32_t(raw);
        return true;
    }
    bool F32(float& value, const char* what)
    {
        uint32_t raw;
        if (!U32(raw, what))
            return false;
        // Copies the bit pattern, so NaN and infinity get through here. ValidateGraph refuses them
        // later.
        std::memcpy(&value, &raw, 4);
        return true;
    }
    bool U16(uint16_t& value, const char* what)
    {
        if (!Need(2, what))
            return false;
        value = uint16_t(m_Bytes[m_Offset] | m_Bytes[m_Offset + 1] << 8);
        m_Offset += 2;
        return true;
    }
    // The length is checked against the bytes left before the string is assigned, so a false
    // length cannot read past the buffer.
    bool Text(std::string& value, size_t length, const char* what)
    {
        if (!Need(length, what))
            return false;
        value.assign(reinterpret_cast<const char*>(m_Bytes + m_Offset), length);
        m_Offset += length;
        return true;
    }
    size_t Left() const { return m_Count - m_Offset; }
    size_t Offset() const { return m_Offset; }
    const std::string& Error() const { return m_Error; }

private:
    bool Need(size_t n, const char* what)
    {
        // The offset moves only after this test has passed, so it never exceeds the count and the
        // subtraction cannot wrap. Writing it as offset + n could overflow for a large n.
        if (m_Count - m_Offset >= n)
            return true;
        m_Error = std::string("the data ends inside ") + what + " at byte " + std::to_string(m_Offset) + " of " + std::to_string(m_Count);
        return false;
    }

    const uint8_t* m_Bytes;
    size_t m_Count;
    size_t m_Offset = 0;
    std::string m_Error;
};

// The counterpart of Reader: what it appends, the matching Reader call takes back. The buffer is
// public so that WriteLinked can fill in the length afterwards and the finished bytes can be moved
// out.
class Writer
{
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float v)
    {
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        U32(raw);
    }
    void U16(uint16_t v)
    {
        m_Bytes.push_back(uint8_t(v));
        m_Bytes.push_back(uint8_t(v >> 8));
    }
    void Text(const std::string& s) { m_Bytes.insert(m_Bytes.end(), s.begin(), s.end()); }
    std::vector<uint8_t> m_Bytes;
};

// Returns false in every case, so a check can set the message and leave its function in one
// statement.
bool Fail(std::string& error, std::string message)
{
    error = std::move(message);
    return false;
}

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Reads all that follows the header, in the order WriteBody writes it. On failure the graph may be
// partly filled, so callers must use it only when this returns true.
bool ReadBody(Reader& reader, bool linked, Graph& graph, std::string& error)
{
    uint32_t inputCount, nodeCount, outputCount;
    if (!reader.U32(inputCount, "the input count") || !reader.U32(nodeCount, "the node count") ||
        !reader.U32(outputCount, "the output count"))
        return Fail(error, reader.Error());
    // All three counts are bounded before anything is resized, so a corrupt count is reported
    // instead of turning into a huge allocation.
    if (inputCount > kMaxInputs)
        return Fail(error, "the input count " + std::to_string(inputCount) + " is above " + std::to_string(kMaxInputs));
    if (nodeCount == 0 || nodeCount > kMaxNodes)
        return Fail(error, "the node count " + std::to_string(nodeCount) + " is not 1 to " + std::to_string(kMaxNodes));
    if (outputCount == 0 || outputCount > kMaxOutputs)
        return Fail(error, "the output count " + std::to_string(outputCount) + " is not 1 to " + std::to_string(kMaxOutputs));

    graph.inputs.resize(inputCount);
    for (Input& input : graph.inputs)
    {
        uint16_t length = 0;
        // From here on each read depends on the earlier ones through ok. After the first short
        // read the rest are skipped, and the reader's error still names the place where the data
        // ended.
        bool ok = reader.U32(input.identifier, "an input") && reader.U32(input.kind, "an input");
        for (float& v : input.defaultValue)
            ok = ok && reader.F32(v, "an input");
        ok = ok && reader.U16(length, "an input");
        // Needs the test of ok: after a short read the length is still 0, and the message would
        // blame the name instead of the missing bytes.
        if (ok && (length == 0 || length > 255))
            return Fail(error, "an input's name length " + std::to_string(length) + " is not 1 to 255");
        ok = ok && reader.Text(input.name, length, "an input's name");
        if (ok && linked)
        {
            uint32_t fixed = 0;
            ok = reader.U32(fixed, "an input");
            // Values other than 0 and 1 are refused rather than taken as true, so a misaligned
            // record is noticed early.
            if (ok && fixed > 1)
                return Fail(error, "input " + std::to_string(input.identifier) + " has a fixed flag of " + std::to_string(fixed));
            input.fixed = fixed == 1;
            for (int32_t& v : input.fixedValue)
                ok = ok && reader.I32(v, "an input");
        }
        if (!ok)
            return Fail(error, reader.Error());
    }

    graph.nodes.resize(nodeCount);
    for (Node& node : graph.nodes)
    {
        bool ok = reader.U32(node.type, "a node") && reader.U32(node.option, "a node") && reader.U32(node.source[0], "a node") &&
                  reader.U32(node.source[1], "a node") && reader.U32(node.boundInput, "a node");
        for (float& v : node.param)
            ok = ok && reader.F32(v, "a node");
        if (!ok)
            return Fail(error, reader.Error());
    }

    graph.outputs.resize(outputCount);
    for (GraphOutput& output : graph.outputs)
        if (!reader.U32(output.identifier, "an output") || !reader.U32(output.node, "an output"))
            return Fail(error, reader.Error());

    if (linked)
    {
        uint32_t declaredCount;
        if (!reader.U32(declaredCount, "the declared output count"))
            return Fail(error, reader.Error());
        if (declaredCount > kMaxDeclaredOutputs)
            return Fail(error, "the declared output count " + std::to_string(declaredCount) + " is above " + std::to_string(kMaxDeclaredOutputs));
        // The bound above has to come first here too, as the resize allocates every record before
        // any of them is read.
        graph.declared.resize(declaredCount);
        for (DeclaredOutput& d : graph.declared)
        {
            bool ok = reader.U32(d.identifier, "a declared output") && reader.U32(d.format, "a declared output") &&
                      reader.U32(d.mipCount, "a declared output") && reader.U32(d.layout, "a declared output");
            for (SubstanceChannel& c : d.channels.channels)
                ok = ok && reader.U32(c.outputId, "a channel") && reader.U32(c.channel, "a channel") && reader.F32(c.invert, "a channel") &&
                     reader.F32(c.dataChannel, "a channel");
            ok = ok && reader.U32(d.channels.specialLayout, "a channel description");
            if (!ok)
                return Fail(error, reader.Error());
        }
    }
    // The data must be used up exactly. Leftover bytes mean that the counts and the contents
    // disagree.
    if (reader.Left() != 0)
        return Fail(error, std::to_string(reader.Left()) + " bytes follow the end of the data at byte " + std::to_string(reader.Offset()));
    // Comes last because the checks look across lists, for example from a declared output to the
    // graph outputs it reads.
    return ValidateGraph(graph, linked, error);
}

// Checks the magic before the version, so foreign data is called foreign instead of being reported
// as an unsupported version. The form is the wording used for the data in both messages.
bool ReadHeader(Reader& reader, uint32_t expectedMagic, const char* form, std::string& error)
{
    uint32_t magic, version;
    if (!reader.U32(magic, "the header") || !reader.U32(version, "the header"))
        return Fail(error, reader.Error());
    if (magic != expectedMagic)
        return Fail(error, std::string("the data is not ") + form);
    if (version != kFormatVersion)
        return Fail(error, std::string(form) + " version " + std::to_string(version) + " is not the supported version " +
                               std::to_string(kFormatVersion));
    return true;
}

// Must match ReadBody field for field, including what the linked flag adds, because the format has
// no tags to resynchronise on. It writes the graph as it stands; the checks are made when the
// bytes are read.
void WriteBody(Writer& w, const Graph& graph, bool linked)
{
    w.U32(uint32_t(graph.inputs.size()));
    w.U32(uint32_t(graph.nodes.size()));
    w.U32(uint32_t(graph.outputs.size()));
    for (const Input& input : graph.inputs)
    {
        w.U32(input.identifier);
        w.U32(input.kind);
        for (float v : input.defaultValue)
            w.F32(v);
        w.U16(uint16_t(input.name.size()));
        w.Text(input.name);
        if (linked)
        {
            w.U32(input.fixed ? 1 : 0);
            // The cast keeps the bits of a negative number: -1 is written as FF FF FF FF and I32
            // turns it back.
            for (int32_t v : input.fixedValue)
                w.U32(uint32_t(v));
        }
    }
    for (const Node& node : graph.nodes)
    {
        w.U32(node.type);
        w.U32(node.option);
        w.U32(node.source[0]);
        w.U32(node.source[1]);
        w.U32(node.boundInput);
        for (float v : node.param)
            w.F32(v);
    }
    for (const GraphOutput& output : graph.outputs)
    {
        w.U32(output.identifier);
        w.U32(output.node);
    }
    if (linked)
    {
        w.U32(uint32_t(graph.declared.size()));
        for (const DeclaredOutput& d : graph.declared)
        {
            w.U32(d.identifier);
            w.U32(d.format);
            w.U32(d.mipCount);
            w.U32(d.layout);
            for (const SubstanceChannel& c : d.channels.channels)
            {
                w.U32(c.outputId);
                w.U32(c.channel);
                w.F32(c.invert);
                w.F32(c.dataChannel);
            }
            w.U32(d.channels.specialLayout);
        }
    }
}

// Both the validator and the evaluator use this to decide which source links count. A new node
// type that reads images needs a case here, or its links would be refused and its sources never
// computed.
int SourceCount(uint32_t type)
{
    switch (type)
    {
    case kNodeBlend:
        return 2;
    case kNodeLevels:
    case kNodeNormalFromHeight:
        return 1;
    default:
        return 0;
    }
}
} // namespace

// Returns null when nothing matches. The pointer leads into the graph's own vector, so adding or
// removing inputs may leave it dangling.
const Input* Graph::FindInput(uint32_t identifier) const
{
    for (const Input& input : inputs)
        if (input.identifier == identifier)
            return &input;
    return nullptr;
}

const GraphOutput* Graph::FindOutput(uint32_t identifier) const
{
    for (const GraphOutput& output : outputs)
        if (output.identifier == identifier)
            return &output;
    return nullptr;
}

const DeclaredOutput* Graph::FindDeclared(uint32_t identifier) const
{
    for (const DeclaredOutput& output : declared)
        if (output.identifier == identifier)
            return &output;
    return nullptr;
}

// Stops at the first problem and describes it in the error text. Passing it gives the evaluator
// its guarantees: links point backwards, bound inputs exist, and output nodes and channel numbers
// are in range.
bool ValidateGraph(const Graph& graph, bool linked, std::string& error)
{
    std::set<uint32_t> inputIds;
    for (const Input& input : graph.inputs)
    {
        // Zero is kept free because a node's boundInput of 0 means that no input drives it. The
        // insert reports whether the identifier was new, which catches duplicates in the same
        // test.
        if (input.identifier == 0 || !inputIds.insert(input.identifier).second)
            return Fail(error, "input identifier " + std::to_string(input.identifier) + " is zero or used twice");
        if (input.kind > 10)
            return Fail(error, "input " + std::to_string(input.identifier) + " has the unknown kind " + std::to_string(input.kind));
        if (!Finite(input.defaultValue, 4))
            return Fail(error, "input " + std::to_string(input.identifier) + " has a default that is not a finite number");
        for (char c : input.name)
            if (c < 0x20 || c > 0x7E)
                return Fail(error, "input " + std::to_string(input.identifier) + " has a name that is not printable text");
    }
    for (size_t i = 0; i < graph.nodes.size(); ++i)
    {
        const Node& node = graph.nodes[i];
        const std::string which = "node " + std::to_string(i);
        if (node.type >= kNodeTypeCount)
            return Fail(error, which + " has the unknown type " + std::to_string(node.type));
        const int sources = SourceCount(node.type);
        for (int s = 0; s < 2; ++s)
        {
            // A node may read only nodes before it, so node 3 can use 0 to 2 and node 0 cannot
            // have sources. This rules out cycles and lets the evaluator run in plain index order.
            if (s < sources && node.source[s] >= i)
                return Fail(error, which + " reads node " + std::to_string(node.source[s]) + ", which does not come before it");
            if (s >= sources && node.source[s] != kNoSource)
                return Fail(error, which + " has a source link its type does not take");
        }
        // The option is the octave count for noise and also the number of passes of the loop in
        // Compute, so the limit bounds the work done for each pixel.
        if (node.type == kNodeNoise && (node.option < 1 || node.option > 8))
            return Fail(error, which + " asks for " + std::to_string(node.option) + " octaves (1 to 8)");
        if (node.type == kNodeGradient && node.option > 1)
            return Fail(error, which + " has the unknown gradient axis " + std::to_string(node.option));
        if (node.type != kNodeNoise && node.type != kNodeGradient && node.option != 0)
            return Fail(error, which + " has an option its type does not take");
        // A bound input must exist; otherwise Bound would find nothing and the node would quietly
        // use its own parameters.
        if (node.boundInput != 0 && !inputIds.count(node.boundInput))
            return Fail(error, which + " is driven by input " + std::to_string(node.boundInput) + ", which the graph does not have");
        if (!Finite(node.param, 8))
            return Fail(error, which + " has a parameter that is not a finite number");
    }
    // Graph outputs and declared outputs share this set, so a declared output may not reuse the
    // identifier of a graph output.
    std::set<uint32_t> outputIds;
    for (const GraphOutput& output : graph.outputs)
    {
        if (output.identifier == 0 || !outputIds.insert(output.identifier).second)
            return Fail(error, "output identifier " + std::to_string(output.identifier) + " is zero or used twice");
        if (output.node >= graph.nodes.size())
            return Fail(error, "output " + std::to_string(output.identifier) + " shows node " + std::to_string(output.node) +
                                   ", past the last of " + std::to_string(graph.nodes.size()));
    }
    // The assembly form carries no declared outputs, so there is nothing further to check.
    if (!linked)
        return true;
    for (const DeclaredOutput& d : graph.declared)
    {
        const std::string which = "declared output " + std::to_string(d.identifier);
        if (d.identifier == 0 || !outputIds.insert(d.identifier).second)
            return Fail(error, which + " has an identifier that is zero or used twice");
        if (d.mipCount > kMaxMipCount)
            return Fail(error, which + " asks for " + std::to_string(d.mipCount) + " mip levels");
        if (d.layout != kSubstanceLayoutLevelsInOrder)
            return Fail(error, which + " has the unknown layout " + std::to_string(d.layout));
        if (d.channels.specialLayout > 1)
            return Fail(error, which + " has a special-layout flag of " + std::to_string(d.channels.specialLayout));
        for (const SubstanceChannel& c : d.channels.channels)
        {
            // The lookup covers graph outputs only, so a declared output cannot read another
            // declared one. All four channel records must name an output, including those a caller
            // considers unused.
            if (!graph.FindOutput(c.outputId))
                return Fail(error, which + " reads output " + std::to_string(c.outputId) + ", which the graph does not have");
            // The channel indexes a pixel of four floats when rendering, hence the limit of 3.
            if (c.channel > 3 || !std::isfinite(c.invert) || !std::isfinite(c.dataChannel))
                return Fail(error, which + " has a channel record out of range");
        }
    }
    return true;
}

// Clears the graph first, so nothing from earlier contents survives a failure. No bytes at all
// with a count of 0 is let through to the header check, which reports the data as too short.
bool ReadAssembly(const uint8_t* bytes, size_t count, Graph& graph, std::string& error)
{
    graph = Graph();
    if (!bytes && count)
        return Fail(error, "no assembly bytes");
    Reader reader(bytes, count);
    return ReadHeader(reader, kAssemblyMagic, "a procedural assembly", error) && ReadBody(reader, false, graph, error);
}

bool ReadLinked(const uint8_t* bytes, size_t count, Graph& graph, std::string& error)
{
    graph = Graph();
    if (!bytes && count)
        return Fail(error, "no linked bytes");
    Reader reader(bytes, count);
    if (!ReadHeader(reader, kLinkedMagic, "procedural linked data", error))
        return false;
    uint32_t total, api, target;
    if (!reader.U32(total, "the header") || !reader.U32(api, "the header") || !reader.U32(target, "the header"))
        return Fail(error, reader.Error());
    // The stored length covers the whole block with its header, as WriteLinked fills it in. A
    // truncated or padded block is refused here, before its body is read.
    if (total != count)
        return Fail(error, "the linked data says it is " + std::to_string(total) + " bytes long, not " + std::to_string(count));
    // Both values must match exactly; older and newer ones are refused alike.
    if (api != kSubstanceApiVersion || target != kSubstanceEngineTarget)
        return Fail(error, "the linked data was made for API version " + std::to_string(api) + " and engine target " + std::to_string(target));
    return ReadBody(reader, true, graph, error);
}

std::vector<uint8_t> WriteAssembly(const Graph& graph)
{
    Writer w;
    w.U32(kAssemblyMagic);
    w.U32(kFormatVersion);
    WriteBody(w, graph, false);
    // The move is needed because a member of a local object is not moved automatically on return,
    // so the bytes would be copied.
    return std::move(w.m_Bytes);
}

std::vector<uint8_t> WriteLinked(const Graph& graph)
{
    Writer w;
    w.U32(kLinkedMagic);
    w.U32(kFormatVersion);
    w.U32(0); // the total byte count, known at the end
    w.U32(kSubstanceApiVersion);
    w.U32(kSubstanceEngineTarget);
    WriteBody(w, graph, true);
    const uint32_t total = uint32_t(w.m_Bytes.size());
    // Overwrites the placeholder at bytes 8 to 11, just after the magic and the version. It uses
    // the same low-byte-first order as U32, so a total of 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        w.m_Bytes[8 + i] = uint8_t(total >> (8 * i));
    return std::move(w.m_Bytes);
}

namespace
{
using Pixel = std::array<float, 4>;
using Image = std::vector<Pixel>;

// NaN (from overflowing sums of extreme but finite parameters) counts as 0, so that every byte
// written is a defined conversion.
float Saturate(float v)
{
    return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Evaluates the nodes an output needs, whole images at a time in node order (sources come first),
// each image freed after its last reader, so that shared sources are computed once.
class Evaluator
{
public:
    // Keeps a reference to the graph and a pointer to the input values, so both must outlive the
    // evaluator. The input pointer may be null, in which case the graph's own values are used.
    Evaluator(const Graph& graph, const std::vector<Pixel>* inputs, uint32_t width, uint32_t height)
        : m_Graph(graph), m_Inputs(inputs), m_Width(width), m_Height(height)
    {
        for (size_t i = 0; i < graph.inputs.size(); ++i)
            if (graph.inputs[i].name == "$randomseed")
                m_Seed = Value(uint32_t(i))[0];
    }

    // Works in two passes: backwards to find the needed nodes and their last readers, then
    // forwards to compute them. If node 2 blends nodes 0 and 1, both get a last use of 2 and are
    // freed once node 2 is done. The returned reference is valid until the next call or the end of
    // the evaluator.
    const Image& Evaluate(uint32_t target)
    {
        const size_t n = m_Graph.nodes.size();
        std::vector<bool> needed(n, false);
        std::vector<size_t> lastUse(n, 0);
        needed[target] = true;
        // Going backwards means that all readers of a node have been visited before the node
        // itself, so its needed flag is final by then. This depends on sources coming first.
        for (size_t i = n; i-- > 0;)
        {
            if (!needed[i])
                continue;
            const Node& node = m_Graph.nodes[i];
            for (int s = 0; s < SourceCount(node.type); ++s)
            {
                needed[node.source[s]] = true;
                lastUse[node.source[s]] = std::max(lastUse[node.source[s]], i);
            }
        }
        // Sized once here and not resized during the forward pass, so the references Compute takes
        // to its sources and its target stay valid.
        m_Images.assign(n, Image());
        for (size_t i = 0; i <= target; ++i)
        {
            if (!needed[i])
                continue;
            Compute(uint32_t(i));
            const Node& node = m_Graph.nodes[i];
            for (int s = 0; s < SourceCount(node.type); ++s)
                if (lastUse[node.source[s]] == i && node.source[s] != target)
                    Image().swap(m_Images[node.source[s]]);
        }
        return m_Images[target];
    }

private:
    // Caller values come first, then a fixed value from linked data, then the default. Caller
    // values are matched by position in the input list, not by identifier, and a list that is too
    // short falls back for the missing ones.
    Pixel Value(uint32_t inputIndex) const
    {
        if (m_Inputs && inputIndex < m_Inputs->size())
            return (*m_Inputs)[inputIndex];
        const Input& input = m_Graph.inputs[inputIndex];
        if (input.fixed)
            return {float(input.fixedValue[0]), float(input.fixedValue[1]), float(input.fixedValue[2]), float(input.fixedValue[3])};
        return {input.defaultValue[0], input.defaultValue[1], input.defaultValue[2], input.defaultValue[3]};
    }

    // Turns the node's input identifier into the position that Value needs. When it returns false
    // the value is not written.
    bool Bound(const Node& node, Pixel& value) const
    {
        if (node.boundInput == 0)
            return false;
        for (size_t i = 0; i < m_Graph.inputs.size(); ++i)
            if (m_Graph.inputs[i].identifier == node.boundInput)
            {
                value = Value(uint32_t(i));
                return true;
            }
        return false;
    }

    // Fills one image, and needs the images of the node's sources to be present already. What a
    // bound input replaces depends on the node type.
    void Compute(uint32_t index)
    {
        const Node& node = m_Graph.nodes[index];
        Image& out = m_Images[index];
        out.resize(size_t(m_Width) * m_Height);
        // Has no value unless hasBound is true, so each use below tests that first.
        Pixel bound;
        const bool hasBound = Bound(node, bound);
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
            {
                // Samples pixel centres: with a width of 4, u takes the values 0.125, 0.375, 0.625
                // and 0.875, so the ends 0 and 1 are not reached.
                const float u = (x + 0.5f) / m_Width, v = (y + 0.5f) / m_Height;
                const size_t at = size_t(y) * m_Width + x;
                Pixel& p = out[at];
                switch (node.type)
                {
                case kNodeConstant:
                    p = hasBound ? bound : Pixel{node.param[0], node.param[1], node.param[2], node.param[3]};
                    break;
                case kNodeGradient:
                {
                    const float t = node.option == 0 ? u : v;
                    for (int c = 0; c < 4; ++c)
                    {
                        // A bound input replaces the end colour only; the start colour still comes
                        // from the parameters.
                        const float to = hasBound ? bound[c] : node.param[4 + c];
                        p[c] = node.param[c] + t * (to - node.param[c]);
                    }
                    break;
                }
                case kNodeNoise:
                {
                    // Here the bound input is added to the node's seed instead of replacing it.
                    // The sum shifts both coordinates, so a new seed shows another part of the
                    // same noise.
                    const float seed = node.param[1] + m_Seed * 37.17f + (hasBound ? bound[0] : 0.0f);
                    float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f;
                    for (uint32_t o = 0; o < node.option; ++o)
                    {
                        sum += amplitude * PerlinNoise2D((u * node.param[0] + seed) * frequency, (v * node.param[0] + seed) * frequency);
                        // Each octave has half the strength and twice the frequency of the one
                        // before, so three octaves weigh 0.5, 0.25 and 0.125.
                        amplitude *= 0.5f;
                        frequency *= 2.0f;
                    }
                    // Noise runs to both sides of zero, so it is raised to centre on mid grey: a
                    // sum of 0.2 gives 0.7, and a sum of -0.6 is cut to 0.
                    const float g = Saturate(sum + 0.5f);
                    p = {g, g, g, 1.0f};
                    break;
                }
                case kNodeBlend:
                {
                    // A weight of 0 gives the first source and 1 the second. Clamping it keeps the
                    // blend between the two: 0.2 and 0.6 at weight 0.25 give 0.3. Alpha is blended
                    // as well.
                    const float weight = Saturate(hasBound ? bound[0] : node.param[0]);
                    const Pixel& a = m_Images[node.source[0]][at];
                    const Pixel& b = m_Images[node.source[1]][at];
                    for (int c = 0; c < 4; ++c)
                        p[c] = a[c] + weight * (b[c] - a[c]);
                    break;
                }
                case kNodeLevels:
                {
                    // A bound input supplies all four numbers at once, in the order input low,
                    // input high, output low, output high.
                    const float* l = hasBound ? bound.data() : node.param;
                    const Pixel& s = m_Images[node.source[0]][at];
                    for (int c = 0; c < 3; ++c)
                    {
                        const float range = l[1] - l[0];
                        // A reversed input range works too, since both signs cancel: low 0.75,
                        // high 0.25 and a value of 0.6 give 0.3. With equal ends the division is
                        // avoided and the node becomes a hard step at that value.
                        const float t = range != 0.0f ? Saturate((s[c] - l[0]) / range) : (s[c] >= l[0] ? 1.0f : 0.0f);
                        p[c] = l[2] + t * (l[3] - l[2]);
                    }
                    // Alpha passes through unchanged; the levels apply to the three colour
                    // channels.
                    p[3] = s[3];
                    break;
                }
                case kNodeNormalFromHeight:
                {
                    // Central differences that wrap, so a tiling height gives a tiling normal map.
                    const Image& h = m_Images[node.source[0]];
                    const float strength = hasBound ? bound[0] : node.param[0];
                    // The width is added before subtracting because the numbers are unsigned: at x
                    // 0 and width 4 the left neighbour is 3. In an image one pixel wide both
                    // neighbours are the pixel itself, so the slope is 0.
                    const uint32_t xl = (x + m_Width - 1) % m_Width, xr = (x + 1) % m_Width;
                    const uint32_t yd = (y + m_Height - 1) % m_Height, yu = (y + 1) % m_Height;
                    const float dx = (h[size_t(y) * m_Width + xr][0] - h[size_t(y) * m_Width + xl][0]) * strength;
                    const float dy = (h[size_t(yu) * m_Width + x][0] - h[size_t(yd) * m_Width + x][0]) * strength;
                    // The constant 1 keeps the root from being zero, so the divisions are defined
                    // on flat areas.
                    const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
                    // Moves each component from -1 to 1 into 0 to 1, so a flat area becomes 0.5,
                    // 0.5, 1.
                    p = {-dx / length * 0.5f + 0.5f, -dy / length * 0.5f + 0.5f, 1.0f / length * 0.5f + 0.5f, 1.0f};
                    break;
                }
                }
            }
    }

    const Graph& m_Graph;
    const std::vector<Pixel>* m_Inputs;
    uint32_t m_Width, m_Height;
    float m_Seed = 0.0f;
    std::vector<Image> m_Images;
};
} // namespace

// Renders the largest level only, as four bytes a pixel in row order. It expects a graph that
// passed validation, because it uses the channel number and the node index directly.
void RenderDeclared(const Graph& graph, const std::vector<std::array<float, 4>>* inputValues, const DeclaredOutput& output,
                    uint32_t width, uint32_t height, std::vector<uint8_t>& topLevel)
{
    topLevel.assign(size_t(width) * height * 4, 0);
    // Each destination byte reads one graph output; an output read by several bytes renders once.
    std::vector<std::pair<uint32_t, Image>> rendered;
    for (int position = 0; position < 4; ++position)
    {
        const SubstanceChannel& channel = output.channels.channels[position];
        const GraphOutput* source = graph.FindOutput(channel.outputId);
        if (!source)
            continue; // refused when the data was read
        // Looked up afresh for each byte position, as adding to the list may move its entries and
        // leave an older pointer dangling.
        const Image* image = nullptr;
        for (const auto& entry : rendered)
            if (entry.first == source->node)
                image = &entry.second;
        if (!image)
        {
            Evaluator evaluator(graph, inputValues, width, height);
            // Copies the image out, since the evaluator that owns it ends with this block.
            rendered.emplace_back(source->node, evaluator.Evaluate(source->node));
            image = &rendered.back().second;
        }
        for (size_t i = 0; i < image->size(); ++i)
        {
            float v = Saturate((*image)[i][channel.channel]);
            // An invert of 0 leaves the value alone and 1 mirrors it: 0.2 becomes 0.2 + 0.6 = 0.8.
            // Values between fade from one to the other, and 0.5 gives mid grey for any input.
            v = Saturate(v + channel.invert * (1.0f - 2.0f * v));
            // Adding a half rounds to the nearest byte, and the top value of 255.5 is cut to 255,
            // so it cannot overflow.
            topLevel[i * 4 + position] = uint8_t(v * 255.0f + 0.5f);
        }
    }
}
} // namespace procedural

// Hands back the caller's own identifier so that it can be passed on as a boundInput. It has to be
// nonzero and unique for the written data to be accepted on reading.
uint32_t SubstanceAssemblyWriter::AddInput(uint32_t identifier, const std::string& name, uint32_t kind, float x, float y, float z, float w)
{
    procedural::Input input;
    input.identifier = identifier;
    input.name = name;
    input.kind = kind;
    input.defaultValue[0] = x;
    input.defaultValue[1] = y;
    input.defaultValue[2] = z;
    input.defaultValue[3] = w;
    m_Graph.inputs.push_back(input);
    return identifier;
}

namespace
{
// The returned index is what later nodes take as a source. Because a node must exist before its
// index is known, graphs built from returned indexes meet the rule that sources come first. At
// most 8 parameters fit.
uint32_t Push(procedural::Graph& graph, uint32_t type, uint32_t option, uint32_t s0, uint32_t s1, uint32_t bound, std::initializer_list<float> params)
{
    procedural::Node node;
    node.type = type;
    node.option = option;
    node.source[0] = s0;
    node.source[1] = s1;
    node.boundInput = bound;
    int i = 0;
    for (float p : params)
        node.param[i++] = p;
    graph.nodes.push_back(node);
    return uint32_t(graph.nodes.size() - 1);
}
} // namespace

uint32_t SubstanceAssemblyWriter::AddConstant(float r, float g, float b, float a, uint32_t boundInput)
{
    return Push(m_Graph, procedural::kNodeConstant, 0, procedural::kNoSource, procedural::kNoSource, boundInput, {r, g, b, a});
}

uint32_t SubstanceAssemblyWriter::AddGradient(const float from[4], const float to[4], uint32_t axis, uint32_t boundInput)
{
    // The start colour takes parameters 0 to 3 and the end colour 4 to 7, which is where Compute
    // looks for them.
    return Push(m_Graph, procedural::kNodeGradient, axis, procedural::kNoSource, procedural::kNoSource, boundInput,
                {from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3]});
}

uint32_t SubstanceAssemblyWriter::AddNoise(float scale, uint32_t octaves, float seed, uint32_t boundInput)
{
    // The octave count travels in the node's option, while scale and seed are parameters 0 and 1.
    return Push(m_Graph, procedural::kNodeNoise, octaves, procedural::kNoSource, procedural::kNoSource, boundInput, {scale, seed});
}

uint32_t SubstanceAssemblyWriter::AddBlend(uint32_t a, uint32_t b, float weight, uint32_t boundInput)
{
    return Push(m_Graph, procedural::kNodeBlend, 0, a, b, boundInput, {weight});
}

uint32_t SubstanceAssemblyWriter::AddLevels(uint32_t source, float inLow, float inHigh, float outLow, float outHigh, uint32_t boundInput)
{
    // The parameter order matches that of a bound input, since Compute reads either through the
    // same pointer.
    return Push(m_Graph, procedural::kNodeLevels, 0, source, procedural::kNoSource, boundInput, {inLow, inHigh, outLow, outHigh});
}

uint32_t SubstanceAssemblyWriter::AddNormalFromHeight(uint32_t source, float strength, uint32_t boundInput)
{
    return Push(m_Graph, procedural::kNodeNormalFromHeight, 0, source, procedural::kNoSource, boundInput, {strength});
}

void SubstanceAssemblyWriter::AddOutput(uint32_t identifier, uint32_t node)
{
    m_Graph.outputs.push_back({identifier, node});
}

// Leaves the graph unchanged, so more nodes can be added and the result written again. Mistakes in
// the graph show up when ReadAssembly validates the bytes.
std::vector<uint8_t> SubstanceAssemblyWriter::Write() const
{
    return procedural::WriteAssembly(m_Graph);
}
