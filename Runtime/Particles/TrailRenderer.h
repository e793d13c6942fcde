#pragma once
// TrailRenderer (class id 96, base Renderer, kind 6): a ribbon left behind a moving object. Once a
// frame (UpdateInScene) it records the transform's position when the transform moved farther
// than "m_MinVertexDistance" from the last recorded point, and forgets the points older than
// "m_Time" seconds of game time; it draws the points (the newest replaced by the object's current
// position, so the head sits at the object) as a camera-facing triangle strip (TrailStrip.h), its
// width running from "m_StartWidth" at the object to "m_EndWidth" at the oldest point, its colour
// through the five "m_Colors". With "m_Autodestruct", once the trail has had two points and has
// shrunk to one or none while the world plays, the game object is destroyed.
//
// Stored form: the Renderer fields, "m_Time", "m_StartWidth", "m_EndWidth" (float),
// "m_Colors" ("Gradient": "m_Color[0]" .. "m_Color[4]", "ColorRGBA"), "m_MinVertexDistance"
// (float), "m_Autodestruct" (bool, aligned).
//
// Main thread only.

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Particles/TrailStrip.h"

class TrailRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()

    void Reset() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void UpdateInScene() override;
    void UpdateTransformInfo() override;

    // The "OnTransformChanged" handler: the renderer's own handling, then a point may be recorded.
    void OnTransformChanged();
    static void InitializeClass();

    const TrailPoints& GetPoints() const { return m_Points; }
    const MinMaxAABB& GetTrailBounds() const { return m_TrailBounds; }
    bool HadTrail() const { return m_HadTrail; }

    // Written as they come (the script setters store them directly).
    float m_Time = 5.0f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    ColorRGBA32 m_Colors[kTrailColorCount];
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;

private:
    float HalfWidth() const;

    TrailPoints m_Points;
    bool m_TransformChanged = true;
    bool m_HadTrail = false;
    MinMaxAABB m_TrailBounds {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
};
