#pragma once
// AssetBundleCreateOperation: the operation behind a script's bundle creation request. It holds a
// reference (instance id) to the bundle it made, 0 while there is none or when the creation
// failed, and whether the bundle's script and class hashes are to be compared when it integrates
// (AssetBundle::CheckCompatibility); scripts may switch the comparison off before that.
//
// Created with plain new holding its creator's reference (AsyncOperation.h). Main thread only.

#include <atomic>

#include "Runtime/Serialization/AsyncOperation.h"

class AssetBundleCreateOperation : public AsyncOperation
{
public:
    AssetBundleCreateOperation() = default;

    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() override { return IsDone() ? 1.0f : 0.0f; }

    // Ends the operation with the bundle made (0 for none).
    void Complete(int assetBundleInstanceID)
    {
        m_AssetBundleInstanceID = assetBundleInstanceID;
        m_Done.store(true, std::memory_order_release);
    }
    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }

    bool GetCheckCompatibility() const { return m_CheckCompatibility; }
    void DisableCompatibilityChecks() { m_CheckCompatibility = false; }

protected:
    ~AssetBundleCreateOperation() override = default;

private:
    int m_AssetBundleInstanceID = 0;
    bool m_CheckCompatibility = true;
    std::atomic<bool> m_Done {false};
};
