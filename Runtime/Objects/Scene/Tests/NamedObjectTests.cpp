// Named objects: the name's label and sharing, and its stored form.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
using NamedObjectTest = ManagerTest;

// Follows one asset through repeated SetName calls, using the pointer from GetName and the label's
// block count to tell a kept copy from a new one.
TEST_F(NamedObjectTest, NamesAreMadeUnderTheObjectsLabelAndKeptWhenUnchanged)
{
    EXPECT_EQ(Object::Produce(NamedObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread), nullptr) << "abstract";
    // Produced directly rather than through MakeObject, which uses kMemBaseObject; a different
    // label shows that the name follows its owner.
    auto* asset = static_cast<TestNamedAsset*>(Object::Produce(TestNamedAsset::kClassID, 0, kMemTexture, kCreationModeMainThread));
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "");

    asset->SetName("Spotlight Gobo 7");
    EXPECT_STREQ(asset->GetName(), "Spotlight Gobo 7");
    // Held as an integer because the next SetName could free the text, and only the address is
    // compared.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(asset->GetName());
    asset->SetName(std::string("Spotlight Gobo 7").c_str()); // the same text: nothing is remade
    EXPECT_EQ(reinterpret_cast<uintptr_t>(asset->GetName()), handle);

    // The name is accounted under the asset's own label.
    const int64_t blocksBefore = GetMemoryManager().GetLabelStats(kMemTexture).blocks;
    // One block is allocated and one released, so the count stays level.
    asset->SetName("A name long enough to need a heap copy of its own");
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemTexture).blocks, blocksBefore); // the old copy went
    const int64_t bytesWithLongName = GetMemoryManager().GetLabelStats(kMemTexture).bytes;
    asset->SetName("");
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemTexture).blocks, blocksBefore - 1) << "the empty name is the table's";
    EXPECT_LT(GetMemoryManager().GetLabelStats(kMemTexture).bytes, bytesWithLongName);
    // Null is accepted and reads back as empty text, not as a null pointer.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    Object::DestroySingleObject(asset);
}

TEST_F(NamedObjectTest, NameRoundTripsAndIsDescribedAsAnAlignedString)
{
    TestNamedAsset* written = MakeObject<TestNamedAsset>();
    written->SetName("Pas");
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*written);
    // 4 + 3 + 1 padding byte = 8; a four-letter name would need no padding and would not exercise
    // the alignment.
    EXPECT_EQ(bytes.size(), 8u) << "count, three bytes, aligned";

    TestNamedAsset* read = MakeObject<TestNamedAsset>();
    // The count must include the padding; stopping after the text would give 7.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_STREQ(read->GetName(), "Pas");

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    const TypeTree* name = FindTypeTreeByPath(tree, "m_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->m_TypeName.c_str()), "string");
    EXPECT_NE(name->m_MetaFlags & 1u, 0u);
    EXPECT_NE(name->m_MetaFlags & kMetaAlignAfter, 0u);
    // DestroyAllManagers finds only GameManager classes, so the test destroys its named assets
    // itself.
    Object::DestroySingleObject(written);
    Object::DestroySingleObject(read);
}
} // namespace
