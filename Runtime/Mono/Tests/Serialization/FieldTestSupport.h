/*
 * Gives the script-field tests one shared Mono world and a small set of tools for working on
 * managed objects. The first test to run builds the world, the manager is kept only if its reload
 * succeeded, and the fixture checks for it before each test. A test then looks up a script class,
 * makes an instance, fills its fields by name and hands it to a write, read or type-tree helper.
 * Those helpers send the object through TransferScriptFields with the transfer type of the pass.
 * CommandNames stops one step earlier and shows the command list that is built for a class.
 */
#pragma once
// The world of the script-field tests: the object model's classes, the script behaviour class and a
// MonoManager whose reload (once per process) has loaded the engine module and the test scripts
// ("OrvelFieldTests.dll", namespace FieldTests). Helpers make managed instances, set and get their
// fields, and run the four passes into and out of memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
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
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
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
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline constexpr const char* kFieldTestsModule = "OrvelFieldTests.dll";

// Returned by reference so that EnsureFieldTestWorld can assign it. It stays null until a reload
// has succeeded, and the static inside an inline function gives all test sources the same pointer.
inline MonoManager*& FieldTestManager()
{
    static MonoManager* s_Manager = nullptr;
    return s_Manager;
}

inline void EnsureFieldTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work starts, so a failed start is not tried again. Later tests then find a
    // null manager and stop in SetUp.
    s_Done = true;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterMonoServices});
    RegisterMonoScriptingBridge();
    RegisterMonoBehaviourBridgeEntries();

    // Both managers are put in the context before the MonoManager is woken, so they are in place
    // while the reload runs.
    SetManagerInContext(ManagerContext::kTimeManager, static_cast<GameManager*>(Object::Produce(
                                                          TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kDelayedCallManager,
                        static_cast<GameManager*>(Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeMainThread)));
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The module names must be set before AwakeAfterLoad, which loads them. The test scripts come
    // last, after the engine's modules.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kFieldTestsModule});
    {
        // The capture covers the reload only. It ends with this block, before any test opens its
        // own.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // A result of 0 means the reload succeeded. With any other result the pointer stays null and
    // the fixture reports it.
    if (manager->GetLastReloadResult() == 0)
        FieldTestManager() = manager;
}

inline ScriptingClass* FieldTestClass(const char* name)
{
    // Gives null when the world did not load, so a call outside the fixture has to check the
    // result.
    return FieldTestManager() != nullptr ? FieldTestManager()->GetMonoClass(name, "FieldTests", kFieldTestsModule) : nullptr;
}

// A new instance of the class with its constructor run (field initialisers included).
inline MonoObject* NewFieldTestObject(ScriptingClass* klass)
{
    // mono_object_new only allocates zeroed memory. The second call runs the parameterless
    // constructor, which the class must therefore have.
    MonoObject* object = mono_object_new(mono_domain_get(), ToMonoClass(klass));
    mono_runtime_object_init(object);
    return object;
}

inline MonoClassField* FieldNamed(MonoObject* object, const char* name)
{
    // The lookup also searches the base classes, so an inherited field such as DerivedScript's
    // "baseField" is found. A missing field fails the test without ending it, which is why the
    // callers still check for null.
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

template <class V>
void SetFieldValue(MonoObject* object, const char* name, const V& value)
{
    // The runtime takes a reference field's new value itself, any other field's value by address.
    if (MonoClassField* field = FieldNamed(object, name))
    {
        // V must have the size and layout of the managed field, because the runtime copies as many
        // bytes as the field's type has. A bool is therefore set as uint8_t, and a three-float
        // vector as std::array<float, 3>.
        if constexpr (std::is_pointer_v<V>)
            mono_field_set_value(object, field, static_cast<void*>(value));
        else
            mono_field_set_value(object, field, const_cast<V*>(&value));
    }
}

template <class V>
V GetFieldValue(MonoObject* object, const char* name)
{
    // Zeroed first, so a missing field reads as zero or null. V must be at least as large as the
    // field, since the runtime writes the field's full size to this address.
    V value{};
    if (MonoClassField* field = FieldNamed(object, name))
        mono_field_get_value(object, field, &value);
    return value;
}

inline void SetStringField(MonoObject* object, const char* name, const char* text)
{
    // A null text stores a null reference, not an empty string. Other text is taken as UTF-8.
    MonoString* string = text != nullptr ? mono_string_new(mono_domain_get(), text) : nullptr;
    if (MonoClassField* field = FieldNamed(object, name))
        mono_field_set_value(object, field, string);
}

inline MonoObject* GetObjectField(MonoObject* object, const char* name) { return GetFieldValue<MonoObject*>(object, name); }

inline std::string GetStringField(MonoObject* object, const char* name)
{
    MonoString* string = GetFieldValue<MonoString*>(object, name);
    // The marker lets a comparison tell a null reference from an empty string.
    return string != nullptr ? ScriptingStringToStdString(string) : std::string("<null>");
}

inline std::vector<uint8_t> WriteScriptFields(MonoObject* object)
{
    // The object can change during the write: a null nested class is given a default object, and
    // the callback that belongs before a write runs on it.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFields(transfer, object, FromMonoClass(mono_object_get_class(object)), nullptr);
    // Writing has to be completed before the bytes are copied out below.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads the fields; returns whether the reader stayed inside the data.
inline bool ReadScriptFields(MonoObject* object, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    for (uint8_t byte : data)
        bytes.push_back(byte);
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    // The reader is limited to exactly the given bytes, so a length or count that points past them
    // shows up in the result.
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFields(transfer, object, FromMonoClass(mono_object_get_class(object)), nullptr);
    // Taken while the read is still open, before End closes it.
    const bool inside = !transfer.GetCachedReader().IsOutOfBounds();
    transfer.GetCachedReader().End();
    return inside;
}

// The type tree of the fields under a root node "Base".
inline void BuildScriptFieldTypeTree(MonoObject* object, TypeTree& root)
{
    TypeTreeBuildTransfer transfer(root, 0);
    // The fields need an open parent node. Each top-level script field becomes a direct child of
    // this root, where ChildNamed can find it.
    transfer.BeginField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(transfer, object, FromMonoClass(mono_object_get_class(object)), nullptr);
    transfer.EndField();
}

inline const TypeTree* ChildNamed(const TypeTree& node, const char* name)
{
    // Looks at direct children only, so a deeper node takes one call per level, as with "mask" and
    // then "m_Bits".
    for (const TypeTree& child : node.m_Children)
        if (std::strcmp(child.m_FieldName.c_str(), name) == 0)
            return &child;
    return nullptr;
}

// The field names of the commands of a class and pass, "[cb]" for a serialization callback.
inline std::vector<std::string> CommandNames(ScriptingClass* klass, ScriptTransferPass pass)
{
    ScriptTransferCommandList list;
    ScriptTransferBuildContext context;
    context.klass = klass;
    context.commonClasses = &GetScriptingManager().GetCommonClasses();
    context.pass = pass;
    // Builds a new list on each call and does not go through a script cache, so the result depends
    // only on the class and the pass.
    BuildScriptTransferCommands(context, list, false);
    std::vector<std::string> names;
    for (const ScriptTransferCommand& command : list)
    {
        // Each transfer type has its own instance of the callback template and so its own address.
        // All four are compared, since the pass decides which one a command holds.
        const ScriptTransferCallback callbacks[] = {
            &InvokeSerializationCallback<BinaryReadTransfer>, &InvokeSerializationCallback<BinaryWriteTransfer>,
            &InvokeSerializationCallback<TypeTreeBuildTransfer>, &InvokeSerializationCallback<PPtrRemapTransfer>};
        if (std::find(std::begin(callbacks), std::end(callbacks), command.callback) != std::end(callbacks))
            names.push_back(command.serializationCallback.before ? "[before]" : "[after]");
        else
            names.push_back(command.descriptor.name != nullptr ? command.descriptor.name : "?");
    }
    return names;
}

// A fatal failure in SetUp makes the test framework skip the test body, so the tests can use the
// manager and its classes without checking them again.
class ScriptFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureFieldTestWorld();
        ASSERT_NE(FieldTestManager(), nullptr) << "the test scripts did not load";
    }
};
