/*
 * Builds type descriptions from small records and live objects and checks the resulting trees node
 * by node. A record's Transfer method drives TypeTreeBuildTransfer, which opens a node per field,
 * so the order of its calls decides the shape, flags and numbering of the tree. The later tests
 * reuse those trees to check comparison, copying, assignment and lookup by path, and read
 * terminated strings from a raw buffer. The last group runs BuildTypeTree on real objects, which
 * needs the class registration done in the fixture's SetUp.
 */
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// ---------------------------------------------------------------------------------------------
// Small records described straight through the build pass.

struct FixedRecord
{
    uint8_t m_Flag = 0;
    int32_t m_Count = 0;
    uint16_t m_Short = 0;
    double m_Weight = 0;

    static const char* GetTypeString() { return "FixedRecord"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        // Align acts on the field transferred just before it: here it sets the align-after bit on
        // m_Flag and adds no node. Moving the call would mark a different field.
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct Vector3Record
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Added while the record's own node is open and before its fields, so x, y and z inherit
        // the flag when they are opened. Called after them, it would reach the record's node
        // alone.
        transfer.AddMetaFlag(kMetaFlowMappingStyle);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct NamedRecord
{
    std::string m_Name;
    static const char* GetTypeString() { return "NamedRecord"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
};

// A string two records deep, followed by fields that must not inherit the aligned-below mark.
struct OuterRecord
{
    int32_t m_Before = 0;
    // Sits between two fixed-size fields on purpose: the tests check that its variable size and
    // alignment travel up to the root but not sideways to m_Before or m_After.
    NamedRecord m_Inner;
    Vector3Record m_After;
    static const char* GetTypeString() { return "OuterRecord"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Before, "m_Before");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_After, "m_After");
    }
};

struct TransformLike
{
    Vector3Record m_LocalPosition;
    Vector3Record m_LocalScale;
    std::vector<int32_t> m_Children;
    static const char* GetTypeString() { return "TransformLike"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Applies to the node open at this moment, which is the record itself. After a field has
        // been transferred and closed, the record is again the open node, so the version does not
        // reach the children.
        transfer.SetVersion(2);
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
        transfer.Transfer(m_LocalScale, "m_LocalScale");
        transfer.Transfer(m_Children, "m_Children");
    }
};

// Describes value as the root field "Base" of a tree, with the value itself as the object.
template <class T>
TypeTree BuildTree(T& value, uint32_t flags = 0, int objectSize = static_cast<int>(sizeof(T)))
{
    // The nodes keep addresses inside value in m_DirectData, so value must outlive any use of
    // those pointers. Taking it by non-const reference keeps callers from passing a temporary.
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, flags, &value, objectSize);
    // The root has to be opened by hand before Transfer runs, because calls such as SetVersion and
    // AddMetaFlag need an open node and are otherwise reported and dropped.
    transfer.BeginField("Base", SerializeTraits<T>::GetTypeString(), &value, 0);
    SerializeTraits<T>::Transfer(value, transfer);
    transfer.EndField();
    // A null active node shows that each field opened during the pass was closed again. This has
    // to be an EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(transfer.GetActiveNode(), nullptr);
    return tree;
}

// One line per node in pre-order: depth, field name, type name, byte size, array flag, meta flags.
void Flatten(const TypeTree& node, int depth, std::vector<std::string>& out)
{
    char line[256];
    // Version, index, offset and father are left out of the line, so two trees with equal lines
    // can still differ in those. Tests that care about them check them separately. Lines longer
    // than 255 characters would be cut, not overflow.
    snprintf(line, sizeof(line), "%d %s %s %d%s 0x%x", depth, node.m_FieldName.c_str(), node.m_TypeName.c_str(),
             node.m_ByteSize, node.m_IsArray ? " array" : "", node.m_MetaFlags);
    out.push_back(line);
    for (const TypeTree& child : node.m_Children)
        Flatten(child, depth + 1, out);
}
std::vector<std::string> Flatten(const TypeTree& tree)
{
    std::vector<std::string> out;
    Flatten(tree, 0, out);
    return out;
}

void CollectIndices(const TypeTree& node, std::vector<int>& out)
{
    out.push_back(node.m_Index);
    for (const TypeTree& child : node.m_Children)
        CollectIndices(child, out);
}

// Checks the links below node but not node's own m_Father, so it also works on a subtree that
// hangs under another node.
void ExpectFathersConsistent(const TypeTree& node)
{
    for (const TypeTree& child : node.m_Children)
    {
        EXPECT_EQ(child.m_Father, &node) << child.m_FieldName.c_str();
        ExpectFathersConsistent(child);
    }
}

// Steps through the children from the front, so it does not depend on indexed access. There is no
// range check: position must be below the child count, which callers assert first.
TypeTree& ChildAt(TypeTree& node, size_t position)
{
    auto it = node.m_Children.begin();
    std::advance(it, position);
    return *it;
}

// ---------------------------------------------------------------------------------------------
// A registered object class for BuildTypeTree.

class TypeTreeTestObject : public EditorExtension
{
public:
    // This id must be free in the registry: SetUp registers the class under it only if no record
    // is there yet.
    static constexpr int kClassID = 210;
    static constexpr const char* kClassName = "TypeTreeTestObject";
    TypeTreeTestObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    DECLARE_OBJECT_SERIALIZE()

    int32_t m_Count = 0;
    float m_Weight = 0;
    std::string m_Label;
    std::vector<int32_t> m_Values;
    PPtr<TypeTreeTestObject> m_Target;
};

template <class TransferFunction>
void TypeTreeTestObject::Transfer(TransferFunction& transfer)
{
    // The base class goes first, so any fields it describes would come before the ones below. With
    // flags 0 it adds none, which is why the tests expect exactly five children.
    EditorExtension::Transfer(transfer);
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Label, "m_Label");
    // Puts the align-after bit on the m_Label node itself, on top of any alignment inside the
    // string.
    transfer.Align();
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Target, "m_Target", kMetaStrongPointer);
}
IMPLEMENT_OBJECT_SERIALIZE(TypeTreeTestObject)

// The same class under an id with no class record, so its size is unknown.
class UnregisteredTypeTreeTestObject : public TypeTreeTestObject
{
public:
    // Hides the base class's id. The Transfer code is inherited unchanged, so the description has
    // the same fields and the missing class record is the one thing that differs.
    static constexpr int kClassID = 211;
    UnregisteredTypeTreeTestObject(MemoryLabel label, ObjectCreationMode mode) : TypeTreeTestObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

class BuildTypeTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test while registrations last beyond a single test, so both
        // classes are registered only when no record is found. Id 211 is left out on purpose,
        // since one test relies on it having no record.
        if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
            EditorExtension::RegisterClass();
        if (Object::ClassIDToClassRecord(TypeTreeTestObject::kClassID) == nullptr)
            Object::RegisterClassInfo(TypeTreeTestObject::kClassID, EditorExtension::kClassID, "TypeTreeTestObject",
                                      sizeof(TypeTreeTestObject), &ProduceObjectOfClass<TypeTreeTestObject>, false);
    }
};

// ---------------------------------------------------------------------------------------------

TEST(TypeTreeBuild, FixedSizeRecordSumsFieldSizesWithoutPadding)
{
    FixedRecord record;
    TypeTree tree = BuildTree(record);
    // 1 + 4 + 2 + 8; the two aligns would add 3 + 2 bytes to a stream but not to the description.
    EXPECT_EQ(tree.m_ByteSize, 15);
    EXPECT_EQ(tree.m_Father, nullptr);
    EXPECT_EQ(tree.m_Index, 0);
    ASSERT_EQ(tree.m_Children.size(), 4u);
    EXPECT_EQ(ChildAt(tree, 0).m_MetaFlags, kMetaAlignAfter);
    EXPECT_EQ(ChildAt(tree, 1).m_MetaFlags, 0u);
    EXPECT_EQ(ChildAt(tree, 2).m_MetaFlags, kMetaAlignAfter);
    // The root collects the child-aligned bit from m_Flag and m_Short but does not get the
    // align-after bit, as nothing aligns after the root itself.
    EXPECT_EQ(tree.m_MetaFlags, kMetaChildAligned);
}

TEST(TypeTreeBuild, OneVariableFieldAnywhereMakesEveryEnclosingSizeVariable)
{
    OuterRecord outer;
    TypeTree tree = BuildTree(outer);
    EXPECT_EQ(tree.m_ByteSize, -1);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Inner")->m_ByteSize, -1);
    // Siblings after the string keep their own fixed sizes.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Before")->m_ByteSize, 4);
    // Three floats of 4 bytes each.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_After")->m_ByteSize, 12);
}

TEST(TypeTreeBuild, AlignedFieldMarksEveryEnclosingNodeButNoSibling)
{
    OuterRecord outer;
    TypeTree tree = BuildTree(outer);
    // The alignment of a string sits on its inner Array node, not on the m_Name node, so the path
    // has to go one level further down.
    const TypeTree* array = FindTypeTreeByPath(tree, "m_Inner.m_Name.Array");
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(array->m_MetaFlags & kMetaAlignAfter);
    // Starts at the father because the array carries the align-after bit rather than the
    // child-aligned one. The walk covers m_Name, m_Inner and Base, and ends at the root's null
    // father.
    for (const TypeTree* node = array->m_Father; node != nullptr; node = node->m_Father)
        EXPECT_TRUE(node->m_MetaFlags & kMetaChildAligned) << node->m_FieldName.c_str();

    // The child-aligned bit of an enclosing node is not inherited by fields opened after it.
    const TypeTree* after = FindTypeTreeByPath(tree, "m_After");
    EXPECT_EQ(after->m_MetaFlags, kMetaFlowMappingStyle);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_After.x")->m_MetaFlags, kMetaFlowMappingStyle);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Before")->m_MetaFlags, 0u);
}

struct ShapeHolder
{
    std::string m_Name;
    std::vector<int32_t> m_Component;
    std::map<int32_t, float> m_Map;
    PPtr<TypeTreeTestObject> m_Target;
    std::vector<uint8_t> m_Bytes;

    static const char* GetTypeString() { return "ShapeHolder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        // An explicit flag value shows inheritance: the same bits must turn up on the Array node
        // and on its size and data.
        transfer.Transfer(m_Component, "m_Component", 0x10041);
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Target, "m_Target", kMetaStrongPointer);
        // The size goes through a local variable, so it has no storage in the record. It must be
        // transferred first, as the bytes that follow are described under the node this call
        // opens.
        uint32_t byteCount = static_cast<uint32_t>(m_Bytes.size());
        transfer.TransferTypeless(&byteCount, "image data", 0x800);
        transfer.TransferTypelessData(byteCount, m_Bytes.data());
    }
};

TEST(TypeTreeBuild, ShapesOfStringVectorMapReferenceAndTypelessData)
{
    // All containers are empty here. The element nodes must still appear, because the description
    // depends on the types and not on the contents.
    ShapeHolder holder;
    TypeTree tree = BuildTree(holder);
    // Inheritance can be read off the flags. The 0x40 of m_Target passes to both ids, which add
    // 0x1 of their own. The 0x4000 on "image data" is the align-after bit and stays there, while
    // its 0x800 passes down to size and data. The pair is 8 bytes because both its members are
    // fixed at 4, yet the map around it stays at -1.
    const std::vector<std::string> expected = {
        "0 Base ShapeHolder -1 0x8000",
        "1 m_Name string -1 0x8000",
        "2 Array Array -1 array 0x4001",
        "3 size int 4 0x1",
        "3 data char 1 0x1",
        "1 m_Component vector -1 0x10041",
        "2 Array Array -1 array 0x10041",
        "3 size int 4 0x10041",
        "3 data int 4 0x10041",
        "1 m_Map map -1 0x0",
        "2 Array Array -1 array 0x0",
        "3 size int 4 0x0",
        "3 data pair 8 0x0",
        "4 first int 4 0x0",
        "4 second float 4 0x0",
        "1 m_Target PPtr<TypeTreeTestObject> 8 0x40",
        "2 m_FileID int 4 0x41",
        "2 m_PathID int 4 0x41",
        "1 image data TypelessData -1 array 0x4800",
        "2 size int 4 0x800",
        "2 data UInt8 1 0x800",
    };
    EXPECT_EQ(Flatten(tree), expected);
}

TEST(TypeTreeBuild, VersionAndAddedMetaFlagsLandOnTheOpenNode)
{
    TransformLike transform;
    TypeTree tree = BuildTree(transform);
    EXPECT_EQ(tree.m_Version, 2);
    // A node starts at version 1, so the record's 2 has not leaked into its field.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LocalPosition")->m_Version, 1);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LocalPosition")->m_MetaFlags, kMetaFlowMappingStyle);
    // Flags pass down but not up: the mapping flag added inside m_LocalPosition leaves the root at
    // 0. The child-aligned bit is the exception, and nothing in this record is aligned.
    EXPECT_EQ(tree.m_MetaFlags, 0u);
}

struct Unindexed
{
    int32_t m_A = 0;
    std::vector<int32_t> m_Hidden;
    int32_t m_B = 0;
    static const char* GetTypeString() { return "Unindexed"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_Hidden, "m_Hidden", kMetaUnindexed);
        transfer.Transfer(m_B, "m_B");
    }
};

TEST(TypeTreeBuild, IndicesArePreOrderAndUnindexedFieldsAreSkippedOnlyWhenAsked)
{
    Unindexed value;

    std::vector<int> all;
    CollectIndices(BuildTree(value), all);
    // Base, m_A, m_Hidden, Array, size, data, m_B.
    EXPECT_EQ(all, (std::vector<int> {0, 1, 2, 3, 4, 5, 6}));

    std::vector<int> skipped;
    CollectIndices(BuildTree(value, kTransferSkipUnindexed), skipped);
    // The unindexed field's children inherit its flag and go unindexed with it.
    EXPECT_EQ(skipped, (std::vector<int> {0, 1, -1, -1, -1, -1, 2}));
}

TEST(TypeTreeBuild, ByteOffsetsOnlyForStorageInsideTheObject)
{
    TransformLike transform;
    TypeTree tree = BuildTree(transform);
    EXPECT_EQ(tree.m_ByteOffset, 0);
    // The offset counts from the start of the root object, not from the enclosing record. With
    // 4-byte floats, m_LocalScale starts at 12 and y lies 4 further, which gives 16.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LocalScale.y")->m_ByteOffset,
              static_cast<int>(offsetof(TransformLike, m_LocalScale) + offsetof(Vector3Record, y)));
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_LocalScale.y")->m_DirectData, &transform.m_LocalScale.y);
    // The vector object itself lies inside the record and so has an offset, even though its
    // elements do not.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Children")->m_ByteOffset,
              static_cast<int>(offsetof(TransformLike, m_Children)));
    // The array node has no storage, and its size and element are temporaries of the pass.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Children.Array")->m_ByteOffset, -1);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Children.Array.size")->m_ByteOffset, -1);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Children.Array.data")->m_ByteOffset, -1);

    // A field at or past the object's size is outside it, even at a small distance.
    TypeTree shortened = BuildTree(transform, 0, static_cast<int>(offsetof(TransformLike, m_LocalScale)));
    EXPECT_EQ(FindTypeTreeByPath(shortened, "m_LocalPosition.z")->m_ByteOffset, 8);
    EXPECT_EQ(FindTypeTreeByPath(shortened, "m_LocalScale")->m_ByteOffset, -1);
}

TEST(TypeTreeBuild, UnbalancedCallsAreReportedAndChangeNothing)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0);
    // Capturing starts before the stray calls so that their reports are counted here. No field has
    // been opened on this transfer, so each call below finds no node to act on.
    CapturedReports reports;
    transfer.EndField();
    transfer.EndArray();
    transfer.SetVersion(3);
    transfer.AddMetaFlag(0x10);
    int32_t stray = 0;
    transfer.TransferBasicData(stray);
    transfer.Align();
    // Six calls give five reports in total, so adding or removing a call above means counting
    // again.
    EXPECT_EQ(reports.Console().size(), 5u) << reports.Text();
    EXPECT_TRUE(reports.Contains("EndField without an open field"));
    // Version 1, size -1 and no flags are the values of a fresh tree, so none of the calls reached
    // the root.
    EXPECT_EQ(tree.m_Version, 1);
    EXPECT_EQ(tree.m_ByteSize, -1);
    EXPECT_EQ(tree.m_MetaFlags, 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(TypeTreeEquality, ComparesLayoutButNotBookkeeping)
{
    TransformLike transform;
    const TypeTree reference = BuildTree(transform);

    struct Case
    {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a change can work
        // only on the node it is given.
        void (*change)(TypeTree&);
        bool equal;
    };
    // Each change is applied to the node "m_LocalScale.y" of a copy.
    const Case cases[] = {
        {"index", [](TypeTree& n) { n.m_Index = 99; }, true},
        {"other meta flag", [](TypeTree& n) { n.m_MetaFlags |= kMetaStrongPointer | kMetaChildAligned; }, true},
        {"array flag", [](TypeTree& n) { n.m_IsArray = 1; }, true},
        {"byte offset", [](TypeTree& n) { n.m_ByteOffset = 1234; }, true},
        {"direct data", [](TypeTree& n) { n.m_DirectData = nullptr; }, true},
        {"align-after bit", [](TypeTree& n) { n.m_MetaFlags |= kMetaAlignAfter; }, false},
        {"version", [](TypeTree& n) { n.m_Version = 2; }, false},
        {"byte size", [](TypeTree& n) { n.m_ByteSize = 8; }, false},
        {"field name", [](TypeTree& n) { n.m_FieldName = "Y"; }, false},
        {"field name prefix", [](TypeTree& n) { n.m_FieldName = "y2"; }, false},
        {"type name", [](TypeTree& n) { n.m_TypeName = "double"; }, false},
        {"extra child", [](TypeTree& n) { n.m_Children.emplace_back(); }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh copy per case keeps changes from adding up, and the check before the change
        // proves that a later difference comes from that change alone.
        TypeTree copy(reference);
        ASSERT_TRUE(IsEqual(reference, copy));
        // Lookup returns a const node, but copy itself is not const, so casting it away here is
        // allowed. The node lies two levels down, which also shows that the comparison goes
        // through the whole tree.
        c.change(const_cast<TypeTree&>(*FindTypeTreeByPath(copy, "m_LocalScale.y")));
        EXPECT_EQ(IsEqual(reference, copy), c.equal) << c.what;
        // Both directions are needed to catch a one-sided comparison. With the extra child, a loop
        // over the children of the unchanged node alone would find nothing to compare and miss the
        // difference.
        EXPECT_EQ(IsEqual(copy, reference), c.equal) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TypeTreeCopy, CopyConstructorCopiesEverythingAndRepointsFathers)
{
    TransformLike transform;
    const TypeTree original = BuildTree(transform);
    const TypeTree copy(original);
    EXPECT_EQ(Flatten(copy), Flatten(original));
    // Construction takes over the offset and the data pointer as well, unlike assignment, which
    // keeps those of the target.
    EXPECT_EQ(copy.m_ByteOffset, original.m_ByteOffset);
    EXPECT_EQ(FindTypeTreeByPath(copy, "m_LocalScale.z")->m_DirectData, &transform.m_LocalScale.z);
    // The copied nodes must point to fathers within the copy. Links left pointing into the
    // original would dangle once it is gone.
    ExpectFathersConsistent(copy);
}

TEST(TypeTreeCopy, AssignmentKeepsOwnPlaceAndReshapesChildren)
{
    TransformLike transform;
    OuterRecord outer;
    const TypeTree small = BuildTree(outer);     // 3 children
    const TypeTree large = BuildTree(transform); // 3 children, deeper and different

    struct Case
    {
        const TypeTree* from;
        const TypeTree* to;
    };
    FixedRecord fixed;
    const TypeTree four = BuildTree(fixed); // 4 children
    // The pairs cover an equal child count with different contents (3 to 3), growth (3 to 4) and
    // shrinking (4 to 3), so children are reused, added and removed.
    const Case cases[] = {{&large, &small}, {&small, &four}, {&four, &small}};
    for (const Case& c : cases)
    {
        TypeTree holder;
        TypeTree& target = holder.m_Children.emplace_back(*c.from);
        // The father, the offset 40 and the marker address are values that none of the source
        // trees hold, so finding them after the assignment proves they were kept rather than
        // copied.
        target.m_Father = &holder;
        target.m_ByteOffset = 40;
        int marker = 0;
        target.m_DirectData = &marker;

        target = *c.to;
        EXPECT_EQ(Flatten(target), Flatten(*c.to));
        EXPECT_TRUE(IsEqual(target, *c.to));
        // The index belongs to the copied description, while father, offset and data pointer tell
        // where the target itself sits.
        EXPECT_EQ(target.m_Index, c.to->m_Index);
        EXPECT_EQ(target.m_Father, &holder);
        EXPECT_EQ(target.m_ByteOffset, 40);
        EXPECT_EQ(target.m_DirectData, &marker);
        ExpectFathersConsistent(target);
    }
}

TEST(TypeTreeCopy, AssignmentFromOwnDescendantIsSafe)
{
    TransformLike transform;
    TypeTree tree = BuildTree(transform);
    // A separate deep copy has to be taken first, since the assignment replaces the children of
    // tree and the source node is one of them.
    const TypeTree expected(*FindTypeTreeByPath(tree, "m_LocalScale"));
    // The source is owned by the target, so dropping the old children before the source has been
    // fully read would leave the assignment reading freed nodes. Afterwards the root carries the
    // name and fields of m_LocalScale.
    tree = *FindTypeTreeByPath(tree, "m_LocalScale");
    EXPECT_EQ(Flatten(tree), Flatten(expected));
    ExpectFathersConsistent(tree);
    tree = tree;
    EXPECT_EQ(Flatten(tree), Flatten(expected));
}

// ---------------------------------------------------------------------------------------------

TEST(TypeTreePath, FindsByDottedPath)
{
    TransformLike transform;
    TypeTree tree = BuildTree(transform);
    const TypeTree* x = FindTypeTreeByPath(tree, "m_LocalPosition.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->m_FieldName, "x");
    EXPECT_EQ(x->m_Father->m_FieldName, "m_LocalPosition");

    // Names must match in full: "m_Local" is a mere prefix, and "xx" starts with an existing name.
    // Leading, trailing and doubled dots produce an empty segment, which is looked up like a name
    // and not skipped, so it fails here.
    for (const char* missing : {"m_LocalPosition.", "m_LocalPosition.w", "m_Local", "m_LocalPosition.xx", "",
                                ".m_LocalPosition", "m_LocalPosition..x"})
        EXPECT_EQ(FindTypeTreeByPath(tree, missing), nullptr) << missing;

    // The first child of a name wins; an empty name matches a child named "".
    TypeTree root;
    TypeTree& first = root.m_Children.emplace_back();
    first.m_FieldName = "a";
    first.m_Index = 1;
    // The reference first is used again after this insertion, so m_Children must be a container
    // that keeps references to its elements valid while it grows.
    TypeTree& second = root.m_Children.emplace_back();
    second.m_FieldName = "a";
    second.m_Index = 2;
    TypeTree& unnamed = first.m_Children.emplace_back();
    EXPECT_EQ(FindTypeTreeByPath(root, "a"), &first);
    EXPECT_EQ(FindTypeTreeByPath(root, "a."), &unnamed);

    CapturedReports reports;
    // A null path is a caller's mistake and is reported, unlike a path that finds nothing, which
    // simply returns null.
    EXPECT_EQ(FindTypeTreeByPath(root, nullptr), nullptr);
    EXPECT_FALSE(reports.Empty());
}

// ---------------------------------------------------------------------------------------------

TEST(TypeTreeReadCString, StopsAtTerminatorOrEnd)
{
    struct Case
    {
        std::string buffer;
        std::string expected;
        size_t cursorAfter;
    };
    // Buffers with an embedded zero need the explicit length, because building a std::string from
    // the bare literal would stop at that zero. The cursor ends past the terminator: "abc" takes 3
    // bytes plus 1, giving 4. "tail" has no terminator, so its 4 is simply the end of the buffer.
    const Case cases[] = {
        {std::string("abc\0def", 7), "abc", 4},
        {std::string("\0x", 2), "", 1},
        {"tail", "tail", 4},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.buffer.data());
        const uint8_t* cursor = begin;
        // Old contents make sure that the result replaces the string, also when nothing is read.
        std::string out = "stale";
        EXPECT_TRUE(ReadCString(out, cursor, begin + c.buffer.size()));
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(static_cast<size_t>(cursor - begin), c.cursorAfter);
    }

    // Two strings back to back read in turn.
    const char packed[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0};
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(packed);
    const uint8_t* end = cursor + sizeof(packed);
    std::string a, b;
    // The cursor is advanced by the call and left at 4, the first byte after the terminator, so
    // the second call continues with "two" and ends at 8.
    ReadCString(a, cursor, end);
    ReadCString(b, cursor, end);
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "two");
    EXPECT_EQ(cursor, end);

    CapturedReports reports;
    const uint8_t* behind = end;
    std::string c = "stale";
    // The cursor starts two bytes beyond the given end. That is reported and yields an empty
    // string, but the return value is still true, so callers cannot detect it from the result.
    EXPECT_TRUE(ReadCString(c, behind, end - 2));
    EXPECT_EQ(c, "");
    EXPECT_TRUE(reports.Contains("outside the buffer"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(BuildTypeTreeTest, DescribesARegisteredObject)
{
    Object* object = Object::Produce(TypeTreeTestObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    ASSERT_NE(object, nullptr);
    TypeTree tree;
    // Whatever the tree held before goes.
    tree.m_Children.emplace_back().m_FieldName = "leftover";
    tree.m_Version = 7;

    BuildTypeTree(*object, tree, 0);
    EXPECT_EQ(tree.m_FieldName, "Base");
    EXPECT_EQ(tree.m_TypeName, "TypeTreeTestObject");
    EXPECT_EQ(tree.m_Version, 1);
    EXPECT_EQ(tree.m_Index, 0);
    EXPECT_EQ(tree.m_ByteOffset, 0);
    EXPECT_EQ(tree.m_ByteSize, -1);
    EXPECT_TRUE(tree.m_MetaFlags & kMetaChildAligned);
    ASSERT_EQ(tree.m_Children.size(), 5u);
    EXPECT_EQ(FindTypeTreeByPath(tree, "leftover"), nullptr);

    auto* typed = static_cast<TypeTreeTestObject*>(object);
    // Measures real addresses, because offsetof is not guaranteed to work on a class with virtual
    // functions and a base class.
    const auto offsetOf = [&](const void* field) {
        return static_cast<int>(reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(typed));
    };
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Count")->m_ByteOffset, offsetOf(&typed->m_Count));
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Label")->m_ByteOffset, offsetOf(&typed->m_Label));
    EXPECT_TRUE(FindTypeTreeByPath(tree, "m_Label")->m_MetaFlags & kMetaAlignAfter);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Target")->m_ByteOffset, offsetOf(&typed->m_Target));
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Target")->m_TypeName, "PPtr<TypeTreeTestObject>");
    // The reference has an offset, but its ids are not described from storage inside the object,
    // so they have none.
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Target.m_FileID")->m_ByteOffset, -1);

    // A second build of the same object gives the same tree.
    TypeTree again;
    BuildTypeTree(*object, again, 0);
    EXPECT_TRUE(IsEqual(tree, again));
    // The test owns the object it produced and has to destroy it itself.
    Object::DestroySingleObject(object);
}

TEST_F(BuildTypeTreeTest, UnknownClassSizeLeavesEveryOffsetUnset)
{
    ASSERT_EQ(Object::ClassIDToClassRecord(UnregisteredTypeTreeTestObject::kClassID), nullptr);
    // Created directly from the class instead of by id, as there is no class record to look up.
    // The instance id is then assigned in a separate step.
    Object* object = Object::AllocateAndAssignInstanceID(
        ProduceObjectOfClass<UnregisteredTypeTreeTestObject>(kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(object, nullptr);
    TypeTree tree;
    BuildTypeTree(*object, tree, 0);
    std::vector<int> offsets;
    // Visits the whole tree with an explicit stack. The order does not matter, since the offsets
    // are all compared with the same value.
    std::vector<const TypeTree*> pending {&tree};
    while (!pending.empty())
    {
        const TypeTree* node = pending.back();
        pending.pop_back();
        offsets.push_back(node->m_ByteOffset);
        for (const TypeTree& child : node->m_Children)
            pending.push_back(&child);
    }
    // The root is included: without a known size even offset 0 is not given, whereas the
    // registered object's root has it. The expected list takes its length from the visited nodes,
    // so the child count below makes sure the tree was really filled.
    EXPECT_EQ(offsets, std::vector<int>(offsets.size(), -1));
    EXPECT_EQ(tree.m_Children.size(), 5u);
    Object::DestroySingleObject(object);
}
} // namespace
