#pragma once
// TrailRenderer (class id 96, base Renderer, kind 6): a ribbon left behind a moving object, its
// width running from the start width at the object to the end width at the trail's oldest point,
// each point living "m_Time" seconds.
//
// Least form: the stored settings and the widths that scripts write; the trail records no points
// yet, so it stays invisible and draws nothing.
//
// Stored form: the Renderer fields, "m_Time", "m_StartWidth", "m_EndWidth" (float),
// "m_Autodestruct" (bool, aligned).
//
// Main thread only.

#include "Runtime/Meshes/Renderer.h"

class TrailRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()

    void Reset() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    // Written as they come (the script setters store them directly).
    float m_Time = 5.0f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    bool m_Autodestruct = false;
};
