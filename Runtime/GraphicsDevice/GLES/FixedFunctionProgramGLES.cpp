// The fixed-function program object and the device's program cache (see FixedFunctionProgramGLES.h).
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"

#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GlslProgramText.h"
#include "Runtime/GraphicsDevice/GLES/UniformCacheGLES.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

// Turns a fixed-function key into a linked GL program and feeds it values at draw time. GetProgram
// looks in three maps: a miss in the program map reuses or compiles a vertex and a fragment
// shader, then links them into a new FixedFunctionProgram. The shader maps own the shaders and
// each program object owns its GL program, so clean-up walks all three maps. Failures are cached
// as name 0 and travel on: shader 0 gives program 0, and Apply then uploads nothing. Clear needs a
// live GL context; ForgetAll is for a context that has gone.
FixedFunctionProgram::FixedFunctionProgram(unsigned vertexShader, unsigned fragmentShader)
    : m_Cache(new UniformCache()), m_VertexShader(vertexShader), m_FragmentShader(fragmentShader),
      m_Parameters(new GpuProgramParameters())
{
    // The cache and parameter objects exist already, so the accessors and the destructor work on a
    // program that stays 0.
    if (vertexShader == 0 || fragmentShader == 0)
        return; // a shader failed to compile; its log was printed then

    const GLuint program = g_GL.CreateProgram();
    // Bound locations take effect at link time, so this comes before LinkProgram. Attributes at or
    // beyond the device's limit are skipped, because GL rejects such a location.
    for (const GlesAttribute& attribute : kGlesAttributes)
        if (attribute.location >= 0 && attribute.location < gGraphicsCaps.maxVertexAttributes)
            g_GL.BindAttribLocation(program, GLuint(attribute.location), attribute.name);
    g_GL.AttachShader(program, vertexShader);
    g_GL.AttachShader(program, fragmentShader);
    g_GL.LinkProgram(program);
    GLint linked = GL_FALSE;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        // The log belongs to the program object and has to be read before the delete.
        PrintShaderLog(program, 2, nullptr);
        g_GL.DeleteProgram(program);
        return;
    }
    m_Program = program;

    {
        // Sampler units are program state: set while the program is current.
        ScopedProgramBinding binding(program);
        ReflectUniforms(program, *m_Parameters, nullptr, false);
        for (int i = 0; i < kFixedFunctionMaxUnits; ++i)
        {
            // With two units in use, u_sampler0 and u_sampler1 get units 0 and 1; names the linked
            // program lacks give -1 and are passed over.
            const std::string name = FormatString("u_sampler%d", i);
            const GLint location = g_GL.GetUniformLocation(program, name.c_str());
            if (location != -1)
                g_GL.Uniform1i(location, i);
        }
    }

    if (IsGfxDevice())
        for (const GpuProgramParameters::ConstantBuffer& block : m_Parameters->GetConstantBuffers())
            GetRealGfxDevice().SetConstantBufferInfo(block.nameId, block.size);
    m_Parameters->Finalize();
    CreateUniformCache(*m_Cache, *m_Parameters, -1, -1);
}

FixedFunctionProgram::~FixedFunctionProgram()
{
    // The shaders are left alone, since other programs may share them through the cache's maps.
    // After ForgetGLObjects the name is 0, so DeleteProgram is not called.
    if (m_Program != 0)
        g_GL.DeleteProgram(m_Program);
    FreeUniformCache(*m_Cache);
    delete m_Cache;
    delete m_Parameters;
}

void FixedFunctionProgram::Apply(int& currentProgram, const BuiltinParamValues& values, ConstantBufferSet* constantBuffers)
{
    // Runs before the zero check, so a failed program also replaces the one from the previous
    // draw. The uploads below act on the current program.
    UseProgramCached(currentProgram, m_Program);
    if (m_Program == 0)
        return;
    if (constantBuffers != nullptr)
        constantBuffers->ResetBindings();
    UploadProgramValues(*m_Cache, *m_Parameters, &values, nullptr, constantBuffers);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// A compiled shader of the generated text, or 0 when it did not compile (its log is printed once;
// the 0 is cached, so the same text is not compiled again).
unsigned CompileGenerated(GLenum kind, const std::string& text)
{
    const GLuint shader = g_GL.CreateShader(kind);
    if (CompileGlslShader(shader, kind == GL_VERTEX_SHADER ? 0 : 1, text))
        return shader;
    g_GL.DeleteShader(shader);
    return 0;
}
} // namespace

FixedFunctionProgram* FixedFunctionProgramCache::GetProgram(const FixedFunctionKey& key, int glslVersion, bool uniformBlocks)
{
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return found->second;

    // The shader maps order keys by fewer fields than the program map, so a new program key may
    // find one or both shaders here.
    auto vertex = m_VertexShaders.find(key);
    if (vertex == m_VertexShaders.end())
    {
        std::string text;
        GenerateFixedFunctionVertexProgram(text, key, glslVersion, uniformBlocks);
        vertex = m_VertexShaders.emplace(key, CompileGenerated(GL_VERTEX_SHADER, text)).first;
    }
    auto fragment = m_FragmentShaders.find(key);
    if (fragment == m_FragmentShaders.end())
    {
        std::string text;
        GenerateFixedFunctionFragmentProgram(text, key, glslVersion);
        fragment = m_FragmentShaders.emplace(key, CompileGenerated(GL_FRAGMENT_SHADER, text)).first;
    }
    FixedFunctionProgram* program = new FixedFunctionProgram(vertex->second, fragment->second);
    m_Programs.emplace(key, program);
    return program;
}

void FixedFunctionProgramCache::Clear()
{
    for (auto& entry : m_Programs)
        delete entry.second;
    for (auto& entry : m_VertexShaders)
        if (entry.second != 0)
            g_GL.DeleteShader(entry.second);
    for (auto& entry : m_FragmentShaders)
        if (entry.second != 0)
            g_GL.DeleteShader(entry.second);
    m_Programs.clear();
    m_VertexShaders.clear();
    m_FragmentShaders.clear();
}

void FixedFunctionProgramCache::ForgetAll()
{
    for (auto& entry : m_Programs)
    {
        // Zeroing the name first keeps the destructor from calling DeleteProgram without a
        // context.
        entry.second->ForgetGLObjects();
        delete entry.second;
    }
    m_Programs.clear();
    m_VertexShaders.clear();
    m_FragmentShaders.clear();
}

// Looked up on every call, never kept: a clean-up of the name map gives the names new ids.
int GetFFTransformBlockId() { return FastPropertyName("_ffTransform").index; }

int GetFFUVTransformBlockId() { return FastPropertyName("_ffUVTransform").index; }
