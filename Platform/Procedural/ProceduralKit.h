#pragma once
// ProceduralKit: our own small procedural-texture kit, the calls procedural materials make of one.
//
// A package holds an "assembly": a small node graph (constant, gradient, Perlin noise, blend,
// levels, normal-from-height) with named inputs and graph outputs, in the binary form
// ProceduralGraph.h describes and SubstanceAssemblyWriter writes. The linker gathers assemblies,
// declares the outputs a material needs (pixel format, mip count, channel order), fixes inputs as
// constants, and links the selected outputs into one block of linked bytes. The engine opens that
// block as a handle, through which input values are set and outputs rendered into caller memory.
//
// Every call returns a status, 0 on success. Assembly and linked bytes are outside input: they are
// bounds-checked in full, and a refusal leaves a readable reason in the object's last error
// (substanceLinkerHandleGetLastError, substanceContextGetLastError, substanceHandleGetLastError).
//
// A linker context and its handles, and an engine handle, are used by one thread at a time; the
// engine context may be shared by handles on several threads (it holds only its last error, which
// a failed substanceHandleInit on another thread may overwrite).

#include <cstddef>
#include <cstdint>

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle;

enum SubstanceStatus : int
{
    kSubstanceOK = 0,
    kSubstanceBadArgument = 1,
    kSubstanceBadVersion = 2,
    kSubstanceBadData = 3,
    kSubstanceUnknownOutput = 4,
    kSubstanceUnknownInput = 5,
    kSubstanceIndexPastEnd = 7,
    kSubstanceUnsupportedFormat = 8,
    kSubstanceBufferTooSmall = 9,
    kSubstanceOutOfMemory = 10,
};

// The only API version and engine target this kit implements.
constexpr uint32_t kSubstanceApiVersion = 0x10001;
constexpr uint32_t kSubstanceEngineTarget = 19;

// Linker callback slots. Slot 4 receives renames: whenever pushing an assembly gives one of its
// outputs (kind 0) or inputs (kind 1) a new identifier because the link already holds the old one.
constexpr uint32_t kSubstanceLinkerCallbackUIDChanged = 4;
enum SubstanceLinkerUIDKind : uint32_t
{
    kSubstanceUIDOutput = 0,
    kSubstanceUIDInput = 1,
};
typedef void (*SubstanceLinkerUIDChangedCallback)(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t oldId, uint32_t newId);

// Kit output formats. Only 0 (8 bits a channel, four channels) is rendered by this kit; the others
// are accepted by the linker (they name the compressed forms a device may want) and refused by
// substanceHandleGetOutputDesc and substanceHandleRenderOutput with kSubstanceUnsupportedFormat.
enum SubstanceOutputFormat : uint32_t
{
    kSubstanceFormatRGBA8 = 0,
    kSubstanceFormatDXT1 = 1,
    kSubstanceFormatPVRTC4 = 7,
    kSubstanceFormatDXT5 = 11,
    kSubstanceFormatRGB8 = 17,
};

// The one output layout: the mip levels one after the other, largest first.
constexpr uint32_t kSubstanceLayoutLevelsInOrder = 2;

// One destination byte of a declared output's pixel: which graph output and channel (0 to 3) it
// reads. The two floats are applied to the value v in [0, 1]: v' = v + invert x (1 - 2v) (1 turns
// the channel over, as normal maps with a flipped axis want), and dataChannel != 0 marks a channel
// that carries data rather than colour (recorded with the output for its readers; values are not
// changed by it). Zeros leave the value as it is.
struct SubstanceChannel
{
    uint32_t outputId;
    uint32_t channel;
    float invert;
    float dataChannel;
};

// The channel description of a declared output: destination bytes 0 to 3 of each pixel, then a
// flag (1: the output feeds one of the special lightmap channel layouts; recorded only).
struct SubstanceChannelsDesc
{
    SubstanceChannel channels[4];
    uint32_t specialLayout;
};
static_assert(sizeof(SubstanceChannel) == 16, "a channel record is 16 bytes");
static_assert(sizeof(SubstanceChannelsDesc) == 68, "the channel description is 68 bytes");

enum SubstanceSelectKind : uint32_t
{
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_UnselectAll = 2,
};

// Input kinds, 0 to 10: float, float2, float3, float4, integer, image, -, -, integer2, integer3,
// integer4 (image inputs are accepted in assemblies and ignored when rendering).
struct SubstanceInputDesc
{
    uint32_t identifier;
    uint32_t kind;
    float defaultValue[4];
    const char* name; // owned by the handle
};

struct SubstanceOutputDesc
{
    uint32_t identifier;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t mipCount;   // the levels rendered (a declared count of 0 means the full chain)
    size_t byteCount;    // of all levels
};

const char* substanceStatusText(int status);

// The linker.
int substanceLinkerContextInit(SubstanceLinkerContext** outContext, uint32_t apiVersion, uint32_t engineTarget);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t slot, void* callback);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);
int substanceLinkerHandleInit(SubstanceLinkerHandle** outHandle, SubstanceLinkerContext* context);
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t byteCount);
int substanceLinkerHandleDeclareOutput(SubstanceLinkerHandle* handle, uint32_t* outOutputId, uint32_t format, uint32_t mipCount,
                                       uint32_t layout, const SubstanceChannelsDesc* channels);
int substanceLinkerHandleFixInput(SubstanceLinkerHandle* handle, uint32_t inputId, const int32_t values[4]);
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t outputId);
// The linked bytes stay owned by the handle until it is released or links again. Only the selected
// outputs join them; with none selected they still carry every input, for reading descriptions.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** outBytes, size_t* outByteCount);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
const char* substanceLinkerHandleGetLastError(const SubstanceLinkerHandle* handle);

// The engine.
int substanceContextInit(SubstanceContext** outContext, uint32_t engineTarget);
int substanceContextRelease(SubstanceContext* context);
const char* substanceContextGetLastError(const SubstanceContext* context);
// bytes must be 4-byte aligned and outlive the handle; flags must be 0. A byteCount of 0 takes the
// length from the block's own header (saved linked data is handed on that way), so the caller
// must then pass a whole block made by substanceLinkerHandleLink.
int substanceHandleInit(SubstanceHandle** outHandle, SubstanceContext* context, const void* bytes, size_t byteCount, uint32_t flags);
// Inputs that were not fixed at link time, by index from 0; kSubstanceIndexPastEnd past the last.
int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* outDesc);
int substanceHandleSetInputFloat(SubstanceHandle* handle, uint32_t index, const float values[4]);
// Declared outputs of the link, by index from 0; kSubstanceIndexPastEnd past the last.
int substanceHandleGetOutputIdentifier(SubstanceHandle* handle, uint32_t index, uint32_t* outOutputId);
// The size follows the "$outputsize" input (log2 of width and height, 0 to 11) or is 256 x 256.
int substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t outputId, SubstanceOutputDesc* outDesc);
// Renders every level into pixels (at least the description's byteCount bytes); rows bottom-up.
int substanceHandleRenderOutput(SubstanceHandle* handle, uint32_t outputId, void* pixels, size_t capacity);
int substanceHandleRelease(SubstanceHandle* handle);
const char* substanceHandleGetLastError(const SubstanceHandle* handle);
