/*
 * Chooses what to do with a shader program text by its leading marker, and manages the data that
 * goes with a program. The support check and the creation function test the same markers in the
 * same order, so a new marker belongs in both. For GLSL ES, creation strips the marker and passes
 * the rest, with the creation record, to the registered back end. The record owns its parameters
 * and channels until they are released; a ShaderSubProgram takes ownership of what it is given and
 * frees it at the end.
 */
#include "Runtime/GraphicsDevice/GpuProgram.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <algorithm>
#include <cstring>

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    // The comparison stops at the end of a shorter text, which then does not match. Neither
    // pointer may be null.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Program texts of other APIs: never supported here, and rejected without a message.
const char* const kOtherPlatformPrefixes[] = {
    "vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11", "vs_4_0", "vs_5_0",
    "ps_dx11", "ps_4_0", "ps_5_0", "gs_4_0", "gs_5_0", "hs_5_0", "ds_5_0", "vs_360", "ps_360", "sce_vp_rsx", "sce_fp_rsx",
    "agal_vs", "agal_ps", "sce_vp_psp2", "sce_fp_psp2", "sce_vs", "sce_ps", "sce_hs", "sce_ds", "sce_gs"};

bool IsOtherPlatformText(const char* text)
{
    // One entry also covers longer names: "vs_4_0" matches "vs_4_0_level_9" too, so the order of
    // the list does not affect the answer.
    for (const char* prefix : kOtherPlatformPrefixes)
        if (StartsWith(text, prefix))
            return true;
    return false;
}

bool IsDesktopGLText(const char* text)
{
    return StartsWith(text, "!!ARBvp1.0") || StartsWith(text, "3.0-!!ARBvp1.0") || StartsWith(text, "!!ARBfp1.0") ||
           StartsWith(text, "3.0-!!ARBfp1.0") || StartsWith(text, "!!GLSL");
}

bool IsGLES2Renderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES20Desktop;
}

void ReportATIfs()
{
    PrintToConsole("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
}

int CurrentRenderer()
{
    // With no device the null kind is returned, which makes IsProgramSourceSupported accept any
    // text.
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
}

// The GLSL ES program of the registered back end; without one the creation record says why.
GpuProgram* CreateGlslProgram(const std::string& source, GpuProgramCreation& creation)
{
    const GfxBackEnd* backEnd = GetGfxBackEnd();
    if (backEnd == nullptr || backEnd->createGlslProgram == nullptr)
    {
        creation.AddError("No graphics back end is registered to make GLSL ES programs");
        return nullptr;
    }
    return backEnd->createGlslProgram(source, creation);
}
} // namespace

// --- GpuProgramCreation ---
GpuProgramCreation::GpuProgramCreation() = default;

GpuProgramCreation::~GpuProgramCreation()
{
    // Frees whatever was not released; a released member is null, and deleting null does nothing.
    delete m_Params;
    delete m_Channels;
}

GpuProgramParameters& GpuProgramCreation::GetParams()
{
    // The list is made on first request, so ReleaseParams returns null if nobody asked for one.
    if (m_Params == nullptr)
        m_Params = new GpuProgramParameters();
    return *m_Params;
}

VertexChannelBindings& GpuProgramCreation::GetChannels()
{
    if (m_Channels == nullptr)
        m_Channels = new VertexChannelBindings();
    return *m_Channels;
}

GpuProgramParameters* GpuProgramCreation::ReleaseParams()
{
    GpuProgramParameters* params = m_Params;
    // Ownership passes to the caller, and clearing the member keeps the destructor from freeing
    // the same list. A later GetParams starts a new, empty one.
    m_Params = nullptr;
    return params;
}

VertexChannelBindings* GpuProgramCreation::ReleaseChannels()
{
    VertexChannelBindings* channels = m_Channels;
    m_Channels = nullptr;
    return channels;
}

void GpuProgramCreation::AddError(const std::string& message, int line, bool warning)
{
    m_Errors.push_back({message, line, warning});
}

// --- ShaderSubProgram ---
ShaderSubProgram::ShaderSubProgram(GpuProgram* program, GpuProgramParameters* params, VertexChannelBindings* channels,
                                   bool paramsSharedByFogModes)
    : m_Program(program), m_Channels(channels), m_ParamsShared(paramsSharedByFogModes)
{
    // Without sharing, only slot 0 is filled here, possibly with null; GetParams makes the other
    // lists on demand.
    m_Params[0] = params;
    if (m_ParamsShared)
    {
        // A shared list must exist from the start. With null slots GetParams would make a separate
        // list per mode, and the destructor, which frees only slot 0 when sharing, would leak the
        // others.
        if (m_Params[0] == nullptr)
            m_Params[0] = new GpuProgramParameters();
        for (int mode = 1; mode < kFogModes; ++mode)
            m_Params[mode] = m_Params[0];
    }
}

ShaderSubProgram::~ShaderSubProgram()
{
    // A shared list sits in every slot; it is freed once.
    if (m_ParamsShared)
        delete m_Params[0];
    else
        for (GpuProgramParameters* params : m_Params)
            delete params;
    delete m_Channels;
    // The program through the device when there is one (it may keep API objects of it), else
    // directly.
    if (m_Program != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().DestroyGpuProgram(m_Program);
        else
            delete m_Program;
    }
}

GpuProgramParameters& ShaderSubProgram::GetParams(int fogMode)
{
    // Modes out of range use the nearest slot, so kFogUnknown (-1) reads slot 0.
    const int mode = std::clamp(fogMode, 0, kFogModes - 1);
    if (m_Params[mode] == nullptr)
        m_Params[mode] = new GpuProgramParameters();
    return *m_Params[mode];
}

GpuProgramParameters* ShaderSubProgram::FindParams(int fogMode) const
{
    // Creates nothing, unlike GetParams, so the result is null for a mode whose list was not made
    // yet.
    return m_Params[std::clamp(fogMode, 0, kFogModes - 1)];
}

// --- Program kinds ---
bool IsProgramSourceSupported(const char* source)
{
    return IsProgramSourceSupported(source, CurrentRenderer());
}

bool IsProgramSourceSupported(const char* source, int renderer)
{
    // Decided before source is read, so even a null source passes. Supported does not mean
    // creatable: with this renderer CreateGpuProgramFromSource returns null for a "!!GLES" text.
    if (renderer == kGfxRendererNull)
        return true;
    // The prefix tests need a real string. An empty one matches no marker and counts as supported,
    // and creation then reports it.
    if (source == nullptr)
        source = "";
    if (IsDesktopGLText(source))
        return false;
    // "!!GLES3" first: "!!GLES" is a prefix of it.
    if (StartsWith(source, "!!GLES3"))
        return renderer == kGfxRendererOpenGLES30;
    if (StartsWith(source, "!!GLES"))
        return IsGLES2Renderer(renderer);
    if (StartsWith(source, "!!ATIfs1.0"))
    {
        ReportATIfs();
        return false;
    }
    if (IsOtherPlatformText(source))
        return false;
    // Anything else counts as supported, so that creation reports what is wrong with it.
    return true;
}

GpuProgram* CreateGpuProgramFromSource(const std::string& source, GpuProgramCreation& creation)
{
    return CreateGpuProgramFromSource(source, creation, CurrentRenderer());
}

GpuProgram* CreateGpuProgramFromSource(const std::string& source, GpuProgramCreation& creation, int renderer)
{
    const char* text = source.c_str();
    if (IsDesktopGLText(text))
        return nullptr;
    // Dropping 7 characters turns "!!GLES3#version 300 es" into "#version 300 es". Testing the
    // shorter marker first would give a GLES 2 back end a text that starts with a stray 3. A
    // renderer of the wrong kind gets null with no error recorded.
    if (StartsWith(text, "!!GLES3"))
        return renderer == kGfxRendererOpenGLES30 ? CreateGlslProgram(source.substr(7), creation) : nullptr;
    if (StartsWith(text, "!!GLES"))
        return IsGLES2Renderer(renderer) ? CreateGlslProgram(source.substr(6), creation) : nullptr;
    if (StartsWith(text, "!!ATIfs1.0"))
    {
        ReportATIfs();
        return nullptr;
    }
    if (IsOtherPlatformText(text))
        return nullptr;
    // The whole text must match, not just its start. The support check lets this marker through,
    // so the console message comes from here, and the creation record gets no error.
    if (source == "!!error")
    {
        PrintToConsole("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    // Text without a known marker is recorded as an error that quotes at most 10 characters:
    // "fixed4 color;" appears as "fixed4 col ...".
    if (source.empty())
        creation.AddError("Empty program string");
    else
        creation.AddError("Unrecognized program string: " + source.substr(0, std::min<size_t>(source.size(), 10)) + " ...");
    return nullptr;
}
