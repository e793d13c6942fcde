/*
 * Exercises the name conversion registry and the tick-to-nanosecond conversion through their
 * public functions. The registry tests share one fixture and read results back through two helpers
 * that copy a lookup into a vector of strings, so a whole result compares in one expectation.
 * Reported errors are checked by keeping a CapturedReports alive around the failing calls and then
 * looking at what it gathered. The tick tests need no fixture: one passes the time base in
 * directly, the other replaces the cached one and resets it before it reads the clock.
 */
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/Transfer/TicksToNanoseconds.h"

namespace
{
// Keeps the range's order. Entries with an equal key stay in insertion order in a multimap, so
// expectations list the new names as they were registered.
std::vector<std::string> AllowedConversions(const char* oldType)
{
    std::vector<std::string> names;
    const TypeNameConversionRange range = GetAllowedTypeNameConversions(oldType);
    for (auto it = range.first; it != range.second; ++it)
        names.push_back(it->second);
    return names;
}

// Turns a null lookup into an empty vector, so tests that care about null call
// GetFieldNameConversions directly. The set iterates in byte order, not in registration order.
std::vector<std::string> OldNames(const char* className, const char* newName)
{
    const NameConversionOldNames* names = GetFieldNameConversions(className, newName);
    return names != nullptr ? std::vector<std::string>(names->begin(), names->end()) : std::vector<std::string>();
}

// The registry is process-wide: every test starts and ends with empty tables, and one that takes
// the registry away puts it back.
class TransferNameConversionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion here keeps the test body from running without a registry.
        ASSERT_TRUE(NameConversionRegistryExists());
        ClearNameConversionTables();
    }
    void TearDown() override
    {
        // Does nothing while the registry exists. After a test that destroyed it, this makes a new
        // one, so the next SetUp finds it.
        CreateNameConversionRegistry();
        ClearNameConversionTables();
    }
};

TEST_F(TransferNameConversionsTest, TypeConversionsAreAMultimapByExactOldName)
{
    EXPECT_TRUE(RegisterTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>"));
    EXPECT_TRUE(RegisterTypeNameConversion("Vector3", "Vector3f"));
    EXPECT_TRUE(RegisterTypeNameConversion("Vector3", "Vector4f"));
    // A repeated pair is kept once.
    EXPECT_TRUE(RegisterTypeNameConversion("Vector3", "Vector3f"));

    // Three registrations under this key leave two entries.
    EXPECT_EQ(AllowedConversions("Vector3"), (std::vector<std::string> {"Vector3f", "Vector4f"}));
    EXPECT_EQ(AllowedConversions("PPtr<LodMesh>"), (std::vector<std::string> {"PPtr<Mesh>"}));
    // Byte-wise keys: no case folding, no prefix match.
    EXPECT_TRUE(AllowedConversions("vector3").empty());
    EXPECT_TRUE(AllowedConversions("Vector").empty());
    EXPECT_TRUE(AllowedConversions("PPtr<Mesh>").empty());

    EXPECT_TRUE(IsAllowedTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>"));
    // The pair is stored under its old name only, so the reverse direction finds an empty range.
    EXPECT_FALSE(IsAllowedTypeNameConversion("PPtr<Mesh>", "PPtr<LodMesh>"));
    EXPECT_FALSE(IsAllowedTypeNameConversion("Vector3", nullptr));
}

TEST_F(TransferNameConversionsTest, FieldConversionsAreKeyedByClassAndNewName)
{
    EXPECT_TRUE(RegisterFieldNameConversion("Camera", "is ortho graphic", "orthographic"));
    EXPECT_TRUE(RegisterFieldNameConversion("Camera", "m_IsOrthoGraphic", "orthographic"));
    EXPECT_TRUE(RegisterFieldNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic"));
    EXPECT_TRUE(RegisterFieldNameConversion("Camera", "is ortho graphic", "orthographic"));

    // Sorted by bytes: 'i' comes before 'm'. The second registration of "is ortho graphic" was
    // absorbed by the set.
    EXPECT_EQ(OldNames("Camera", "orthographic"), (std::vector<std::string> {"is ortho graphic", "m_IsOrthoGraphic"}));
    EXPECT_EQ(OldNames("Projector", "m_Orthographic"), (std::vector<std::string> {"m_IsOrthoGraphic"}));
    // The key is the pair: the same new name under another class, or an old name, finds nothing.
    EXPECT_EQ(GetFieldNameConversions("Projector", "orthographic"), nullptr);
    EXPECT_EQ(GetFieldNameConversions("Camera", "m_IsOrthoGraphic"), nullptr);
    EXPECT_EQ(GetFieldNameConversions("camera", "orthographic"), nullptr);
}

TEST_F(TransferNameConversionsTest, ClearEmptiesBothTables)
{
    RegisterTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>");
    RegisterFieldNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    ClearNameConversionTables();
    EXPECT_TRUE(AllowedConversions("PPtr<LodMesh>").empty());
    // Null rather than an empty set: clearing removes the key together with its old names.
    EXPECT_EQ(GetFieldNameConversions("MeshFilter", "m_Mesh"), nullptr);
    // The registry itself stays usable.
    EXPECT_TRUE(RegisterFieldNameConversion("MeshFilter", "m_LodMesh", "m_Mesh"));
    EXPECT_EQ(OldNames("MeshFilter", "m_Mesh"), (std::vector<std::string> {"m_LodMesh"}));
}

TEST_F(TransferNameConversionsTest, BadArgumentsAndAMissingRegistryAreReported)
{
    {
        // Each block has its own capture, so both can expect exactly two reports, one per failed
        // registration.
        CapturedReports reports;
        EXPECT_FALSE(RegisterTypeNameConversion(nullptr, "PPtr<Mesh>"));
        EXPECT_FALSE(RegisterFieldNameConversion("Camera", nullptr, "orthographic"));
        EXPECT_EQ(reports.Console().size(), 2u);
        EXPECT_TRUE(AllowedConversions(nullptr).empty());
        EXPECT_EQ(GetFieldNameConversions(nullptr, "x"), nullptr);
    }

    RegisterTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>");
    // The registry is destroyed with an entry still in it, which lets the last expectation show
    // that a newly created one starts empty.
    DestroyNameConversionRegistry();
    ASSERT_FALSE(NameConversionRegistryExists());
    {
        CapturedReports reports;
        EXPECT_FALSE(RegisterTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>"));
        EXPECT_FALSE(RegisterFieldNameConversion("MeshFilter", "m_LodMesh", "m_Mesh"));
        EXPECT_EQ(reports.Console().size(), 2u);
        EXPECT_TRUE(reports.Contains("does not exist"));
        EXPECT_TRUE(AllowedConversions("PPtr<LodMesh>").empty());
        EXPECT_FALSE(IsAllowedTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>"));
        EXPECT_EQ(GetFieldNameConversions("MeshFilter", "m_Mesh"), nullptr);
        // Without a registry both calls must return at once; a second destroy has nothing left to
        // free.
        ClearNameConversionTables();
        DestroyNameConversionRegistry();
    }
    CreateNameConversionRegistry();
    EXPECT_TRUE(AllowedConversions("PPtr<LodMesh>").empty());
}

// ---------------------------------------------------------------------------------------------

TEST(TicksToNanoseconds, ConvertsThroughTheTimeBaseInWrappingUnsignedArithmetic)
{
    struct Case
    {
        uint64_t ticks;
        uint32_t numer;
        uint32_t denom;
        uint64_t expected;
    };
    // The first row gives 3 * 125 / 3 = 125. In the third, 2 / 3 truncates to 0. In the fifth,
    // 2^63 * 4 is 2^65, which wraps to 0 before the division.
    const Case cases[] = {
        {3, 125, 3, 125},
        {1000, 1, 1, 1000},
        {2, 1, 3, 0},
        // 2^62 + 1 times 8 wraps to 8 before the division: not 2^62 + 1.
        {(1ull << 62) + 1, 8, 8, 1},
        {1ull << 63, 4, 2, 0},
        {~0ull, 1, 1, ~0ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksToNanoseconds(c.ticks, c.numer, c.denom), c.expected)
            << c.ticks << " at " << c.numer << "/" << c.denom;

    CapturedReports reports;
    // With the denominator taken as 1 the result is 7 * 3 / 1 = 21.
    EXPECT_EQ(TicksToNanoseconds(7, 3, 0), 21u);
    EXPECT_TRUE(reports.Contains("denominator of 0"));
}

TEST(TicksToNanoseconds, CachedTimeBaseIsUsedUntilReset)
{
    // At 125/3, 3 ticks give 375 / 3 = 125 and 6 ticks give 750 / 3 = 250.
    SetTickTimeBaseForTesting(125, 3);
    EXPECT_EQ(TicksToNanoseconds(3), 125u);
    EXPECT_EQ(TicksToNanoseconds(6), 250u);
    {
        CapturedReports reports;
        // The zero denominator is reported while the base is packed, and 5/1 is what gets cached.
        // Both conversions below then give 4 * 5 = 20 without a further report, so the count stays
        // at 1.
        SetTickTimeBaseForTesting(5, 0);
        EXPECT_EQ(reports.Console().size(), 1u);
        EXPECT_EQ(TicksToNanoseconds(4), 20u);
        EXPECT_EQ(TicksToNanoseconds(4), 20u);
        EXPECT_EQ(reports.Console().size(), 1u);
    }

    // The platform's base: monotonic nanoseconds, 1/1.
    ResetTickTimeBaseForTesting();
    EXPECT_EQ(TicksToNanoseconds(123456789), 123456789u);
    const uint64_t first = GetMonotonicTicks();
    const uint64_t second = GetMonotonicTicks();
    // Two readings may fall on the same nanosecond, so equality has to pass.
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0u);
}
} // namespace
