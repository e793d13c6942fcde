// Fuzzes the reads of the player settings and the quality settings from "mainData": the first
// byte picks the class, the rest is the stored form of one object. Whatever the bytes say, the
// read must stay inside the stream and the woken object must hold only values in range (a level
// list of at least one level, the current index inside it, every level's fields clamped), and its
// write must read back to the same values.
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
// Each input goes through the same path: the entry point strips the class byte, makes sure the
// runtime is up, and hands the remaining bytes to the routine for the chosen class. That routine
// reads them into one object, checks it, writes it out and reads the result into a second object
// to compare. Classes must be registered and initialized before an object is produced, so the
// start-up comes first. Both objects are destroyed at the end, since the process lives on across
// inputs.
void StartOnce()
{
    // The static's initializer runs on the first call only, so later inputs reuse the started
    // runtime. Inside it, both classes are registered before InitializeAllClasses.
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        RegisterClassCallbacks(PlayerSettings::kClassID, &PlayerSettings::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        return true;
    }();
    (void)s_Started;
}

template <class T>
T* Make()
{
    // The unchecked cast relies on the class ID and the target type both coming from T. The caller
    // must destroy the object.
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
    // Waking belongs to the read under test: callers check the object only after this step.
    object.AwakeAfterLoad(kAwakeReadOnMainThread);
}

dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    // Finishes the writer before the bytes are handed back.
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Both ends count as inside: with 0 and 2, the value 2 passes and 3 fails.
bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

void CheckLevel(const QualitySetting& l)
{
    FuzzCheck(l.pixelLightCount >= 0);
    FuzzCheck(InRange(l.shadows, 0, 2) && InRange(l.shadowResolution, 0, 3) && InRange(l.shadowProjection, 0, 1));
    // A range test would let 3 through, so the permitted counts are compared one by one.
    FuzzCheck(l.shadowCascades == 1 || l.shadowCascades == 2 || l.shadowCascades == 4);
    FuzzCheck(l.blendWeights == 1 || l.blendWeights == 2 || l.blendWeights == 4);
    FuzzCheck(l.antiAliasing == 0 || l.antiAliasing == 2 || l.antiAliasing == 4 || l.antiAliasing == 8);
    // A NaN fails here too, because every ordered comparison with it is false.
    FuzzCheck(l.shadowDistance >= 0.0F && l.lodBias >= 0.0F);
    FuzzCheck(InRange(l.textureQuality, 0, 10) && InRange(l.anisotropicTextures, 0, 3));
    FuzzCheck(InRange(l.vSyncCount, 0, 2) && InRange(l.maximumLODLevel, 0, 7));
}

void CheckQuality(const QualitySettings& settings)
{
    FuzzCheck(!settings.GetQualitySettings().empty());
    // Three levels allow indices 0 to 2. An empty list would make the upper bound -1, which no
    // index could meet.
    FuzzCheck(InRange(settings.GetCurrentIndex(), 0, static_cast<int32_t>(settings.GetQualitySettings().size()) - 1));
    for (const QualitySetting& level : settings.GetQualitySettings())
        CheckLevel(level);
}

void FuzzQuality(const dynamic_array<uint8_t>& bytes)
{
    QualitySettings* first = Make<QualitySettings>();
    Read(*first, bytes);
    CheckQuality(*first);
    QualitySettings* second = Make<QualitySettings>();
    // The temporary from Write lives until this whole statement ends, so the reference stays valid
    // throughout Read.
    Read(*second, Write(*first));
    CheckQuality(*second);
    FuzzCheck(second->GetCurrentIndex() == first->GetCurrentIndex());
    // Compared ahead of the loop, which indexes the second list by the first one's size.
    FuzzCheck(second->GetQualitySettings().size() == first->GetQualitySettings().size());
    for (size_t i = 0; i < first->GetQualitySettings().size(); ++i)
        FuzzCheck(second->GetQualitySettings()[i].name == first->GetQualitySettings()[i].name);
    Object::DestroySingleObject(first);
    Object::DestroySingleObject(second);
}

void FuzzPlayer(const dynamic_array<uint8_t>& bytes)
{
    PlayerSettings* first = Make<PlayerSettings>();
    Read(*first, bytes);
    FuzzCheck(InRange(first->GetRenderingPath(), 0, 2) && InRange(first->GetDesiredColorSpace(), 0, 1));
    PlayerSettings* second = Make<PlayerSettings>();
    Read(*second, Write(*first));
    FuzzCheck(second->m_CompanyName == first->m_CompanyName && second->m_ProductName == first->m_ProductName);
    FuzzCheck(second->m_IPhoneBundleIdentifier == first->m_IPhoneBundleIdentifier);
    FuzzCheck(second->GetRenderingPath() == first->GetRenderingPath());
    FuzzCheck(second->m_DefaultScreenWidth == first->m_DefaultScreenWidth);
    Object::DestroySingleObject(first);
    Object::DestroySingleObject(second);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no class to pick, and data + 1 would point past the end.
    if (size == 0)
        return 0;
    StartOnce();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A one-byte input leaves this empty, so the read also runs on no stored bytes.
    bytes.assign(data + 1, data + size);
    // Only the lowest bit counts: 3 picks the quality settings, 2 the player settings.
    if ((data[0] & 1) != 0)
        FuzzQuality(bytes);
    else
        FuzzPlayer(bytes);
    return 0;
}
