// The procedural system: the worker links and generates what is queued and the main thread
// uploads it; the queues' rules; a material released while the worker renders it; a load's wait;
// and the engine without a procedural system.
#include "Runtime/Textures/Procedural/Tests/ProceduralTestSupport.h"

#include <thread>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Textures/Procedural/SubstanceLinker.h"

namespace
{
using ProceduralSystemTest = ProceduralFixture;

// The observer is a plain function, so it reports through this file-level list of texture name and
// regenerated flag. The list outlives a test, so a test that reads it has to clear it first.
std::vector<std::pair<std::string, bool>> s_Uploaded;
void RecordUpload(ProceduralTexture& texture, bool regenerated) { s_Uploaded.emplace_back(texture.GetName(), regenerated); }

// Waking a kGenerate material queues it by itself, so the first image comes without a rebuild
// call; the second needs a queued input and RebuildTextures.
TEST_F(ProceduralSystemTest, TheWorkerGeneratesALoadedMaterialAndRegeneratesItWithANewInput)
{
    s_Uploaded.clear();
    m_System->SetUploadObserver(&RecordUpload);
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kGenerate, ProceduralMaterial::kFlagReadable);
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    ASSERT_TRUE(UpdateUntil([&] { return texture->GetUploadState() == ProceduralTexture::kUploadGenerated; }));
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    // The size comes from "$outputsize", which holds exponents: 3 gives 2^3 = 8, and the sizes 8,
    // 4, 2, 1 make the four levels.
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->CountMipmaps(), 4) << "the full chain of 8 x 8";
    ASSERT_EQ(texture->GetBakedData().size(), 8u * 8u * 4u) << "a readable material keeps the top level";
    const std::vector<uint8_t> before = texture->GetBakedData();
    ASSERT_EQ(s_Uploaded.size(), 1u);
    EXPECT_EQ(s_Uploaded[0], std::make_pair(std::string("Floor 10"), false));

    const float blend[4] = {1.0f, 0, 0, 0};
    // Blend goes from the 0.25 of MakeMaterial to 1. The queued value is tied to a request only by
    // RebuildTextures; an update coming before that would drop it.
    material->SetInputQueued("Blend", blend);
    material->RebuildTextures();
    ASSERT_TRUE(UpdateUntil([&] { return s_Uploaded.size() == 2; }));
    EXPECT_TRUE(s_Uploaded[1].second) << "regenerated";
    EXPECT_NE(texture->GetBakedData(), before) << "the noise shows through now";
    float value[4];
    material->GetInputValue("Blend", value);
    EXPECT_EQ(value[0], 1.0f);
    m_System->SetUploadObserver(nullptr);
}

TEST_F(ProceduralSystemTest, ReloadingAllRegeneratesGeneratedTexturesAsNewDeviceTextures)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kGenerate);
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    ASSERT_TRUE(UpdateUntil([&] { return texture->GetUploadState() == ProceduralTexture::kUploadGenerated; }));
    const size_t before = m_Device.uploads.size();
    // A device reset's reload: the material is generated again, and its image sent as a new
    // texture (the upload cache was invalidated), before the call returns.
    ProceduralMaterial::ReloadAll(1, 1);
    // No update is run between the call and this check, so ReloadAll itself must have waited for
    // the worker and uploaded the result.
    ASSERT_EQ(m_Device.uploads.size(), before + 1);
    EXPECT_EQ(m_Device.uploads.back().flags, 1u);
    EXPECT_EQ(m_Device.uploads.back().width, 8);
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadGenerated);
}

TEST_F(ProceduralSystemTest, InputsWaitForARebuildAndRebuildsAreNotQueuedTwice)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kDoNothing);
    m_System->PauseWorker();
    // Without linked data a queued input is set at once and nothing is queued.
    const float half[4] = {0.5f, 0, 0, 0};
    material->SetInputQueued("Blend", half);
    EXPECT_EQ(m_System->GetPendingInputCount(), 0u);
    float value[4];
    material->GetInputValue("Blend", value);
    EXPECT_EQ(value[0], 0.5f);

    std::vector<ProceduralMaterial*> alone{material};
    // Links the material although the worker is paused; from here on SetInputQueued holds values
    // back instead of setting them at once.
    PackSubstances(alone);
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    const float low[4] = {0.1f, 0, 0, 0};
    material->SetInputQueued("Blend", low);
    EXPECT_EQ(m_System->GetPendingInputCount(), 1u);
    m_System->Update(0);
    EXPECT_EQ(m_System->GetPendingInputCount(), 0u) << "uncommitted inputs live until the next update";

    const float high[4] = {0.8f, 0, 0, 0};
    const float seed[4] = {3.0f, 0, 0, 0};
    material->SetInputQueued("Blend", high);
    material->SetInputQueued("$randomseed", seed);
    material->RebuildTextures();
    // The first call moves both pending inputs into one request; the second finds the material
    // already queued and adds no other.
    material->RebuildTextures();
    EXPECT_EQ(m_System->GetPendingInputCount(), 0u);
    EXPECT_EQ(m_System->GetRegenerationCount(), 1u);
    ProceduralRequest* request = m_System->FindRegenerationRequest(*material);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->inputValues.size(), 2u);
    EXPECT_EQ(request->inputValues["Blend"].scalar[0], 0.8f);

    m_System->Update(1);
    EXPECT_EQ(m_System->GetRegenerationCount(), 0u) << "a forced update drops the regeneration list";
    m_System->ResumeWorker();
}

// 50 results go in with the worker paused, so it adds none meanwhile: the first update takes 41,
// the second the remaining 9.
TEST_F(ProceduralSystemTest, OneUpdateUploadsAtMostFortyOneResults)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kDoNothing);
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    m_System->PauseWorker();
    for (int i = 0; i < 50; ++i)
    {
        // The request and its pixels are handed over to the system by AppendFinishedRequest; the
        // test frees neither.
        auto* request = new ProceduralRequest();
        request->material = material;
        ProceduralOutputImage image;
        image.pixels = static_cast<uint8_t*>(MallocWithLabel(4 * 4 * 4, 32, kMemSubstance, kAllocateOptionNone, "", __LINE__));
        image.width = image.height = 4;
        image.mipCount = 1;
        // Each request carries one image, so the number of device uploads equals the number of
        // results taken.
        request->outputImages[texture] = image;
        m_System->AppendFinishedRequest(request);
    }
    const size_t before = m_Device.uploads.size();
    m_System->Update(0);
    EXPECT_EQ(m_Device.uploads.size() - before, 41u);
    EXPECT_EQ(m_System->GetFinishedCount(), 9u);
    m_System->Update(0);
    EXPECT_EQ(m_System->GetFinishedCount(), 0u);
    m_System->ResumeWorker();
}

TEST_F(ProceduralSystemTest, AMaterialReleasedWhileTheWorkerRendersItGetsNoResult)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10, 11}, ProceduralMaterial::kDoNothing);
    std::vector<ProceduralMaterial*> alone{material};
    PackSubstances(alone);
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    // 1024 x 1024 outputs take the worker a while.
    const float size[4] = {10, 10, 0, 0};
    material->SetInputQueued("$outputsize", size);
    material->RebuildTextures();
    m_System->Update(0); // wakes the worker
    // The worker takes the request off the list when it starts on it, so a count of 0 marks that
    // moment. The loop waits up to about 5 s and does not call Update, which could upload a
    // finished result before the release.
    for (int i = 0; i < 5000 && m_System->GetRegenerationCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_System->GetRegenerationCount(), 0u) << "the worker took the request";
    const int id = material->GetInstanceID();
    // Taken off the list first, or TearDown would destroy the same ID again.
    m_MaterialIDs.erase(std::find(m_MaterialIDs.begin(), m_MaterialIDs.end(), id));
    Object::DestroyByInstanceID(id); // waits for the worker, then drops what it made
    EXPECT_EQ(m_System->GetFinishedCount(), 0u);
    EXPECT_TRUE(m_System->IsIdle());
    m_System->Update(0);
}

TEST_F(ProceduralSystemTest, RemovingTwiceDoesNothingMoreAndAnimatedMaterialsLeaveTheirList)
{
    // Waking a material with kFlagAnimated registers it, and registering it again adds no second
    // entry.
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kDoNothing, ProceduralMaterial::kFlagAnimated);
    EXPECT_EQ(m_System->GetAnimatedCount(), 1u);
    m_System->RegisterAnimated(*material);
    EXPECT_EQ(m_System->GetAnimatedCount(), 1u);
    m_System->RemoveMaterial(*material);
    EXPECT_EQ(m_System->GetAnimatedCount(), 0u);
    EXPECT_TRUE(material->HasFlag(ProceduralMaterial::kFlagRemoved));
    // RegisterAnimated takes the material in even with kFlagRemoved set, but RemoveMaterial heeds
    // the flag and leaves the list alone, so the count stays 1.
    m_System->RegisterAnimated(*material); // back in the list: the second removal must not take it out
    m_System->RemoveMaterial(*material);
    EXPECT_EQ(m_System->GetAnimatedCount(), 1u);
    // The destructor's removal is a no-op too; the list must not keep the dead material.
    m_System->PauseWorker();
    material->ClearFlags(ProceduralMaterial::kFlagRemoved);
    m_System->RemoveMaterial(*material);
    EXPECT_EQ(m_System->GetAnimatedCount(), 0u);
    m_System->ResumeWorker();
}

// Materials are tagged with the load counter when they are woken, and IsLoadIdle looks only at
// work with the current tag.
TEST_F(ProceduralSystemTest, ALoadWaitsForItsOwnMaterialsOnlyAndTheCounterComesFromThePreloadThread)
{
    m_System->PauseWorker();
    ProceduralMaterial* earlier = MakeMaterial(MakePackage(), "Earlier", {10}, ProceduralMaterial::kGenerate);
    EXPECT_EQ(m_System->GetLoadingQueueLength(), 1u);
    EXPECT_FALSE(m_System->IsLoadIdle());
    // Level loads begin on the preload thread.
    std::thread preload([this] {
        for (int i = 0; i < 1000; ++i)
            m_System->BeginLoad();
    });
    preload.join();
    // The earlier material was tagged with the counter's value before the thread ran, and each
    // BeginLoad adds 1.
    EXPECT_EQ(m_System->GetLoadCounter(), earlier->GetLoadTag() + 1000);
    EXPECT_TRUE(m_System->IsLoadIdle()) << "work of an earlier load does not hold this one";
    ProceduralMaterial* current = MakeMaterial(MakePackage(), "Current", {10}, ProceduralMaterial::kGenerate);
    EXPECT_EQ(current->GetLoadTag(), m_System->GetLoadCounter());
    EXPECT_FALSE(m_System->IsLoadIdle());
    // The worker has to run again before the wait, which could not end while the queued material
    // stays untouched.
    m_System->ResumeWorker();
    m_System->WaitForLoad(nullptr);
    // The wait covers the upload too: the texture counts as generated although the test has not
    // called Update.
    EXPECT_EQ(current->GetResolvedTextures()[0]->GetUploadState(), ProceduralTexture::kUploadGenerated);
}

TEST_F(ProceduralSystemTest, WithoutASystemMaterialsKeepTheirStoredImagesAndInputsApplyAtOnce)
{
    // From here until a new system is made, m_System points at the destroyed one, so neither it
    // nor UpdateUntil may be used. MakeMaterial does not need it.
    DestroyProceduralSystem();
    ASSERT_EQ(GetProceduralSystem(), nullptr);
    EXPECT_EQ(GetPlayerLoopServices().updateProceduralMaterials, nullptr) << "the loop skips its procedural step";
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kGenerate);
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    // A stored 4 x 4 image of one level; waking the texture uploads it as baked, and the calls
    // below must leave that state alone.
    texture->SetBakedData(std::vector<uint8_t>(4 * 4 * 4, 0x42), TextureParameters{4, 4, 1, kTexFormatRGBA32});
    texture->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadBaked);
    const float blend[4] = {0.75f, 0, 0, 0};
    material->SetInputQueued("Blend", blend);
    material->RebuildTextures();
    material->UpdateAnimation(1.0f);
    float value[4];
    material->GetInputValue("Blend", value);
    EXPECT_EQ(value[0], 0.75f);
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadBaked);
    EXPECT_EQ(material->GetLinkedData(), nullptr);
    ASSERT_TRUE(CreateProceduralSystem()); // for the fixture's tear-down
    m_System = GetProceduralSystem();
}
} // namespace
