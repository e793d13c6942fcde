#pragma once
// LODGroupManager: the table of the enabled LOD groups that camera culling reads. Record 0 is
// reserved (all zero) and never selected: a renderer of a disabled group points at it and is
// therefore never drawn. Real groups occupy records 1..count-1; removing one moves the last record
// into the freed slot, and the caller tells the moved group its new index.
//
// Per camera, ComputeLODMasks gives one mask byte and one fade value per record: the mask holds
// the LOD levels of the group that may be drawn (0: none), the fade how far the group is into a
// cross-fade between two levels (1: not fading).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

class LODGroup;

// The most levels a group has.
constexpr int kMaximumLODLevels = 8;

// What LOD selection reads of a camera.
struct LODParameters
{
    Vector3f cameraPosition;
    // Vertical, in degrees.
    float fieldOfView = 60.0f;
    float orthoSize = 5.0f;
    // The camera's pixel height (not used by the selection).
    int cameraPixelHeight = 0;
    bool isOrthographic = false;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    // Beyond the square root of this, nothing of the group is drawn (perspective cameras).
    float maxDistanceSqr = 0.0f;
    // Level i is used while the camera's size term is below distances[i].
    float distances[kMaximumLODLevels] = {};
    int lodCount = 0;
    // The width of the cross-fade band in the distance's units; 0: no cross-fade.
    float fadeDistance = 0.0f;
    LODGroup* owner = nullptr;
    // When not 0, the mask selected with fade 1 whatever the camera.
    int forceMask = 0;
};

// What a group's record is computed from.
struct LODGroupDescription
{
    // Screen-relative heights of the levels, finest first; lodCount entries (at most 8 are read).
    const float* screenRelativeHeights = nullptr;
    int lodCount = 0;
    // The cross-fade band below the first level's height; 0 or less: no cross-fade.
    float screenRelativeTransitionHeight = 0.0f;
};

class LODGroupManager
{
public:
    LODGroupManager();

    // Appends a record for the group, fills it (UpdateLODGroupParameters) and returns its index.
    int AddLODGroup(LODGroup* owner, const LODGroupDescription& description, const Vector3f& worldReferencePoint, float worldSize);
    // Moves the last record into slot index and drops the last one; returns the owner of the moved
    // record (whose index is now index), or null when the removed record was the last. Indices
    // that name no real record are refused with an error (null).
    LODGroup* RemoveLODGroup(int index);
    // Distance of level i = worldSize / height i; the fade band from the transition height (0 when
    // it is not above 0.00001 or reaches the first level's height). Indices that name no real
    // record are refused with an error.
    void UpdateLODGroupParameters(int index, LODGroup* owner, const LODGroupDescription& description, const Vector3f& worldReferencePoint, float worldSize);
    // A move without a scale change: only the reference point.
    void UpdateLODGroupPosition(int index, const Vector3f& worldReferencePoint);

    // One mask byte and one fade per record (GetLODGroupCount entries each).
    void ComputeLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades) const;

    // The record count, the reserved record 0 included.
    int GetLODGroupCount() const { return static_cast<int>(m_Records.size()); }
    const LODGroupRecord& GetRecord(int index) const { return m_Records[index]; }

    // Divides the camera's size term: above 1 keeps finer levels longer.
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    // The finest level that may be selected; a group with no level at or above it draws nothing.
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    // A negative level is taken as 0.
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level > 0 ? level : 0; }

private:
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

// The table; null before CreateLODGroupManager and after DestroyLODGroupManager (the LOD group
// class's set-up and clean-up).
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
