// Fuzzes the read of script fields: the input's first byte picks a test script class (values of
// every kind, nested classes and structs, a self-nesting class, callbacks, arrays and lists, GUI
// style fields, arrays and lists), the rest is the field stream read into a fresh instance.
// Whatever the bytes say, the read must stay inside the stream and leave an instance that writes a
// stream which reads back to the same stream (so every value the read stored is one the write
// understands).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Fuzz/MonoFuzzSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
const char* const kClasses[] = {"ValueFields", "NestedHolder", "ChainHolder", "Callbacks", "Selection", "DerivedScript",
                                "StyleFields"};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

std::vector<ScriptingClass*>& Classes()
{
    static std::vector<ScriptingClass*> s_Classes;
    return s_Classes;
}

void StartOnce()
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        FuzzCheck(InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_FUZZ_MANAGED_FOLDER), kDefaultRuntimeConfigFolder));
        RegisterMonoScriptingBridge();
        StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterMonoServices});
        SetBaseFolder(ParentDirectory(ORVEL_FUZZ_MANAGED_FOLDER));
        auto* manager =
            static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelFieldTests.dll"});
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
        FuzzCheck(manager->GetLastReloadResult() == 0);
        for (const char* name : kClasses)
        {
            ScriptingClass* klass = manager->GetMonoClass(name, "FieldTests", "OrvelFieldTests.dll");
            FuzzCheck(klass != nullptr);
            Classes().push_back(klass);
        }
        return true;
    }();
    (void)s_Started;
}

// Reads; whether the reader stayed inside the data.
bool Read(MonoObject* object, ScriptingClass* klass, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(transfer, object, klass, nullptr);
    const bool inside = !transfer.GetCachedReader().IsOutOfBounds();
    FuzzCheck(transfer.GetCachedReader().End() <= bytes.size());
    return inside;
}

dynamic_array<uint8_t> Write(MonoObject* object, ScriptingClass* klass)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFields(transfer, object, klass, nullptr);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size == 0)
        return 0;
    ScriptingClass* klass = Classes()[data[0] % kClassCount];
    dynamic_array<uint8_t> input(kMemTempAlloc);
    for (size_t i = 1; i < size; ++i)
        input.push_back(data[i]);

    MonoObject* object = mono_object_new(mono_domain_get(), ToMonoClass(klass));
    mono_runtime_object_init(object);
    Read(object, klass, input);

    // What the read left is a valid instance: its stream reads back to itself.
    const dynamic_array<uint8_t> first = Write(object, klass);
    MonoObject* copy = mono_object_new(mono_domain_get(), ToMonoClass(klass));
    mono_runtime_object_init(copy);
    FuzzCheck(Read(copy, klass, first));
    const dynamic_array<uint8_t> second = Write(copy, klass);
    FuzzCheck(first.size() == second.size());
    for (size_t i = 0; i < first.size(); ++i)
        FuzzCheck(first[i] == second[i]);
    return 0;
}
