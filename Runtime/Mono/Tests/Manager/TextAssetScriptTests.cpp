#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/Manager/MonoManagerTestSupport.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
// Reads "text" from a wrapper through the managed property; the exception it threw, if any.
std::string ReadText(ScriptingObjectPtr wrapper, MonoObject** exception)
{
    MonoClass* klass = mono_object_get_class(ToMonoObject(wrapper));
    MonoMethod* getter = mono_class_get_method_from_name(klass, "get_text", 0);
    *exception = nullptr;
    MonoObject* result = mono_runtime_invoke(getter, wrapper, nullptr, exception);
    return ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
}
} // namespace

TEST_F(MonoManagerTest, ScriptsReadTheTextOfATextAsset)
{
    ScriptingClass* managedTextAsset = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "TextAsset");
    ASSERT_NE(managedTextAsset, nullptr);
    auto* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    asset->SetScriptDefault("Stage \xC3\xA9tude\nline 2");

    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(managedTextAsset);
    ScriptingObjectSetInstanceID(wrapper, asset->GetInstanceID());
    ScriptingObjectSetCachedPtr(wrapper, asset);
    MonoObject* exception = nullptr;
    EXPECT_EQ(ReadText(wrapper, &exception), "Stage \xC3\xA9tude\nline 2");
    EXPECT_EQ(exception, nullptr);

    // Bytes the runtime cannot take as UTF-8 (kept as stored) give an empty string, never null.
    asset->SetScript("bad \xFF byte", true);
    EXPECT_EQ(ReadText(wrapper, &exception), "");
    EXPECT_EQ(exception, nullptr);

    // A wrapper whose asset is gone raises in the script.
    Object::DestroySingleObject(asset);
    ScriptingObjectSetCachedPtr(wrapper, nullptr);
    EXPECT_EQ(ReadText(wrapper, &exception), "");
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}

// A text read from data keeps its bytes as stored: the read pass does not filter what
// SetScriptDefault would. The stored order is the name, "m_Script", then "m_PathName".
TEST_F(MonoManagerTest, ReadTextKeepsItsBytesAsStored)
{
    auto* source = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    const std::string invalid = std::string("ab\xff\xfe") + "c";
    source->SetScript(invalid, true);
    source->SetPathName("Assets/notes.txt");
    EXPECT_EQ(source->GetScriptClassName(), "");

    dynamic_array<uint8_t> stored(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(stored);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        source->RunTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    auto* read = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    {
        MemoryCacheReader cacher(stored);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, stored.size());
        read->RunTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    EXPECT_EQ(read->GetScript(), invalid);
    EXPECT_EQ(read->GetPathName(), "Assets/notes.txt");
    // After the (empty) name: the script's length and bytes, padded to 4, then the path.
    const std::string bytes(reinterpret_cast<const char*>(stored.data()), stored.size());
    EXPECT_LT(bytes.find(invalid), bytes.find("Assets/notes.txt"));
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(read);
}
