#pragma once
// Reading a native description of a game script's stored fields (as the data builder writes them)
// into a new instance of the script, for the tests that check such descriptions against the
// scripts: the bytes the description writes, the read pass over them, and a value field of the
// result.
#include "Runtime/Mono/Tests/GameScriptClasses.h"
#include "Runtime/Mono/Tests/ScriptArrays/ScriptArrayTestSupport.h"

template <class T>
T ValueField(ScriptingObjectPtr object, const char* name)
{
    T value{};
    mono_field_get_value(static_cast<MonoObject*>(object), FieldNamed(object, name), &value);
    return value;
}

template <class Fields>
dynamic_array<uint8_t> FieldBytes(Fields& fields)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    fields.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

inline ScriptingClass* GameScriptClassNamed(const char* className)
{
    return ArrayTestManager()->GetMonoClass(className, "DanceFloor", kGameScriptAssemblyName);
}

// A new instance of the class with the bytes of the fields read into it; null (a failure
// recorded) when the class is missing or the pass did not take exactly those bytes.
template <class Fields>
ScriptingObjectPtr ReadInto(const char* className, Fields fields)
{
    ScriptingClass* klass = GameScriptClassNamed(className);
    EXPECT_NE(klass, nullptr) << className;
    if (klass == nullptr)
        return nullptr;
    const dynamic_array<uint8_t> bytes = FieldBytes(fields);
    ScriptingObjectPtr instance = NewConstructed(klass);
    size_t consumed = 0;
    const bool read = ReadScriptFields(instance, bytes, 0, &consumed);
    EXPECT_TRUE(read) << className;
    EXPECT_EQ(consumed, bytes.size()) << className;
    return read && consumed == bytes.size() ? instance : nullptr;
}
