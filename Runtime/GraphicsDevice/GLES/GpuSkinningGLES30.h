#pragma once
// Transform-feedback skinning on the OpenGL ES 3.0 device: a vertex shader generated for the mesh's
// layout reads each source vertex with its bone indices and weights, blends the bone matrices and
// writes the skinned position, normal and tangent through transform feedback into stream 0 of the
// destination GLES3VBO, with rasterisation discarded.
//
// Per renderer: set the layout (GPUSkinningInfo), UpdateSourceData when the mesh changed, then each
// frame UpdateBonePoses and SkinOnGPU; the last SkinOnGPU of the frame (flush set) runs every
// queued job, batched by program. Bone matrices reach the shader by one of three methods chosen by
// the bone count (rounded up to a multiple of 8) and the device limits: a uniform array, a pooled
// uniform buffer, or one of three rotating RGBA32F textures (3 texels per bone).
//
// Programs are cached process-wide by (channels, bones per vertex, method, bone count) until
// DestroyTransformFeedbackPrograms (device destruction). A program that does not compile or link
// is reported once and its infos skin nothing. Main thread only.

#include "Runtime/GraphicsDevice/GPUSkinningInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class DataBufferGLES30;
class GfxDeviceGLES;

enum TFMethodKind : int32_t
{
    kTFMethodUniformArray = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

// How bone matrices reach the shader: three vec4 rows per bone.
class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    // Where to write floatCount floats (12 per bone); valid until EndUpdate.
    virtual float* BeginUpdate(int floatCount) = 0;
    virtual void EndUpdate() = 0;
    // Hands the matrices to the bound program: location is the uniform location of "bones" (the
    // uniform array), unused otherwise.
    virtual void Bind(int location) = 0;
    virtual void Unbind() = 0;
    virtual bool CanHandle(int boneCount) const = 0;

    int GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

class UniformTFMethod final : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kTFMethodUniformArray) {}
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override {}
    void Bind(int location) override;
    void Unbind() override {}
    bool CanHandle(int boneCount) const override;
    static bool CanHandleBones(int boneCount);

private:
    std::vector<float> m_Values;
};

class UniformBufferTFMethod final : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer) {}
    ~UniformBufferTFMethod() override;
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override;
    void Bind(int location) override;
    void Unbind() override;
    bool CanHandle(int boneCount) const override;
    static bool CanHandleBones(int boneCount);

private:
    DataBufferGLES30* m_Buffer = nullptr;
    int m_Size = 0;
    bool m_Mapped = false;
};

class TextureTFMethod final : public TFMethod
{
public:
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* BeginUpdate(int floatCount) override;
    void EndUpdate() override;
    void Bind(int location) override;
    void Unbind() override;
    bool CanHandle(int boneCount) const override;
    static bool CanHandleBones(int boneCount);

    int GetCurrentTexture() const { return m_Current; }

private:
    unsigned m_Textures[3] = {};
    int m_Current = 0;
    int m_RowsRequested = 0;
    int m_RowsAllocated[3] = {};
};

class TransformFeedbackSkinningInfo final : public GPUSkinningInfo
{
public:
    explicit TransformFeedbackSkinningInfo(GfxDeviceGLES& device);
    // Deletes the source buffer, vertex array and transform-feedback object, the method, and
    // takes the info's jobs out of the queue.
    ~TransformFeedbackSkinningInfo() override;

    // A change of layout rebuilds the vertex array (and chooses the program) at the next update.
    void SetChannelMask(uint32_t mask) override;
    void SetSourceStride(int stride) override;
    void SetBonesPerVertex(int bones) override;

    // vertices: vertex count × stride bytes; skinData: per vertex an int32_t index (1 bone),
    // {2 weights, 2 indices} (2) or {4 weights, 4 indices} (4). Uploaded when the source buffer was
    // made or grown, or dirty is set.
    virtual void UpdateSourceData(const void* vertices, const void* skinData, bool dirty);
    // matrices: boneCount column-major 4x4 matrices.
    virtual void UpdateBonePoses(int boneCount, const float* matrices);
    // Queues the job; with flush set runs the queue. Returns the jobs still queued.
    virtual int SkinOnGPU(bool flush);

    // Inspection (tests).
    int GetBoneCount() const { return m_BoneCount; }
    const TFMethod* GetMethod() const { return m_Method; }
    unsigned GetVertexArray() const { return m_VertexArray; }
    unsigned GetSourceBuffer() const { return m_SourceBuffer; }
    unsigned GetProgram() const;
    int GetWordsPerVertex() const;

private:
    bool EnsureSourceBuffer();
    void WriteBonePoses(int boneCount, const float* matrices);
    void GetOrCreateSkinningProgram();
    void DeleteVertexArray();

    GfxDeviceGLES& m_Device;
    unsigned m_SourceBuffer = 0;
    int m_SourceCapacity = 0;
    TFMethod* m_Method = nullptr;
    int m_BoneCount = 0;
    unsigned m_VertexArray = 0;
    unsigned m_TransformFeedback = 0;
    const void* m_ProgramEntry = nullptr;
    uint32_t m_ProgramGeneration = 0; // the cache's generation the entry belongs to

    friend void RunQueuedTransformFeedback();
};

// The vertex shader text of a key.
std::string GetTransformFeedbackVertexShaderText(uint32_t channelMask, int bonesPerVertex, int methodKind, int boneCount);
// The varyings captured, in order.
std::vector<std::string> GetTransformFeedbackVaryings(uint32_t channelMask);

// Runs and empties the job queue (SkinOnGPU with flush does this).
void RunQueuedTransformFeedback();
int GetQueuedTransformFeedbackJobCount();
// Deletes every cached program and shader and drops the queued jobs (device destruction); infos
// made before build their programs again on their next update.
void DestroyTransformFeedbackPrograms();
// The same after the context was lost: the cached names are dropped, never deleted (in the new
// context they may name other objects); the programs are made again on their next use.
void ForgetTransformFeedbackPrograms();
size_t GetTransformFeedbackProgramCount();
