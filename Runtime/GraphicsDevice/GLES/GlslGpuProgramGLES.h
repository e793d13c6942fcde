#pragma once
// GlslGpuProgramGLES: a GLSL ES program of a shader pass (program kind 6). The source holds both
// stages in one text (see GlslProgramText.h); the constructor splits it, compiles and links it,
// binds the engine's vertex attributes, discovers every uniform, sampler and uniform block and
// turns them into the creation record's GpuProgramParameters.
//
// Each program exists in up to four variants, one per fog mode (0 none, 1 linear, 2 exp, 3 exp2).
// Variant 0 is made at once; the others on first use (CreateFogVariant) by patching fog code into
// the texts (GlslFogPatch.h). A variant that failed once is never tried again. Each variant has
// its own GL program, shaders and uniform cache; the GL program names are GpuProgramGL's.
//
// Where the driver offers program binaries, variants are loaded from and stored in the
// program-binary cache (ProgramBinaryCacheGLES.h).
//
// How the devices use it (all on the main thread):
//   - CreateGpuProgramFromSource makes it;
//   - CreateShaderProgramForFog calls CreateFogVariant with the pass's parameter set of that mode;
//   - BeforeDrawCall calls ApplyGlslProgram with the bound program, its parameters and value
//     buffer; on ES 3.0 it then writes the per-draw matrices into the constant buffers and calls
//     ConstantBufferSet::Commit.

#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GLES/UniformCacheGLES.h"

#include <cstdint>
#include <string>

#include "Runtime/Services/GlslShaderNameSource.h"

class GpuProgramParameters;
class GpuProgramCreation;
class VertexChannelBindings;
class ConstantBufferSet;
struct FogParams;
class GfxDevice;
struct PropertyNamesSet;

class GlslGpuProgramGLES : public GpuProgramGL
{
public:
    // source is the text after its "!!GLES" or "!!GLES3" prefix. An empty source makes no program
    // (and is not marked unsupported). On success the creation record holds the parameters and
    // channel bindings, and the program is supported when it uses no more textures than the
    // device has units.
    GlslGpuProgramGLES(const std::string& source, GpuProgramCreation& creation);
    ~GlslGpuProgramGLES() override;

    void ApplyKindSpecific(int) override {}

    const std::string& GetVertexSource() const { return m_VertexSource; }
    const std::string& GetFragmentSource() const { return m_Source; }
    UniformCache& GetUniformCache(int fogMode) { return m_UniformCaches[fogMode]; }
    bool IsFogVariantFailed(int fogMode) const { return m_FogVariantFailed[fogMode] != 0; }
    int GetFogColorLocation(int fogMode) const { return m_FogColorLocations[fogMode]; }
    int GetFogParamsLocation(int fogMode) const { return m_FogParamsLocations[fogMode]; }

private:
    friend bool CompileProgram(GlslGpuProgramGLES& program, const std::string& source, VertexChannelBindings& bindings);
    friend bool CompileAndLink(GlslGpuProgramGLES& program, int variant, const std::string& vertexText,
                               const std::string& fragmentText, VertexChannelBindings* bindings);
    friend int CreateFogVariant(GlslGpuProgramGLES& program, int fogMode, GpuProgramParameters& parameters,
                                VertexChannelBindings* bindings);
    friend int ApplyGlslProgram(GlslGpuProgramGLES& program, const GpuProgramParameters& parameters,
                                const uint8_t* valueStream, const FogParams& fog, int& currentProgram,
                                ConstantBufferSet* constantBuffers);

    UniformCache m_UniformCaches[kFogVariantCount];
    std::string m_VertexSource;
    unsigned m_VertexShaders[kFogVariantCount] = {};
    unsigned m_FragmentShaders[kFogVariantCount] = {};
    int m_FogColorLocations[kFogVariantCount] = {-1, -1, -1, -1};
    int m_FogParamsLocations[kFogVariantCount] = {-1, -1, -1, -1};
    uint8_t m_FogVariantFailed[kFogVariantCount] = {};
};

// Splits, compiles and links variant 0; keeps the two texts on success.
bool CompileProgram(GlslGpuProgramGLES& program, const std::string& source, VertexChannelBindings& bindings);
// Compiles and links one variant from its two texts (through the binary cache when it is on).
// Variant 0 binds the attributes by name (filling bindings); a fog variant copies variant 0's
// attribute locations (bindings may be null).
bool CompileAndLink(GlslGpuProgramGLES& program, int variant, const std::string& vertexText,
                    const std::string& fragmentText, VertexChannelBindings* bindings);
// Makes the variant of fog mode (1..3) when it does not exist yet: fogMode on success (or when it
// already exists), 0 when fog mode is 0, the variant failed now or before, or the program has no
// fragment text. parameters is the parameter set of that fog mode; it is filled and finalized.
int CreateFogVariant(GlslGpuProgramGLES& program, int fogMode, GpuProgramParameters& parameters,
                     VertexChannelBindings* bindings);
// Binds the variant of the device's fog mode (a mode below 0, as after InvalidateState, counts as
// 0) and uploads all values from valueStream (PrepareValues' layout of parameters), binds the
// textures that follow in the stream (ApplyTextureUnitBinding) and, with fog, sets the fog colour
// and parameters. A fog mode whose variant failed is drawn with variant 0 and without fog, and
// parameters must then be variant 0's. Returns the fog mode used; -1 when the program or the
// variant of that mode does not exist (it was never made), in which case no program is bound and
// nothing is uploaded. constantBuffers is the
// ES 3.0 device's set (its bindings are reset, then the blocks' values written; the caller
// commits), null on ES 2.0.
int ApplyGlslProgram(GlslGpuProgramGLES& program, const GpuProgramParameters& parameters, const uint8_t* valueStream,
                     const FogParams& fog, int& currentProgram, ConstantBufferSet* constantBuffers);

// Reads the active uniforms (and, on ES 3.0, the uniform blocks) of a linked program into
// parameters; samplers only when withSamplers (each gets the next texture unit, set with
// glUniform1i, so the program must be current).
void ReflectUniforms(unsigned glProgram, GpuProgramParameters& parameters, PropertyNamesSet* names, bool withSamplers);
// Reflects with samplers while the program is current (the previously current program is made
// current again afterwards), then tells the device about every uniform block
// (SetConstantBufferInfo).
void SetupProgramUniforms(unsigned glProgram, GpuProgramParameters& parameters, PropertyNamesSet* names);

// glUseProgram only when program differs from currentProgram, the device's record of the
// program last made current (-1 when unknown, as after InvalidateState).
void UseProgramCached(int& currentProgram, unsigned program);

// Program set-up needs its program current for a moment (sampler units are program state). This
// binds it and, when it goes, binds again the program that was current before, or none when that
// one was deleted in the meantime; the device's record (SetCurrentProgramRecord) is then set to
// what is really current, so that a deleted program's name, when the driver hands it out again,
// is never mistaken for the current program.
class ScopedProgramBinding
{
public:
    explicit ScopedProgramBinding(unsigned program);
    ~ScopedProgramBinding();
    ScopedProgramBinding(const ScopedProgramBinding&) = delete;
    ScopedProgramBinding& operator=(const ScopedProgramBinding&) = delete;

private:
    unsigned m_Previous = 0;
};
// The device's record of the current program (the int it passes to UseProgramCached); null (the
// default) when there is no device. The device registers it at creation and clears it when it goes.
void SetCurrentProgramRecord(int* record);

// SetTexture of the device with mip bias +infinity (the per-draw material property overrides).
void SetSamplerTexture(GfxDevice& device, int shaderType, int unit, int samplerUnit, int dimension, int textureId);

// glShaderSource and glCompileShader of text (kind 0 vertex, 1 fragment); a failure prints the
// shader's log with the text. True when it compiled.
bool CompileGlslShader(unsigned shader, int kind, const std::string& text);

// Prints a shader's or program's info log (kind 0 vertex, 1 fragment, 2 program) as errors; with a
// text, the text too, line by line. Nothing when the log is empty.
void PrintShaderLog(unsigned object, int kind, const char* text);

