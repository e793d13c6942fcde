// Fuzzes the build settings' read from "mainData": the input is the stored form of one
// BuildSettings object. Whatever the bytes say, the read must stay inside the stream, the object
// must come out usable (a level list of at least one level with a data file each, a class-hash
// table in ascending class id order without repeats) and write back to a form that reads again
// to the same settings.
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
void StartOnce()
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        RegisterClassCallbacks(BuildSettings::kClassID, &BuildSettings::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        return true;
    }();
    (void)s_Started;
}

BuildSettings* Make()
{
    return static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

void Read(BuildSettings& settings, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    settings.RunTransfer(transfer);
    transfer.GetCachedReader().End();
    settings.AwakeAfterLoad(kAwakeReadOnMainThread);
}

dynamic_array<uint8_t> Write(BuildSettings& settings)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    settings.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

void CheckUsable(const BuildSettings& settings)
{
    FuzzCheck(settings.GetLevelCount() >= 1);
    FuzzCheck(settings.GetLevelDataPaths().size() == settings.GetLevels().size());
    FuzzCheck(settings.GetLevelDataPath(0) == "mainData");
    for (int i = 0; i < settings.GetLevelCount(); ++i)
        FuzzCheck(settings.GetLevelIndex(settings.GetLevelName(i)) <= i);
    const BuildSettings::ClassHashes& hashes = settings.GetClassHashes();
    for (size_t i = 1; i < hashes.size(); ++i)
        FuzzCheck(hashes[i - 1].first < hashes[i].first);
    for (const auto& entry : hashes)
        FuzzCheck(settings.GetClassHash(entry.first) == entry.second);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);

    BuildSettings* first = Make();
    Read(*first, bytes);
    CheckUsable(*first);

    BuildSettings* second = Make();
    Read(*second, Write(*first));
    CheckUsable(*second);
    FuzzCheck(second->GetLevels() == first->GetLevels());
    FuzzCheck(second->GetClassHashes() == first->GetClassHashes());
    FuzzCheck(second->GetVersion() == first->GetVersion());
    FuzzCheck(second->GetVersionNumber() == first->GetVersionNumber());
    FuzzCheck(second->GetUsesOnMouseEvents() == first->GetUsesOnMouseEvents());

    Object::DestroySingleObject(first);
    Object::DestroySingleObject(second);
    return 0;
}
