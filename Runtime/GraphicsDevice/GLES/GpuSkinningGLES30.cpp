/*
 * Skins mesh vertices on the GPU with ES 3.0 transform feedback: a vertex shader moves each source
 * vertex by its bone matrices, and the results are captured into the destination vertex buffer
 * without drawing anything. An info holds the interleaved source buffer, a bone-matrix method
 * (plain uniforms, uniform buffer or texture) and a vertex array. Source data and poses are
 * updated first, then SkinOnGPU queues a job, and a flush runs the whole queue. Linked programs,
 * the queue and a staging array are static and shared by the infos without locking. Queue entries
 * and infos point into one another's data, so destruction and cache clearing must keep both in
 * step.
 */
#include "Runtime/GraphicsDevice/GLES/GpuSkinningGLES30.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace
{
// ---------------------------------------------------------------------------------------------
// Programs

using ProgramKey = std::tuple<uint32_t, int, int, int>; // channels, bones per vertex, method, bone count

// The values index both kAttributeNames and ProgramEntry::attributes, so a new slot needs a name
// at the same place.
enum AttributeSlot
{
    kAttrVertex,
    kAttrNormal,
    kAttrTangent,
    kAttrBoneIndices,
    kAttrBoneWeights,
    kAttrCount
};
const char* const kAttributeNames[kAttrCount] = {"in_vertex", "in_normal", "in_tangent", "in_boneIndices", "in_boneWeights"};

struct ProgramEntry
{
    GLuint program = 0;
    // Kept so that it can be deleted together with the program when the cache is emptied.
    GLuint vertexShader = 0;
    GLint bonesLocation = -1; // uniform location, or the block index of the uniform-buffer kind
    // -1 marks an attribute that the linked program does not have; the vertex array set-up skips
    // it.
    GLint attributes[kAttrCount] = {-1, -1, -1, -1, -1};
};

// Infos keep pointers to the entries. std::map leaves elements where they are when others are
// inserted, so these stay valid until the cache is emptied; a container that moves its elements
// would break them.
struct ProgramCache
{
    std::map<ProgramKey, ProgramEntry> entries;
    std::set<ProgramKey> failed; // reported once, never retried
    GLuint fragmentShader = 0;
    bool fragmentFailed = false;
    uint32_t generation = 1; // raised when the cache is emptied, so no info trusts an old entry
};

ProgramCache& Programs()
{
    static ProgramCache s_Cache;
    return s_Cache;
}

// Sorting by program first makes jobs that share a program run back to back. An info queued twice
// with the same program and feedback object compares equal and stays one job.
struct Job
{
    GLuint program;
    GLuint transformFeedback;
    TransformFeedbackSkinningInfo* info;
    bool operator<(const Job& other) const
    {
        return std::tie(program, transformFeedback, info) < std::tie(other.program, other.transformFeedback, other.info);
    }
};

struct JobQueue
{
    std::set<Job> jobs;
    // Kept equal to the size of jobs: raised on a real insertion, lowered when a destroyed info's
    // job goes, and zeroed whenever the set is cleared.
    int pending = 0;
};

JobQueue& Queue()
{
    static JobQueue s_Queue;
    return s_Queue;
}

// One array for the methods that cannot write straight into GL memory. It only grows, and growing
// may move it, so a pointer from BeginUpdate is good only until a larger request; another method's
// update must not come between BeginUpdate and EndUpdate. EndUpdate asks for no more floats than
// BeginUpdate did and so finds the same data.
std::vector<float>& SharedStaging(size_t floatCount)
{
    static std::vector<float> s_Staging;
    if (s_Staging.size() < floatCount)
        s_Staging.resize(floatCount);
    return s_Staging;
}

std::string InfoLog(GLuint object, bool program)
{
    char log[512] = {};
    GLsizei length = 0;
    if (program)
        g_GL.GetProgramInfoLog(object, sizeof(log), &length, log);
    else
        g_GL.GetShaderInfoLog(object, sizeof(log), &length, log);
    // The log is cut to the local buffer, and the reported length is clamped so that it cannot
    // reach past it.
    return std::string(log, static_cast<size_t>(std::clamp<GLsizei>(length, 0, sizeof(log))));
}

// Returns 0 after printing the log when compiling fails, with the shader object already deleted.
// Otherwise the caller owns the shader.
GLuint CompileShader(GLenum type, const std::string& text)
{
    GLuint shader = g_GL.CreateShader(type);
    const char* source = text.c_str();
    g_GL.ShaderSource(shader, 1, &source, nullptr);
    g_GL.CompileShader(shader);
    GLint compiled = 0;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0)
    {
        const std::string log = InfoLog(shader, false);
        PrintToConsole(type == GL_FRAGMENT_SHADER ? "ERROR: Unable to compile Transform Feedback fragment shader!\n Error log:\n%s"
                                                  : "ERROR: Unable to compile Transform Feedback vertex shader!\n Error log:\n%s",
                       log.c_str());
        g_GL.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// ES 3.0 links a program only when it has a fragment shader too. This one produces no pixels,
// because the jobs run with rasterization switched off.
const char kFragmentShaderText[] =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// Rounds up to a multiple of 8, with at least one bone: 1 gives 8, 8 stays 8, and 20 gives (20 +
// 7) & ~7 = 24. The count is compiled into the shader and is part of the program key, so meshes
// with nearby bone counts share a program.
int BonesRounded(int boneCount)
{
    return (std::max(boneCount, 1) + 7) & ~7;
}

// The active texture unit is 0 for the texture method's binds; the device's record of unit 0 is
// forgotten so its next SetTexture binds again.
void UseUnitZeroBehindTheDevice()
{
    GLESDeviceState* state = GetCurrentGLESDeviceState();
    if (state == nullptr)
    {
        g_GL.ActiveTexture(GL_TEXTURE0);
        return;
    }
    if (state->activeUnit != 0)
    {
        g_GL.ActiveTexture(GL_TEXTURE0);
        state->activeUnit = 0;
    }
    state->units[0].texture = -1;
}
} // namespace

// Puts the shader together from the channels, the influence count and the place the matrices come
// from. The three methods differ only in the bones declaration and the GET_MATRIX macro, so the
// skinning code behind them is common. The names used here must match kAttributeNames,
// GetTransformFeedbackVaryings and the lookups in CreateProgramEntry.
std::string GetTransformFeedbackVertexShaderText(uint32_t channelMask, int bonesPerVertex, int methodKind, int boneCount)
{
    const bool normals = (channelMask & GPUSkinningInfo::kChannelNormal) != 0;
    const bool tangents = (channelMask & GPUSkinningInfo::kChannelTangent) != 0;
    std::string text = "#version 300 es\n\nconst int max_bone_count = ";
    text += std::to_string(boneCount);
    // half_texel moves the texture method's sample to the middle of a bone's row: with 8 bones the
    // step is 0.125 and half_texel 0.0625, so bone 3 is read at 0.375 + 0.0625 = 0.4375, which is
    // 3.5 / 8.
    text += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst highp float half_texel = 0.5 * "
            "max_bone_count_inv; \nin vec3 in_vertex;\n";
    if (normals)
        text += "in vec3 in_normal;\n";
    if (tangents)
        text += "in vec4 in_tangent;\n";
    // The indices are integer inputs, so the vertex array must feed them with
    // glVertexAttribIPointer. With a single influence there is no weight input.
    if (bonesPerVertex == 2)
        text += "in ivec2 in_boneIndices;\nin vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        text += "in ivec4 in_boneIndices;\nin vec4  in_boneWeights;\n";
    else
        text += "in int in_boneIndices;\n";
    text += "out vec3 out_pos;\n";
    if (normals)
        text += "out vec3 out_normal;\n";
    if (tangents)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    if (methodKind == kTFMethodUniformBuffer)
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + "
                "0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (methodKind == kTFMethodTexture)
        // highp: a vertex shader's samplers default to lowp, and drivers that honour it return the
        // matrices with half-float precision.
        text += "uniform highp sampler2D bones;\n#define GET_MATRIX(idx) mat4("
                "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        text += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], "
                "bones[int(idx)*3 + 2]";
    // Closes the macro that each branch above left open. Its arguments are the three stored matrix
    // rows, which the mat4 constructor takes as columns; that is why the shader multiplies vector
    // * matrix below.
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first influence is always read, the others only when their weight is above zero,
        // which saves matrix fetches. The weights are used as given and not normalized.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
                "\tif(in_boneWeights[1] > 0.0)\n"
                "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            text += "\tif(in_boneWeights[2] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                    "\tif(in_boneWeights[3] > 0.0)\n"
                    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // w = 0 keeps the translation out. The product's w is then 0 as well, so normalizing the whole
    // vec4 gives the same xyz as normalizing xyz alone.
    if (normals)
        text += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // The tangent's own w is passed through unchanged; only its direction is skinned.
    if (tangents)
        text += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

// The order fixes the layout of the captured vertices, as they are written interleaved: position,
// normal and tangent take 12 + 12 + 16 = 40 bytes. Each name must be an output of the shader text
// for the same mask, or the link fails.
std::vector<std::string> GetTransformFeedbackVaryings(uint32_t channelMask)
{
    std::vector<std::string> varyings;
    if (channelMask & GPUSkinningInfo::kChannelPosition)
        varyings.push_back("out_pos");
    if (channelMask & GPUSkinningInfo::kChannelNormal)
        varyings.push_back("out_normal");
    if (channelMask & GPUSkinningInfo::kChannelTangent)
        varyings.push_back("out_tangent");
    return varyings;
}

namespace
{
// Compiles and links the program of one key and returns its cache entry, or null on failure;
// GetOrCreateSkinningProgram then notes the key as failed. The caller must have checked that the
// key is not cached yet.
const ProgramEntry* CreateProgramEntry(const ProgramKey& key)
{
    ProgramCache& cache = Programs();
    // The fragment shader is the same for each key, so it is compiled once, and a failure rules
    // out further attempts until the cache is cleared.
    if (cache.fragmentShader == 0)
    {
        if (cache.fragmentFailed)
            return nullptr;
        cache.fragmentShader = CompileShader(GL_FRAGMENT_SHADER, kFragmentShaderText);
        if (cache.fragmentShader == 0)
        {
            cache.fragmentFailed = true;
            return nullptr;
        }
    }
    const auto [channelMask, bonesPerVertex, methodKind, boneCount] = key;
    ProgramEntry entry;
    entry.vertexShader =
        CompileShader(GL_VERTEX_SHADER, GetTransformFeedbackVertexShaderText(channelMask, bonesPerVertex, methodKind, boneCount));
    if (entry.vertexShader == 0)
        return nullptr;
    entry.program = g_GL.CreateProgram();
    g_GL.AttachShader(entry.program, entry.vertexShader);
    g_GL.AttachShader(entry.program, cache.fragmentShader);
    const std::vector<std::string> varyings = GetTransformFeedbackVaryings(channelMask);
    std::vector<const char*> names;
    for (const std::string& name : varyings)
        names.push_back(name.c_str());
    // The list of captured outputs takes effect at the next link, so it has to be set before
    // LinkProgram.
    g_GL.TransformFeedbackVaryings(entry.program, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    g_GL.LinkProgram(entry.program);
    GLint linked = 0;
    g_GL.GetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        PrintToConsole("ERROR: Unable to link Transform Feedback shader! Error: \n%s", InfoLog(entry.program, true).c_str());
        g_GL.DeleteProgram(entry.program);
        g_GL.DeleteShader(entry.vertexShader);
        return nullptr;
    }
    if (methodKind == kTFMethodUniformBuffer)
    {
        // GL_INVALID_INDEX becomes -1 in the signed field. Block binding 0 is the point where
        // UniformBufferTFMethod::Bind attaches its buffer.
        entry.bonesLocation = static_cast<GLint>(g_GL.GetUniformBlockIndex(entry.program, "MtxBlock"));
        if (entry.bonesLocation != static_cast<GLint>(GL_INVALID_INDEX))
            g_GL.UniformBlockBinding(entry.program, static_cast<GLuint>(entry.bonesLocation), 0);
    }
    else if (methodKind == kTFMethodTexture)
    {
        entry.bonesLocation = g_GL.GetUniformLocation(entry.program, "bones");
        // glUniform1i acts on the current program. Going through the device, when there is one,
        // lets it know about the switch; a direct glUseProgram would leave its record out of date.
        GfxDeviceGLES* device = IsGfxDevice() ? dynamic_cast<GfxDeviceGLES*>(&GetRealGfxDevice()) : nullptr;
        if (device != nullptr)
            device->UseProgramCachedGLES3(entry.program);
        else
            g_GL.UseProgram(entry.program);
        // Unit 0 is the one TextureTFMethod::Bind uses.
        g_GL.Uniform1i(entry.bonesLocation, 0);
    }
    else
        entry.bonesLocation = g_GL.GetUniformLocation(entry.program, "bones");
    for (int i = 0; i < kAttrCount; ++i)
        entry.attributes[i] = g_GL.GetAttribLocation(entry.program, kAttributeNames[i]);
    return &cache.entries.emplace(key, entry).first->second;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Bone-matrix methods

float* UniformTFMethod::BeginUpdate(int floatCount)
{
    // The values stay on the CPU until Bind. Uniforms belong to the program, which several infos
    // may share, so they have to be sent again for each job.
    m_Values.resize(static_cast<size_t>(std::max(floatCount, 0)));
    return m_Values.data();
}

// Needs the job's program to be current. 8 bones are 96 floats, sent as 24 vec4s.
void UniformTFMethod::Bind(int location)
{
    g_GL.Uniform4fv(location, static_cast<GLsizei>(m_Values.size() / 4), m_Values.data());
}

// Four components make one vec4, 10 vec4s are left out of the count, and a bone takes three. With
// 1024 components that is (256 - 10) / 3 = 82, so the highest rounded count accepted is 80.
bool UniformTFMethod::CanHandleBones(int boneCount)
{
    return boneCount < (gGraphicsCaps.maxVertexUniformComponents / 4 - 10) / 3;
}

bool UniformTFMethod::CanHandle(int boneCount) const
{
    return CanHandleBones(boneCount);
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
    {
        // A buffer still mapped from an unfinished update is unmapped before the pool gets it
        // back.
        if (m_Mapped)
            m_Buffer->Unmap();
        DataBufferGLES30::Release(m_Buffer);
    }
}

// Returns memory for floatCount floats: the mapped buffer itself, or the shared staging array when
// mapping is not available or fails. m_Mapped tells EndUpdate which of the two it was, and the
// values reach GL only through EndUpdate.
float* UniformBufferTFMethod::BeginUpdate(int floatCount)
{
    m_Size = 4 * std::max(floatCount, 0);
    // The previous set goes back to the pool, which keeps it while the GPU may still read it.
    if (m_Buffer != nullptr)
        DataBufferGLES30::Release(m_Buffer);
    m_Buffer = GetDataBufferPool().Acquire(m_Size, kDataBufferUniformDynamic);
    m_Mapped = false;
    if (gGraphicsCaps.invalidatingBufferMaps)
    {
        void* mapped = m_Buffer->Map(0, m_Size, GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT);
        if (mapped != nullptr)
        {
            m_Mapped = true;
            return static_cast<float*>(mapped);
        }
    }
    return SharedStaging(static_cast<size_t>(floatCount)).data();
}

void UniformBufferTFMethod::EndUpdate()
{
    if (m_Buffer == nullptr)
        return;
    // Unmapping hands over values written in place; otherwise the staging array, asked for with
    // the same float count, is uploaded.
    if (m_Mapped)
        m_Buffer->Unmap();
    else
        m_Buffer->Upload(0, m_Size, SharedStaging(static_cast<size_t>(m_Size / 4)).data());
    m_Mapped = false;
    m_Buffer->MarkUploaded();
}

// The location is not needed, because CreateProgramEntry already tied the block to binding 0.
void UniformBufferTFMethod::Bind(int)
{
    g_GL.BindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer != nullptr ? m_Buffer->GetBuffer() : 0);
}

void UniformBufferTFMethod::Unbind()
{
    // Kept (not released) until the next update, so a second skin of the same poses still has it.
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

// A bone takes 48 bytes, three vec4s of 16. A block limit of 16384 bytes gives 341 bones, so
// rounded counts up to 336 fit.
bool UniformBufferTFMethod::CanHandleBones(int boneCount)
{
    return gGraphicsCaps.uniformBufferSkinning && gGraphicsCaps.maxUniformBlockSize / 48 >= boneCount;
}

bool UniformBufferTFMethod::CanHandle(int boneCount) const
{
    return CanHandleBones(boneCount);
}

TextureTFMethod::TextureTFMethod() : TFMethod(kTFMethodTexture)
{
    g_GL.GenTextures(3, m_Textures);
    // The first update moves to texture 0.
    m_Current = 2;
}

// GL may hand a deleted texture name out again. A unit record still holding that number would make
// the new texture look bound already, so such records are reset first.
TextureTFMethod::~TextureTFMethod()
{
    GLESDeviceState* state = GetCurrentGLESDeviceState();
    if (state != nullptr)
    {
        for (TextureUnitStateGLES& unit : state->units)
        {
            for (unsigned texture : m_Textures)
            {
                if (unit.texture == static_cast<int>(texture))
                    unit.texture = -1;
            }
        }
    }
    g_GL.DeleteTextures(3, m_Textures);
}

float* TextureTFMethod::BeginUpdate(int floatCount)
{
    // A fresh texture per update: the GPU may still read the previous one.
    m_Current = (m_Current + 1) % 3;
    // Each bone is one row of three RGBA texels, which is 12 floats: 96 floats make 8 rows.
    m_RowsRequested = std::max(floatCount, 0) / 12;
    return SharedStaging(static_cast<size_t>(floatCount)).data();
}

void TextureTFMethod::EndUpdate()
{
    UseUnitZeroBehindTheDevice();
    g_GL.BindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    const float* data = SharedStaging(static_cast<size_t>(m_RowsRequested) * 12).data();
    // A row is 48 bytes, so an alignment of 4 adds no padding between rows.
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (m_RowsAllocated[m_Current] < m_RowsRequested)
    {
        // 32-bit float textures cannot be filtered in core ES 3.0, and the default minifying
        // filter expects mipmaps, so without NEAREST the texture would be incomplete.
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, m_RowsRequested, 0, GL_RGBA, GL_FLOAT, data);
        m_RowsAllocated[m_Current] = m_RowsRequested;
    }
    else
        g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_RowsRequested, GL_RGBA, GL_FLOAT, data);
}

void TextureTFMethod::Bind(int)
{
    UseUnitZeroBehindTheDevice();
    g_GL.BindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
}

// Relies on unit 0 still being active from Bind. The device's record of that unit was reset there,
// so it does not go on counting on the texture removed here.
void TextureTFMethod::Unbind()
{
    g_GL.BindTexture(GL_TEXTURE_2D, 0);
}

// The texture is as high as the number of bones, so the size limit is also the bone limit.
bool TextureTFMethod::CanHandleBones(int boneCount)
{
    return gGraphicsCaps.maxTextureSize >= boneCount;
}

bool TextureTFMethod::CanHandle(int boneCount) const
{
    return CanHandleBones(boneCount);
}

// ---------------------------------------------------------------------------------------------
// The info

TransformFeedbackSkinningInfo::TransformFeedbackSkinningInfo(GfxDeviceGLES& device) : m_Device(device) {}

// Queued jobs point to this info and would be followed by the next RunQueuedTransformFeedback, so
// they are taken out of the queue first. The cached program is shared and stays.
TransformFeedbackSkinningInfo::~TransformFeedbackSkinningInfo()
{
    JobQueue& queue = Queue();
    for (auto it = queue.jobs.begin(); it != queue.jobs.end();)
    {
        if (it->info == this)
        {
            it = queue.jobs.erase(it);
            --queue.pending;
        }
        else
            ++it;
    }
    if (m_SourceBuffer != 0)
        g_GL.DeleteBuffers(1, &m_SourceBuffer);
    DeleteVertexArray();
    if (m_TransformFeedback != 0)
        g_GL.DeleteTransformFeedbacks(1, &m_TransformFeedback);
    delete m_Method;
}

// The mask is part of the program key and of the attribute layout, so a change drops the vertex
// array; the next GetOrCreateSkinningProgram builds a fitting one. Setting the same value again
// costs nothing.
void TransformFeedbackSkinningInfo::SetChannelMask(uint32_t mask)
{
    if (mask != m_ChannelMask)
        DeleteVertexArray();
    m_ChannelMask = mask;
}

// Stride and influence count shape the records in the source buffer. Those already written keep
// the old layout, so after a change UpdateSourceData must be called with dirty set.
void TransformFeedbackSkinningInfo::SetSourceStride(int stride)
{
    if (stride != m_SourceStride)
        DeleteVertexArray();
    m_SourceStride = stride;
}

void TransformFeedbackSkinningInfo::SetBonesPerVertex(int bones)
{
    if (bones != m_BonesPerVertex)
        DeleteVertexArray();
    m_BonesPerVertex = bones;
}

// Also forgets the program entry, so GetProgram returns 0 until a new vertex array is built. The
// program itself stays in the cache.
void TransformFeedbackSkinningInfo::DeleteVertexArray()
{
    if (m_VertexArray != 0)
        g_GL.DeleteVertexArrays(1, &m_VertexArray);
    m_VertexArray = 0;
    m_ProgramEntry = nullptr;
}

// Four influences add 4 weights and 4 indices, two add 2 and 2, and one adds just its index. A
// stride of 40 with four influences gives 10 + 8 = 18 words, or 72 bytes.
int TransformFeedbackSkinningInfo::GetWordsPerVertex() const
{
    const int skinWords = m_BonesPerVertex == 4 ? 8 : m_BonesPerVertex == 2 ? 4 : 1;
    return m_SourceStride / 4 + skinWords;
}

unsigned TransformFeedbackSkinningInfo::GetProgram() const
{
    return m_ProgramEntry != nullptr ? static_cast<const ProgramEntry*>(m_ProgramEntry)->program : 0;
}

// Returns true when the storage is new and its contents therefore undefined, in which case the
// caller must fill it. The buffer name is made once and kept while the storage grows, so a vertex
// array that refers to it stays valid.
bool TransformFeedbackSkinningInfo::EnsureSourceBuffer()
{
    bool changed = false;
    if (m_SourceBuffer == 0)
    {
        g_GL.GenBuffers(1, &m_SourceBuffer);
        m_SourceCapacity = 0;
        changed = true;
    }
    const int needed = GetWordsPerVertex() * m_VertexCount * 4;
    if (m_SourceCapacity < needed)
    {
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, m_SourceBuffer);
        g_GL.BufferData(GL_UNIFORM_BUFFER, needed, nullptr, GL_STATIC_DRAW);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, 0);
        m_SourceCapacity = needed;
        changed = true;
    }
    return changed;
}

// Interleaves the two inputs into one record per vertex, the vertex data first and the skin data
// behind it. The skin data must be packed without gaps, weights before indices, as the vertex
// array expects. A stride below 12 cannot hold the position and is refused.
void TransformFeedbackSkinningInfo::UpdateSourceData(const void* vertices, const void* skinData, bool dirty)
{
    if (m_VertexCount <= 0 || m_SourceStride < 12 || vertices == nullptr || skinData == nullptr)
    {
        ORVEL_ERROR("GPU skinning source data refused: %d vertices of stride %d", m_VertexCount, m_SourceStride);
        return;
    }
    // EnsureSourceBuffer stands first so that it runs even when dirty is set; with the operands
    // swapped, a dirty update could skip the allocation.
    if (!EnsureSourceBuffer() && !dirty)
        return;
    const int words = GetWordsPerVertex();
    // The stride is cut to whole words for the record, while the read position below still moves
    // by the full stride. With stride 40 and four influences a record is 40 vertex bytes and 32
    // skin bytes.
    const size_t vertexBytes = static_cast<size_t>(m_SourceStride / 4) * 4;
    const size_t skinBytes = static_cast<size_t>(words) * 4 - vertexBytes;
    std::vector<uint8_t> records(static_cast<size_t>(words) * 4 * static_cast<size_t>(m_VertexCount));
    const uint8_t* vertex = static_cast<const uint8_t*>(vertices);
    const uint8_t* skin = static_cast<const uint8_t*>(skinData);
    uint8_t* out = records.data();
    for (int i = 0; i < m_VertexCount; ++i)
    {
        std::memcpy(out, vertex, vertexBytes);
        std::memcpy(out + vertexBytes, skin, skinBytes);
        out += vertexBytes + skinBytes;
        vertex += m_SourceStride;
        skin += skinBytes;
    }
    g_GL.BindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    if (gGraphicsCaps.alternateBufferUpload)
        g_GL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.size()), records.data(), GL_STATIC_DRAW);
    else
        g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(records.size()), records.data());
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// Turns column-major 4x4 matrices into the three rows per bone that the shader reads. m_Method and
// m_BoneCount must be set beforehand. The room asked for is that of the rounded count, not of the
// given one.
void TransformFeedbackSkinningInfo::WriteBonePoses(int boneCount, const float* matrices)
{
    float* out = m_Method->BeginUpdate(m_BoneCount * 12);
    const int written = std::min(m_BoneCount, boneCount);
    for (int bone = 0; bone < written; ++bone)
    {
        const float* m = matrices + bone * 16;
        for (int row = 0; row < 3; ++row)
        {
            // Row 0 is m[0], m[4], m[8], m[12], so the translation lands in the fourth component;
            // the matrix's last row is dropped and put back by the shader's GET_MATRIX.
            out[row * 4 + 0] = m[row];
            out[row * 4 + 1] = m[row + 4];
            out[row * 4 + 2] = m[row + 8];
            out[row * 4 + 3] = m[row + 12];
        }
        out += 12;
    }
    // Bones past the given ones are the identity, never stale memory.
    for (int bone = written; bone < m_BoneCount; ++bone, out += 12)
    {
        std::memset(out, 0, 12 * sizeof(float));
        // Elements 0, 5 and 10 are the diagonal of the three rows. With 20 given bones and a
        // rounded count of 24, the last four bones are filled this way.
        out[0] = out[5] = out[10] = 1.0f;
    }
    m_Method->EndUpdate();
}

// Chooses where the matrices live, writes them and makes sure a program exists for them. With no
// bones or no matrices the earlier poses stay in place.
void TransformFeedbackSkinningInfo::UpdateBonePoses(int boneCount, const float* matrices)
{
    if (boneCount <= 0 || matrices == nullptr)
        return;
    const int rounded = BonesRounded(boneCount);
    if (rounded != m_BoneCount)
    {
        // A method is replaced only when it cannot hold the new count, so one chosen for many
        // bones is kept when the count falls. The vertex array goes in either case, because the
        // count is part of the program key.
        if (m_Method != nullptr && !m_Method->CanHandle(rounded))
        {
            delete m_Method;
            m_Method = nullptr;
        }
        DeleteVertexArray();
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
    {
        // Tried in a fixed order: plain uniforms, then a uniform buffer, and the texture when
        // neither has room.
        if (UniformTFMethod::CanHandleBones(rounded))
            m_Method = new UniformTFMethod();
        else if (UniformBufferTFMethod::CanHandleBones(rounded))
            m_Method = new UniformBufferTFMethod();
        else
            m_Method = new TextureTFMethod();
        DeleteVertexArray();
    }
    WriteBonePoses(boneCount, matrices);
    // Does nothing while there is no source buffer; SkinOnGPU tries again, so poses may be set
    // before the source data.
    GetOrCreateSkinningProgram();
}

// Finds or links the program for the current channels, influences, method and bone count, and
// builds the vertex array that feeds it. Both are left alone when they still fit. A key that
// failed before leaves the info without a program, and SkinOnGPU then queues nothing for it.
void TransformFeedbackSkinningInfo::GetOrCreateSkinningProgram()
{
    if (m_Method == nullptr || m_SourceBuffer == 0)
        return;
    const ProgramKey key{m_ChannelMask, m_BonesPerVertex, m_Method->GetKind(), m_BoneCount};
    ProgramCache& cache = Programs();
    auto found = cache.entries.find(key);
    // The vertex array stays while its program is still cached.
    if (m_VertexArray != 0 && found != cache.entries.end() && &found->second == m_ProgramEntry &&
        m_ProgramGeneration == cache.generation)
        return;
    DeleteVertexArray();
    const ProgramEntry* entry = nullptr;
    if (found != cache.entries.end())
        entry = &found->second;
    else if (cache.failed.count(key) == 0)
    {
        entry = CreateProgramEntry(key);
        if (entry == nullptr)
            cache.failed.insert(key);
    }
    if (entry == nullptr)
        return;
    m_ProgramEntry = entry;
    m_ProgramGeneration = cache.generation;

    g_GL.GenVertexArrays(1, &m_VertexArray);
    g_GL.BindVertexArray(m_VertexArray);
    // glVertexAttribPointer stores the buffer bound at the time of the call, so the source buffer
    // must be bound before the attributes are set.
    g_GL.BindBuffer(GL_ARRAY_BUFFER, m_SourceBuffer);
    const GLsizei stride = GetWordsPerVertex() * 4;
    auto attribute = [&](int slot, int components, uintptr_t offset, bool integer) {
        const GLint location = entry->attributes[slot];
        if (location < 0)
            return;
        // Bone indices must arrive as integers; the plain pointer call would convert them to
        // floats, which an int input cannot take.
        if (integer)
            g_GL.VertexAttribIPointer(static_cast<GLuint>(location), components, GL_INT, stride, reinterpret_cast<const void*>(offset));
        else
            g_GL.VertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offset));
        g_GL.EnableVertexAttribArray(static_cast<GLuint>(location));
    };
    const bool normals = (m_ChannelMask & kChannelNormal) != 0;
    const bool tangents = (m_ChannelMask & kChannelTangent) != 0;
    attribute(kAttrVertex, 3, 0, false);
    if (normals)
        attribute(kAttrNormal, 3, 12, false);
    // The tangent follows the normal at 24 bytes, or sits straight behind the position at 12 when
    // there are no normals.
    if (tangents)
        attribute(kAttrTangent, 4, normals ? 24 : 12, false);
    const uintptr_t skinOffset = static_cast<uintptr_t>(m_SourceStride / 4) * 4;
    const int influences = m_BonesPerVertex == 4 ? 4 : m_BonesPerVertex == 2 ? 2 : 1;
    if (influences > 1)
        attribute(kAttrBoneWeights, influences, skinOffset, false);
    // Weights come first and indices after them: with stride 40 and four influences the weights
    // start at 40 and the indices at 56. With one influence the index itself is at 40.
    attribute(kAttrBoneIndices, influences, skinOffset + (influences > 1 ? influences * 4 : 0), true);
    g_GL.BindVertexArray(0);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// Queues this info when it has a program, a vertex array, a destination and vertices. Without
// flush it returns the number of waiting jobs; with flush it runs the whole queue, including other
// infos' jobs, and returns 0 even if this info was not ready.
int TransformFeedbackSkinningInfo::SkinOnGPU(bool flush)
{
    JobQueue& queue = Queue();
    // The cached program may have gone (DestroyTransformFeedbackPrograms) or the source come late.
    GetOrCreateSkinningProgram();
    if (m_ProgramEntry != nullptr && m_VertexArray != 0 && m_Destination != nullptr && m_VertexCount > 0)
    {
        if (m_TransformFeedback == 0)
            g_GL.GenTransformFeedbacks(1, &m_TransformFeedback);
        // A repeated request is already in the set, so pending rises only on a real insertion.
        if (queue.jobs.insert({GetProgram(), m_TransformFeedback, this}).second)
            ++queue.pending;
    }
    if (!flush)
        return queue.pending;
    RunQueuedTransformFeedback();
    return 0;
}

// Runs the waiting jobs and leaves the queue empty. A job whose destination offers no transform
// feedback target, or whose info has lost its method or program, is skipped and dropped with the
// rest.
void RunQueuedTransformFeedback()
{
    JobQueue& queue = Queue();
    if (queue.jobs.empty())
    {
        queue.pending = 0;
        return;
    }
    g_GL.Enable(GL_RASTERIZER_DISCARD);
    for (const Job& job : queue.jobs)
    {
        TransformFeedbackSkinningInfo& info = *job.info;
        GLES3VBO* destination = dynamic_cast<GLES3VBO*>(info.m_Destination);
        DataBufferGLES30* target = destination != nullptr ? destination->GetTransformFeedbackTarget() : nullptr;
        if (target == nullptr || info.m_Method == nullptr || info.m_ProgramEntry == nullptr)
            continue;
        if (gGraphicsCaps.maliEmulator)
            g_GL.Flush();
        // Buffer binding 0 of GL_TRANSFORM_FEEDBACK_BUFFER belongs to the feedback object that is
        // bound, so that object has to come first.
        g_GL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, job.transformFeedback);
        g_GL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, target->GetBuffer());
        // The program must be current before the method sends its uniforms, and it may not change
        // between BeginTransformFeedback and EndTransformFeedback.
        info.m_Device.UseProgramCachedGLES3(job.program);
        info.m_Method->Bind(static_cast<const ProgramEntry*>(info.m_ProgramEntry)->bonesLocation);
        g_GL.BindVertexArray(info.m_VertexArray);
        // As points, each source vertex yields one captured record in the same order, so output i
        // is vertex i. The draw call must use the same primitive mode.
        g_GL.BeginTransformFeedback(GL_POINTS);
        g_GL.DrawArrays(GL_POINTS, 0, info.m_VertexCount);
        g_GL.EndTransformFeedback();
        g_GL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
        info.m_Method->Unbind();
        g_GL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        target->MarkUsed();
    }
    queue.jobs.clear();
    queue.pending = 0;
    g_GL.Disable(GL_RASTERIZER_DISCARD);
    // The bindings used by the jobs are cleared so that later work does not pick up a skinning
    // buffer or vertex array.
    g_GL.BindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    g_GL.BindVertexArray(0);
    g_GL.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    g_GL.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
}

int GetQueuedTransformFeedbackJobCount()
{
    return Queue().pending;
}

namespace
{
// Empties the job queue and the program cache; the GL objects are deleted only when the context
// that made them still exists.
void ClearTransformFeedbackPrograms(bool deleteGLObjects)
{
    // Waiting jobs name programs that are about to go, so they are dropped without being run.
    Queue().jobs.clear();
    Queue().pending = 0;
    ProgramCache& cache = Programs();
    // A later entry may land at the address of an old one, so comparing pointers alone could take
    // it for the same program. The raised number makes each info build its vertex array anew.
    ++cache.generation;
    if (deleteGLObjects)
    {
        for (auto& [key, entry] : cache.entries)
        {
            g_GL.DeleteProgram(entry.program);
            g_GL.DeleteShader(entry.vertexShader);
        }
        if (cache.fragmentShader != 0)
            g_GL.DeleteShader(cache.fragmentShader);
    }
    cache.entries.clear();
    // Keys that failed get another attempt, as does the fragment shader.
    cache.failed.clear();
    cache.fragmentShader = 0;
    cache.fragmentFailed = false;
}
} // namespace

// Needs the context that made the programs to be current, since it deletes them in GL.
void DestroyTransformFeedbackPrograms()
{
    ClearTransformFeedbackPrograms(true);
}

// For a context that is already gone: the names are dropped without a GL call, because in a new
// context they could belong to other objects.
void ForgetTransformFeedbackPrograms()
{
    ClearTransformFeedbackPrograms(false);
}

// Counts linked programs only; failed keys are kept apart and not included.
size_t GetTransformFeedbackProgramCount()
{
    return Programs().entries.size();
}

// ---------------------------------------------------------------------------------------------
// The device's operations

GPUSkinningInfo* GfxDeviceGLES::CreateGPUSkinningInfo()
{
    // Null tells the caller that this device cannot skin on the GPU. An info that is returned
    // belongs to the caller, who gives it back through DeleteGPUSkinningInfo.
    if (!IsOpenGLES3() || !gGraphicsCaps.transformFeedbackSkinning)
        return nullptr;
    return new TransformFeedbackSkinningInfo(*this);
}

void GfxDeviceGLES::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    delete info;
}

// lastThisFrame becomes the flush that runs the whole queue. With a null info nothing happens, not
// even the flush. The cast relies on info coming from CreateGPUSkinningInfo, as it does in the two
// update calls below.
void GfxDeviceGLES::SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame)
{
    if (IsOpenGLES3() && info != nullptr)
        static_cast<TransformFeedbackSkinningInfo*>(info)->SkinOnGPU(lastThisFrame);
}

void GfxDeviceGLES::UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertices, const void* boneInfluences, bool dirty)
{
    if (IsOpenGLES3() && info != nullptr)
        static_cast<TransformFeedbackSkinningInfo*>(info)->UpdateSourceData(vertices, boneInfluences, dirty);
}

// poses holds 16 floats per bone, column by column, for at least boneCount bones.
void GfxDeviceGLES::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const float* poses)
{
    if (IsOpenGLES3() && info != nullptr)
        static_cast<TransformFeedbackSkinningInfo*>(info)->UpdateBonePoses(boneCount, poses);
}
