#pragma once
// Fixed-function passes on OpenGL ES. ES has only programmable stages, so before a draw without a
// shader program the device condenses its fixed-function state (lighting, colour material, texture
// combiners, texture-coordinate generation, fog, alpha test) into a FixedFunctionKey; for each new
// key a GLSL ES vertex and fragment program are generated as text, compiled and linked into a
// FixedFunctionProgram, which FixedFunctionProgramCache keeps for the rest of the run.
//
// The key is plain data compared field by field; its bytes start as 0xFF so that the combiner
// words of units beyond unitCount read 0xFFFFFFFF, and only the units below unitCount take part in
// comparisons. The generated texts depend on the key and the GLSL version alone (plus whether the
// two per-draw matrix sets live in uniform blocks), so a key always gives the same program.
//
// Main thread only; nothing here is locked.

#include <cstdint>
#include <map>
#include <string>

class GpuProgramParameters;
class BuiltinParamValues;
class ConstantBufferSet;
struct UniformCache;

// Bits of FixedFunctionKey::flags.
enum FixedFunctionKeyFlags : uint8_t
{
    kFFLightingOn = 1 << 0,
    kFFSeparateSpecular = 1 << 1,
    kFFAllLightsDirectional = 1 << 2, // also set with no lights
    kFFDrawsPoints = 1 << 3,
    kFFNoVertexColor = 1 << 4,        // the constant colour _glesFFColor stands in for the vertex colour
    kFFColorMaterialAmbientDiffuse = 1 << 5,
    kFFColorMaterialEmission = 1 << 6,
};

inline constexpr int kFixedFunctionMaxUnits = 8;
inline constexpr int kFixedFunctionMaxLights = 4;

// Light types as the device records them (VertexLightDesc's type).
enum FixedFunctionLightType
{
    kFFLightSpot = 0,
    kFFLightDirectional = 1,
    kFFLightPoint = 2,
};

struct FixedFunctionKey
{
    int32_t colorCombiners[kFixedFunctionMaxUnits];
    int32_t alphaCombiners[kFixedFunctionMaxUnits];
    int32_t texGenModes[kFixedFunctionMaxUnits]; // 0 none, 1 sphere, 2 object linear, 3 eye linear, 4 cube reflection, 5 cube normal
    uint32_t lightTypes;                         // four bits per light; lights beyond lightCount keep 0xF
    uint32_t unitFlags;                          // bit 2i: unit i uses its texture matrix; bit 2i+1: it divides by w
    uint8_t cubeUnits;                           // bit i: unit i samples a cube map
    uint8_t unitCount;
    uint8_t lightCount;
    int8_t fogMode;       // 0 none, 1 linear, 2 exp, 3 exp2
    int8_t alphaTestFunc; // compare function done in the fragment program; 0 none
    uint8_t flags;        // FixedFunctionKeyFlags

    FixedFunctionKey();

    int LightType(int light) const { return (lightTypes >> (4 * light)) & 0xF; }
    bool UsesMatrix(int unit) const { return (unitFlags >> (2 * unit)) & 1; }
    bool IsProjected(int unit) const { return (unitFlags >> (2 * unit + 1)) & 1; }
    bool IsCube(int unit) const { return (cubeUnits >> unit) & 1; }
};

// Orders whole keys: the header fields first, then each unit's generation mode and combiner words
// for the units below unitCount (words of further units do not take part).
struct FixedFunctionKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};
// Orders keys by the fields the vertex text depends on only, so programs share vertex shaders.
struct FixedFunctionVertexKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};
// Orders keys by the fields the fragment text depends on only.
struct FixedFunctionFragmentKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};

// The fixed-function state of a device that the key is built from. The device fills one from its
// own records (lighting from SetFFLighting / SetLight / DisableLights, units from the texture
// combiners and SetTextureTransform, the blend state's alpha test, the current draw's topology
// and vertex-colour presence).
struct FixedFunctionUnitState
{
    int32_t colorCombiner = 0;
    int32_t alphaCombiner = 0;
    int dimension = 2;         // 2 2D, 3 3D, 4 cube
    int texGenMode = 0;        // 0..5 as in the key
    bool identityMatrix = true;
    bool projected = false;    // divides the coordinates by w
};

struct FixedFunctionState
{
    bool lightingOn = false;
    bool separateSpecular = false;
    int colorMaterialMode = 0; // 0 none, 1 emission, 2 ambient and diffuse
    int lightCount = 0;
    int lightTypes[kFixedFunctionMaxLights] = {1, 1, 1, 1};
    bool vertexColorSupplied = true;
    int topology = 0;          // 5 = points
    int alphaTestFunc = 0;     // compare function of the blend state
    int unitCount = 0;
    FixedFunctionUnitState units[kFixedFunctionMaxUnits];
};

// Fills key from state. fogMode is the device's (-1, not yet set, counts as 0). With
// qcomAlphaTest the driver does the alpha test, so the key holds none; the key holds none either
// for the functions off (0), always (8) and anything outside never..greater-equal (1..7).
// Reports "Unsupported color material mode" for a mode other than 0, 1, 2.
void BuildFixedFunctionKey(const FixedFunctionState& state, int fogMode, bool qcomAlphaTest, FixedFunctionKey& key);

// The programs' texts. glslVersion is 200 (OpenGL ES 2.0) or 300 (OpenGL ES 3.0);
// uniformBlocks puts the transform and texture matrices into the uniform blocks _ffTransform
// and _ffUVTransform (the ES 3.0 device's constant buffers).
void GenerateFixedFunctionVertexProgram(std::string& text, const FixedFunctionKey& key, int glslVersion,
                                        bool uniformBlocks);
void GenerateFixedFunctionFragmentProgram(std::string& text, const FixedFunctionKey& key, int glslVersion);

// One linked fixed-function program: the GL program, its two shaders (owned by the cache's shader
// maps, not by the program), its parameters and its uniform cache. Every value it reads is a
// built-in one, so it is fed from BuiltinParamValues alone.
class FixedFunctionProgram
{
public:
    // Links the two compiled shaders, binds the engine's attribute locations, reflects the
    // uniforms (samplers u_sampler0..7 get units 0..7) and makes the uniform cache. A link failure
    // prints the program log and leaves GetGLProgram() 0; the draw then goes on without a program.
    FixedFunctionProgram(unsigned vertexShader, unsigned fragmentShader);
    ~FixedFunctionProgram();
    FixedFunctionProgram(const FixedFunctionProgram&) = delete;
    FixedFunctionProgram& operator=(const FixedFunctionProgram&) = delete;

    // Makes the program current and uploads every changed built-in value. constantBuffers is the
    // ES 3.0 device's uniform-buffer set (its bindings are reset first), null on ES 2.0.
    // currentProgram is the device's record of the program last made current (see UseProgramCached).
    void Apply(int& currentProgram, const BuiltinParamValues& values, ConstantBufferSet* constantBuffers);

    unsigned GetGLProgram() const { return m_Program; }
    UniformCache& GetUniformCache() { return *m_Cache; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }

    // Forgets the GL objects without deleting them (the context is gone).
    void ForgetGLObjects() { m_Program = 0; }

private:
    UniformCache* m_Cache;
    unsigned m_Program = 0;
    unsigned m_VertexShader;
    unsigned m_FragmentShader;
    GpuProgramParameters* m_Parameters;
};

// The device's three maps from key to vertex shader, fragment shader and linked program. One per
// device kind; Clear (ReloadResources, device destruction) deletes every GL object and empties
// the maps, ForgetAll empties them without GL calls (the context is already gone).
class FixedFunctionProgramCache
{
public:
    FixedFunctionProgramCache() = default;
    ~FixedFunctionProgramCache() { ForgetAll(); }
    FixedFunctionProgramCache(const FixedFunctionProgramCache&) = delete;
    FixedFunctionProgramCache& operator=(const FixedFunctionProgramCache&) = delete;

    // The program of key, generated, compiled and linked on first use. Never null; a program whose
    // shaders failed to compile or link has GetGLProgram() 0 and is kept, so the failure is
    // reported once.
    FixedFunctionProgram* GetProgram(const FixedFunctionKey& key, int glslVersion, bool uniformBlocks);

    void Clear();
    void ForgetAll();

    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetVertexShaderCount() const { return m_VertexShaders.size(); }
    size_t GetFragmentShaderCount() const { return m_FragmentShaders.size(); }

private:
    std::map<FixedFunctionKey, unsigned, FixedFunctionVertexKeyLess> m_VertexShaders;
    std::map<FixedFunctionKey, unsigned, FixedFunctionFragmentKeyLess> m_FragmentShaders;
    std::map<FixedFunctionKey, FixedFunctionProgram*, FixedFunctionKeyLess> m_Programs;
};

// The property ids of the uniform blocks _ffTransform and _ffUVTransform (taken once, at first use).
int GetFFTransformBlockId();
int GetFFUVTransformBlockId();
