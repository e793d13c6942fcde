// The CRC-32 name ids against zlib's crc32 (the oracle), the named-constant table's order and its
// one-time construction under concurrent first callers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

using namespace tarvok;

namespace
{
// Hashes text.size() bytes and does not stop at a terminator, so a text with an embedded zero byte
// is covered whole.
uint32_t Zlib(const std::string& text)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}
} // namespace

TEST(NamedConstantIDs, TableHoldsTheCRC32OfEachNameInItsFixedOrder)
{
    // The literal pins one id without help from zlib.
    EXPECT_EQ(GetNamedConstantID(43), 0x7D7FBE84u);
    const NamedConstantID* table = GetNamedConstantTable();
    EXPECT_STREQ(table[kGravityWeightNamedConstant].name, "GravityWeight");
    EXPECT_EQ(GetNamedConstantID(0), Zlib("T"));
    EXPECT_STREQ(table[67].name, "LeftFoot.WeightT"); // hashed with its dot
    EXPECT_STREQ(table[102].name, "DynamicCurve");
    for (int i = 0; i < kNamedConstantCount; ++i)
        EXPECT_EQ(table[i].id, Zlib(table[i].name)) << table[i].name;
}

TEST(NamedConstantIDs, CRC32MatchesZlibOverTextsAndBytesAndContinues)
{
    // The explicit length 3 keeps the bytes after the leading zero. Built from the bare literal,
    // the string would be empty and repeat the first case.
    const std::string texts[] = {"", "a", "Hips/Spine/Chest", "m_LocalPosition.x", std::string(1000, 'z'), std::string("\0\xff\x80", 3)};
    for (const std::string& t : texts)
        EXPECT_EQ(CRC32(t), Zlib(t)) << t.size() << " bytes";
    const std::string whole = "Hips/Spine";
    // The finished CRC of the prefix is itself the state to continue from. The 5 counts "Spine"
    // without its terminator.
    EXPECT_EQ(CRC32Update(CRC32("Hips/"), "Spine", 5), CRC32(whole));
}

TEST(NamedConstantIDs, ConcurrentFirstCallersSeeOneBuiltTable)
{
    std::vector<std::thread> threads;
    // Both vectors get their full size before any thread starts, and each thread writes only its
    // own element, so the writes need no lock.
    std::vector<const NamedConstantID*> seen(8);
    std::vector<uint32_t> ids(8);
    // t is captured by value because the loop changes it while earlier threads may still be
    // running.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            seen[t] = GetNamedConstantTable();
            ids[t] = GetNamedConstantID(43);
        });
    // The results may be read only after every join.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(ids[t], 0x7D7FBE84u);
    }
}
