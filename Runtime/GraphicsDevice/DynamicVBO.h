#pragma once
// DynamicVBO: the device's streaming buffer for geometry made on the fly (immediate shapes,
// dynamic batches, particles). The streaming implementations derive from it; this base is what
// the device-wide code needs: the lost-context re-creation. A base object itself holds nothing
// and draws nothing: GfxDevice::GetDynamicVBO answers it on a device without streaming buffers.

class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Re-creates the API buffers after a lost context.
    virtual void Recreate() {}
};
