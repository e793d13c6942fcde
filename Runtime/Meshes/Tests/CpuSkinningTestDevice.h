#pragma once
// The null device with the engine's CPU skinning pass, for tests that skin meshes through the
// renderers: its buffers keep a CPU copy of their streams, so that the pass can map stream 0.

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/GraphicsDevice/VBO.h"

// A buffer with a CPU copy of its streams.
class CpuSkinningTargetVBO : public BufferedVBO
{
public:
    void UpdateVertexData(const VertexBufferData& buffer) override
    {
        VBO::UpdateVertexData(buffer);
        PackVertexData(buffer, kPackAll);
    }
};

class CpuSkinningTestDevice : public GfxNullDevice
{
public:
    VBO* CreateVBO() override { return new CpuSkinningTargetVBO(); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    void BeginSkinning(int expected) override { m_Pass.Begin(expected); }
    bool SkinMesh(const SkinningWorkItem& item, VBO* vbo) override { return m_Pass.SkinMesh(item, vbo); }
    void EndSkinning() override { m_Pass.End(); }

private:
    CpuSkinningPass m_Pass;
};
