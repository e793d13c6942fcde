#pragma once
// LODGroup (class id 205, base Component): groups renderers into up to 8 levels of detail, finest
// first. Each level lists its renderers and the screen-relative height above which it is drawn.
// While its game object is active the group is registered: enabled, it owns a record of the LOD
// group table (LODGroupManager.h), from which culling selects the levels to draw per camera;
// disabled, it owns none and its renderers point at the reserved record 0, which is never
// selected, so they are not drawn at all.
//
// Registering claims the listed renderers: each renderer belongs to at most one group (the first
// that claims it; a second one is warned about and changes nothing), and its scene node carries
// the group's table index and the mask of the levels that list it. A renderer refreshing its node
// asks its group for both (GetLODGroupIndexAndMask).
//
// The renderers are Renderer components (class 25), which live above this library: the group
// refers to them as objects and works on their BaseRenderer part.
//
// Stored form, after the Component fields: "m_LocalReferencePoint" (Vector3f), "m_Size" (float),
// "m_ScreenRelativeTransitionHeight" (float), "m_LODs" (vector of "LOD": "screenRelativeHeight"
// float, then "renderers", a vector of "LODRenderer" holding "renderer", a PPtr<Renderer>),
// "m_Enabled" (bool, one byte, no alignment after it).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"

class BaseRenderer;
struct LODGroupDescription;

// One renderer of a level.
struct LODRenderer
{
    // A Renderer component.
    PPtr<Object> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One level of detail.
struct LOD
{
    // The level is drawn while the group's screen height is above this (0..1).
    float screenRelativeHeight = 0.0f;
    dynamic_array<LODRenderer> renderers;

    LOD() = default;
    static const char* GetTypeString() { return "LOD"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LODGroup : public Component
{
public:
    DECLARE_OBJECT_CLASS(LODGroup, Component)
    // At most this many levels are kept (CheckConsistency cuts the rest).
    static constexpr int kMaximumLODs = 8;

    LODGroup(MemoryLabel label, ObjectCreationMode mode);
    // Normally unregistered already (deactivated before destruction); a group freed while still
    // registered unregisters, so that neither the table nor a renderer keeps its address.
    ~LODGroup() override;

    DECLARE_OBJECT_SERIALIZE()

    // Reference point (0,0,0), size 1, no cross-fade, no levels.
    void Reset() override;
    // A group added from code gets three empty levels at heights 0.6, 0.3 and 0.1.
    void ResetFittedToObject() override;
    // The component checks, then the levels cut to kMaximumLODs.
    void CheckConsistency() override;
    // Unregisters, then registers when the game object is active in the hierarchy.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;

    // Enabled: appends a table record. Disabled: index 0. Then claims the renderers level by level.
    void Register();
    // Releases the claimed renderers (their nodes back to no LOD), removes the record (the table's
    // last group takes over its index) and leaves the index at -1. Nothing when not registered.
    void Unregister();
    bool IsRegistered() const { return m_LODGroupIndex != -1; }
    // The "OnTransformChanged" handler: a scale change (bit 8) recomputes the whole record, any
    // other change only its world reference point.
    void OnTransformChanged(int changeMask);

    // The group's table index, and the OR of 1 << i over every level i that lists the renderer
    // with this instance id (0 when none does).
    void GetLODGroupIndexAndMask(int rendererInstanceID, uint32_t& outIndex, uint32_t& outMask) const;
    // -1 unregistered, 0 registered while disabled, else the table record's index.
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    // The table moved this group's record to index: the stored index and the claimed renderers'
    // nodes follow.
    void SetLODGroupIndex(int index);

    // The renderers this group claimed when it registered.
    const dynamic_array<BaseRenderer*>& GetCachedRenderers() const { return m_CachedRenderers; }
    // A claimed renderer going away: swapped with the last entry and dropped.
    void RemoveFromCachedRenderers(BaseRenderer* renderer);

    // The reference point transformed to world space; the local point without a transform.
    Vector3f GetWorldReferencePoint() const;
    // The largest absolute component of the lossy world scale times the size.
    float GetWorldSize() const;

    // Changing a field of a registered group takes effect at its next registration.
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }
    dynamic_array<LOD>& GetLODs() { return m_LODs; }

    // Creates the LOD group table and registers the "OnTransformChanged" handler; the clean-up
    // destroys the table.
    static void InitializeClass();
    static void CleanupClass();
    // The quality level's LOD settings hook (QualitySettingsHooks::setLODSettings, keeping the
    // other subsystems' entries), applied at once when the quality settings exist; entered and
    // taken out by the rendering module's registration (RenderingRegistration.h).
    static void InstallQualitySettingsHooks();
    static void RemoveQualitySettingsHooks();

private:
    // What the table record is computed from; heights receives the levels' heights.
    LODGroupDescription MakeDescription(float (&heights)[kMaximumLODs]) const;
    // Recomputes the record (registered and enabled only).
    void UpdateRecord();

    Vector3f m_LocalReferencePoint;
    float m_Size = 1.0f;
    dynamic_array<LOD> m_LODs;
    int32_t m_LODGroupIndex = -1;
    bool m_Enabled = true;
    float m_ScreenRelativeTransitionHeight = 0.0f;
    dynamic_array<BaseRenderer*> m_CachedRenderers;
};
