#pragma once
// Shader keywords name the variants of a shader program (light type, shadow kind, lightmap use).
// A keyword name becomes a small index once (ShaderKeywordMap::Create); sets of keywords are then
// 64-bit masks (ShaderKeywordSet) that are combined and compared cheaply. Each material carries a
// set; the global set is switched by the render pipeline per light, shadow and lightmap state, and
// the two are combined when a pass is applied.
//
// The map holds at most 64 names, compared byte-wise (case matters). Its first 19 indices are the
// built-in keywords below, registered in that order whenever the map is created; later names get
// the next index in the order first seen. When 64 names are held, a new name is not added and
// answers 64, an index that no set holds: such a keyword is always off.
//
// Main thread only; the map and the global set are not locked.

#include <cstdint>

// The fixed indices of the built-in keywords. The light-type keywords are the low five bits, so
// that the light set-up can clear them as one group.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,           // SPOT
    kKeywordDirectional,        // DIRECTIONAL
    kKeywordDirectionalCookie,  // DIRECTIONAL_COOKIE
    kKeywordPoint,              // POINT
    kKeywordPointCookie,        // POINT_COOKIE
    kKeywordShadowsOff,         // SHADOWS_OFF
    kKeywordShadowsDepth,       // SHADOWS_DEPTH
    kKeywordShadowsScreen,      // SHADOWS_SCREEN
    kKeywordShadowsCube,        // SHADOWS_CUBE
    kKeywordShadowsSoft,        // SHADOWS_SOFT
    kKeywordShadowsSplitSpheres,// SHADOWS_SPLIT_SPHERES
    kKeywordShadowsNative,      // SHADOWS_NATIVE
    kKeywordLightmapOff,        // LIGHTMAP_OFF
    kKeywordLightmapOn,         // LIGHTMAP_ON
    kKeywordDirLightmapOff,     // DIRLIGHTMAP_OFF
    kKeywordDirLightmapOn,      // DIRLIGHTMAP_ON
    kKeywordVertexLightOn,      // VERTEXLIGHT_ON
    kKeywordSoftParticlesOn,    // SOFTPARTICLES_ON
    kKeywordHDRLightPrepassOn,  // HDR_LIGHT_PREPASS_ON
    kBuiltinKeywordCount        // 19
};
// The mask of the light-type keywords (SPOT to POINT_COOKIE) in the low word.
constexpr uint32_t kLightKeywordsMask = 0x1Fu;

// A set of keyword indices 0-63: bit i of the low word (0-31) or of the high word (32-63).
// Indices outside 0-63 (64, the full map's answer, among them) are never held.
struct ShaderKeywordSet
{
    static constexpr int kMaxKeywords = 64;

    uint32_t low = 0;
    uint32_t high = 0;

    void Enable(int index)
    {
        if (uint32_t* word = Word(index))
            *word |= Bit(index);
    }
    void Disable(int index)
    {
        if (uint32_t* word = Word(index))
            *word &= ~Bit(index);
    }
    bool IsEnabled(int index) const
    {
        if (index < 0 || index >= kMaxKeywords)
            return false;
        return ((index < 32 ? low : high) & Bit(index)) != 0;
    }
    void Reset() { low = high = 0; }
    bool IsEmpty() const { return low == 0 && high == 0; }
    // The 64 bits as one value (high word on top), for hashing and variant keys.
    uint64_t GetMask() const { return (static_cast<uint64_t>(high) << 32) | low; }

    ShaderKeywordSet& operator|=(const ShaderKeywordSet& other)
    {
        low |= other.low;
        high |= other.high;
        return *this;
    }
    bool operator==(const ShaderKeywordSet& other) const { return low == other.low && high == other.high; }
    bool operator<(const ShaderKeywordSet& other) const { return GetMask() < other.GetMask(); }

private:
    static uint32_t Bit(int index) { return 1u << (index & 31); }
    uint32_t* Word(int index)
    {
        if (index < 0 || index >= kMaxKeywords)
            return nullptr;
        return index < 32 ? &low : &high;
    }
};

namespace ShaderKeywordMap
{
// The index of the name (see above); the map is created with the built-ins on first use. A null
// name is taken as "".
int Create(const char* name);
// The number of names held (19 to 64 once created; 0 before).
int GetCount();
// The name of an index held, or null.
const char* GetName(int index);
// Deletes the map (the shader runtime's shut-down); the next Create starts over with the built-ins.
void Cleanup();
} // namespace ShaderKeywordMap

// The process-wide global keyword set, empty at start.
ShaderKeywordSet& GetGlobalShaderKeywords();

// Adds a set to the global keyword set for the life of this object (a material's keywords while
// its pass is applied) and then puts the global set back exactly as it was: bits it added go, bits
// that were set before stay.
class ScopedGlobalShaderKeywords
{
public:
    explicit ScopedGlobalShaderKeywords(const ShaderKeywordSet& added)
        : m_Saved(GetGlobalShaderKeywords())
    {
        GetGlobalShaderKeywords() |= added;
    }
    ~ScopedGlobalShaderKeywords() { GetGlobalShaderKeywords() = m_Saved; }
    ScopedGlobalShaderKeywords(const ScopedGlobalShaderKeywords&) = delete;
    ScopedGlobalShaderKeywords& operator=(const ScopedGlobalShaderKeywords&) = delete;

private:
    ShaderKeywordSet m_Saved;
};
