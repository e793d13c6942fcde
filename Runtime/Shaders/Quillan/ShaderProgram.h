#pragma once
// Programs and their keyword variants. A pass carries up to six programs, one per program slot
// (1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; 0 is never filled). A Program keeps, for
// one slot of one pass, the sub-programs this device can run, each tagged with its 64-bit keyword
// mask, and at draw time picks the variant that best fits the keywords enabled for the draw
// (cached per requested mask). A SubProgram wraps one device GPU program with its parameter sets
// (one per fog mode, shared when the device makes no fog variants) and channel bindings.
//
// Main thread only; reference counts change atomically.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/Shaders/Quillan/ThreadSharedObject.h"

class GfxDevice;
class VertexChannelBindings;
struct PropertyNamesSet;

namespace Quillan
{
class PropertySheet;
class ShaderErrors;
class ShaderState;
struct ParserProgram;
struct ParserSubProgram;

enum ProgramSlot : int32_t
{
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotGeometry = 3,
    kProgramSlotHull = 4,
    kProgramSlotDomain = 5,
    kProgramSlots = 6
};

// A keyword set as one 64-bit mask (bit i = keyword index i; ShaderKeywordSet's low word is bits
// 0-31).
using KeywordMask = uint64_t;

class SubProgram final : public ShaderSubProgram
{
public:
    // Takes ownership of program (may be null); parameter sets and channels are filled by
    // BuildSubProgram.
    SubProgram(GpuProgram* program, bool fogVariants);
    // Also takes ownership of channels (may be null).
    SubProgram(GpuProgram* program, bool fogVariants, VertexChannelBindings* channels);
    ~SubProgram() override;

    bool HasFogVariants() const { return m_FogVariants; }

private:
    bool m_FogVariants;
};

class Program final : public ThreadSharedObject
{
public:
    Program(int slot, int gpuProgramID);

    // Keeps the variant when its GPU program is supported (or the device accepts every
    // program); otherwise deletes it at once and marks the program as having had an unsupported
    // variant. Null is ignored.
    void AddSubProgram(SubProgram* subProgram, KeywordMask mask);
    // (Some variant was offered or a GPU program id is set) and no offered variant was
    // unsupported.
    bool IsUsable() const;
    // Refreshes UsesShadowKeywords, then the union of the variants' source-channel masks.
    uint32_t GetChannelMask();
    // The best variant for the requested keywords (cached per mask; null when none). The
    // all-ones mask is the cache's empty key, so that request is scored every time instead.
    SubProgram* GetMatchingSubProgram(KeywordMask requested);
    // The number of requested masks whose answer is cached.
    size_t GetCachedMaskCount() const;
    // For a fragment program without a vertex program: binds the mesh channels its texture
    // parameters need (by the texgen mode of each texture property in sheet).
    void BindTexGenChannels(VertexChannelBindings& bindings, const PropertySheet& sheet) const;
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }

    int GetSlot() const { return m_Slot; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    int GetSubProgramCount() const { return static_cast<int>(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[index]; }
    KeywordMask GetKeywordMask(int index) const { return m_KeywordMasks[index]; }
    bool HadSubPrograms() const { return m_HadSubPrograms; }
    bool HadUnsupported() const { return m_HadUnsupported; }

private:
    ~Program() override;
    void ScanShadowKeywords();

    struct VariantCache;
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<KeywordMask> m_KeywordMasks;
    VariantCache* m_Cache;
    int32_t m_GpuProgramID;
    int32_t m_Slot;
    bool m_HadSubPrograms = false;
    bool m_HadUnsupported = false;
    bool m_UsesShadowKeywords = false;
};

// Builds the program of one slot from the parsed sub-programs (one reference, the caller's).
// Parameter names that are not built-in values are recorded in use with their value sizes.
Program* BuildProgram(const ParserProgram& parsed, int slot, int gpuProgramID, ShaderErrors& errors, PropertyNamesSet& use);
// Makes the device program of one parsed sub-program with its parameter sets and bindings; a
// compiler's error list, when it has entries, replaces errors.
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, PropertyNamesSet& use);

// The variants of the state's six slots for the global keyword set; a GLSL fragment program
// without a vertex variant takes the error shader's first pass's programs instead, and the shader
// (by instance id) is recorded as having drawn with the error shader.
void SelectSubPrograms(const ShaderState& state, int shaderInstanceID, SubProgram* out[kProgramSlots]);
// Hands the six sub-programs with their parameter values (resolved through sheet) to the device:
// prepared value buffers on the GLES devices (for the device's current fog mode), the device's
// own SetShadersMainThread on the others (told apart by GfxDevice::IsThreadable). This is the one
// way programs reach the device; there is no other helper for it.
void SetGpuProgramsOnDevice(GfxDevice& device, SubProgram* const programs[kProgramSlots], const PropertySheet* sheet);
} // namespace Quillan
