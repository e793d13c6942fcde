#pragma once
// The world of the array, list and reference field tests: the object model's classes, the script
// behaviour class (whose set-up registers the script-field serialization), and a MonoManager whose
// reload has loaded the engine module, the test scripts ("OrvelScriptArrayTests.dll", namespace
// ScriptArrayTests) and the game's module. Made once per process (the reload runs once).
//
// The field holders are plain managed objects of the test classes (no engine object behind them):
// the passes run the script-field commands of their class on them directly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Mono/Tests/GameScriptClasses.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline constexpr const char* kArrayTestsModule = "OrvelScriptArrayTests.dll";
inline constexpr const char* kArrayTestsNamespace = "ScriptArrayTests";

inline MonoManager*& ArrayTestManager()
{
    static MonoManager* s_Manager = nullptr;
    return s_Manager;
}

inline void EnsureScriptArrayTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterMonoServices});
    RegisterMonoScriptingBridge();
    RegisterMonoBehaviourBridgeEntries();

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kArrayTestsModule, kGameBaseScriptAssemblyName, kGameScriptAssemblyName});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        ArrayTestManager() = manager;
}

inline ScriptingClass* GetArrayTestClass(const char* className)
{
    return ArrayTestManager() != nullptr ? ArrayTestManager()->GetMonoClass(className, kArrayTestsNamespace, kArrayTestsModule)
                                         : nullptr;
}

// A new object of the class with its constructor run (field initialisers included).
inline ScriptingObjectPtr NewConstructed(ScriptingClass* klass)
{
    ScriptingObjectPtr object = ScriptingInstantiateObject(klass);
    RunDefaultConstructorLogged(object);
    return object;
}

// The instance's script fields written by the write pass.
inline dynamic_array<uint8_t> WriteScriptFields(ScriptingObjectPtr instance, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFields(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads the bytes into the instance's script fields; whether the read stayed sound (no corrupt
// count, nothing read past the end). *consumed receives the bytes read.
inline bool ReadScriptFields(ScriptingObjectPtr instance, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0,
                             size_t* consumed = nullptr)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
    const bool sound = !transfer.GetCachedReader().IsOutOfBounds();
    const size_t end = transfer.GetCachedReader().End();
    if (consumed != nullptr)
        *consumed = end;
    return sound;
}

inline MonoClassField* FieldNamed(ScriptingObjectPtr object, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(static_cast<MonoObject*>(object)), name);
}

// The reference a field of the object holds.
inline ScriptingObjectPtr GetReferenceField(ScriptingObjectPtr object, const char* name)
{
    MonoObject* value = nullptr;
    mono_field_get_value(static_cast<MonoObject*>(object), FieldNamed(object, name), &value);
    return value;
}

inline void SetReferenceField(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value)
{
    mono_field_set_value(static_cast<MonoObject*>(object), FieldNamed(object, name), value);
}

inline MonoArray* GetArrayField(ScriptingObjectPtr object, const char* name)
{
    return static_cast<MonoArray*>(GetReferenceField(object, name));
}

// A list's backing array and count.
inline MonoArray* ListItems(ScriptingObjectPtr list) { return GetArrayField(list, "_items"); }
inline int ListCount(ScriptingObjectPtr list)
{
    int32_t count = 0;
    mono_field_get_value(static_cast<MonoObject*>(list), FieldNamed(list, "_size"), &count);
    return count;
}

// Calls a parameterless method of the object; its string result ("" for none).
inline std::string CallString(ScriptingObjectPtr object, const char* method)
{
    ScriptingInvocation invocation(ScriptingObjectGetClass(object), method);
    invocation.object = object;
    return MonoStringToStdString(static_cast<ScriptingStringPtr>(invocation.Invoke()));
}

// The bytes of a list of 32-bit words, in native order.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t i = 0;
    for (uint32_t word : words)
        std::memcpy(bytes.data() + 4 * i++, &word, 4);
    return bytes;
}

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline dynamic_array<uint8_t> ToBytes(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out(kMemDynamicArray);
    out.assign(bytes.begin(), bytes.end());
    return out;
}

class ScriptArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptArrayTestWorld();
        ASSERT_NE(ArrayTestManager(), nullptr) << "the test modules did not load";
    }

    static ScriptingObjectPtr Make(const char* className)
    {
        ScriptingClass* klass = GetArrayTestClass(className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? NewConstructed(klass) : nullptr;
    }
};
