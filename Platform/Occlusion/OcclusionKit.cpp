/*
 * Holds the process-wide pointer to the occlusion kit in use, together with a do-nothing kit that
 * it points to by default. Callers go through the pointer on each request, so installing another
 * kit takes effect at the next GetOcclusionKit call. The pointer is never null, which spares
 * callers a test.
 */
#include "Platform/Occlusion/OcclusionKit.h"

namespace
{
// No occlusion culling: no data is ever loaded, so nothing else is ever asked of it; the rest
// answers as a kit with nothing to say would (queries fail, boxes are visible).
class NullOcclusionKit final : public OcclusionKit
{
public:
    OcclusionData* LoadOcclusionData(const uint8_t*, size_t) override { return nullptr; }
    // Non-zero, so data is never reported as usable.
    int GetOcclusionDataStatus(const OcclusionData*) const override { return 1; }
    const uint8_t* GetOcclusionDataBytes(const OcclusionData*) const override { return nullptr; }
    size_t GetOcclusionDataSize(const OcclusionData*) const override { return 0; }
    void ReleaseOcclusionData(OcclusionData*) override {}
    int GetObjectCount(const OcclusionData*) const override { return 0; }
    int GetObjectUserIndex(const OcclusionData*, int) const override { return -1; }
    int GetClusterCount(const OcclusionData*) const override { return 0; }
    OcclusionQuery* CreateQuery() override { return nullptr; }
    void ReleaseQuery(OcclusionQuery*) override {}
    OcclusionBuffer* CreateBuffer() override { return nullptr; }
    void ReleaseBuffer(OcclusionBuffer*) override {}
    int QueryPortalVisibility(OcclusionQuery*, const OcclusionData*, uint32_t, OcclusionVisibility&, const OcclusionCamera&) override
    {
        return kOcclusionQueryFailed;
    }
    bool IsBoxVisible(const OcclusionBuffer*, const OcclusionBox&) const override { return true; }
    int QueryShadowCasters(OcclusionQuery*, const OcclusionData*, const OcclusionVisibility&, OcclusionShadowCasterQuery&) override
    {
        return kOcclusionQueryFailed;
    }
};

NullOcclusionKit s_NullKit;
OcclusionKit* s_Kit = &s_NullKit;
} // namespace

OcclusionKit& GetOcclusionKit() { return *s_Kit; }

// Only the pointer is stored: the previous kit is not deleted, and objects it made must still go
// back to it.
void SetOcclusionKit(OcclusionKit* kit) { s_Kit = kit != nullptr ? kit : &s_NullKit; }

OcclusionKit& GetNullOcclusionKit() { return s_NullKit; }
