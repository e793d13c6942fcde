// The binary write and read passes and the reference-remap pass, driven through small records:
// wire form, alignment, references with and without file-local pointers, blobs, meta-flag
// accumulation, and what a corrupt or truncated stream leaves in the fields.

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The fixed int32_t base makes the enum four bytes on the wire: Wild is checked as the word 7 at
// offset 32.
enum class Mood : int32_t
{
    Calm = 3,
    Wild = 7,
};

struct Inner
{
    static const char* GetTypeString() { return "Inner"; }

    // The number is also the whole sort key of operator<, which is why a remap pass may change the
    // reference of an Inner that sits inside a std::set.
    int32_t number = 0;
    PPtr<Object> reference;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "number");
        // The flag given here is the 0x1 the remap test expects. It is combined with the flags of
        // whatever encloses the record, so inside inners (0x40) the functor sees 0x41.
        transfer.Transfer(reference, "reference", kMetaHideInEditor);
    }
    bool operator==(const Inner& o) const { return number == o.number && reference == o.reference; }
    // Orders by number alone while operator== also compares the reference. Two records with the
    // same number and different references are therefore unequal, yet a std::set keeps only one of
    // them.
    bool operator<(const Inner& o) const { return number < o.number; }
};

// One field of every kind the passes know.
struct Everything
{
    static const char* GetTypeString() { return "Everything"; }

    bool flag = false;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    int32_t integer = 0;
    uint32_t unsignedInteger = 0;
    float single = 0.0f;
    double doubleValue = 0.0;
    uint64_t wide = 0;
    Mood mood = Mood::Calm;
    std::string name;
    std::vector<int32_t> numbers;
    dynamic_array<float> weights{kMemDynamicArray};
    std::vector<std::string> words;
    std::map<int32_t, std::string> table;
    std::set<int32_t> keys;
    std::vector<Inner> inners;
    PPtr<Object> reference;

    // The write, read and remap passes all run this one body, so the order of the calls is the
    // stored layout. Moving, adding or resizing a field shifts the offsets that the wire-form test
    // and the truncation test spell out as numbers.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Align();
        transfer.Transfer(integer, "integer");
        transfer.Transfer(unsignedInteger, "unsignedInteger");
        transfer.Transfer(single, "single");
        transfer.Transfer(doubleValue, "doubleValue");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(mood, "mood");
        transfer.Transfer(name, "name");
        // A string can end at any offset. With "dancer" the characters end at 46, and this call
        // adds two zero bytes so that the count of numbers starts at 48.
        transfer.Align();
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(weights, "weights");
        transfer.Transfer(words, "words");
        transfer.Transfer(table, "table");
        transfer.Transfer(keys, "keys");
        transfer.Transfer(inners, "inners", kMetaStrongPointer);
        // Must stay the last field: the file-local test finds this reference in the final eight
        // bytes of the stream.
        transfer.Transfer(reference, "reference");
    }
};

// A string, an alignment and an integer: the place where the integer lands shows how much padding
// followed the text.
struct OneString
{
    static const char* GetTypeString() { return "OneString"; }
    std::string text;
    int32_t after = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "text");
        transfer.Align();
        transfer.Transfer(after, "after");
    }
};

// Writes one record as the root of a stream. The name "Base" adds no bytes, so the first field
// starts at offset 0. The record is taken by non-const reference because its Transfer also serves
// the passes that modify it.
template <class T>
dynamic_array<uint8_t> Write(T& record, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(record, "Base");
    // Must follow the last field and come before the bytes are returned. It is an EXPECT because
    // the ASSERT macros return void, which a function with a result cannot do.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads the record from the bytes; the returned position is where the read pass stopped.
template <class T>
size_t Read(const dynamic_array<uint8_t>& bytes, T& record, uint32_t flags = 0)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(flags);
    // Gives the pass the whole array as its range, so the position returned at the end can be
    // compared directly with bytes.size(). The flags must be those used for writing, since they
    // decide whether a reference's two words are an instance id and zero or a file id and path id.
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    transfer.Transfer(record, "Base");
    return transfer.GetCachedReader().End();
}

// Makes a std::vector of the bytes, so that EXPECT_EQ compares two streams by content and prints
// them when they differ.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Copies the four bytes instead of casting the pointer, so the offset need not be a multiple of
// four. The caller must make sure that offset + 4 does not pass the end; nothing is checked here.
int32_t Int32At(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Several tests depend on these exact values: the six letters of the name fix the offsets after
// it, and the references -20, 0 and -40 are the sequence the remap test expects. The
// floating-point values are exact in binary, so they can be compared with plain equality.
Everything MakeEverything()
{
    Everything e;
    e.flag = true;
    e.byte = 0xAB;
    e.shortValue = -1234;
    e.integer = -77;
    e.unsignedInteger = 0xDEADBEEF;
    e.single = 1.5f;
    e.doubleValue = -2.25;
    e.wide = 0x0123456789ABCDEFull;
    e.mood = Mood::Wild;
    e.name = "dancer";
    e.numbers = {1, -2, 3};
    e.weights.push_back(0.25f);
    e.weights.push_back(0.75f);
    // The leading empty string covers an element that has a length of zero and no characters.
    e.words = {"", "a", "stage"};
    // Listed out of key order on purpose of the container: the map sorts them, so -1 is
    // transferred before 2.
    e.table = {{2, "two"}, {-1, "minus one"}};
    e.keys = {9, 4, 6};
    e.inners = {{5, PPtr<Object>(-20)}, {6, PPtr<Object>(0)}};
    e.reference = PPtr<Object>(-40);
    return e;
}

void ExpectSame(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.shortValue, b.shortValue);
    EXPECT_EQ(a.integer, b.integer);
    EXPECT_EQ(a.unsignedInteger, b.unsignedInteger);
    EXPECT_EQ(a.single, b.single);
    EXPECT_EQ(a.doubleValue, b.doubleValue);
    EXPECT_EQ(a.wide, b.wide);
    EXPECT_EQ(a.mood, b.mood);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.numbers, b.numbers);
    // Stops before the loop could index past the end of b.weights. An ASSERT leaves only this
    // helper, so the calling test carries on after it.
    ASSERT_EQ(a.weights.size(), b.weights.size());
    for (size_t i = 0; i < a.weights.size(); ++i)
        EXPECT_EQ(a.weights[i], b.weights[i]);
    EXPECT_EQ(a.words, b.words);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.keys, b.keys);
    EXPECT_EQ(a.inners, b.inners);
    EXPECT_EQ(a.reference, b.reference);
}

// Maps instance ids to (file 3, path -id) and back, so the converted form is recognisable.
struct FakePersistentManager
{
    FakePersistentManager()
    {
        PersistentManagerHooks hooks;
        // For example -40 becomes (3, 40), while the null id 0 becomes (0, 0).
        hooks.instanceIDToFileIDAndPathID = [](int instanceID, int& fileID, int& pathID) {
            fileID = instanceID == 0 ? 0 : 3;
            pathID = -instanceID;
        };
        // The inverse of the mapping above: (3, 40) gives -40 again, and a file id other than 3
        // gives the null id.
        hooks.fileIDAndPathIDToInstanceID = [](int fileID, int pathID) { return fileID == 3 ? -pathID : 0; };
        SetPersistentManagerHooks(&hooks);
    }
    // Takes the hooks out again when the test's scope ends, so that a later test that needs no
    // manager, such as the one expecting null references, does not find this one.
    ~FakePersistentManager() { SetPersistentManagerHooks(nullptr); }
};

// Records every reference it is handed with the meta flags, and answers id - 1000 for ids it maps.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // Id -20 is answered with -1020, and 0 stays 0 so that null references remain null. The call
    // is recorded before the answer is worked out, so null references appear in seen as well.
    int RemapInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        return instanceID == 0 ? 0 : instanceID - 1000;
    }
    std::vector<std::pair<int, uint32_t>> seen;
};
} // namespace

TEST(BinaryTransfer, RoundTripRestoresEveryFieldAndRewritesTheSameBytes)
{
    Everything original = MakeEverything();
    dynamic_array<uint8_t> bytes = Write(original);

    Everything copy;
    copy.numbers = {42, 42, 42, 42, 42}; // surplus elements must go
    CapturedReports reports;
    // Stopping exactly at the end shows that the read pass consumed each byte the write pass
    // produced, including the padding.
    EXPECT_EQ(Read(bytes, copy), bytes.size());
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    ExpectSame(original, copy);
    // Writing the copy again compares the stored form too, which catches differences that field
    // equality hides, such as 0.0f against -0.0f.
    EXPECT_EQ(ToVector(Write(copy)), ToVector(bytes));
}

// Checks the layout against literal offsets, because a round trip alone would still pass if both
// passes changed in the same way. The fields start at 0 (flag), 1 (byte), 2 (shortValue), 4
// (integer), 8 (unsignedInteger), 12 (single), 16 (doubleValue), 24 (wide), 32 (mood) and 36
// (name).
TEST(BinaryTransfer, WireFormOfLeadingFields)
{
    Everything e = MakeEverything();
    dynamic_array<uint8_t> bytes = Write(e);
    // bool, UInt8, SInt16, then aligned: 1 + 1 + 2 = 4 bytes, no padding.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xAB);
    int16_t shortValue = 0;
    std::memcpy(&shortValue, bytes.data() + 2, 2);
    EXPECT_EQ(shortValue, -1234);
    EXPECT_EQ(Int32At(bytes, 4), -77);
    // int, unsigned, float (4 each), double, UInt64 (8 each), enum (4): the string's length at 36.
    EXPECT_EQ(Int32At(bytes, 32), 7);
    EXPECT_EQ(Int32At(bytes, 36), 6);
    EXPECT_EQ(std::memcmp(bytes.data() + 40, "dancer", 6), 0);
    // The two bytes after the text are padding up to 48, not a terminator: the length word at 36
    // counts only the six characters.
    EXPECT_EQ(bytes[46], 0);
    EXPECT_EQ(bytes[47], 0);
    EXPECT_EQ(Int32At(bytes, 48), 3); // numbers' count, after the alignment
}

TEST(BinaryTransfer, StringsAreALengthThenTheBytesThenPadding)
{
    struct Case
    {
        const char* text;
        size_t expectedSize;
    };
    // Each size is length word + text + padding + the trailing integer. "abcde" ends at 9 and is
    // padded to 12, which gives 16 in all; the empty string and "abcd" already end on a multiple
    // of four and get no padding.
    for (const Case& c : {Case{"", 4 + 4}, Case{"abcde", 4 + 5 + 3 + 4}, Case{"abcd", 4 + 4 + 4}})
    {
        OneString record;
        record.text = c.text;
        record.after = 0x11223344;
        dynamic_array<uint8_t> bytes = Write(record);
        // An ASSERT, because the checks below compute their offsets from the expected size and
        // would read outside a shorter array.
        ASSERT_EQ(bytes.size(), c.expectedSize) << '"' << c.text << '"';
        EXPECT_EQ(Int32At(bytes, 0), static_cast<int32_t>(std::strlen(c.text)));
        // Covers just the padding: bytes 9 to 11 for "abcde", and no byte at all for the other two
        // cases.
        for (size_t i = 4 + std::strlen(c.text); i < c.expectedSize - 4; ++i)
            EXPECT_EQ(bytes[i], 0) << "padding byte " << i;
        EXPECT_EQ(Int32At(bytes, c.expectedSize - 4), 0x11223344);
    }
}

TEST(BinaryTransfer, ReferencesWithoutFileLocalPointersAreTheInstanceIDAndZero)
{
    PPtr<Object> reference(-40);
    dynamic_array<uint8_t> bytes = Write(reference);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(Int32At(bytes, 0), -40);
    EXPECT_EQ(Int32At(bytes, 4), 0);

    PPtr<Object> back;
    Read(bytes, back);
    EXPECT_EQ(back.GetInstanceID(), -40);

    // A stored path id is dropped when the file id is the instance id.
    int32_t words[2] = {-60, 1234};
    dynamic_array<uint8_t> stored(kMemDynamicArray);
    stored.assign_external(reinterpret_cast<uint8_t*>(words), reinterpret_cast<uint8_t*>(words) + 8);
    // The variable still holds -40 from the read before, so finding -60 shows that the stored
    // value replaced it.
    Read(stored, back);
    EXPECT_EQ(back.GetInstanceID(), -60);
}

TEST(BinaryTransfer, FileLocalPointersGoThroughThePersistentManager)
{
    // Has to outlive both the write and the read, since each of them converts references through
    // the hooks.
    FakePersistentManager manager;
    Everything original = MakeEverything();
    dynamic_array<uint8_t> bytes = Write(original, kTransferFileLocalPointers);
    // The last field is the reference -40: stored as (3, 40).
    EXPECT_EQ(Int32At(bytes, bytes.size() - 8), 3);
    EXPECT_EQ(Int32At(bytes, bytes.size() - 4), 40);

    Everything copy;
    Read(bytes, copy, kTransferFileLocalPointers);
    // This also covers the null reference inside inners, which goes out as (0, 0) and comes back
    // as id 0.
    ExpectSame(original, copy);

    // The null reference is (0, 0) whatever the manager says.
    PPtr<Object> none;
    dynamic_array<uint8_t> noneBytes = Write(none, kTransferFileLocalPointers);
    EXPECT_EQ(Int32At(noneBytes, 0), 0);
    EXPECT_EQ(Int32At(noneBytes, 4), 0);
}

// No hooks are installed here, so the id -40 has no file-local form. Null is stored in its place,
// and the raw instance id does not reach the stream.
TEST(BinaryTransfer, WithoutAPersistentManagerFileLocalReferencesAreNull)
{
    PPtr<Object> reference(-40);
    dynamic_array<uint8_t> bytes = Write(reference, kTransferFileLocalPointers);
    EXPECT_EQ(Int32At(bytes, 0), 0);
    EXPECT_EQ(Int32At(bytes, 4), 0);
}

namespace
{
// A blob with a one-byte lead so that the alignment after it shows.
struct Blob
{
    static const char* GetTypeString() { return "Blob"; }
    uint8_t lead = 0x5A;
    std::vector<uint8_t> data;
    // When false, the record hands the pass a null destination, which makes the read step over the
    // bytes while still moving to the field after them.
    bool readInto = true;
    int32_t after = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lead, "lead");
        // On writing this is the real size; on reading it is only a starting value that the stored
        // count replaces in the next call.
        uint32_t count = static_cast<uint32_t>(data.size());
        transfer.TransferTypeless(&count, "image data");
        // Has to sit between the count and the data: the storage must already have its final size
        // when its pointer is taken below.
        if constexpr (TransferFunction::IsReading())
            data.resize(count);
        // An empty vector passes null as well, with a count of zero. The call is still made then,
        // because it also performs the alignment that the next field relies on.
        transfer.TransferTypelessData(count, readInto && !data.empty() ? data.data() : nullptr);
        transfer.Transfer(after, "after");
    }
};
} // namespace

TEST(BinaryTransfer, TypelessDataIsACountBytesAndAlignmentAndCanBeSkipped)
{
    Blob blob;
    blob.data = {1, 2, 3, 4, 5};
    blob.after = 99;
    dynamic_array<uint8_t> bytes = Write(blob);
    // lead, count (unaligned at 1), 5 bytes, padding to 12, after.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(Int32At(bytes, 12), 99);

    Blob copy;
    Read(bytes, copy);
    EXPECT_EQ(copy.data, blob.data);
    EXPECT_EQ(copy.after, 99);

    Blob skipped;
    skipped.readInto = false;
    Read(bytes, skipped);
    // The zeros come from resize(5) in Blob::Transfer, not from the stream, which holds 1 to 5 at
    // this place.
    EXPECT_EQ(skipped.data, std::vector<uint8_t>(5, 0)); // skipped, left as allocated
    EXPECT_EQ(skipped.after, 99);

    // An empty blob: both passes still align after it (lead + count = 5, padded to 8), so what
    // follows is read from where it was written.
    Blob empty;
    empty.after = 7;
    dynamic_array<uint8_t> emptyBytes = Write(empty);
    ASSERT_EQ(emptyBytes.size(), 12u);
    EXPECT_EQ(Int32At(emptyBytes, 8), 7);
    Blob emptyCopy;
    // Starts with a stale byte so that the check for emptiness proves the stored count of zero was
    // applied.
    emptyCopy.data = {9};
    CapturedReports reports;
    EXPECT_EQ(Read(emptyBytes, emptyCopy), 12u);
    EXPECT_TRUE(emptyCopy.data.empty());
    EXPECT_EQ(emptyCopy.after, 7);
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}

TEST(RemapTransfer, FunctorSeesAccumulatedMetaFlagsAndWritesBackOnlyWhenAsked)
{
    // The functor must see the same sequence in both modes; only whether its answers are stored in
    // the record differs.
    for (bool writeBack : {false, true})
    {
        Everything e = MakeEverything();
        RecordingFunctor functor;
        PPtrRemapTransfer transfer(0, &functor, writeBack);
        transfer.Transfer(e, "Base");

        // inners (0x40) hold Inner records whose reference has 0x1: 0x41 each; then the plain
        // reference with no flags.
        const std::vector<std::pair<int, uint32_t>> expected = {{-20, 0x41}, {0, 0x41}, {-40, 0x0}};
        EXPECT_EQ(functor.seen, expected);
        // The flags are back to zero after the walk, so each level that added flags also removed
        // them.
        EXPECT_EQ(transfer.GetMetaFlags(), 0u);
        // The functor's answer for -20 is -20 - 1000 = -1020, and it reaches the field only when
        // writing back is on.
        EXPECT_EQ(e.inners[0].reference.GetInstanceID(), writeBack ? -1020 : -20);
        EXPECT_EQ(e.reference.GetInstanceID(), writeBack ? -1040 : -40);
        EXPECT_EQ(e.integer, -77); // values are never touched
    }
}

TEST(RemapTransfer, PushAndPopOfMetaFlags)
{
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(0, &functor, true);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x1);
    // Both pushed flags apply here, 0x40 | 0x1 = 0x41. After one pop the next call is recorded
    // with 0x40 alone.
    EXPECT_EQ(transfer.RemapInstanceID(-2), -1002);
    transfer.PopMetaFlag();
    transfer.RemapInstanceID(-4);
    transfer.PopMetaFlag();
    const std::vector<std::pair<int, uint32_t>> expected = {{-2, 0x41}, {-4, 0x40}};
    EXPECT_EQ(functor.seen, expected);

    CapturedReports reports;
    transfer.PopMetaFlag(); // unbalanced: reported, the seed entry stays
    EXPECT_NE(reports.Text().find("PopMetaFlag"), std::string::npos);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
}

// The elements of a set are changed in place here. That keeps the container valid only because
// Inner sorts by number, which the remap leaves alone.
TEST(RemapTransfer, ReferencesInsideSetsAndMapsKeepTheirOrderAfterWriteBack)
{
    std::set<Inner> inners = {{1, PPtr<Object>(-10)}, {2, PPtr<Object>(-12)}};
    std::map<int32_t, PPtr<Object>> byKey = {{5, PPtr<Object>(-30)}};
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(0, &functor, true);
    transfer.Transfer(inners, "inners");
    transfer.Transfer(byKey, "byKey");
    ASSERT_EQ(inners.size(), 2u);
    EXPECT_EQ(inners.begin()->reference.GetInstanceID(), -1010);
    // Only the value is remapped: the entry is still found under key 5, and -30 has become -1030.
    EXPECT_EQ(byKey[5].GetInstanceID(), -1030);
}

TEST(BinaryTransfer, CorruptCountsLeaveTheFieldEmptyWithOneReport)
{
    struct Case
    {
        const char* what;
        int32_t count;
    };
    // Eight bytes of data follow the count. Three ints need twelve, so even 3 is too many, and
    // 0x7FFFFFFF ints would need more bytes than a 32-bit size can express.
    for (const Case& c : {Case{"negative", -5}, Case{"beyond the stream", 0x7FFFFFFF}, Case{"just too many", 3}})
    {
        // A vector of ints with the count given and two elements of data.
        int32_t words[3] = {c.count, 11, 22};
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        bytes.assign_external(reinterpret_cast<uint8_t*>(words), reinterpret_cast<uint8_t*>(words) + sizeof(words));

        // Filled beforehand, so an empty result shows that the old elements were dropped and not
        // merely left unread.
        std::vector<int32_t> numbers = {1, 2, 3};
        CapturedReports reports;
        Read(bytes, numbers);
        EXPECT_TRUE(numbers.empty()) << c.what;
        EXPECT_NE(reports.Text().find("is corrupted"), std::string::npos) << c.what;

        // Three one-byte characters do fit in what is left; the other two counts do not.
        std::string text = "old";
        Read(bytes, text);
        EXPECT_EQ(text.size(), c.count == 3 ? 3u : 0u) << c.what;
    }
}

TEST(BinaryTransfer, ATruncatedStreamLeavesDefinedFields)
{
    Everything original = MakeEverything();
    dynamic_array<uint8_t> bytes = Write(original);
    // The cuts fall at the very start, inside shortValue (bytes 2 and 3), inside the length of
    // name (36 to 39), inside the count of numbers (48 to 51), and one byte short of the end,
    // within the last reference.
    for (size_t cut : {size_t(0), size_t(3), size_t(38), size_t(50), bytes.size() - 1})
    {
        dynamic_array<uint8_t> truncated(kMemDynamicArray);
        truncated.assign_external(bytes.data(), bytes.data() + cut);
        Everything copy;
        CapturedReports reports;
        Read(truncated, copy);
        EXPECT_NE(reports.Text().find("is corrupted"), std::string::npos) << "cut at " << cut;
        // Whatever lay before the cut was read; the rest is empty or zero, never garbage sizes.
        EXPECT_LE(copy.name.size(), original.name.size());
        EXPECT_LE(copy.words.size(), original.words.size());
        EXPECT_LE(copy.table.size(), original.table.size());
    }
}

TEST(BinaryTransfer, AStoredBoolOfAnyNonZeroByteReadsAsTrue)
{
    uint8_t stored[4] = {0x0A, 0, 0, 0};
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign_external(stored, stored + 4);
    bool value = false;
    Read(bytes, value);
    EXPECT_TRUE(value);
    dynamic_array<uint8_t> written = Write(value);
    // A bool written on its own is a single byte with no padding, and true is stored as 1 whatever
    // byte it was read from.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], 1);
}

TEST(BinaryTransfer, AlignmentCountsFromTheStartOfTheRangeRead)
{
    // A stream written on its own, then found 3 bytes into a larger source (a file inside a bundle).
    OneString record;
    record.text = "abcde";
    record.after = 0x55667788;
    dynamic_array<uint8_t> bytes = Write(record);
    dynamic_array<uint8_t> source(kMemDynamicArray);
    // The three filler bytes put the stream at an offset that is not a multiple of four, so
    // aligning by source position and by stream position give different results.
    source.resize_initialized(3, 0xEE);
    for (uint8_t byte : bytes)
        source.push_back(byte);

    OneString copy;
    MemoryCacheReader cacher(source);
    BinaryReadTransfer transfer;
    // The arguments are the start of the range and its length. The text ends at 9 in the stream,
    // which is 12 in the source. Counted from the source, 12 would need no padding and the next
    // field would be read from the wrong place; counted from the range, the pass skips to 12,
    // source offset 15.
    transfer.GetCachedReader().InitRead(cacher, 3, bytes.size());
    CapturedReports reports;
    transfer.Transfer(copy, "Base");
    // The end position is counted in the source, not in the range: 3 + 16 = 19.
    EXPECT_EQ(transfer.GetCachedReader().End(), source.size());
    EXPECT_EQ(copy.text, "abcde");
    EXPECT_EQ(copy.after, 0x55667788);
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}
