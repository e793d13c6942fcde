#include "Runtime/Particles/TrailRenderer.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTrail)
{
    SetVisible(false);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_StartWidth = 1.0f;
    m_EndWidth = 1.0f;
    m_Autodestruct = false;
}

// No points are recorded yet: nothing to draw.
void TrailRenderer::Render(int, const VertexChannelBindings&) {}

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(m_StartWidth, "m_StartWidth");
    transfer.Transfer(m_EndWidth, "m_EndWidth");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

void TrailRenderer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(TrailRenderer), &ProduceObjectOfClass<TrailRenderer>,
                              false);
}

void TrailRenderer::RegisterClassID() { RegisterClassCallbacks(kClassID, &TrailRenderer::RegisterClass, nullptr, nullptr, nullptr); }
