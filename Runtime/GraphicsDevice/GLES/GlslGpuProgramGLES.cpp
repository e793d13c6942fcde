/*
 * Turns a combined GLSL ES source into a linked GL program, builds fog variants from its kept
 * texts when asked, and sends a draw's values to the variant in use. The constructor compiles
 * variant 0, reflects its uniforms into parameters and builds a uniform cache from them;
 * CreateFogVariant repeats those steps on patched copies of the texts. ApplyGlslProgram then binds
 * a variant and uploads through that variant's cache. Two records are shared by the whole code:
 * the creation record that collects errors while a constructor runs, and the caller's note of the
 * current program, which must agree with GL for redundant binds to be skipped.
 */
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"
#include "Runtime/GraphicsDevice/GLES/GlslProgramText.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <cstring>
#include <limits>

namespace
{
// May stay null; messages then carry an empty shader name.
GlslShaderNameSource s_ShaderNameSource = nullptr;
// Points at the caller's variable and is not owned, so that variable must outlive its registration
// here.
int* s_CurrentProgramRecord = nullptr;

// Never returns null, so the result can go straight into a %s format.
const char* ShaderName()
{
    const char* name = s_ShaderNameSource != nullptr ? s_ShaderNameSource() : nullptr;
    return name != nullptr ? name : "";
}

// While a program's constructor runs, the reasons its compilation fails also go into its
// creation record, where the shader loader shows them with the shader.
GpuProgramCreation* s_Creation = nullptr;

// Outside a constructor there is no record and the message is dropped, so a fog variant that fails
// later shows up only in the error log.
void RecordCreationError(const std::string& message)
{
    if (s_Creation != nullptr)
        s_Creation->AddError(message);
}

// Clears the pointer on every way out of the constructor, early returns included. Scopes must not
// nest: leaving the inner one would also cut off the outer one's record.
struct CreationErrorScope
{
    explicit CreationErrorScope(GpuProgramCreation& creation) { s_Creation = &creation; }
    ~CreationErrorScope() { s_Creation = nullptr; }
};

// Counts without overlap, since the search resumes behind each hit: "aa" occurs twice in "aaaa".
// The needle must not be empty, or the search would find the same position forever.
int CountOccurrences(const std::string& text, const char* needle)
{
    int count = 0;
    const size_t length = std::strlen(needle);
    for (size_t position = text.find(needle); position != std::string::npos; position = text.find(needle, position + length))
        ++count;
    return count;
}

// Variant 0's attributes: every engine attribute the vertex text names gets its fixed location,
// and its mesh channel is bound to its vertex input.
bool BindAttributes(GLuint program, const std::string& vertexText, VertexChannelBindings& bindings)
{
    // Valid locations run from 0 to limit - 1, so with a limit of 8 an attribute at location 8
    // already fails the program.
    const int limit = gGraphicsCaps.maxVertexAttributes;
    for (const GlesAttribute& attribute : kGlesAttributes)
    {
        // A plain substring test, so a name that appears only in a comment counts as used too. GL
        // accepts a location for a name the program does not have.
        if (vertexText.find(attribute.name) == std::string::npos)
            continue;
        if (attribute.location >= limit)
        {
            ORVEL_ERROR("Shader uses too many vertex attributes for this platform");
            RecordCreationError("Shader uses too many vertex attributes for this platform");
            return false;
        }
        if (attribute.location < 0)
            continue; // the placeholder name has no location
        // The location takes effect at the next link, which is why this runs before the program is
        // linked.
        g_GL.BindAttribLocation(program, GLuint(attribute.location), attribute.name);
        if (attribute.channelName != nullptr)
        {
            const int channel = ShaderChannelFromName(attribute.channelName);
            if (channel >= 0)
                bindings.Bind(channel, attribute.vertexInput);
        }
    }
    // A tangent is named once in its declaration and once where it is read; a single mention is
    // a comment or a declaration without use.
    if (CountOccurrences(vertexText, "TANGENT") >= 2)
    {
        // One bit per vertex input bound so far. It is read after the loop above so that the
        // tangent takes an input no named attribute has claimed.
        const uint32_t used = bindings.GetInputMask();
        for (int input = 7; input <= 11; ++input)
        {
            if (used & (1u << input))
                continue;
            // Inputs 7 to 11 stand for locations 5 to 9. With inputs 7 and 8 in use, the tangent
            // gets input 9 and location 7.
            const int location = input - 2;
            if (location >= limit)
            {
                ORVEL_ERROR("Shader uses too many vertex attributes for this platform");
                RecordCreationError("Shader uses too many vertex attributes for this platform");
                return false;
            }
            bindings.Bind(kShaderChannelTangent, input);
            g_GL.BindAttribLocation(program, GLuint(location), "_glesTANGENT");
            break;
        }
    }
    return true;
}

// A fog variant takes variant 0's attribute locations, so one vertex layout feeds all variants.
void CopyAttributeBindings(GLuint target, GLuint source)
{
    GLint count = 0;
    g_GL.GetProgramiv(source, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        g_GL.GetActiveAttrib(source, GLuint(i), sizeof(name), &length, &size, &type, name);
        // Built-in inputs such as gl_VertexID are listed as active but have location -1, and names
        // starting with gl_ may not be bound, so they are left out.
        const GLint location = g_GL.GetAttribLocation(source, name);
        if (location >= 0)
            g_GL.BindAttribLocation(target, GLuint(location), name);
    }
}

// Only variant 0 fills the channel bindings. For a fog variant the bindings argument is ignored
// and the locations come from variant 0, which must therefore be linked already.
bool BindVariantAttributes(GlslGpuProgramGLES& program, int variant, GLuint glProgram, const std::string& vertexText,
                           VertexChannelBindings* bindings)
{
    if (variant == 0)
    {
        // Takes the channel bindings when the caller wants none, so the locations are still bound
        // and the limit still checked.
        VertexChannelBindings scratch;
        return BindAttributes(glProgram, vertexText, bindings != nullptr ? *bindings : scratch);
    }
    CopyAttributeBindings(glProgram, program.GetGLProgram(0));
    return true;
}

// Accepts any mix of made and unmade objects, because 0 means none. The handles are zeroed through
// the references, so a second call does nothing.
void DeleteVariantObjects(GLuint& program, GLuint& vertexShader, GLuint& fragmentShader)
{
    if (vertexShader != 0)
        g_GL.DeleteShader(vertexShader);
    if (fragmentShader != 0)
        g_GL.DeleteShader(fragmentShader);
    if (program != 0)
        g_GL.DeleteProgram(program);
    program = vertexShader = fragmentShader = 0;
}

int ColumnsOfType(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: return 4;
    // Scalars end here; ReflectUniforms asks only for types that VectorParamType has accepted.
    default: return 1;
    }
}

// Leaves out untouched when it returns false, so a caller's initial value survives.
bool VectorParamType(GLenum type, ShaderParamType& out)
{
    switch (type)
    {
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
        out = kShaderParamFloat;
        return true;
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
        out = kShaderParamInt;
        return true;
    case GL_BOOL: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4:
        out = kShaderParamBool;
        return true;
    default:
        return false;
    }
}

// Returns 0 for any type not listed, and ReflectUniforms makes no texture parameter for those.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: return 2;
    case GL_SAMPLER_3D: return 3;
    case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: return 4;
    default: return 0;
    }
}
} // namespace

void SetGlslShaderNameSource(GlslShaderNameSource source)
{
    s_ShaderNameSource = source;
}

// The kind is 0 for a vertex shader, 1 for a fragment shader and 2 for a program, whose log comes
// from a different GL call. A link failure passes no text, so only the log is printed.
void PrintShaderLog(unsigned object, int kind, const char* text)
{
    char log[4096] = {};
    GLsizei length = 0;
    if (kind == 2)
        g_GL.GetProgramInfoLog(object, sizeof(log), &length, log);
    else
        g_GL.GetShaderInfoLog(object, sizeof(log), &length, log);
    // With an empty log nothing is printed or recorded, not even the source text.
    if (length <= 0 || log[0] == '\0')
        return;
    if (text != nullptr)
    {
        ORVEL_ERROR("-------- %s\n", ShaderName());
        ORVEL_ERROR("-------- failed compiling %s:\n", kind == 0 ? "vertex program" : "fragment shader");
        PrintLongText(text, -1);
    }
    ORVEL_ERROR("-------- GLSL error: %s\n\n", log);
    RecordCreationError(std::string("GLSL error: ") + log);
}

bool CompileGlslShader(unsigned shader, int kind, const std::string& text)
{
    const char* source = text.c_str();
    // A null length array makes GL read up to the terminating zero. GL copies the text, so it need
    // not outlive this call.
    g_GL.ShaderSource(shader, 1, &source, nullptr);
    g_GL.CompileShader(shader);
    GLint compiled = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        PrintShaderLog(shader, kind, source);
        return false;
    }
    return true;
}

// Works only while currentProgram matches what GL has bound. Code that binds a program another way
// has to update the record, as ScopedProgramBinding does, or a needed bind would be skipped.
void UseProgramCached(int& currentProgram, unsigned program)
{
    if (currentProgram == int(program))
        return;
    g_GL.UseProgram(program);
    currentProgram = int(program);
}

void SetSamplerTexture(GfxDevice& device, int shaderType, int unit, int samplerUnit, int dimension, int textureId)
{
    device.SetTexture(shaderType, unit, samplerUnit, TextureID(textureId), dimension, std::numeric_limits<float>::infinity());
}

// ---------------------------------------------------------------------------------------------

GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& source, GpuProgramCreation& creation)
{
    m_Kind = kGpuProgramKindGLSLES;
    creation.m_ProgramFlag = 1;
    // An empty source counts as supported although nothing is compiled.
    if (source.empty())
    {
        m_NotSupported = false;
        return;
    }
    // Set before compiling so that the early return below leaves the program unsupported; only the
    // texture unit check at the end clears it.
    m_NotSupported = true;
    const CreationErrorScope errors(creation);
    if (!CompileProgram(*this, source, creation.GetChannels()))
    {
        PrintToConsole("Warning: Creation of shader '%s' failed.\n", ShaderName());
        return;
    }
    GpuProgramParameters& parameters = creation.GetParams();
    SetupProgramUniforms(m_GLPrograms[0], parameters, nullptr);
    parameters.Finalize();
    // Variant 0 has no fog uniforms, hence -1 for both locations.
    CreateUniformCache(m_UniformCaches[0], parameters, -1, -1);
    // ReflectUniforms gives each sampler element its own unit, so the number of texture parameters
    // is the number of units needed: with 8 units, 8 parameters pass and a ninth marks the shader
    // unsupported.
    if (int(parameters.GetTextureParams().size()) <= gGraphicsCaps.maxTextureUnits)
        m_NotSupported = false;
    else
        PrintToConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       ShaderName());
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (int i = 0; i < kFogVariantCount; ++i)
    {
        // The helper zeroes only this local copy, so the member is cleared separately below.
        // Variants that were never made hold 0 and are skipped by the helper.
        GLuint program = m_GLPrograms[i];
        DeleteVariantObjects(program, m_VertexShaders[i], m_FragmentShaders[i]);
        m_GLPrograms[i] = 0;
        FreeUniformCache(m_UniformCaches[i]);
    }
}

bool CompileProgram(GlslGpuProgramGLES& program, const std::string& source, VertexChannelBindings& bindings)
{
    program.m_GLPrograms[0] = g_GL.CreateProgram();
    std::string vertexText, fragmentText;
    SplitGlslProgramText(source, vertexText, fragmentText);
    if (!CompileAndLink(program, 0, vertexText, fragmentText, &bindings))
    {
        // Nothing of a failed program stays: variant 0 being 0 is what marks it as absent.
        GLuint glProgram = program.m_GLPrograms[0];
        DeleteVariantObjects(glProgram, program.m_VertexShaders[0], program.m_FragmentShaders[0]);
        program.m_GLPrograms[0] = 0;
        return false;
    }
    // The texts are kept only after success, because CreateFogVariant patches copies of them.
    // m_Source receives the fragment half, not the whole source.
    program.m_VertexSource = std::move(vertexText);
    program.m_Source = std::move(fragmentText);
    return true;
}

// The program object must already exist in m_GLPrograms[variant]. On failure, objects made so far
// stay in the program's arrays and the caller must delete them. After a hit in the binary cache no
// shader objects are created at all.
bool CompileAndLink(GlslGpuProgramGLES& program, int variant, const std::string& vertexText,
                    const std::string& fragmentText, VertexChannelBindings* bindings)
{
    const GLuint glProgram = program.m_GLPrograms[variant];
    // Attribute locations are program state that a binary load and a link both use, so they are
    // bound once, first; a program whose attributes do not fit fails either way.
    if (!BindVariantAttributes(program, variant, glProgram, vertexText, bindings))
        return false;
    // Stays empty while the cache is disabled, which is how the end of this function knows not to
    // store anything.
    std::string cacheKey;
    if (IsProgramBinaryCacheEnabled())
    {
        cacheKey = ComputeProgramBinaryKey(vertexText, fragmentText);
        if (LoadProgramBinary(glProgram, cacheKey))
            return true;
    }

    // Both spellings are searched because neither contains the other.
    if (gGraphicsCaps.maxVertexTextureUnits == 0 &&
        (vertexText.find("texture2D") != std::string::npos || vertexText.find("tex2D") != std::string::npos))
    {
        ORVEL_ERROR("GLES20: %s:\n", ShaderName());
        ORVEL_ERROR("GLES20: vprog textures are used, but not supported.\n");
        RecordCreationError("vprog textures are used, but not supported");
        return false;
    }

    program.m_VertexShaders[variant] = g_GL.CreateShader(GL_VERTEX_SHADER);
    if (!CompileGlslShader(program.m_VertexShaders[variant], 0, vertexText))
        return false;

    program.m_FragmentShaders[variant] = g_GL.CreateShader(GL_FRAGMENT_SHADER);
    // The precision text goes into a local copy. The kept fragment source stays without it, so a
    // fog variant is patched first and gets its precision here afterwards.
    const std::string compiledFragment = AddFragmentPrecision(fragmentText, gGraphicsCaps.highpFragmentDefault);
    if (!CompileGlslShader(program.m_FragmentShaders[variant], 1, compiledFragment))
        return false;

    g_GL.AttachShader(glProgram, program.m_VertexShaders[variant]);
    g_GL.AttachShader(glProgram, program.m_FragmentShaders[variant]);
    g_GL.LinkProgram(glProgram);
    GLint linked = GL_FALSE;
    g_GL.GetProgramiv(glProgram, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        PrintShaderLog(glProgram, 2, nullptr);
        return false;
    }
    // Reached only after a successful link, since a program that failed to link has no binary to
    // store.
    if (!cacheKey.empty())
        StoreProgramBinary(glProgram, cacheKey);
    return true;
}

// Returns the variant to draw with, where 0 means the program without fog. The parameters are
// filled only by the call that creates the variant, so the caller has to keep them for later
// draws.
int CreateFogVariant(GlslGpuProgramGLES& program, int fogMode, GpuProgramParameters& parameters,
                     VertexChannelBindings* bindings)
{
    // Must come first, as the mode indexes the arrays below.
    if (fogMode <= 0 || fogMode >= GpuProgramGL::kFogVariantCount)
        return 0;
    if (program.m_FogVariantFailed[fogMode] || program.m_Source.empty() || program.m_GLPrograms[0] == 0)
        return 0;
    // Already made: the parameters passed in are left as they are.
    if (program.m_GLPrograms[fogMode] != 0)
        return fogMode;

    // Patching works on copies, because PatchFog may leave its texts half edited when it fails and
    // other fog modes still need the originals.
    std::string vertexText = program.m_VertexSource;
    std::string fragmentText = program.m_Source;
    // With a limit of 8 varying vectors, 6 occurrences of "varying " leave room (2 + 6 = 8), while
    // 7 lead to the form with a single float varying.
    const bool room = HasRoomForFogVaryings(vertexText, gGraphicsCaps.maxVaryingVectors);
    if (!PatchFog(vertexText, fragmentText, fogMode, room))
    {
        ORVEL_ERROR("failed to patch fog code into shader");
        // Remembered so that later calls return at once instead of patching the same text and
        // reporting the error again.
        program.m_FogVariantFailed[fogMode] = 1;
        return 0;
    }

    program.m_GLPrograms[fogMode] = g_GL.CreateProgram();
    if (!CompileAndLink(program, fogMode, vertexText, fragmentText, bindings))
    {
        GLuint glProgram = program.m_GLPrograms[fogMode];
        DeleteVariantObjects(glProgram, program.m_VertexShaders[fogMode], program.m_FragmentShaders[fogMode]);
        program.m_GLPrograms[fogMode] = 0;
        program.m_FogVariantFailed[fogMode] = 1;
        return 0;
    }

    const GLuint glProgram = program.m_GLPrograms[fogMode];
    SetupProgramUniforms(glProgram, parameters, nullptr);
    // ReflectUniforms leaves these two out of the parameters, so they are looked up here. A
    // uniform the linker removed gives -1, which ApplyGlslProgram checks before setting it.
    program.m_FogParamsLocations[fogMode] = g_GL.GetUniformLocation(glProgram, "_orvel_FogParams");
    program.m_FogColorLocations[fogMode] = g_GL.GetUniformLocation(glProgram, "_orvel_FogColor");
    parameters.Finalize();
    CreateUniformCache(program.m_UniformCaches[fogMode], parameters, program.m_FogParamsLocations[fogMode],
                       program.m_FogColorLocations[fogMode]);
    return fogMode;
}

// Returns the variant that was bound, or -1 when there is none to draw with. The parameters and
// valueStream must belong to that variant, since the stream is read in the order of the
// parameters.
int ApplyGlslProgram(GlslGpuProgramGLES& program, const GpuProgramParameters& parameters, const uint8_t* valueStream,
                     const FogParams& fog, int& currentProgram, ConstantBufferSet* constantBuffers)
{
    if (program.m_GLPrograms[0] == 0)
        return -1;
    // The fog mode is -1 after InvalidateState until a pass sets or disables fog.
    int fogMode = fog.mode > 0 && fog.mode < GpuProgramGL::kFogVariantCount ? fog.mode : 0;
    // A variant that could not be made draws as the program without fog (the caller passes that
    // variant's parameters then), rather than not at all.
    if (program.m_FogVariantFailed[fogMode])
        fogMode = 0;
    const GLuint glProgram = program.m_GLPrograms[fogMode];
    if (glProgram == 0)
    {
        // That fog variant failed or was never made: no program, and no uniforms sent to none.
        UseProgramCached(currentProgram, 0);
        return -1;
    }
    UseProgramCached(currentProgram, glProgram);

    // Uniform values belong to each GL program separately, so every variant has its own cache;
    // sharing one would skip uploads that another variant still needs.
    UniformCache& cache = program.m_UniformCaches[fogMode];
    if (constantBuffers != nullptr)
        constantBuffers->ResetBindings();
    // The returned pointer is where the texture bindings start in the stream, behind the uniform
    // values.
    const uint8_t* textures = UploadProgramValues(cache, parameters, nullptr, valueStream, constantBuffers);
    // Without a device (tests of the program alone) there is nothing to bind textures on.
    if (textures != nullptr && IsGfxDevice())
    {
        for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextureParams())
        {
            TextureUnitBinding binding;
            // Copied out rather than cast, because the position in the byte stream need not be
            // aligned for the struct.
            std::memcpy(&binding, textures, sizeof(binding));
            textures += sizeof(binding);
            ApplyTextureUnitBinding(texture.textureUnit, texture.textureUnit, binding);
        }
    }

    if (fogMode > 0)
    {
        if (program.m_FogColorLocations[fogMode] != -1)
            SetUniform4(cache, false, program.m_FogColorLocations[fogMode], fog.color);
        if (program.m_FogParamsLocations[fogMode] != -1)
        {
            float params[4];
            // For linear fog from 10 to 60 this gives z = -0.02 and w = 1.2, so the factor is 1 at
            // depth 10, 0.5 at 35 and 0 at 60.
            CalculateFogParams(fogMode, fog.start, fog.end, fog.density, params);
            SetUniform4(cache, false, program.m_FogParamsLocations[fogMode], params);
        }
    }
    return fogMode;
}

// With withSamplers set, glProgram must be the current program, because sampler units are assigned
// with Uniform1i. The caller still has to finalize the parameters afterwards.
void ReflectUniforms(unsigned glProgram, GpuProgramParameters& parameters, PropertyNamesSet* names, bool withSamplers)
{
    const bool blocks = gGraphicsCaps.glsl300Shaders;
    if (blocks)
    {
        // Cleared so that blocks from an earlier reflection into the same parameters do not pile
        // up.
        parameters.GetConstantBuffers().clear();
        GLint blockCount = 0;
        g_GL.GetProgramiv(glProgram, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        for (GLint i = 0; i < blockCount; ++i)
        {
            char name[1024] = {};
            GLsizei length = 0;
            g_GL.GetActiveUniformBlockName(glProgram, GLuint(i), sizeof(name), &length, name);
            GLint size = 0;
            g_GL.GetActiveUniformBlockiv(glProgram, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            parameters.AddConstantBuffer(name, size, i);
            // Block i is tied to binding point i, the same number that AddConstantBuffer is given.
            g_GL.UniformBlockBinding(glProgram, GLuint(i), GLuint(i));
        }
    }

    GLint uniformCount = 0;
    g_GL.GetProgramiv(glProgram, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        char reported[1024] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        g_GL.GetActiveUniform(glProgram, GLuint(i), sizeof(reported), &length, &arraySize, &type, reported);
        // Fog values come from the fog state at draw time, not from the value stream, so they must
        // not become ordinary parameters.
        if (std::strcmp(reported, "_orvel_FogParams") == 0 || std::strcmp(reported, "_orvel_FogColor") == 0)
            continue;
        // The table's engine name replaces the GLSL one, but the gl_ test is on the reported name.
        const char* engineName = LookupGlesBuiltinUniform(reported);
        if (std::strncmp(reported, "gl_", 3) == 0)
            continue;

        GLint location = g_GL.GetUniformLocation(glProgram, reported);
        GLint block = -1;
        GLint arrayStride = 0;
        // Members of a uniform block have no location. For them, location is reused below to hold
        // the byte offset inside the block, and block tells the two meanings apart.
        if (location == -1)
        {
            if (!blocks)
                continue;
            const GLuint index = GLuint(i);
            g_GL.GetActiveUniformsiv(glProgram, 1, &index, GL_UNIFORM_OFFSET, &location);
            g_GL.GetActiveUniformsiv(glProgram, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            g_GL.GetActiveUniformsiv(glProgram, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
            if (block < 0 || location < 0)
                continue;
        }

        bool truncated = false;
        const std::vector<GlslUniformElement> elements =
            ExpandGlslUniform(engineName != nullptr ? std::string(engineName) : std::string(reported), arraySize, truncated);
        if (truncated)
            ORVEL_ERROR("GLSL: array sizes larger than 99 not supported");

        // A type in none of these three groups, such as GL_FLOAT_MAT2, yields no parameter.
        ShaderParamType vectorType = kShaderParamFloat;
        const bool isVector = VectorParamType(type, vectorType);
        const bool isMatrix = type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4;
        const int dimension = SamplerDimension(type);
        for (const GlslUniformElement& element : elements)
        {
            // Inside a block an array element lies at offset plus index times stride: offset 64
            // and stride 16 put element 3 at 112.
            GLint elementLocation = location;
            if (elements.size() > 1)
                elementLocation = block >= 0 ? location + element.index * arrayStride
                                             : g_GL.GetUniformLocation(glProgram, element.locationName.c_str());
            if (elementLocation < 0)
                continue;
            if (isVector)
            {
                parameters.AddVectorParam(elementLocation, vectorType, ColumnsOfType(type), element.name.c_str(), block, names);
            }
            else if (isMatrix)
            {
                const int size = type == GL_FLOAT_MAT3 ? 3 : 4;
                parameters.AddMatrixParam(elementLocation, element.name.c_str(), size, size, block, names);
            }
            else if (dimension != 0 && withSamplers && block < 0)
            {
                // The next free unit is the number of texture parameters so far. A sampler array
                // of two followed by a single sampler gets units 0, 1 and 2.
                const int unit = int(parameters.GetTextureParams().size());
                g_GL.Uniform1i(elementLocation, unit);
                parameters.AddTextureParam(unit, -1, element.name.c_str(), dimension, names);
            }
        }
    }
}

// Asks GL for the current program instead of using the caller's record, which is not updated until
// the destructor runs. UseProgramCached should therefore not be called while this object lives.
ScopedProgramBinding::ScopedProgramBinding(unsigned program)
{
    GLint previous = 0;
    g_GL.GetIntegerv(GL_CURRENT_PROGRAM, &previous);
    m_Previous = unsigned(previous);
    g_GL.UseProgram(program);
}

ScopedProgramBinding::~ScopedProgramBinding()
{
    // A program deleted while it was current lives only until it is replaced: its name is gone
    // now, and binding it would be an error.
    const unsigned restore = m_Previous != 0 && g_GL.IsProgram(m_Previous) ? m_Previous : 0;
    g_GL.UseProgram(restore);
    // Keeps UseProgramCached correct: if the old program is gone, the record becomes 0, and a new
    // program that reuses the old name is really bound.
    if (s_CurrentProgramRecord != nullptr)
        *s_CurrentProgramRecord = int(restore);
}

// Null turns the updating off.
void SetCurrentProgramRecord(int* record)
{
    s_CurrentProgramRecord = record;
}

void SetupProgramUniforms(unsigned glProgram, GpuProgramParameters& parameters, PropertyNamesSet* names)
{
    {
        // Sampler units are set on the current program.
        ScopedProgramBinding binding(glProgram);
        ReflectUniforms(glProgram, parameters, names, true);
    }
    if (!IsGfxDevice())
        return;
    // Runs after the reflection because that is what fills the list of blocks with names and
    // sizes.
    for (const GpuProgramParameters::ConstantBuffer& block : parameters.GetConstantBuffers())
        GetRealGfxDevice().SetConstantBufferInfo(block.nameId, block.size);
}
