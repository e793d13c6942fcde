// The tag manager: the built-in tags and layers, reading and writing the stored lists (repeats,
// ignored built-in layer names, the user-tag range), sorting layers, its type tree, and finding
// active game objects by tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// Checks the tag manager by passing stored records through their byte form into it, asking the
// free lookup functions for tags, layers and sorting values, and writing the manager out again to
// compare. The fixture makes one manager per test and installs it in the manager context, which is
// where the default sorting layer is put. Each read rebuilds the name tables, so a test can read
// several records in turn without leftovers from the earlier ones. The last test leaves storage
// aside and searches active game objects by tag.
class TagManagerTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_Manager = MakeObject<TagManager>();
        SetManagerInContext(ManagerContext::kTagManager, m_Manager);
    }

    // Reads the stored form into the manager; returns what was reported meanwhile.
    std::string Read(const StoredTagManager& stored)
    {
        // The writer works on a copy, so the caller's record is unchanged and can be edited and
        // read again, as the sorting-layer test does.
        StoredTagManager copy = stored;
        const dynamic_array<uint8_t> bytes = WriteRecordBytes(copy);
        // Starts after the bytes are made, so the returned text holds only what reading them
        // reported.
        CapturedReports reports;
        // Consuming exactly the whole buffer shows that the manager and the stored record agree on
        // the layout; a missing or extra field would change the count.
        EXPECT_EQ(ReadObjectBytes(*m_Manager, bytes), bytes.size());
        return reports.Text();
    }
    // What the manager writes, read back field by field.
    StoredTagManager WrittenBack()
    {
        StoredTagManager stored;
        ReadRecordBytes(stored, WriteObjectBytes(*m_Manager));
        return stored;
    }
    // Fields other than the tags keep the record's defaults.
    static StoredTagManager WithTags(std::vector<std::string> tags)
    {
        StoredTagManager stored;
        stored.tags = std::move(tags);
        return stored;
    }

    TagManager* m_Manager = nullptr;
};

TEST_F(TagManagerTest, BuiltInTagsAndLayers)
{
    {
        // The inner scope ends the capture before the lookups, so this checks only that
        // registering the built-in names is silent.
        CapturedReports reports;
        RegisterDefaultTagsAndLayers();
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    const std::vector<std::pair<std::string, int>> tags = {{"Untagged", 0},   {"Respawn", 1}, {"Finish", 2},
                                                           {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
                                                           {"GameController", 7}};
    for (const auto& [name, number] : tags)
    {
        EXPECT_EQ(TagNameToTag(name), number) << name;
        EXPECT_EQ(TagToString(static_cast<uint32_t>(number)), name);
    }
    // An unused number gives an empty name, while an unknown name gives -1, since 0 already means
    // Untagged.
    EXPECT_EQ(TagToString(4), "");
    EXPECT_EQ(TagNameToTag("Nobody"), -1);

    const std::vector<std::pair<int, std::string>> layers = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"},
                                                             {3, ""},        {4, "Water"},         {5, "UI"},
                                                             {6, ""},        {31, ""}};
    for (const auto& [index, name] : layers)
        EXPECT_EQ(LayerToString(index), name) << index;
    // The nearest values outside 0-31 on either side. The report matters because an empty result
    // alone looks the same as a valid layer with no name, such as 3.
    for (int outside : {32, -1})
    {
        CapturedReports reports;
        EXPECT_EQ(LayerToString(outside), "");
        EXPECT_TRUE(reports.Contains("Layer index out of bounds")) << outside;
    }
    // The context's tag manager gets the single default sorting layer.
    ASSERT_EQ(m_Manager->GetSortingLayers().size(), 1u);
    EXPECT_EQ(m_Manager->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFrom20000AndWrittenBackClosedByOneEmptyName)
{
    EXPECT_EQ(Read(WithTags({"A", "B", ""})), "");
    EXPECT_EQ(TagNameToTag("A"), 20000);
    EXPECT_EQ(TagNameToTag("B"), 20001);
    // The empty name takes a number like the others: index 2 gives 20000 + 2.
    EXPECT_EQ(TagNameToTag(""), 20002);
    EXPECT_EQ(TagToString(6), "Player") << "the built-in tags are registered before the stored ones";
    // The list already ended in an empty name, so writing does not add a second one.
    EXPECT_EQ(WrittenBack().tags, (std::vector<std::string>{"A", "B", ""}));

    Read(WithTags({"A", "B"}));
    EXPECT_EQ(TagToString(20002), "");
    // This list came without a closing empty name, and writing supplied it, so both inputs end up
    // in the same stored form.
    EXPECT_EQ(WrittenBack().tags, (std::vector<std::string>{"A", "B", ""}));
    Read(WithTags({}));
    EXPECT_EQ(TagToString(20000), "") << "every read rebuilds the tables";
    // Even with no user tags the closing empty name is written.
    EXPECT_EQ(WrittenBack().tags, (std::vector<std::string>{""}));
}

TEST_F(TagManagerTest, RepeatedNamesKeepTheirFirstRegistrationAndAreLogged)
{
    // The record mixes the repeat cases: a tag named like built-in tag 6, a name for built-in
    // layer 3, a user layer named like built-in layer 4, and two user layers sharing a name.
    StoredTagManager stored = WithTags({"Player", ""});
    stored.layers[3] = "Ignored";
    stored.layers[9] = "Water";
    stored.layers[10] = "Stage";
    stored.layers[11] = "Stage";
    const std::string text = Read(stored);

    EXPECT_NE(text.find("Default GameObject Tag: Player already registered"), std::string::npos) << text;
    EXPECT_EQ(TagNameToTag("Player"), 6);
    // The two directions differ for a repeat: the name still leads to its first number, 6, while
    // the stored number 20000 also leads to the name.
    EXPECT_EQ(TagToString(20000), "Player");

    EXPECT_EQ(LayerToString(3), "") << "the built-in layers keep their built-in names";
    EXPECT_NE(text.find("Default GameObject BitMask: Water already registered"), std::string::npos);
    // A repeated layer name is logged but still names its own index, so 4 and 9 both answer Water.
    EXPECT_EQ(LayerToString(9), "Water");
    EXPECT_EQ(LayerToString(4), "Water");
    EXPECT_EQ(LayerToString(11), "Stage");

    const StoredTagManager back = WrittenBack();
    EXPECT_EQ(back.layers[4], "Water");
    // The ignored name is not carried into the written form either.
    EXPECT_EQ(back.layers[3], "");
    EXPECT_EQ(back.layers[11], "Stage");

    CapturedReports reports;
    // Here the number is the repeat, not the name: 20000 already stands for Player, so a different
    // name for it is reported.
    RegisterTag(20000, "Other");
    EXPECT_TRUE(reports.Contains("Default GameObject Tag for name: Other already registered")) << reports.Text();
    RegisterLayer(11, "Backstage");
    EXPECT_TRUE(reports.Contains("Default GameObject BitMask for name: Backstage already registered"));
    // The refused name did not replace the one that was there.
    EXPECT_EQ(LayerToString(11), "Stage");
    RegisterLayer(32, "Nowhere");
    EXPECT_TRUE(reports.Contains("layer index 32 is outside 0-31"));
}

// A game object's tag is 16 bits wide: numbering every stored name would wrap past 65535 into the
// built-in tags, and names past 30000 would not be written back. Only 20000-30000 are registered.
TEST_F(TagManagerTest, StoredTagsBeyond30000AreReportedAndDropped)
{
    std::vector<std::string> names;
    // T0 takes 20000 and T10000 takes 30000, the last number allowed. T10001 to T10004 are left
    // over, which gives the four dropped names in the report.
    for (int i = 0; i < 10005; ++i)
        names.push_back("T" + std::to_string(i));
    const std::string text = Read(WithTags(names));
    EXPECT_NE(text.find("4 stored tag names lie beyond tag 30000 and are dropped (the first is \"T10001\")"),
              std::string::npos)
        << text;
    EXPECT_EQ(TagToString(30000), "T10000");
    EXPECT_EQ(TagToString(30001), "");
    // A dropped name is unknown in both directions, not mapped to some other number.
    EXPECT_EQ(TagNameToTag("T10001"), -1);

    // Written back: the registered names and the closing empty name, which reads back silently.
    StoredTagManager back = WrittenBack();
    // T0 to T10000 are 10001 names, and the closing empty one makes 10002.
    ASSERT_EQ(back.tags.size(), 10002u);
    EXPECT_EQ(back.tags[10000], "T10000");
    EXPECT_EQ(back.tags.back(), "");
    // The closing empty name sits at index 10001, one past the last allowed number, yet it must
    // not count as a dropped tag.
    EXPECT_EQ(Read(back), "");
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromTheDefaultLayer)
{
    StoredTagManager stored;
    stored.sortingLayers = {SortingLayer("Back", 1, 11), SortingLayer("Default", 0, 0), SortingLayer("Front", 2, 12)};
    Read(stored);
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 1);
    // A value is the layer's position minus the default's position, here 1: Back gives 0 - 1 = -1
    // and Front gives 2 - 1 = 1. The unknown id 99 falls back to 0, the same as the default layer.
    const std::vector<std::pair<uint32_t, int>> values = {{11, -1}, {12, 1}, {0, 0}, {99, 0}};
    for (const auto& [uniqueID, value] : values)
        EXPECT_EQ(GetSortingLayerValueFromUniqueID(uniqueID), value) << uniqueID;

    // No default layer is stored this time, so one is put in front and the three layers become
    // four.
    stored.sortingLayers = {SortingLayer("Back", 1, 11), SortingLayer("Front", 2, 12), SortingLayer("Top", 3, 13)};
    Read(stored);
    ASSERT_EQ(m_Manager->GetSortingLayers().size(), 4u);
    EXPECT_EQ(m_Manager->GetSortingLayers()[0].name, "Default");
    // With the default at position 0, ids 11, 12 and 13 sit at positions 1, 2 and 3, which is the
    // id minus 10.
    for (uint32_t uniqueID = 11; uniqueID <= 13; ++uniqueID)
        EXPECT_EQ(GetSortingLayerValueFromUniqueID(uniqueID), static_cast<int>(uniqueID - 10));

    const StoredTagManager back = WrittenBack();
    // The default layer that was added while reading is written out as well.
    ASSERT_EQ(back.sortingLayers.size(), 4u);
    EXPECT_EQ(back.sortingLayers[3].name, "Top");
    EXPECT_EQ(back.sortingLayers[3].uniqueID, 13u);
}

TEST_F(TagManagerTest, TypeTreeListsTheStoredFieldsInOrder)
{
    TypeTree tree;
    BuildTypeTree(*m_Manager, tree, 0);
    EXPECT_EQ(std::string(tree.m_TypeName.c_str()), "TagManager");
    // One tag list, 32 layer names and one sorting-layer list.
    ASSERT_EQ(tree.m_Children.size(), 34u);
    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_FieldName.c_str());
        flags.push_back(child.m_MetaFlags);
    }
    EXPECT_EQ(names[0], "tags");
    // Layer n is child n + 1, because the tags come first. The field name changes from Builtin to
    // User at layer 8.
    EXPECT_EQ(names[1], "Builtin Layer 0");
    EXPECT_EQ(names[8], "Builtin Layer 7");
    EXPECT_EQ(names[9], "User Layer 8");
    EXPECT_EQ(names[32], "User Layer 31");
    EXPECT_EQ(names[33], "m_SortingLayers");
    EXPECT_NE(flags[0] & 0x800u, 0u);
    EXPECT_NE(flags[1] & 0x10u, 0u);
    // The same bit is set on the first built-in layer and clear on the first user layer.
    EXPECT_EQ(flags[9] & 0x10u, 0u);
    EXPECT_NE(flags[9] & kMetaAlignAfter, 0u);
    // The path goes through the array's own node and its data child to reach the type of a single
    // element.
    const TypeTree* entry = FindTypeTreeByPath(tree, "m_SortingLayers.Array.data");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->m_TypeName.c_str()), "SortingLayerEntry");
    EXPECT_NE(FindTypeTreeByPath(tree, "m_SortingLayers.Array.data.uniqueID"), nullptr);
}

TEST_F(TagManagerTest, FindByTagWalksOnlyActiveTaggedGameObjectsInListOrder)
{
    GameObject* untagged = CreateGameObjectWithComponentIDs("Untagged", {});
    GameObject* first = CreateGameObjectNoComponents("First");
    GameObject* inactive = CreateGameObjectNoComponents("Inactive");
    GameObject* second = CreateGameObjectNoComponents("Second");
    GameObject* player = CreateGameObjectNoComponents("Player");
    // The inactive object gets tag 5 too, so only its missing activation can keep it out of the
    // results.
    for (GameObject* gameObject : {first, inactive, second})
        gameObject->SetTag(5);
    player->SetTag(6);
    // Tags are set before this, so each object is activated with its final tag. First goes before
    // second, matching the order expected from the searches.
    for (GameObject* gameObject : {untagged, first, second, player})
        gameObject->Activate();

    EXPECT_EQ(FindGameObjectWithTag(5), first);
    EXPECT_EQ(FindGameObjectWithTag(6), player);
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr) << "untagged objects live on the list the searches do not walk";
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(5, found);
    // Comparing whole vectors checks order and content together: no inactive object, no player and
    // no repeats.
    EXPECT_EQ(std::vector<GameObject*>(found.begin(), found.end()), (std::vector<GameObject*>{first, second}));

    first->Deactivate();
    // With the first match deactivated, the search moves on to the next active object with that
    // tag.
    EXPECT_EQ(FindGameObjectWithTag(5), second);
    // The deactivated and never activated objects are destroyed here too, so the test leaves none
    // of its objects alive.
    for (GameObject* gameObject : {untagged, first, inactive, second, player})
        DestroyObjectChecked(gameObject);
}
} // namespace
