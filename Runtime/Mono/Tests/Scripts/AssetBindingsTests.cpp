// The asset calls of the managed API as scripts make them (the test module's AssetCalls): the
// bundle table's names, Resources.Load's walk over the entries at a path, UnloadAsset's refusals,
// the queued unload of unused assets, a bundle's loads and unload, a damaged bundle file, the
// creation request's bundle, and a text asset's text.
#include "Runtime/Mono/AssetBundleBindings.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Mono/ManagedAsyncOperation.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/AssetBundleCreateOperation.h"
#include "Runtime/Serialization/Loading/AssetBundleLoadOperation.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
ScriptingObjectPtr TypeOfClass(const char* engineClass) { return ScriptingClassToSystemType(GetEngineTestClass(engineClass)); }

std::string AsText(ScriptingObjectPtr result)
{
    return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string("(null)");
}

class AssetBindingsTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The bundle class joins the world after its reload: the class table learns its managed class.
        if (RegisterMissingClassIDs({{AssetBundle::kClassID, &AssetBundle::RegisterClassID}}))
            s_ScriptTestManager->RebuildClassIDToScriptingClass();
        AddInternalCallTable(GetAssetBundleInternalCalls().calls, GetAssetBundleInternalCalls().count);
        m_Calls = GetScriptTestClass("AssetCalls");
        ASSERT_NE(m_Calls, nullptr);
    }

    TextAsset* MakeText(const char* name, const std::string& text)
    {
        auto* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        asset->Reset();
        asset->SetName(name);
        asset->SetScript(text, true);
        return asset;
    }

    ScriptingObjectPtr Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
    {
        ScriptingInvocation invocation(m_Calls, method);
        for (ScriptingObjectPtr object : objects)
            invocation.arguments.AddObject(object);
        return invocation.InvokeChecked();
    }

    ScriptingClass* m_Calls = nullptr;
};

TEST_F(AssetBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetAssetBundleInternalCalls());
}

// Each entry at the path in stored order: the asset when it is of the type, else a game object's
// component of the type; the path in any letter case.
TEST_F(AssetBindingsTest, ResourcesLoadWalksTheEntriesAtThePath)
{
    ResourceManager* resources = GetResourceManager();
    ASSERT_NE(resources, nullptr);
    TextAsset* text = MakeText("Lyrics", "la la");
    GameObject* bare = MakeGameObject("Bare");
    GameObject* dancer = MakeGameObject("Dancer");
    TestScriptBehaviour* script = AddScript(*dancer, GetScriptTestClass("DerivedFromBase"));
    resources->AddResource("stage/props", PPtr<Object>(text));
    resources->AddResource("stage/props", PPtr<Object>(bare));
    resources->AddResource("stage/props", PPtr<Object>(dancer));

    auto load = [&](const char* path, ScriptingObjectPtr type) {
        ScriptingInvocation invocation(m_Calls, "ResourcesLoad");
        invocation.arguments.AddString(path);
        invocation.arguments.AddObject(type);
        return invocation.InvokeChecked();
    };
    EXPECT_EQ(load("Stage/PROPS", TypeOfClass("TextAsset")), GetOrCreateManagedWrapperDirect(text)) << "any letter case";
    EXPECT_EQ(load("stage/props", TypeOfClass("GameObject")), GetOrCreateManagedWrapperDirect(bare));
    // The text asset is no script and the bare game object has none: the third entry answers.
    EXPECT_EQ(load("stage/props", ScriptingClassToSystemType(GetScriptTestClass("BaseWithAwake"))), script->GetCachedScriptingObject());
    // Neither the text asset nor any game object's component is a Behaviour of that kind.
    EXPECT_EQ(load("stage/props", ScriptingClassToSystemType(GetScriptTestClass("ValueMessages"))), nullptr);
    EXPECT_EQ(load("stage/nothing", TypeOfClass("Object")), nullptr) << "an unknown path";
    EXPECT_EQ(AsText(Call("ResourcesLoadWithoutType")), "NullReferenceException: (null)");

    resources->ClearResources();
    DestroyObjectChecked(dancer);
    DestroyObjectChecked(bare);
    Object::DestroySingleObject(text);
}

// Assets go; game objects, components and bundles are refused with an error and stay.
TEST_F(AssetBindingsTest, UnloadAssetRefusesSceneObjectsAndBundles)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    auto* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    bundle->AttachFileList(NewBundleFileList());
    const int bundleID = bundle->GetInstanceID();
    Object* refused[] = {gameObject, gameObject->GetTransformPtr(), bundle};
    for (Object* object : refused)
    {
        CapturedReports reports;
        const int id = object->GetInstanceID();
        Call("UnloadAsset", {GetOrCreateManagedWrapperDirect(object)});
        EXPECT_TRUE(reports.Contains("UnloadAsset")) << reports.Text();
        EXPECT_NE(Object::IDToPointer(id), nullptr);
    }
    TextAsset* text = MakeText("Lyrics", "la");
    const int textID = text->GetInstanceID();
    ScriptingObjectPtr textWrapper = GetOrCreateManagedWrapperDirect(text);
    CapturedReports quiet;
    Call("UnloadAsset", {textWrapper});
    EXPECT_EQ(Object::IDToPointer(textID), nullptr);
    // Null and the now dead wrapper do nothing.
    Call("UnloadAsset", {nullptr});
    Call("UnloadAsset", {textWrapper});
    EXPECT_FALSE(quiet.Contains("UnloadAsset")) << quiet.Text();

    UnloadAssetBundle(static_cast<AssetBundle*>(Object::IDToPointer(bundleID)), true);
    DestroyObjectChecked(gameObject);
}

TEST_F(AssetBindingsTest, UnloadUnusedAssetsGivesTheQueuedOperation)
{
    ScriptingObjectPtr managed = Call("UnloadUnusedAssets");
    ASSERT_NE(managed, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(managed))), "AsyncOperation");
    auto* operation = *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject));
    ASSERT_NE(operation, nullptr);
    // The managed object's and the preload queue's.
    EXPECT_EQ(operation->GetRetainCount(), 2);
    operation->Retain();
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(operation->HasFailed());
    // What the managed finalizer does (its call lives with the player's bindings).
    *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject)) = nullptr;
    operation->Release();
    operation->Release();
    DeletePreloadManager();
}

// A bundle made from code (no files): its assets by name in any case and by type, the type
// required, and its unload, after which the assets live on and the bundle's wrapper is dead.
TEST_F(AssetBindingsTest, ABundlesAssetsLoadByNameAndTypeAndOutliveItsUnload)
{
    auto* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    bundle->AttachFileList(NewBundleFileList());
    TextAsset* text = MakeText("Lyrics", "la");
    GameObject* dancer = MakeGameObject("Dancer");
    bundle->m_Container.insert({"dancer", AssetInfo{0, 0, PPtr<Object>(text)}});
    bundle->m_Container.insert({"dancer", AssetInfo{0, 0, PPtr<Object>(dancer)}});
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(bundle);
    ASSERT_NE(wrapper, nullptr);

    auto load = [&](const char* name, ScriptingObjectPtr type) {
        ScriptingInvocation invocation(m_Calls, "LoadFromBundle");
        invocation.arguments.AddObject(wrapper);
        invocation.arguments.AddString(name);
        invocation.arguments.AddObject(type);
        return invocation.InvokeChecked();
    };
    EXPECT_EQ(load("DANCER", TypeOfClass("GameObject")), GetOrCreateManagedWrapperDirect(dancer));
    EXPECT_EQ(load("Dancer", TypeOfClass("TextAsset")), GetOrCreateManagedWrapperDirect(text));
    EXPECT_EQ(load("dancer", TypeOfClass("Transform")), GetOrCreateManagedWrapperDirect(dancer->GetTransformPtr()));
    EXPECT_EQ(load("nobody", TypeOfClass("Object")), nullptr);
    EXPECT_EQ(AsText(Call("LoadFromBundleWithoutType", {wrapper})), "NullReferenceException: (null)");

    ScriptingInvocation unload(m_Calls, "UnloadBundle");
    unload.arguments.AddObject(wrapper);
    unload.arguments.AddBoolean(false);
    EXPECT_EQ(AsText(unload.InvokeChecked()), "-");
    EXPECT_NE(Object::IDToPointer(text->GetInstanceID()), nullptr) << "the assets stay";
    ScriptingInvocation again(m_Calls, "UnloadBundle");
    again.arguments.AddObject(wrapper);
    again.arguments.AddBoolean(false);
    EXPECT_EQ(AsText(again.InvokeChecked()), "NullReferenceException: ") << "the bundle is gone";

    DestroyObjectChecked(dancer);
    Object::DestroySingleObject(text);
}

// An asynchronous load waits for its turn in the preload queue, then gives the asset of the name
// and type; one whose bundle is unloaded before its turn ends failed, with no asset. Both are
// recorded for the run's summary.
TEST_F(AssetBindingsTest, AnAsynchronousLoadGivesTheAssetOnItsTurnAndFailsForAGoneBundle)
{
    ClearAssetBundleLoadRecords();
    auto* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    bundle->SetName("dancers");
    bundle->AttachFileList(NewBundleFileList());
    TextAsset* text = MakeText("Lyrics", "la");
    GameObject* dancer = MakeGameObject("Dancer");
    bundle->m_Container.insert({"dancer", AssetInfo{0, 0, PPtr<Object>(text)}});
    bundle->m_Container.insert({"dancer", AssetInfo{0, 0, PPtr<Object>(dancer)}});
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(bundle);
    auto loadAsync = [&](const char* name, const char* type) {
        ScriptingInvocation invocation(m_Calls, "LoadFromBundleAsync");
        invocation.arguments.AddObject(wrapper);
        invocation.arguments.AddString(name);
        invocation.arguments.AddObject(TypeOfClass(type));
        return invocation.InvokeChecked();
    };

    // The operation the managed request holds (its done state is read by the player's bindings).
    auto operationOf = [](ScriptingObjectPtr managed) {
        return *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject));
    };

    ScriptingObjectPtr request = loadAsync("Dancer", "GameObject");
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(request))), "AssetBundleRequest");
    AsyncOperation* operation = operationOf(request);
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(operation->IsDone()) << "the load waits for its turn";
    EXPECT_TRUE(GetAssetBundleLoadRecords().empty());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(operation->HasFailed());
    EXPECT_EQ(AsText(Call("RequestedAsset", {request})), "Dancer GameObject");
    ASSERT_EQ(GetAssetBundleLoadRecords().size(), 1u);
    EXPECT_EQ(GetAssetBundleLoadRecords()[0].bundleName, "dancers");
    EXPECT_EQ(GetAssetBundleLoadRecords()[0].assetName, "Dancer");
    EXPECT_EQ(GetAssetBundleLoadRecords()[0].className, "GameObject");
    EXPECT_FALSE(GetAssetBundleLoadRecords()[0].failed);

    // The loading thread is held while the second load is queued and the bundle unloaded, so that
    // the load cannot finish first (the unload's own hold would integrate a load already begun).
    GetPreloadManager().HoldLoadingThread();
    ScriptingObjectPtr lost = loadAsync("Lyrics", "TextAsset");
    UnloadAssetBundle(bundle, false);
    GetPreloadManager().ReleaseLoadingThread();
    ASSERT_NE(lost, nullptr);
    CapturedReports reports;
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operationOf(lost)->IsDone());
    EXPECT_TRUE(operationOf(lost)->HasFailed());
    EXPECT_EQ(AsText(Call("RequestedAsset", {lost})), "none");
    EXPECT_TRUE(reports.Contains("was unloaded before the asset loaded")) << reports.Text();
    ASSERT_EQ(GetAssetBundleLoadRecords().size(), 2u);
    EXPECT_TRUE(GetAssetBundleLoadRecords()[1].failed);

    // What the managed finalizers do (their call lives with the player's bindings).
    for (ScriptingObjectPtr managed : {request, lost})
    {
        AsyncOperation* held = operationOf(managed);
        *reinterpret_cast<AsyncOperation**>(static_cast<char*>(managed) + sizeof(MonoObject)) = nullptr;
        held->Release();
    }

    DestroyObjectChecked(dancer);
    Object::DestroySingleObject(text);
    DeletePreloadManager();
}

// A bundle file whose header is damaged: the loader's refusal, null, nothing left registered.
TEST_F(AssetBindingsTest, ADamagedBundleFileGivesNullAndLeavesNothing)
{
    auto u32 = [](std::vector<uint8_t>& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    };
    auto text = [](std::vector<uint8_t>& out, const char* value) { out.insert(out.end(), value, value + std::strlen(value) + 1); };
    // An uncompressed bundle of one contained file, whose recorded file size is 100 bytes more
    // than the file holds.
    std::vector<uint8_t> directory;
    u32(directory, 1);
    text(directory, "CAB-broken");
    std::vector<uint8_t> header;
    text(header, "OrvelRaw");
    u32(header, 3);
    text(header, "web-3");
    text(header, "4.5.3f3");
    u32(header, 0);
    const size_t headerSizeAt = header.size();
    u32(header, 0);
    u32(header, 1);
    u32(header, 1);
    const uint32_t payloadSize = static_cast<uint32_t>(directory.size() + 8 + 32);
    u32(header, 0);
    u32(header, payloadSize);
    const size_t fileSizeAt = header.size();
    u32(header, 0);
    u32(header, static_cast<uint32_t>(directory.size() + 8));
    const uint32_t headerSize = static_cast<uint32_t>(header.size());
    u32(directory, headerSize + static_cast<uint32_t>(directory.size()) + 8 - headerSize);
    u32(directory, 32);
    std::vector<uint8_t> bytes = header;
    bytes.insert(bytes.end(), directory.begin(), directory.end());
    bytes.insert(bytes.end(), 32, 0x5A);
    auto patch = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    patch(headerSizeAt, headerSize);
    patch(fileSizeAt, static_cast<uint32_t>(bytes.size() + 100));

    const TemporaryFolder folder;
    const std::string path = folder.Path() + "/broken.bundle";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const size_t objects = Object::GetLoadedObjectCount();
    CapturedReports reports;
    ScriptingInvocation open(m_Calls, "OpenBundle");
    open.arguments.AddString(path.c_str());
    EXPECT_EQ(open.InvokeChecked(), nullptr);
    EXPECT_TRUE(reports.Contains("Failed to parsed asset bundle header of '" + path + "': Invalid Orvel Web File (")) << reports.Text();
    EXPECT_TRUE(reports.Contains("The bundle is not opened.")) << reports.Text();
    EXPECT_EQ(Object::GetLoadedObjectCount(), objects) << "no bundle object";
    if (PersistentManager* manager = GetPersistentManager())
    {
        EXPECT_FALSE(manager->IsStreamLoaded("CAB-broken")) << "no contained file registered";
    }
    // A missing file: null.
    ScriptingInvocation missing(m_Calls, "OpenBundle");
    missing.arguments.AddString((folder.Path() + "/none.bundle").c_str());
    EXPECT_EQ(missing.InvokeChecked(), nullptr);
}

// The request's bundle by its instance id (null while none), and the compatibility switch.
TEST_F(AssetBindingsTest, ACreationRequestGivesItsBundle)
{
    auto* operation = new AssetBundleCreateOperation();
    ScriptingObjectPtr request = NewManagedAsyncOperation(operation, "AssetBundleCreateRequest");
    ASSERT_NE(request, nullptr);
    ScriptingInvocation before(m_Calls, "RequestedBundle");
    before.arguments.AddObject(request);
    before.arguments.AddBoolean(false);
    EXPECT_EQ(before.InvokeChecked(), nullptr);
    EXPECT_TRUE(operation->GetCheckCompatibility());

    auto* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    bundle->AttachFileList(NewBundleFileList());
    operation->Complete(bundle->GetInstanceID());
    ScriptingInvocation after(m_Calls, "RequestedBundle");
    after.arguments.AddObject(request);
    after.arguments.AddBoolean(true);
    EXPECT_EQ(after.InvokeChecked(), GetOrCreateManagedWrapperDirect(bundle));
    EXPECT_FALSE(operation->GetCheckCompatibility());

    UnloadAssetBundle(bundle, true);
    *reinterpret_cast<AsyncOperation**>(static_cast<char*>(request) + sizeof(MonoObject)) = nullptr;
    operation->Release();
    operation->Release();
}

TEST_F(AssetBindingsTest, ATextAssetsTextEndsAtItsFirstNulByte)
{
    TextAsset* asset = MakeText("Binary", std::string("verse\0chorus", 12));
    EXPECT_EQ(AsText(Call("Text", {GetOrCreateManagedWrapperDirect(asset)})), "verse");
    Object::DestroySingleObject(asset);
}
} // namespace
