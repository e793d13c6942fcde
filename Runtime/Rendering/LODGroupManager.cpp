/*
 * Turns the levels' screen heights and each group's world size into switching distances once, so
 * that the per-camera pass only compares numbers. The records sit densely in one array that
 * adding, removing and updating keep in step with the owners' indices, and ComputeLODMasks walks
 * it to write one mask and one fade per record. Perspective cameras compare squared distances,
 * orthographic ones compare the plain size term. The table itself is a single global object that
 * must be created before groups register.
 */
#include "Runtime/Rendering/LODGroupManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;
}

LODGroupManager::LODGroupManager() : m_Records(kMemRenderer)
{
    // Takes index 0, so the first group added gets index 1; removal and updates refuse index 0,
    // which keeps this record zero.
    m_Records.push_back(LODGroupRecord());
}

int LODGroupManager::AddLODGroup(LODGroup* owner, const LODGroupDescription& description, const Vector3f& worldReferencePoint, float worldSize)
{
    const int index = GetLODGroupCount();
    m_Records.push_back(LODGroupRecord());
    UpdateLODGroupParameters(index, owner, description, worldReferencePoint, worldSize);
    // UpdateLODGroupParameters leaves forceMask alone, so an update keeps a forced mask and only a
    // new record starts without one.
    m_Records[index].forceMask = 0;
    return index;
}

LODGroup* LODGroupManager::RemoveLODGroup(int index)
{
    const int last = GetLODGroupCount() - 1;
    if (index <= 0 || index > last)
    {
        ORVEL_ERROR("LODGroupManager: no LOD group record %d to remove (%d records)", index, last);
        return nullptr;
    }
    LODGroup* moved = nullptr;
    if (index != last)
    {
        // With records 1 to 4, removing 2 copies 4 into slot 2 and returns its owner, which must
        // then be told that its index is 2.
        m_Records[index] = m_Records[last];
        moved = m_Records[index].owner;
    }
    m_Records.pop_back();
    return moved;
}

void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup* owner, const LODGroupDescription& description, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index <= 0 || index >= GetLODGroupCount())
    {
        ORVEL_ERROR("LODGroupManager: no LOD group record %d to update (%d records)", index, GetLODGroupCount() - 1);
        return;
    }
    LODGroupRecord& record = m_Records[index];
    const int count =
        description.screenRelativeHeights != nullptr ? std::clamp(description.lodCount, 0, kMaximumLODLevels) : 0;
    record.worldReferencePoint = worldReferencePoint;
    record.owner = owner;
    record.lodCount = count;
    float maxDistance = 0.0f;
    for (int i = 0; i < kMaximumLODLevels; ++i)
    {
        // World size 1 and height 0.5 give distance 2. Slots past the count are zeroed, so an
        // update to fewer levels leaves no old distances.
        record.distances[i] = i < count ? worldSize / description.screenRelativeHeights[i] : 0.0f;
        if (i < count)
            maxDistance = std::max(maxDistance, record.distances[i]);
    }
    record.maxDistanceSqr = maxDistance * maxDistance;

    // The band is the distance between the first level's height and the height t below it. Once t
    // reaches that height the band would be infinite or negative: no cross-fade then.
    record.fadeDistance = 0.0f;
    const float transition = description.screenRelativeTransitionHeight;
    if (transition > 0.00001f && count > 0)
    {
        const float firstHeight = description.screenRelativeHeights[0];
        // World size 1, first height 0.5 and transition 0.1 give 1 / 0.4 - 1 / 0.5 = 0.5.
        if (transition < firstHeight)
            record.fadeDistance = worldSize / (firstHeight - transition) - worldSize / firstHeight;
    }
}

void LODGroupManager::UpdateLODGroupPosition(int index, const Vector3f& worldReferencePoint)
{
    if (index > 0 && index < GetLODGroupCount())
        m_Records[index].worldReferencePoint = worldReferencePoint;
}

void LODGroupManager::ComputeLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades) const
{
    float size;
    if (parameters.isOrthographic)
        size = 2.0f * parameters.orthoSize;
    else
    {
        // Degrees to half the angle in radians: 60 gives 0.5236, and the size term becomes 2 *
        // tan(0.5236) = 1.155.
        const float halfAngle = parameters.fieldOfView * static_cast<float>(M_PI) / 360.0f;
        size = static_cast<float>(2.0 * std::tan(static_cast<double>(halfAngle)));
    }
    size /= m_LODBias;

    masks[0] = 0;
    fades[0] = 0.0f;
    const int count = GetLODGroupCount();
    for (int r = 1; r < count; ++r)
    {
        const LODGroupRecord& record = m_Records[r];
        masks[r] = 0;
        fades[r] = 0.0f;
        // Tested before the level limit and the distances, so a forced mask overrides both.
        if (record.forceMask != 0)
        {
            masks[r] = static_cast<uint8_t>(record.forceMask);
            fades[r] = 1.0f;
            continue;
        }
        if (record.lodCount <= m_MaximumLODLevel)
            continue;

        float d;
        if (parameters.isOrthographic)
            d = size;
        else
        {
            // Squared on both sides, so rejecting a distant group takes no square root.
            d = size * size * SqrMagnitude(parameters.cameraPosition - record.worldReferencePoint);
            if (d > record.maxDistanceSqr)
                continue;
        }

        uint32_t bit = m_MaximumLODLevel < kMaximumLODLevels ? 1u << m_MaximumLODLevel : 0u;
        for (int i = m_MaximumLODLevel; i < record.lodCount; ++i, bit <<= 1)
        {
            const float distance = record.distances[i];
            const bool inside = parameters.isOrthographic ? d < distance : d < distance * distance;
            if (!inside)
                continue;
            // How far the group still is from the end of this level, in the units of distances;
            // above 0 because the level was found inside.
            const float x = parameters.isOrthographic ? distance - d : distance - std::sqrt(d);
            if (!parameters.isOrthographic && record.fadeDistance == 0.0f)
            {
                masks[r] = static_cast<uint8_t>(bit);
                fades[r] = 1.0f;
            }
            else if (x < record.fadeDistance)
            {
                // Distance 2, a band of 0.5 and a size term of 1.8 give x = 0.2: level 0 and level
                // 1 are both selected (mask 3) with fade 0.4.
                masks[r] = static_cast<uint8_t>(bit | (bit << 1));
                fades[r] = x / record.fadeDistance;
            }
            else
            {
                masks[r] = static_cast<uint8_t>(bit);
                fades[r] = 1.0f;
            }
            // The first level that fits is the finest one allowed, so coarser levels are not
            // looked at.
            break;
        }
    }
}

LODGroupManager* GetLODGroupManager() { return s_LODGroupManager; }

void CreateLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        s_LODGroupManager = new LODGroupManager();
}

void DestroyLODGroupManager()
{
    delete s_LODGroupManager;
    s_LODGroupManager = nullptr;
}
