// The procedural material: input values and their ranges, the "$time" animation, clones and the
// stored form.
#include "Runtime/Textures/Procedural/Tests/ProceduralTestSupport.h"

#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
using ProceduralMaterialTest = ProceduralFixture;

// Checks ClampValue on inputs filled in by hand, so neither a package nor a system is needed. Some
// rows form pairs: the same 0.2 becomes 0.5 with kClamp and stays 0.2 without it, and the same
// items 2 and 5 turn 3 into 2 but keep 5.
TEST(SubstanceInputClamp, ValuesAreClampedRoundedAndEnumerationsChecked)
{
    const struct
    {
        int type, internalType;
        uint32_t flags;
        float minimum, maximum;
        std::vector<int> items;
        // The results are whole numbers or literals repeated from the same row, so the exact
        // comparison below needs no tolerance.
        float given, expected;
    } cases[] = {
        {1, 4, SubstanceInput::kClamp, 0, 10, {}, 12.6f, 10.0f},   // integer kind clamped to its maximum
        {1, 4, SubstanceInput::kClamp, 0, 10, {}, 3.5f, 4.0f},     // rounded half up
        {1, 4, SubstanceInput::kClamp, 0, 10, {}, -3.0f, 0.0f},    // to its minimum
        {1, 4, 0, 0, 10, {}, 3.49f, 3.0f},                         // without clamping only rounded
        {1, 0, SubstanceInput::kClamp, 0.5f, 1, {}, 0.2f, 0.5f},   // a float below its minimum
        {1, 0, 0, 0.5f, 1, {}, 0.2f, 0.2f},                        // a float without clamping as it is
        {7, 4, 0, 0, 10, {2, 5}, 3.0f, 2.0f},                      // no such item: the first item's value
        {7, 4, 0, 0, 10, {2, 5}, 5.0f, 5.0f},                      // an item's value is kept
        {1, 4, SubstanceInput::kClamp, 0, 10, {}, 1e30f, 10.0f},   // far outside the integer range
    };
    for (const auto& c : cases)
    {
        SubstanceInput input;
        input.type = c.type;
        input.internalType = c.internalType;
        input.flags = c.flags;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        for (int item : c.items)
            input.enumValues.push_back({item, "item"});
        float values[4] = {c.given, 0, 0, 0};
        input.ClampValue(values);
        EXPECT_EQ(values[0], c.expected) << c.type << " " << c.internalType << " " << c.given;
    }
}

// The "$outputsize" input from MakeMaterial has two whole-number components, so 7.4, 5.6, 9 is
// read back as 7, 6, 0: two are rounded and the third is dropped.
TEST_F(ProceduralMaterialTest, SetInputValueTakesTheInputsComponentsAndATextureInputOnlyItsTexture)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor");
    SubstanceValue value;
    value.scalar[0] = 7.4f;
    value.scalar[1] = 5.6f;
    value.scalar[2] = 9.0f;
    material->SetInputValue("$outputsize", value);
    float read[4];
    ASSERT_TRUE(material->GetInputValue("$outputsize", read));
    EXPECT_EQ(read[0], 7.0f);
    EXPECT_EQ(read[1], 6.0f);
    EXPECT_EQ(read[2], 0.0f) << "an integer2 input keeps two components";
    value.scalar[0] = 3.0f;
    material->SetInputValue("Blend", value);
    ASSERT_TRUE(material->GetInputValue("Blend", read));
    EXPECT_EQ(read[0], 1.0f) << "an input value out of range is kept in its range";
    material->SetInputValue("No such input", value); // nothing happens

    SubstanceInput texture;
    texture.name = "Pattern";
    texture.type = SubstanceInput::kTypeTexture;
    texture.internalType = SubstanceInput::kInternalTypeImage;
    material->GetInputs().push_back(texture);
    SubstanceValue image;
    image.scalar[0] = 4.0f;
    image.texture = PPtr<Texture2D>(1234);
    material->SetInputValue("Pattern", image);
    EXPECT_EQ(material->GetInputs().back().value.texture.GetInstanceID(), 1234);
    // The 4 passed along is ignored: a texture input takes the reference and leaves its scalars at
    // their initial 0.
    EXPECT_EQ(material->GetInputs().back().value.scalar[0], 0.0f);
}

// UpdateAnimation gets the time in seconds, while the update rate is in milliseconds. With a rate
// of 42 the step from 0 to 0.041 is too short and leaves the input at 0, but 0.043 is taken over.
TEST_F(ProceduralMaterialTest, TimeFollowsTheFrameTimeAtMostOncePerUpdateInterval)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor");
    SubstanceInput time;
    // MakeMaterial adds no time input, so one is appended here. Its kind stays the default, which
    // does not round: 0.043 is read back as given.
    time.name = "$time";
    material->GetInputs().push_back(time);
    ASSERT_EQ(material->GetAnimationUpdateRate(), 42);
    const auto timeInput = [&] {
        float values[4];
        material->GetInputValue("$time", values);
        return values[0];
    };
    material->UpdateAnimation(0.041f);
    EXPECT_EQ(timeInput(), 0.0f);
    material->UpdateAnimation(0.043f);
    EXPECT_FLOAT_EQ(timeInput(), 0.043f);
    // 0.01 lies before the 0.043 taken last, so the interval is not waited for; otherwise the
    // animation would stand still until time had caught up.
    material->UpdateAnimation(0.01f);
    EXPECT_FLOAT_EQ(timeInput(), 0.01f) << "at once when time goes back";
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(5.0f);
    EXPECT_FLOAT_EQ(timeInput(), 0.01f) << "not animated below 1 ms";
}

TEST_F(ProceduralMaterialTest, AReadableConstantSizedCloneBecomesAFreshCloneOwningThePackagesLinkedData)
{
    ProceduralMaterial* source = MakeMaterial(MakePackage(), "Floor", {10}, ProceduralMaterial::kDoNothing, 0x1020);
    ProceduralMaterial* clone = ProceduralMaterial::Clone(*source);
    ASSERT_NE(clone, nullptr);
    // Clone does not pass through MakeMaterial, so its ID is listed by hand. TearDown destroys in
    // list order; the front place makes the clone go before the source whose textures it may still
    // share.
    m_MaterialIDs.insert(m_MaterialIDs.begin(), clone->GetInstanceID());
    // Compared with the 0x1020 given to the source, 0x1000 is carried over, 0x20 is gone, and 0x80
    // and 0x08 are new.
    EXPECT_EQ(clone->GetFlags(), 0x1088u);
    EXPECT_EQ(clone->GetPrototypeName(), "Floor");
    EXPECT_EQ(clone->GetInputs().size(), source->GetInputs().size());
    ASSERT_EQ(clone->GetResolvedTextures().size(), 1u);
    EXPECT_EQ(clone->GetResolvedTextures()[0], source->GetResolvedTextures()[0]) << "the source's textures until the first rebuild";
    EXPECT_EQ(clone->GetResolvedTextures()[0]->GetOwner(), source);

    // The first rebuild gives the clone textures of its own and queues it for loading.
    m_System->PauseWorker();
    clone->RebuildTextures();
    EXPECT_FALSE(clone->HasFlag(ProceduralMaterial::kFlagClone));
    ASSERT_EQ(clone->GetResolvedTextures().size(), 1u);
    ProceduralTexture* own = clone->GetResolvedTextures()[0];
    // This texture was made by the rebuild and not by MakeTexture, so the test must list it for
    // TearDown itself.
    m_OtherIDs.push_back(own->GetInstanceID());
    EXPECT_NE(own, source->GetResolvedTextures()[0]);
    EXPECT_EQ(own->GetOwner(), clone);
    EXPECT_EQ(own->GetSubstanceTextureUID(), source->GetResolvedTextures()[0]->GetSubstanceTextureUID());
    EXPECT_EQ(m_System->GetLoadingQueueLength(), 1u);
    m_System->ResumeWorker();
}

TEST_F(ProceduralMaterialTest, TheStoredFormMovesOlderDataIntoTheLoadingBehaviourAndNamesThePrototype)
{
    ProceduralMaterial* material = MakeMaterial(MakePackage(), "Floor", {10, 11});
    material->SetFlags(ProceduralMaterial::kFlagOlderData);
    material->SetLoadingBehavior(ProceduralMaterial::kCache);
    material->SetPrototypeName("");
    material->SetSubstanceSize(8, 7);
    dynamic_array<uint8_t> bytes = WriteObjectBytes(*material);

    // Produced directly instead of by MakeMaterial, which would fill in the same names, inputs and
    // textures and hide a field lost in reading.
    ProceduralMaterial* read = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_MaterialIDs.push_back(read->GetInstanceID());
    // Reading must use up just the bytes written; a different count would mean that the two
    // directions disagree on the layout.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetFlags(), 0u);
    EXPECT_EQ(read->GetLoadingBehavior(), ProceduralMaterial::kCache);
    EXPECT_EQ(read->GetPrototypeName(), "Floor") << "an empty prototype name becomes the object's name";
    EXPECT_EQ(read->GetSubstanceWidth(), 8);
    EXPECT_EQ(read->GetSubstanceHeight(), 7);
    EXPECT_EQ(read->GetTextureReferences().size(), 2u);
    ASSERT_EQ(read->GetInputs().size(), 3u);
    EXPECT_EQ(read->GetInputs()[2].name, "Blend");
    EXPECT_EQ(read->GetInputs()[2].maximum, 1.0f);
    EXPECT_NE(read->GetInputs()[2].flags & SubstanceInput::kSendToEngine, 0u);
}

// MakeMaterial wakes the material before returning, so IsBroken can be asked at once. One missing
// kind of reference is enough: first no textures, then no package.
TEST_F(ProceduralMaterialTest, MissingReferencesBreakTheMaterialForGood)
{
    ProceduralMaterial* noTextures = MakeMaterial(MakePackage(), "Floor", {});
    EXPECT_TRUE(noTextures->IsBroken());
    ProceduralMaterial* noPackage = MakeMaterial(nullptr, "Floor");
    EXPECT_TRUE(noPackage->IsBroken());
    EXPECT_EQ(noPackage->GetSubstancePackagePPtr().GetInstanceID(), 0);
    // Baked materials that are never generated while playing do without their package.
    ProceduralMaterial* baked = MakeMaterial(nullptr, "Floor", {10}, ProceduralMaterial::kBakeAndDiscard);
    // Differs from the material before only in its loading behaviour, which lifts the need for a
    // package.
    EXPECT_FALSE(baked->IsBroken());
}
} // namespace
