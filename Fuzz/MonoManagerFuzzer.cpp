// Fuzzes the script manager's read from "mainData": the input is the stored form of one MonoManager
// (the set of script references, then the module names). Whatever the bytes say, the read must stay
// inside the stream, a module name that is not a plain file name must never be offered for loading
// (the names become paths under the data folder's "Managed" folder), and the manager must write back
// to a form that reads again to the same scripts and names. The managed runtime is not started: the
// read and the path decisions need none of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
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
        RegisterClassCallbacks(MonoManager::kClassID, &MonoManager::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        return true;
    }();
    (void)s_Started;
}

MonoManager* Make()
{
    return static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

void Read(MonoManager& manager, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    manager.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

dynamic_array<uint8_t> Write(MonoManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    manager.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void CheckModuleMask(const MonoManager& manager)
{
    const MonoManager::AssemblyMask mask = manager.GetAvailableDllAssemblyMask();
    FuzzCheck(mask.size() == manager.GetAssemblyNames().size());
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (i == MonoManager::kEditorAssemblyIndex)
            FuzzCheck(!mask[i]);
        else if (i >= static_cast<size_t>(MonoManager::kFirstScriptAssemblyIndex) && mask[i])
            FuzzCheck(IsPlainFileName(manager.GetAssemblyNames()[i]));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);

    MonoManager* first = Make();
    Read(*first, bytes);
    CheckModuleMask(*first);

    MonoManager* second = Make();
    second->GetScripts().insert(PPtr<MonoScript>(2));
    Read(*second, Write(*first));
    FuzzCheck(second->GetScripts() == first->GetScripts());
    FuzzCheck(second->GetAssemblyNames() == first->GetAssemblyNames());

    Object::DestroySingleObject(second);
    Object::DestroySingleObject(first);
    return 0;
}
