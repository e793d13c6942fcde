// Linking: materials linked together share one block and one engine handle, released by the last
// user; damaged packages and outputs the package lacks break only the material concerned, whose
// textures keep what they showed.
#include "Runtime/Textures/Procedural/Tests/ProceduralTestSupport.h"

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Textures/Procedural/SubstanceLinker.h"

namespace
{
using ProceduralLinkingTest = ProceduralFixture;

// The top-left texel of the output's top level, rendered through the material's engine handle.
std::vector<uint8_t> RenderTopTexel(ProceduralMaterial& material, ProceduralTexture& texture)
{
    // Both steps go through the texture's current identifier, the one declared for it during the
    // link. A failure in either gives an empty vector, so a size of 4 in the tests means that the
    // output was found and rendered.
    SubstanceOutputDesc desc{};
    if (substanceHandleGetOutputDesc(material.GetEngineHandle(), texture.GetCurrentOutputID(), &desc) != kSubstanceOK)
        return {};
    std::vector<uint8_t> pixels(desc.byteCount);
    if (substanceHandleRenderOutput(material.GetEngineHandle(), texture.GetCurrentOutputID(), pixels.data(), pixels.size()) != kSubstanceOK)
        return {};
    // Relies on the output being at least four bytes long, which holds for the small uncompressed
    // textures used here.
    return {pixels.begin(), pixels.begin() + 4};
}

// Two prototypes of one package need a single push. Releasing the first material must take away
// only its own hold on the record.
TEST_F(ProceduralLinkingTest, TwoMaterialsShareOneLinkedBlockThatTheLastUserReleases)
{
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* floor = MakeMaterial(package, "Floor", {10});
    ProceduralMaterial* noise = MakeMaterial(package, "Noise", {11});
    std::vector<ProceduralMaterial*> both{floor, noise};
    PackSubstances(both);
    ASSERT_FALSE(floor->IsBroken());
    ASSERT_FALSE(noise->IsBroken());
    ASSERT_NE(floor->GetLinkedData(), nullptr);
    // The same record, not an equal one: comparing the pointers shows that a single link served
    // both materials.
    EXPECT_EQ(floor->GetLinkedData(), noise->GetLinkedData());
    EXPECT_EQ(floor->GetLinkedData()->userCount, 2);
    EXPECT_EQ(floor->GetEngineHandle(), noise->GetEngineHandle());
    // The identifier is read through the input's stored index during PackSubstances, before the
    // package is pushed into the shared linker.
    EXPECT_EQ(floor->GetInputs()[2].internalIdentifier, 3u) << "the identifiers were read from the package";
    EXPECT_FALSE(package->IsPushed()) << "the link's push marks are gone after it";
    EXPECT_TRUE(package->GetPushedPrototypeNames().empty());

    floor->ReleaseLinkedData();
    EXPECT_EQ(floor->GetLinkedData(), nullptr);
    ASSERT_NE(noise->GetLinkedData(), nullptr);
    EXPECT_EQ(noise->GetLinkedData()->userCount, 1);
    // Rendering needs both the engine handle and the block behind it, so this would fail if the
    // first release had freed either.
    EXPECT_EQ(RenderTopTexel(*noise, *noise->GetResolvedTextures()[0]).size(), 4u) << "the other user's handle still renders";
    noise->ReleaseLinkedData();
    EXPECT_EQ(noise->GetLinkedData(), nullptr);
}

// The second material finds its prototype name already among the pushed ones, so the package is
// pushed again and the kit renames the copy's identifiers. The callback writes them into the
// second material only, as that is the one being packed at that moment.
TEST_F(ProceduralLinkingTest, TheSamePrototypeTwiceIsPushedTwiceAndTheRenamedOutputsReachTheSecondsTextures)
{
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* first = MakeMaterial(package, "Floor", {10});
    ProceduralMaterial* second = MakeMaterial(package, "Floor", {10});
    SubstanceValue blend;
    blend.scalar[0] = 1.0f;
    second->SetInputValue("Blend", blend);
    std::vector<ProceduralMaterial*> both{first, second};
    PackSubstances(both);
    ASSERT_NE(second->GetEngineHandle(), nullptr);
    ProceduralTexture* a = first->GetResolvedTextures()[0];
    ProceduralTexture* b = second->GetResolvedTextures()[0];
    // These are the declared identifiers, which differ for any two outputs; the pre-shuffle ones
    // below are what proves the rename.
    EXPECT_NE(a->GetCurrentOutputID(), b->GetCurrentOutputID());
    EXPECT_NE(a->GetPreShuffleID(), b->GetPreShuffleID()) << "the second copy's output was renamed before it was declared";
    // Without separate input identifiers both materials would drive the same input in the shared
    // engine handle.
    EXPECT_NE(first->GetInputs()[2].linkedIdentifier, second->GetInputs()[2].linkedIdentifier);
    EXPECT_EQ(first->GetLinkedData()->userCount, 2);
}

// Each case overwrites one byte of a valid assembly. The material breaks, but its texture must go
// on showing the image it had.
TEST_F(ProceduralLinkingTest, ADamagedOrForeignAssemblyBreaksItsMaterialWhoseTextureKeepsItsCachedImage)
{
    const struct
    {
        const char* what;
        size_t offset;
        uint8_t value;
    } damages[] = {{"another version", 4, 2}, {"a node count past the data", 12, 200}, {"a foreign magic", 0, 'X'}};
    for (const auto& damage : damages)
    {
        std::vector<uint8_t> bytes = MakeTestAssembly();
        bytes[damage.offset] = damage.value;
        SubstanceArchive* package = MakePackage(bytes);
        ProceduralMaterial* material = MakeMaterial(package, "Floor", {10});
        ProceduralTexture* texture = material->GetResolvedTextures()[0];
        // The size fits the parameters: 4 by 4 texels of 4 bytes are 64 bytes in one level.
        texture->SetBakedData(std::vector<uint8_t>(4 * 4 * 4, 0x42), TextureParameters{4, 4, 1, kTexFormatRGBA32});
        texture->AwakeAfterLoad(kAwakeReadOnMainThread);
        // Establishes the state that the check after the failed link compares with.
        ASSERT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadBaked);

        CapturedReports reports;
        std::vector<ProceduralMaterial*> alone{material};
        PackSubstances(alone);
        EXPECT_TRUE(material->IsBroken()) << damage.what;
        EXPECT_EQ(material->GetLinkedData(), nullptr) << damage.what;
        // The message names the linker and not the push, because the input identifiers are still
        // unread: PackSubstances reads them first, and that step already fails on the damaged
        // bytes.
        EXPECT_TRUE(reports.Contains("Failed to initialize substance linker")) << damage.what << "\n" << reports.Text();
        EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kUploadBaked) << damage.what;
        // Broken is final: no queue takes it again.
        m_System->QueueRebuild(*material);
        m_System->QueueLoading(*material);
        EXPECT_EQ(m_System->GetLoadingQueueLength(), 0u) << damage.what;
    }
}

// The broken material comes first on purpose. It pushes and marks the package before its output
// fails, and the second one must still link from that same push.
TEST_F(ProceduralLinkingTest, AnOutputThePackageLacksBreaksOnlyItsMaterial)
{
    SubstanceArchive* package = MakePackage();
    // Output 99 is not in the test package, while 10 is.
    ProceduralMaterial* wrong = MakeMaterial(package, "Wrong", {99});
    ProceduralMaterial* right = MakeMaterial(package, "Right", {10});
    CapturedReports reports;
    std::vector<ProceduralMaterial*> both{wrong, right};
    PackSubstances(both);
    EXPECT_TRUE(wrong->IsBroken());
    // The 4 is the kit's status for the failed declaration, passed through ShuffleOutputs
    // unchanged.
    EXPECT_TRUE(reports.Contains("Failed to pack substance (ShuffleOutputs, 4)")) << reports.Text();
    EXPECT_FALSE(right->IsBroken());
    ASSERT_NE(right->GetLinkedData(), nullptr);
    // A count of 1 shows that the broken material was dropped before the record was attached.
    EXPECT_EQ(right->GetLinkedData()->userCount, 1);
}

// Follows one material through both states: first linked with its built-in inputs fixed as
// constants, then linked again once a script-like call changes one of them.
TEST_F(ProceduralLinkingTest, ConstantBuiltinsAreFixedTruncatedAndBecomeInputsAgainWhenSet)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kDoNothing, ProceduralMaterial::kFlagConstSize);
    // Different fractions that truncate to the same number: 9.7 and 9.2 both become 9, where
    // rounding would give 10 and 9.
    material->GetInputs()[0].value.scalar[0] = 9.7f;
    material->GetInputs()[0].value.scalar[1] = 9.2f;
    std::vector<ProceduralMaterial*> alone{material};
    PackSubstances(alone);
    ASSERT_FALSE(material->IsBroken()) << "the fixed built-ins are not missing inputs";
    // The fixed input is gone from the linked graph, so the search leaves the not-found mark in
    // place.
    EXPECT_EQ(material->GetInputs()[0].internalIndex, 0xFFFFFFFFu);
    SubstanceOutputDesc desc{};
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    ASSERT_EQ(substanceHandleGetOutputDesc(material->GetEngineHandle(), texture->GetCurrentOutputID(), &desc), kSubstanceOK);
    // The size input counts in powers of two, so 9 gives 512; a rounded 9.7 would have given 1024.
    EXPECT_EQ(desc.width, 512u) << "fixed to {9, 9}";

    SubstanceValue size;
    size.scalar[0] = 3.0f;
    size.scalar[1] = 2.0f;
    // A constant cannot be changed in a linked block, so setting it has to drop the flag and link
    // the material anew.
    material->SetInputValue("$outputsize", size);
    EXPECT_FALSE(material->HasFlag(ProceduralMaterial::kFlagConstSize));
    ASSERT_NE(material->GetEngineHandle(), nullptr) << "linked again with the built-ins as inputs";
    // The input is found again at a real index, which shows that it was not fixed this time.
    EXPECT_EQ(material->GetInputs()[0].internalIndex, 0u);
}

// The first link of a lone flagged material saves its block in the package, and the second
// material of that prototype takes the block from there without a link.
TEST_F(ProceduralLinkingTest, ASinglePackageMaterialReusesThePackagesSavedLinkedData)
{
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* first = MakeMaterial(package, "Floor", {10}, ProceduralMaterial::kDoNothing, ProceduralMaterial::kFlagPackageLinkedData);
    std::vector<ProceduralMaterial*> alone{first};
    PackSubstances(alone);
    ASSERT_TRUE(package->HasLinkedData("Floor"));
    // Equal pointers mean that the record borrows the package's block and made no copy of its own.
    EXPECT_EQ(first->GetLinkedData()->linkedData, package->GetLinkedData("Floor"));
    // The last user releases the record here, which frees the engine handle but has to leave the
    // borrowed block alone.
    first->ReleaseLinkedData();
    EXPECT_TRUE(package->HasLinkedData("Floor")) << "the package's copy is never freed by a material";

    ProceduralMaterial* second = MakeMaterial(package, "Floor", {10}, ProceduralMaterial::kDoNothing, ProceduralMaterial::kFlagPackageLinkedData);
    std::vector<ProceduralMaterial*> again{second};
    PackSubstances(again);
    ASSERT_NE(second->GetEngineHandle(), nullptr);
    // Still the address from the first link, so the package's block was neither replaced nor
    // copied.
    EXPECT_EQ(second->GetLinkedData()->linkedData, package->GetLinkedData("Floor"));
    EXPECT_EQ(RenderTopTexel(*second, *second->GetResolvedTextures()[0]).size(), 4u);
}
} // namespace
