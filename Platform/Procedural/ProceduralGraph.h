#pragma once
// The kit's node graph and its two byte forms, little-endian throughout.
//
// Assembly ("OPGA", version 1), what a package stores:
//   u32 magic, u32 version, u32 input count, u32 node count, u32 output count
//   inputs:  u32 identifier (non-zero, unique), u32 kind (0 to 10), f32 default[4],
//            u16 name length (1 to 255), the name's bytes (printable ASCII)
//   nodes:   u32 type, u32 option, u32 source[2], u32 bound input (0: none), f32 param[8]
//   outputs: u32 identifier (non-zero, unique), u32 node index
// Linked data ("OPGL", version 1), what the linker makes: the same header with the block's total
// byte count, the API version and the engine target after the version, the same inputs each followed by u32 fixed (0 or 1) and i32 value[4],
// the same nodes and graph outputs, then u32 declared count and per declared output: u32
// identifier, u32 format, u32 mip count, u32 layout and the 68-byte channel description.
//
// Nodes by type (sources must be earlier nodes, so the graph is acyclic by construction):
//   0 constant   param 0-3 colour; a bound input sets the colour
//   1 gradient   param 0-3 from colour, 4-7 to colour; option 0 along x, 1 along y; input: to colour
//   2 noise      Perlin noise in [0, 1] as grey: param 0 scale (cells across), param 1 seed offset;
//                option the octave count (1 to 8); a bound input adds its first value to the seed
//   3 blend      source 0 and 1 mixed by param 0 (0 to 1); a bound input sets the weight
//   4 levels     source 0's colour remapped: param 0-1 in low/high, 2-3 out low/high; input: all four
//   5 normal     tangent-space normal from source 0's height (its red), param 0 strength; input: it

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Procedural/ProceduralKit.h"

namespace procedural
{
constexpr uint32_t kAssemblyMagic = 0x4147504F; // "OPGA"
constexpr uint32_t kLinkedMagic = 0x4C47504F;   // "OPGL"
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMaxInputs = 256;
constexpr uint32_t kMaxNodes = 256;
constexpr uint32_t kMaxOutputs = 256;
constexpr uint32_t kMaxDeclaredOutputs = 1024;
constexpr uint32_t kLinkedHeaderSize = 20;
constexpr uint32_t kMaxLinkedSize = 64u << 20;
constexpr uint32_t kMaxMipCount = 12;
constexpr uint32_t kNoSource = 0xFFFFFFFFu;

enum NodeType : uint32_t
{
    kNodeConstant = 0,
    kNodeGradient = 1,
    kNodeNoise = 2,
    kNodeBlend = 3,
    kNodeLevels = 4,
    kNodeNormalFromHeight = 5,
    kNodeTypeCount
};

struct Input
{
    uint32_t identifier = 0;
    uint32_t kind = 0;
    float defaultValue[4] = {};
    std::string name;
    bool fixed = false;
    int32_t fixedValue[4] = {};
};

struct Node
{
    uint32_t type = kNodeConstant;
    uint32_t option = 0;
    uint32_t source[2] = {kNoSource, kNoSource};
    uint32_t boundInput = 0;
    float param[8] = {};
};

struct GraphOutput
{
    uint32_t identifier = 0;
    uint32_t node = 0;
};

struct DeclaredOutput
{
    uint32_t identifier = 0;
    uint32_t format = 0;
    uint32_t mipCount = 0;
    uint32_t layout = kSubstanceLayoutLevelsInOrder;
    SubstanceChannelsDesc channels = {};
};

struct Graph
{
    std::vector<Input> inputs;
    std::vector<Node> nodes;
    std::vector<GraphOutput> outputs;
    std::vector<DeclaredOutput> declared; // linked data only

    const Input* FindInput(uint32_t identifier) const;
    const GraphOutput* FindOutput(uint32_t identifier) const;
    const DeclaredOutput* FindDeclared(uint32_t identifier) const;
};

// Parse either form; on failure return false with the reason in error and leave graph unspecified.
bool ReadAssembly(const uint8_t* bytes, size_t count, Graph& graph, std::string& error);
bool ReadLinked(const uint8_t* bytes, size_t count, Graph& graph, std::string& error);
std::vector<uint8_t> WriteAssembly(const Graph& graph);
std::vector<uint8_t> WriteLinked(const Graph& graph);

// The checks both readers and the linker apply to a whole graph: identifiers, kinds, node sources
// and types, bound inputs, finite numbers, declared outputs' channel sources.
bool ValidateGraph(const Graph& graph, bool linked, std::string& error);

// Render one declared output's top level as four floats a pixel (rows bottom-up), through the
// channel description; inputValues holds the current value of every input, in graph order.
void RenderDeclared(const Graph& graph, const std::vector<std::array<float, 4>>* inputValues, const DeclaredOutput& output,
                    uint32_t width, uint32_t height, std::vector<uint8_t>& topLevel);
} // namespace procedural

// Writes assemblies: what the data builder and the tests use to make package bytes.
class SubstanceAssemblyWriter
{
public:
    uint32_t AddInput(uint32_t identifier, const std::string& name, uint32_t kind, float x, float y = 0, float z = 0, float w = 0);
    // Each returns the new node's index, the source of later nodes.
    uint32_t AddConstant(float r, float g, float b, float a, uint32_t boundInput = 0);
    uint32_t AddGradient(const float from[4], const float to[4], uint32_t axis, uint32_t boundInput = 0);
    uint32_t AddNoise(float scale, uint32_t octaves, float seed, uint32_t boundInput = 0);
    uint32_t AddBlend(uint32_t a, uint32_t b, float weight, uint32_t boundInput = 0);
    uint32_t AddLevels(uint32_t source, float inLow, float inHigh, float outLow, float outHigh, uint32_t boundInput = 0);
    uint32_t AddNormalFromHeight(uint32_t source, float strength, uint32_t boundInput = 0);
    void AddOutput(uint32_t identifier, uint32_t node);
    std::vector<uint8_t> Write() const;

private:
    procedural::Graph m_Graph;
};
