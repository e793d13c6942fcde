// The serialized-file reader: layouts of every version, a file inside a larger one, reading objects
// through the read pass, the object table's queries, and every corrupt input giving its report and
// a clean failure. Files are laid out byte by byte with SerializedFileTestWriter.h; the objects'
// bytes come from the engine's own write pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/File.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Tests/FifoWatch.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
// Class IDs must stay below 236, so 235 is the highest usable one, while 237 lies outside the
// range and can serve as a class that is not registered.
constexpr int kTestAssetClassID = 235;
constexpr int kUnregisteredClassID = 237;

// A stored asset with a field of each kind; it records the flags its last read ran with.
class SerializedFileTestAsset : public EditorExtension
{
public:
    static constexpr int kClassID = kTestAssetClassID;
    static constexpr const char* kClassName = "SerializedFileTestAsset";
    SerializedFileTestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored order is number, text, padding, values, link. For the asset used in most
        // tests that is 4 + (4 + 6) + 2 + (4 + 12) + 8 = 40 bytes, a size that several tests below
        // depend on.
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Number, "m_Number");
        transfer.Transfer(m_Text, "m_Text");
        // Text can end at an odd position: "dancer" ends at byte 14, and the padding moves the
        // count of m_Values to byte 16.
        transfer.Align();
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Link, "m_Link");
        // Set by writing as well as reading. An object made by ReadObject has only been read, so
        // there the value shows the flags of that read.
        m_LastFlags = transfer.GetFlags();
    }
    // Both overloads go through the one template, so the bytes made by AssetBytes and the bytes
    // consumed by ReadObject keep the same field order.
    void RunTransfer(BinaryWriteTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }

    static void RegisterClass()
    {
        // The base record has to exist before the class below names it as its parent.
        if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
            EditorExtension::RegisterClass();
        Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, kClassName, sizeof(SerializedFileTestAsset),
                                  &ProduceObjectOfClass<SerializedFileTestAsset>, false);
    }

    int32_t m_Number = 0;
    std::string m_Text;
    std::vector<int32_t> m_Values;
    PPtr<Object> m_Link;
    uint32_t m_LastFlags = 0;
};

// References go through a table of the test's own while it runs: instance id <-> (file, path).
std::map<int, std::pair<int, int>>& ReferenceTable()
{
    static std::map<int, std::pair<int, int>> s_Table;
    return s_Table;
}
void TestInstanceIDToLocal(int instanceID, int& fileID, int& pathID)
{
    const auto found = ReferenceTable().find(instanceID);
    // An ID that is not in the table becomes the pair (0, 0), and the reverse lookup turns that
    // pair back into 0, so a null link survives the round trip.
    fileID = found != ReferenceTable().end() ? found->second.first : 0;
    pathID = found != ReferenceTable().end() ? found->second.second : 0;
}
int TestLocalToInstanceID(int fileID, int pathID)
{
    // The map is keyed by instance ID, so finding a pair means walking it; with equal pairs the
    // lowest instance ID wins.
    for (const auto& [instanceID, pair] : ReferenceTable())
        if (pair == std::make_pair(fileID, pathID))
            return instanceID;
    return 0;
}

using Bytes = std::vector<uint8_t>;

class SerializedFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The suite can be set up more than once in a process, for instance when googletest
        // repeats its tests, and the class must not be registered again.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterClassCallbacks(kTestAssetClassID, &SerializedFileTestAsset::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
    }
    void SetUp() override
    {
        // Saves the contents and not just the pointer, so TearDown can restore them after the
        // test's own hooks have been set. An empty optional means that there were none.
        m_PreviousHooks = GetPersistentManagerHooks() ? std::optional(*GetPersistentManagerHooks()) : std::nullopt;
        PersistentManagerHooks hooks;
        hooks.instanceIDToFileIDAndPathID = &TestInstanceIDToLocal;
        hooks.fileIDAndPathIDToInstanceID = &TestLocalToInstanceID;
        SetPersistentManagerHooks(&hooks);
        // Assigning the whole map drops what an earlier test left. Instance 4242 is the one link
        // the tests store, written to files as file 1, path 7.
        ReferenceTable() = {{4242, {1, 7}}};
        m_ObjectsAtStart = Object::GetLoadedObjectCount();
    }
    void TearDown() override
    {
        SetPersistentManagerHooks(m_PreviousHooks ? &*m_PreviousHooks : nullptr);
        for (const std::string& path : m_Paths)
            std::remove(path.c_str());
        // Every test has to destroy the objects it reads or produces, or it fails here. The count
        // is compared with the one taken in SetUp, so objects from other suites do not matter.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart) << "a test left objects alive";
    }

    // The write pass's bytes of an asset (references as the file's local pairs).
    static Bytes AssetBytes(int32_t number, const std::string& text, std::vector<int32_t> values, int linkInstanceID)
    {
        // The bytes come from a real object that is filled, written and destroyed again, so the
        // object count is back where it was when this returns.
        SerializedFileTestAsset* asset = static_cast<SerializedFileTestAsset*>(
            Object::Produce(kTestAssetClassID, 0, kMemBaseObject, kCreationModeMainThread));
        asset->m_Number = number;
        asset->m_Text = text;
        asset->m_Values = std::move(values);
        asset->m_Link.SetInstanceID(linkInstanceID);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        {
            MemoryCacheWriter cacher(stream);
            // The flag makes the link go out as a (file, path) pair obtained through the test's
            // hook: 4242 is stored as 1 and 7.
            BinaryWriteTransfer transfer(kTransferFileLocalPointers);
            transfer.GetCachedWriter().InitWrite(cacher);
            asset->RunTransfer(transfer);
            // Completing the write has to come before the stream is used. The inner block also
            // ends the transfer and the cache writer before the bytes are copied out.
            EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        }
        Object::DestroySingleObject(asset);
        return Bytes(stream.begin(), stream.end());
    }
    static TestFileRow AssetRow(int32_t localID, Bytes bytes)
    {
        // typeID stays -1, so the writer stores the class ID in both places; isDestroyed stays 0.
        TestFileRow row;
        row.localID = localID;
        row.classID = kTestAssetClassID;
        row.bytes = std::move(bytes);
        return row;
    }
    static TestFileLayout OneAssetLayout(uint32_t version = 9)
    {
        TestFileLayout layout;
        layout.version = version;
        // The numbers here are the ones ExpectDancer checks, so the two have to be changed
        // together.
        layout.rows.push_back(AssetRow(1, AssetBytes(77, "dancer", {1, 2, 3}, 4242)));
        return layout;
    }

    // Writes bytes (behind `before` filler bytes, followed by `after` more) to a temporary file.
    std::string WriteFile(const Bytes& bytes, size_t before = 0, size_t after = 0)
    {
        // The filler before and after has different nonzero values, so a read that strays outside
        // the embedded file does not meet harmless zeros.
        Bytes all(before, 0xAB);
        all.insert(all.end(), bytes.begin(), bytes.end());
        all.insert(all.end(), after, 0xCD);
        // The running number separates files within one test, and the test name separates tests
        // that share the temporary folder.
        const std::string path = ::testing::TempDir() + "serialized_file_test_" + std::to_string(m_Paths.size()) +
                                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        EXPECT_TRUE(WriteBytesToFile(all.data(), all.size(), path));
        // TearDown removes what is listed here. Tests also use the last entry to open the same
        // file a second time.
        m_Paths.push_back(path);
        return path;
    }
    static bool Open(SerializedFile& file, const std::string& path, uint32_t options = 0, uint32_t readOffset = 0)
    {
        // No resource images are passed; the test about them calls OpenFromFile itself.
        return file.OpenFromFile(path, nullptr, 7168, 2, options, readOffset);
    }
    // Reads localID into a produced object of the asset class, or null.
    static SerializedFileTestAsset* Read(SerializedFile& file, int32_t localID,
                                         ObjectCreationMode mode = kCreationModeMainThread, int instanceID = 0)
    {
        Object* object = nullptr;
        // Starts as true so that the check below proves ReadObject set it. This holds for refused
        // reads too, since the failing tests also come through here.
        bool changed = true;
        file.ReadObject(localID, instanceID, mode, true, nullptr, &changed, object);
        EXPECT_FALSE(changed);
        // The cast relies on the caller asking for rows of the test class; a refused read leaves
        // the pointer null.
        return static_cast<SerializedFileTestAsset*>(object);
    }
    static void ExpectDancer(const SerializedFileTestAsset* asset)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its null
        // pointer.
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->GetClassID(), kTestAssetClassID);
        EXPECT_EQ(asset->m_Number, 77);
        EXPECT_EQ(asset->m_Text, "dancer");
        EXPECT_EQ(asset->m_Values, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_EQ(asset->m_Link.GetInstanceID(), 4242); // stored as (1, 7), converted back
        EXPECT_TRUE(asset->IsPersistent());
    }

    std::optional<PersistentManagerHooks> m_PreviousHooks;
    std::vector<std::string> m_Paths;
    int m_ObjectsAtStart = 0;
};

TEST_F(SerializedFileTest, Version9RoundTripGivesHeaderTableExternalsAndObjects)
{
    TestFileLayout layout = OneAssetLayout();
    // Empty text, no values and no link: the smallest stored form. Local IDs 1 and 5 leave a gap,
    // which the IsAvailable(2) check uses.
    layout.rows.push_back(AssetRow(5, AssetBytes(-3, "", {}, 0)));
    // The last guid word has all its bits set, so a reader that narrowed it or treated it as
    // signed would give another value.
    layout.externals.push_back({"sharedassets0.assets", {1, 2, 3, 0xFFFFFFFF}, 3});
    layout.externals.push_back({"library/orvel default resources", {}, 0});
    const Bytes bytes = BuildTestFile(layout);

    CapturedReports reports;
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(bytes)));
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_EQ(file.GetVersion(), 9);
    EXPECT_EQ(file.GetEndianness(), SerializedFile::kLittleEndian);
    EXPECT_EQ(file.GetBuildTarget(), 9);
    EXPECT_EQ(file.GetEngineVersion(), "4.5.3f3");
    // Open passed no options, so the file has added this one itself.
    EXPECT_EQ(file.GetOptions(), SerializedFile::kOptionReadFromSerializedFile);
    // Version 9 stores the object data last, so the data ends where the file ends.
    EXPECT_EQ(file.GetDataEnd(), bytes.size());
    // The writer pads the metadata to a multiple of 16 before it appends the data.
    EXPECT_EQ(file.GetDataOffset() % 16, 0u);

    ASSERT_EQ(file.GetObjectTable().size(), 2u);
    const ObjectTableEntry* second = file.FindEntry(5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->byteStart, static_cast<int32_t>(file.GetDataOffset()) + 40); // 8-aligned behind the 40 bytes of the first
    EXPECT_EQ(file.GetClassIDOfObject(5), kTestAssetClassID);
    EXPECT_EQ(file.GetHighestLocalID(), 5);
    EXPECT_FALSE(file.IsAvailable(2));

    ASSERT_EQ(file.GetExternalCount(), 2u);
    EXPECT_EQ(file.GetExternal(0).pathName, "sharedassets0.assets");
    EXPECT_EQ(file.GetExternal(0).type, 3);
    EXPECT_EQ(file.GetExternal(0).guid.data[3], 0xFFFFFFFFu);
    EXPECT_EQ(file.GetExternal(1).pathName, "library/orvel default resources");
    // Two externals came from the file, so the new one is the third. The result is 3, one more
    // than its zero-based index.
    EXPECT_EQ(file.AddExternal({"level1", 0, {}}), 3u);

    SerializedFileTestAsset* dancer = Read(file, 1);
    ExpectDancer(dancer);
    // Compares the whole flag word, so an extra flag, such as the one for loading-thread reads,
    // would fail as well.
    EXPECT_EQ(dancer->m_LastFlags, kTransferFileLocalPointers | kTransferReadFromSerializedFile);
    // Read passed 0 as the instance ID, yet the object has an ID and can be found by it after a
    // main-thread read.
    EXPECT_EQ(Object::IDToPointer(dancer->GetInstanceID()), dancer);
    SerializedFileTestAsset* other = Read(file, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_Number, -3);
    // The null link was stored as (0, 0), which the test's table does not hold, so it comes back
    // as 0.
    EXPECT_EQ(other->m_Link.GetInstanceID(), 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    Object::DestroySingleObject(dancer);
    Object::DestroySingleObject(other);
}

// Every accepted version, with the metadata fields and external rows it carries. Versions below 7
// have no engine version string, so their objects only pass as a built-in resource file.
TEST_F(SerializedFileTest, EveryVersionLaysOutItsMetadataAndObjects)
{
    for (uint32_t version : {0u, 2u, 4u, 5u, 6u, 7u, 8u, 9u})
    {
        // Adds the version number to failure messages, since the checks below are shared by all
        // rounds.
        SCOPED_TRACE(version);
        TestFileLayout layout = OneAssetLayout(version);
        layout.externals.push_back({"level1", {9, 8, 7, 6}, 2});
        const uint32_t options = version < 7 ? SerializedFile::kOptionBuiltinResourceFile : 0;
        CapturedReports reports;
        SerializedFile file;
        ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout)), options));
        // The writer stores a build target from version 8 on; for older files the reader must
        // report it as unset and not guess.
        EXPECT_EQ(file.GetBuildTarget(), version >= 8 ? 9 : SerializedFile::kUnsetBuildTarget);
        // Both sides are booleans: the offset has to be zero for the old versions and nonzero for
        // version 9, whose data follows the metadata.
        EXPECT_EQ(file.GetDataOffset() == 0, version != 9);
        ASSERT_EQ(file.GetExternalCount(), 1u);
        EXPECT_EQ(file.GetExternal(0).pathName, "level1");
        // Guids are stored from version 5 on, so for versions 0, 2 and 4 the 9 set in the layout
        // is not in the file and 0 is expected.
        EXPECT_EQ(file.GetExternal(0).guid.data[0], version >= 5 ? 9u : 0u);
        SerializedFileTestAsset* asset = Read(file, 1);
        ExpectDancer(asset);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        // ExpectDancer may have failed on a null asset, and the loop still goes on to the
        // remaining versions.
        if (asset != nullptr)
            Object::DestroySingleObject(asset);
    }
}

TEST_F(SerializedFileTest, OldLayoutCountsPositionsFromTheFileStartAndEndsDataAtTheMetadata)
{
    TestFileLayout layout = OneAssetLayout(8);
    const Bytes bytes = BuildTestFile(layout);
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(bytes)));
    EXPECT_EQ(file.FindEntry(1)->byteStart, 20); // right behind the header
    // The first header word is the metadata size, big-endian whatever the byte order of the rest.
    // In old layouts it includes the endianness byte in front of the metadata.
    const uint32_t metadataSize = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    // With the 40-byte asset the data runs from byte 20 to byte 60. The broken row below therefore
    // claims 41 bytes, one of them taken from the metadata.
    EXPECT_EQ(file.GetDataEnd(), bytes.size() - metadataSize);

    // One byte more than the data area holds fails the whole file.
    layout.rows[0].byteSize = static_cast<int32_t>(file.GetDataEnd()) - 20 + 1;
    CapturedReports reports;
    SerializedFile broken;
    EXPECT_FALSE(Open(broken, WriteFile(BuildTestFile(layout))));
    EXPECT_TRUE(reports.Contains("because it is corrupted.")) << reports.Text();
}

TEST_F(SerializedFileTest, FileAtAReadOffsetInsideALargerFile)
{
    const Bytes bytes = BuildTestFile(OneAssetLayout());
    CapturedReports reports;
    SerializedFile file;
    // The 100 filler bytes are skipped through the read offset. The 64 behind the file must not
    // count as data, so the end has to follow from the header and not from the size on disk.
    ASSERT_TRUE(Open(file, WriteFile(bytes, 100, 64), 0, 100));
    EXPECT_EQ(file.GetReadOffset(), 100u);
    EXPECT_EQ(file.GetDataEnd(), bytes.size()); // counted from the read offset
    SerializedFileTestAsset* asset = Read(file, 1);
    ExpectDancer(asset);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    Object::DestroySingleObject(asset);

    // The same file at offset 0 of that larger file is not a serialized file.
    SerializedFile wrongOffset;
    // At offset 0 the reader meets 20 filler bytes where the header should be, so its version word
    // is 0xABABABAB.
    EXPECT_FALSE(Open(wrongOffset, m_Paths.back()));
}

TEST_F(SerializedFileTest, MemoryBlocksWithTheFileCrossingABlockBoundary)
{
    const Bytes bytes = BuildTestFile(OneAssetLayout());
    const size_t blockSize = SerializedFile::kMemoryBlockSize;
    // The object data starts a few bytes before the end of block 0.
    const uint32_t readOffset = static_cast<uint32_t>(blockSize - bytes.size() + 24);
    std::vector<uint8_t> storage(2 * blockSize, 0xEE);
    // The file ends 24 bytes into block 1 and its last 40 bytes are the object. So 16 bytes of the
    // object lie in block 0 and 24 in block 1, and one read has to join them.
    std::copy(bytes.begin(), bytes.end(), storage.begin() + readOffset);
    unsigned char* blocks[2] = {storage.data(), storage.data() + blockSize};

    CapturedReports reports;
    SerializedFile file;
    // The size argument counts from the start of block 0, so it is the read offset plus the file's
    // length.
    ASSERT_TRUE(file.OpenFromMemoryBlocks("archive:/CAB-level0", blocks, readOffset + bytes.size(), readOffset, 0));
    EXPECT_TRUE(file.IsMemoryStream());
    EXPECT_EQ(file.GetPathName(), "archive:/CAB-level0");
    // The caller chooses the instance ID here, and the main-thread reads above leave it at 0.
    SerializedFileTestAsset* asset = Read(file, 1, kCreationModeLoadingThread, 90002);
    ExpectDancer(asset);
    // A loading-thread read leaves the object out of the id map and says so in the flags.
    EXPECT_EQ(Object::IDToPointer(asset->GetInstanceID()), nullptr);
    EXPECT_TRUE(asset->m_LastFlags & kTransferLoadingThread);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    // The loading-thread read did not enter the object in the id map, so the test does it before
    // destroying the object like the others.
    Object::InsertInstanceID(asset);
    Object::DestroySingleObject(asset);
}

TEST_F(SerializedFileTest, EngineVersionCheck)
{
    // The cases show that a newline and "1" behind the version are accepted while "2" is refused,
    // that a file without objects may have any version, and that the built-in resource option
    // turns the check off.
    struct Case
    {
        const char* version;
        bool withObjects;
        uint32_t options;
        bool opens;
    };
    const Case cases[] = {
        {"4.5.3f3", true, 0, true},
        {"4.5.3f3\n1", true, 0, true},
        {"4.5.3f4", true, 0, false},
        {"4.5.3f3\n2", true, 0, false},
        {"0.0.1", false, 0, true},
        {"0.0.1", true, SerializedFile::kOptionBuiltinResourceFile, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // A default layout has no rows, which is what makes the foreign version "0.0.1" acceptable
        // without an option.
        TestFileLayout layout = c.withObjects ? OneAssetLayout() : TestFileLayout();
        layout.engineVersion = c.version;
        CapturedReports reports;
        SerializedFile file;
        const std::string path = WriteFile(BuildTestFile(layout));
        EXPECT_EQ(Open(file, path, c.options), c.opens);
        if (c.opens)
        {
            EXPECT_TRUE(reports.Empty()) << reports.Text();
        }
        else
        {
            // The actual version is quoted as stored, so in the "\n2" case the message contains
            // the line break too.
            EXPECT_TRUE(reports.Contains("Invalid serialized file version. File: \"" + file.GetPathName() +
                                         "\". Expected version: 4.5.3f3. Actual version: " + c.version + "."))
                << reports.Text();
        }
    }
}

TEST_F(SerializedFileTest, BuildTargetTypeTreesBigIDsAndRenamedClass)
{
    {
        TestFileLayout layout = OneAssetLayout();
        // The writer's default target is 9. With 5 the file is sound but made for something else,
        // and the report must not call it corrupted.
        layout.buildTarget = 5;
        CapturedReports reports;
        SerializedFile file;
        EXPECT_FALSE(Open(file, WriteFile(BuildTestFile(layout))));
        EXPECT_TRUE(reports.Contains("created for another build target") && reports.Contains("File's Build target is: 5\n"))
            << reports.Text();
        EXPECT_FALSE(reports.Contains("corrupted"));
    }
    {
        // The flag is reported and reading goes on right behind it (and the version check is off).
        TestFileLayout layout = OneAssetLayout();
        layout.typeTreeFlag = 1;
        // The layout has an object, so this version would be refused if the type-tree flag did not
        // switch the check off. No type trees are written; the flag alone is set.
        layout.engineVersion = "9.9";
        CapturedReports reports;
        SerializedFile file;
        ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout))));
        EXPECT_TRUE(reports.Contains("Serialized file contains typetrees but the target can't use them. Will ignore "
                                     "typetrees."));
        EXPECT_TRUE(file.HasTypeTrees());
        EXPECT_TRUE(file.IsAvailable(1));
    }
    {
        TestFileLayout layout = OneAssetLayout();
        layout.bigIDFlag = 1;
        layout.rows[0].localID = 3;
        // The high half is nonzero, yet the object is found as 3, so only the low word serves as
        // the local ID.
        layout.rows[0].highWord = 0x12345678;
        TestFileRow renamed;
        renamed.localID = 4;
        // Class 1012 is stored in both the class and the type field, and the reader must turn both
        // into 1011.
        renamed.classID = 1012;
        renamed.typeID = 1012;
        layout.rows.push_back(renamed);
        SerializedFile file;
        ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout))));
        EXPECT_TRUE(file.IsAvailable(3));
        EXPECT_EQ(file.GetClassIDOfObject(4), 1011);
        EXPECT_EQ(file.FindEntry(4)->typeID, 1011);
    }
}

TEST_F(SerializedFileTest, BigEndianFileOpensButItsObjectsAreRefused)
{
    TestFileLayout layout = OneAssetLayout();
    layout.endianness = 1;
    layout.bigIDFlag = 1;
    layout.rows[0].localID = 6;
    // Taking the wrong word as the ID would give 43981 (0xABCD) instead of 6.
    layout.rows[0].highWord = 0xABCD;
    // All four bytes of the guid word differ, so a missed swap would show up as 0x04030201.
    layout.externals.push_back({"level1", {0x01020304, 0, 0, 0}, 2});
    CapturedReports reports;
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout))));
    EXPECT_EQ(file.GetEndianness(), SerializedFile::kBigEndian);
    // The swap option was not passed in; the file sets it from the endianness byte.
    EXPECT_EQ(file.GetOptions() & SerializedFile::kOptionSwapEndian, SerializedFile::kOptionSwapEndian);
    ASSERT_TRUE(file.IsAvailable(6)); // the low word of a big-endian 64-bit id is the second one
    EXPECT_EQ(file.GetClassIDOfObject(6), kTestAssetClassID);
    EXPECT_EQ(file.GetExternal(0).guid.data[0], 0x01020304u);
    EXPECT_EQ(file.GetExternal(0).type, 2);
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    const int objectsBefore = Object::GetLoadedObjectCount();
    EXPECT_EQ(Read(file, 6), nullptr);
    // A refused read must not leave a half-made object behind, so the count has to be the same as
    // before.
    EXPECT_EQ(Object::GetLoadedObjectCount(), objectsBefore);
    EXPECT_TRUE(reports.Contains("Failed to read file '" + file.GetPathName() + "' because it is corrupted."))
        << reports.Text();
}

TEST_F(SerializedFileTest, TableQueriesAndMarkingDestroyed)
{
    TestFileLayout layout = OneAssetLayout();
    // A row marked destroyed, with no data. It stays in the table, but it counts as unavailable
    // and cannot be read.
    TestFileRow destroyed = AssetRow(3, {});
    destroyed.isDestroyed = 1;
    TestFileRow unregistered;
    unregistered.localID = 4;
    // No class has this ID, so the row is valid in the table although its object cannot be
    // produced.
    unregistered.classID = kUnregisteredClassID;
    TestFileRow last = AssetRow(9, AssetBytes(1, "x", {}, 0));
    layout.rows.push_back(destroyed);
    layout.rows.push_back(unregistered);
    layout.rows.push_back(last);
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout))));

    // The object of a class that is not registered is left out and reported, naming the file, its
    // local ID and the class id, once however often the table is listed or the object asked for.
    CapturedReports reports;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    file.GetAllFileIDs(ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{1, 9}));
    ids.clear();
    file.GetAllFileIDs(ids);
    // The third occasion to report the same row, after two listings; the search below allows the
    // message only once.
    EXPECT_EQ(Read(file, 4), nullptr);
    const std::string unproducible =
        "Could not produce class with ID 237 (file '" + file.GetPathName() + "', local ID 4): class ID 237 is not a registered class.";
    const std::string text = reports.Text();
    const size_t first = text.find(unproducible);
    EXPECT_NE(first, std::string::npos) << text;
    // Searching again from one character behind the first match finds a repeat if there is one.
    EXPECT_EQ(text.find(unproducible, first + 1), std::string::npos) << "reported once: " << text;
    EXPECT_FALSE(file.IsAvailable(3));
    EXPECT_EQ(Read(file, 3), nullptr); // destroyed entries are not read

    EXPECT_FALSE(file.IsDirty());
    // The result tells whether the entry existed before the call. Either way the table ends up
    // holding a destroyed entry for the ID.
    EXPECT_TRUE(file.MarkObjectDestroyed(9));
    EXPECT_TRUE(file.IsDirty());
    EXPECT_FALSE(file.MarkObjectDestroyed(6)); // absent: entered destroyed at its sorted place
    EXPECT_FALSE(file.IsAvailable(6));
    std::vector<int32_t> order;
    for (const SerializedFile::ObjectTableRow& row : file.GetObjectTable())
        order.push_back(row.localID);
    // ID 6 was put between 4 and 9 and not appended. The table has to stay in ascending order, the
    // same order the reader demands of the rows in a file.
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 4, 6, 9}));
    EXPECT_EQ(file.GetHighestLocalID(), 9);

    // An ID that is not in the table gives -1 and no entry is made for it.
    EXPECT_EQ(file.GetClassIDOfObject(77), -1);

    // Reading into an existing object: only one of the entry's class.
    Object* plain = Object::Produce(EditorExtension::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    // A pointer that is already set asks ReadObject to fill that object. Row 1 is of the test
    // class, so the plain EditorExtension has to be refused and left as it was.
    Object* target = plain;
    file.ReadObject(1, 0, kCreationModeMainThread, true, nullptr, nullptr, target);
    EXPECT_EQ(target, plain);
    EXPECT_FALSE(plain->IsPersistent());
    EXPECT_TRUE(reports.Contains("cannot be read into the 'EditorExtension'")) << reports.Text();
    Object::DestroySingleObject(plain);
    SerializedFileTestAsset* existing = static_cast<SerializedFileTestAsset*>(
        Object::Produce(kTestAssetClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The same row with an object of the right class: the pointer stays the same and the fields
    // are filled in place.
    target = existing;
    file.ReadObject(1, 0, kCreationModeMainThread, true, nullptr, nullptr, target);
    EXPECT_EQ(target, existing);
    ExpectDancer(existing);
    Object::DestroySingleObject(existing);
}

TEST_F(SerializedFileTest, ByteCountMismatchIsReportedAndTheObjectLeftOut)
{
    TestFileLayout layout = OneAssetLayout();
    const int32_t size = static_cast<int32_t>(layout.rows[0].bytes.size());
    // The row now has 44 bytes while the class reads 40, so the report must say "Read 40 bytes but
    // expected 44 bytes". The extra bytes are at the end, so the fields themselves are read
    // correctly.
    layout.rows[0].bytes.resize(size + 4, 0); // the class reads 4 bytes fewer than the row says
    const std::string expected = "Mismatched serialization in the builtin class 'SerializedFileTestAsset'. (Read " +
                                 std::to_string(size) + " bytes but expected " + std::to_string(size + 4) + " bytes)";
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(layout))));
    // A half-read object is neither handed out nor left in the id map, in either creation mode.
    const int instanceID = 90004;
    // A main-thread read uses the id map and a loading-thread read does not, so the clean-up after
    // a failure is checked for both.
    for (ObjectCreationMode mode : {kCreationModeMainThread, kCreationModeLoadingThread})
    {
        CapturedReports reports;
        EXPECT_EQ(Read(file, 1, mode, instanceID), nullptr);
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
        EXPECT_TRUE(reports.Contains(expected)) << reports.Text();
    }
    // An object the caller reads into stays the caller's, with the report.
    CapturedReports reports;
    Object* existing = Object::Produce(kTestAssetClassID, 0, kMemBaseObject, kCreationModeMainThread);
    Object* target = existing;
    file.ReadObject(1, 0, kCreationModeMainThread, true, nullptr, nullptr, target);
    EXPECT_EQ(target, existing);
    // The caller's object keeps its fields: they were complete before the mismatch could be
    // noticed.
    ExpectDancer(static_cast<SerializedFileTestAsset*>(existing));
    EXPECT_TRUE(reports.Contains(expected)) << reports.Text();
    Object::DestroySingleObject(existing);
}

TEST_F(SerializedFileTest, BuiltinResourceFileObjectsAreHidden)
{
    SerializedFile file;
    ASSERT_TRUE(Open(file, WriteFile(BuildTestFile(OneAssetLayout())), SerializedFile::kOptionBuiltinResourceFile));
    SerializedFileTestAsset* asset = Read(file, 1);
    ASSERT_NE(asset, nullptr);
    // Compares against the full mask, so every hide flag has to be set and not just one of them.
    EXPECT_EQ(asset->GetFlagWord() & Object::kHideFlagsMask, Object::kHideFlagsMask);
    Object::DestroySingleObject(asset);
}

// Corrupt files: each fails to open with its report, and the record is destroyed cleanly.
TEST_F(SerializedFileTest, CorruptFilesFailCleanlyWithTheirReport)
{
    // The cases hold raw pointers into this string, so it has to outlive the loop over them.
    const std::string kCorrupted = "because it is corrupted.";
    struct Case
    {
        const char* name;
        // breakLayout changes the description before the file is built, for wrong fields;
        // breakBytes changes the finished bytes, for files cut short. A case leaves the one it
        // does not need null.
        void (*breakLayout)(TestFileLayout&);
        void (*breakBytes)(Bytes&);
        const char* message;
    };
    const Case cases[] = {
        {"truncated header", nullptr, [](Bytes& b) { b.resize(19); }, "because it is corrupted."},
        {"file size beyond the file", nullptr, [](Bytes& b) { b.resize(b.size() - 1); }, "because it is corrupted."},
        {"endianness byte 2", [](TestFileLayout& l) { l.endianness = 2; }, nullptr, "neither 0 (little-endian) nor 1"},
        {"old layout endianness byte 7", [](TestFileLayout& l) { l.version = 8; l.endianness = 7; }, nullptr,
         "neither 0 (little-endian) nor 1"},
        {"version 1", [](TestFileLayout& l) { l.version = 1; }, nullptr, "serialized file version 1 is not supported"},
        {"version 10", [](TestFileLayout& l) { l.version = 10; }, nullptr, "serialized file version 10 is not supported"},
        {"metadata size all ones", [](TestFileLayout& l) { l.metadataSize = 0xFFFFFFFFu; }, nullptr, kCorrupted.c_str()},
        {"metadata larger than the file", [](TestFileLayout& l) { l.metadataSize = 0x00FFFFFFu; }, nullptr,
         kCorrupted.c_str()},
        {"old layout metadata size 0", [](TestFileLayout& l) { l.version = 8; l.metadataSize = 0; }, nullptr,
         kCorrupted.c_str()},
        {"data offset beyond the file", [](TestFileLayout& l) { l.dataOffset = 0x7FFFFFFFu; }, nullptr,
         kCorrupted.c_str()},
        {"object past the data end", [](TestFileLayout& l) { l.rows[0].byteSize = 10000; }, nullptr,
         kCorrupted.c_str()},
        {"negative byte size", [](TestFileLayout& l) { l.rows[0].byteSize = -4; }, nullptr, kCorrupted.c_str()},
        {"start plus size wraps in 32 bits",
         [](TestFileLayout& l) {
             // 0x7FFFFFF0 + 0x20 = 0x80000010, which is negative as a signed 32-bit number. An end
             // check done in 32 bits would take the object for one that ends before the data does.
             l.rows[0].byteStart = 0x7FFFFFF0;
             l.rows[0].byteSize = 0x20;
         },
         nullptr, kCorrupted.c_str()},
        {"huge object count", [](TestFileLayout& l) { l.objectCount = 0x7FFFFFFF; }, nullptr, kCorrupted.c_str()},
        {"negative object count", [](TestFileLayout& l) { l.objectCount = -1; }, nullptr, kCorrupted.c_str()},
        {"huge external count", [](TestFileLayout& l) { l.externalCount = 0x10000000; }, nullptr, kCorrupted.c_str()},
        {"metadata cut inside the externals", [](TestFileLayout& l) { l.metadataCut = 30; }, nullptr, kCorrupted.c_str()},
        {"rows out of order",
         [](TestFileLayout& l) {
             TestFileRow row;
             // The layout already has local ID 1, so a row with ID 0 behind it breaks the
             // ascending order.
             row.localID = 0;
             l.rows.push_back(row);
         },
         nullptr, kCorrupted.c_str()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFileLayout layout = OneAssetLayout();
        // Gives the cases that damage the external count or the end of the metadata a real row to
        // hit.
        layout.externals.push_back({"level1", {}, 0});
        if (c.breakLayout != nullptr)
            c.breakLayout(layout);
        Bytes bytes = BuildTestFile(layout);
        if (c.breakBytes != nullptr)
            c.breakBytes(bytes);
        const std::string path = WriteFile(bytes);
        CapturedReports reports;
        {
            SerializedFile file;
            EXPECT_FALSE(Open(file, path));
            EXPECT_TRUE(file.GetObjectTable().empty());
            EXPECT_EQ(file.GetExternalCount(), 0u);
            // Reading from a record that failed to open must give null and must still set the
            // changed flag that Read checks.
            EXPECT_EQ(Read(file, 1), nullptr);
        }
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_TRUE(reports.Contains(path)) << "the report names the file: " << reports.Text();
    }
}

// Hand-made corrupt files kept beside the tests (Fixtures/README).
TEST_F(SerializedFileTest, FixtureFilesFailToOpen)
{
    // The macro is a string literal, and the slash is joined to it by the compiler.
    const std::string folder = ORVEL_SERIALIZATION_FIXTURES "/";
    // These bytes do not pass through BuildTestFile, so a mistake shared by the writer and the
    // reader cannot hide here.
    const std::pair<const char*, const char*> fixtures[] = {
        {"truncated_header.bin", "because it is corrupted."},
        {"bad_endianness.bin", "neither 0 (little-endian) nor 1"},
        {"unknown_version.bin", "serialized file version 12 is not supported"},
        {"object_outside_file.bin", "because it is corrupted."},
        {"huge_counts.bin", "because it is corrupted."},
    };
    for (const auto& [name, message] : fixtures)
    {
        SCOPED_TRACE(name);
        // A missing fixture would also fail to open, so its presence is checked first.
        ASSERT_TRUE(FileExists(folder + name));
        CapturedReports reports;
        SerializedFile file;
        EXPECT_FALSE(Open(file, folder + name));
        EXPECT_TRUE(reports.Contains(message)) << reports.Text();
    }
}

TEST_F(SerializedFileTest, MissingFileIsReportedOnce)
{
    CapturedReports reports;
    SerializedFile file;
    EXPECT_FALSE(Open(file, ::testing::TempDir() + "no_such_serialized_file"));
    EXPECT_TRUE(reports.Contains("Could not open file")) << reports.Text();
    // A file that is not there must not be described as damaged.
    EXPECT_FALSE(reports.Contains("corrupted")) << reports.Text();
    EXPECT_FALSE(Open(file, ::testing::TempDir() + "no_such_serialized_file")) << "a record opens once";
}

TEST_F(SerializedFileTest, ResourceImagesAreOwnedByTheFile)
{
    const Bytes bytes = BuildTestFile(OneAssetLayout());
    const std::string path = WriteFile(bytes);
    const std::string imagePath = WriteFile(Bytes(64, 7));
    // Slot 0 stays null on purpose: the lookups below must return each image under its own index,
    // and null for the empty slot and for index 3, past the end.
    ResourceImage* images[3] = {nullptr, ORVEL_NEW(kMemResource, ResourceImage)(imagePath, false),
                                ORVEL_NEW(kMemResource, ResourceImage)(imagePath + ".resS", true)};
    SerializedFile file;
    // From here on the file owns both images, so the test must not delete them.
    ASSERT_TRUE(file.OpenFromFile(path, images, 7168, 2, 0, 0));
    EXPECT_EQ(file.GetResourceImage(0), nullptr);
    EXPECT_EQ(file.GetResourceImage(1), images[1]);
    EXPECT_EQ(file.GetResourceImage(2), images[2]);
    EXPECT_EQ(file.GetResourceImage(3), nullptr);
    // The images go with the file (the sanitizer build sees a leak or a double free otherwise).
}

TEST(SerializedFileTypeNames, ConversionsAreRegisteredAndCleared)
{
    // The registry has to exist before the conversions are registered into it.
    CreateNameConversionRegistry();
    RegisterTypeNameConversions();
    // The stored name comes first and the current name second.
    EXPECT_TRUE(IsAllowedTypeNameConversion("PPtr<TransformComponent>", "PPtr<Transform>"));
    EXPECT_TRUE(IsAllowedTypeNameConversion("Generic Mono", "RectOffset"));
    EXPECT_TRUE(IsAllowedTypeNameConversion("PPtr<AnimatorController>", "PPtr<RuntimeAnimatorController>"));
    const TypeNameConversionRange fileTexture = GetAllowedTypeNameConversions("PPtr<FileTexture>");
    // One old name may lead to several new ones, so the lookup gives a range; this name has two.
    EXPECT_EQ(std::distance(fileTexture.first, fileTexture.second), 2);
    // Clearing removes the conversions but lookups still work, and the pair accepted above is now
    // refused.
    ClearTypeNameConversions();
    EXPECT_FALSE(IsAllowedTypeNameConversion("PPtr<TransformComponent>", "PPtr<Transform>"));
}
} // namespace

namespace
{
// Runs body in a forked child as the user nobody and returns what it wrote, or "SKIP: why" when
// the child could not become that user. Root reads every file whatever its mode; nobody does not.
template <class Body>
std::string RunAsNobody(Body body)
{
    // The pipe is made before the fork so that parent and child share it; the child's text comes
    // back through it because the two no longer share memory.
    int fds[2];
    if (pipe(fds) != 0)
        return "SKIP: no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "SKIP: no fork";
    if (child == 0)
    {
        close(fds[0]);
        // The group is changed first, because a process that has given up root can no longer
        // change it.
        std::string text = setgid(65534) == 0 && setuid(65534) == 0 ? body() : "SKIP: cannot become nobody (65534)";
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        // Ends the child without running exit handlers or static destructors, which belong to the
        // test program in the parent. It also keeps the child from going on with the remaining
        // tests.
        _exit(0);
    }
    // The parent closes its own copy of the write end; otherwise the read loop below would not see
    // the end of the data when the child exits.
    close(fds[1]);
    std::string text;
    char buffer[512];
    // Reading ends at 0, when the child has closed its side, or at a negative error result.
    for (ssize_t count; (count = read(fds[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    close(fds[0]);
    int status = 0;
    // The pipe is emptied before this wait, so a child with much to write is not left blocked on a
    // full pipe while the parent waits for it.
    waitpid(child, &status, 0);
    return text;
}
} // namespace

TEST_F(SerializedFileTest, AFileThatCannotBeReadIsReportedWithTheSystemsReasonNotAsCorrupted)
{
    TemporaryFolder folder;
    // A folder where the file should be: the one case that holds as root too.
    const std::string folderPath = folder / "mainData";
    std::filesystem::create_directories(folderPath);
    {
        CapturedReports reports;
        SerializedFile file;
        EXPECT_FALSE(Open(file, folderPath));
        // Exactly one console report is allowed, so a general failure message on top of the
        // specific one fails the test.
        EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
        EXPECT_TRUE(reports.Contains("Failed to read file '" + folderPath +
                                     "': it is a folder, not a file (Is a directory). Nothing of it is loaded."))
            << reports.Text();
    }

    // A real file without read permission, opened as a user the mode applies to.
    const std::string path = folder / "level0";
    const Bytes bytes = BuildTestFile(OneAssetLayout());
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    // Mode 0 takes away all access. This does not stop root, which is why the open is done in the
    // child.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Other users may pass through the folder but not list it. Without this the open would fail at
    // the folder and not at the file.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0711), 0);
    const std::string text = RunAsNobody([&] {
        // F_OK asks only whether the path can be reached, not whether it can be read. A parent
        // folder closed to nobody would make the test meaningless, so it is skipped then.
        if (access(path.c_str(), F_OK) != 0)
            return std::string("SKIP: nobody cannot reach the temporary folder ") + folder.Path();
        // Made in the child, since reports captured in the parent would not see what the child's
        // open writes.
        CapturedReports reports;
        SerializedFile file;
        const bool opened = Open(file, path);
        // The first line carries the result of the open and the rest carries the reports, so the
        // parent can check both from one string.
        return std::string(opened ? "opened\n" : "refused\n") + reports.Text();
    });
    // Restored before the skip below, so the mode is put right on both paths, and the last check
    // needs a readable file.
    chmod(path.c_str(), 0600);
    // rfind with position 0 matches only at the start of the text. "SKIP: " is six characters
    // long, which is what substr(6) removes.
    if (text.rfind("SKIP: ", 0) == 0)
        GTEST_SKIP() << text.substr(6);
    EXPECT_EQ(text.rfind("refused\n", 0), 0u) << text;
    EXPECT_NE(text.find("Failed to read file '" + path + "': it cannot be opened (Permission denied). Nothing of it is loaded."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("corrupted"), std::string::npos) << text;
    // This is the message for a missing file, and the file does exist.
    EXPECT_EQ(text.find("Could not open file"), std::string::npos) << text;

    // Readable again, the same file opens.
    SerializedFile readable;
    // Shows that the permission alone caused the refusal: the bytes are unchanged and the file now
    // opens.
    EXPECT_TRUE(Open(readable, path));
}

// A FIFO where "mainData" should be is refused at once, as what it is; a plain open would wait for
// a writer for ever (the watch lets such a reader go, and the test fails instead of hanging).
TEST_F(SerializedFileTest, AFifoInTheFilesPlaceIsRefusedWithoutWaiting)
{
    TemporaryFolder folder;
    FifoWatch fifo(folder / "mainData");
    // Without a FIFO in place the open would fail for another reason, so the test ends here if it
    // could not be made.
    ASSERT_TRUE(fifo.Made());
    CapturedReports reports;
    SerializedFile file;
    EXPECT_FALSE(Open(file, fifo.Path()));
    // Stop tells whether a reader had to be let go. It is asked after Open has returned, so a true
    // result means the open was hanging until then.
    EXPECT_FALSE(fifo.Stop()) << "the open waited on the FIFO";
    EXPECT_TRUE(reports.Contains("Failed to read file '" + fifo.Path() +
                                 "': it is a FIFO, not a regular file. Nothing of it is loaded."))
        << reports.Text();
}
