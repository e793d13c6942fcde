/*
 * Draws sixteen random bytes, stamps the version and variant bits on them, and converts the result
 * to and from text. GenerateGUID hands GenerateGUIDFromSource a chain of getrandom, then
 * /dev/urandom; if both fail, a hash of clock, process id and counter supplies the bytes. The two
 * text functions share one nibble order, so a change to either must be mirrored in the other.
 */
#include "Runtime/Core/GUID.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
bool FillFromGetrandom(void* bytes, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(bytes);
    size_t filled = 0;
    while (filled < count)
    {
        const ssize_t got = getrandom(out + filled, count - filled, 0);
        if (got < 0)
        {
            // A signal interrupted the call before any byte was copied, so it is retried.
            if (errno == EINTR)
                continue;
            return false;
        }
        // getrandom may return fewer bytes than asked; the next pass continues after them.
        filled += static_cast<size_t>(got);
    }
    return true;
}

bool FillFromDevUrandom(void* bytes, size_t count)
{
    FILE* file = fopen("/dev/urandom", "rb");
    if (file == nullptr)
        return false;
    const size_t got = fread(bytes, 1, count, file);
    fclose(file);
    return got == count;
}

bool FillFromSystem(void* bytes, size_t count)
{
    // The second source starts again at the first byte, overwriting whatever a failed getrandom
    // left.
    return FillFromGetrandom(bytes, count) || FillFromDevUrandom(bytes, count);
}

// Last resort: distinct for every call in this process (the counter) and, through the clock and
// the process id, unlikely to repeat across processes. Mixed so that the bits are spread.
void FillFromClock(unsigned char bytes[16])
{
    static std::atomic<uint64_t> s_Counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Four 8-byte fields leave no padding, so hashing the raw struct reads only set bytes.
    struct
    {
        int64_t seconds;
        int64_t nanoseconds;
        uint64_t counter;
        int64_t pid;
    } seed{static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec),
           s_Counter.fetch_add(1, std::memory_order_relaxed), static_cast<int64_t>(getpid())};
    const uint64_t low = MurmurHash64(&seed, sizeof(seed), 0x9e3779b97f4a7c15ull);
    // Seeding with low keeps the second half from merely repeating the first.
    const uint64_t high = MurmurHash64(&seed, sizeof(seed), low);
    memcpy(bytes, &low, 8);
    memcpy(bytes + 8, &high, 8);
}

const char kHexDigits[] = "0123456789abcdef";

} // namespace

OrvelGUID GenerateGUIDFromSource(GUIDRandomSource source)
{
    unsigned char bytes[16];
    if (source == nullptr || !source(bytes, sizeof(bytes)))
    {
        ORVEL_ERROR("GenerateGUID: no random source is available; the GUID is built from the clock instead");
        FillFromClock(bytes);
    }
    // The version (4, random) and variant (RFC 4122) bits, laid out as a platform UUID has them.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    OrvelGUID guid;
    memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

OrvelGUID GenerateGUID()
{
    return GenerateGUIDFromSource(FillFromSystem);
}

std::string GUIDToString(const OrvelGUID& guid)
{
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kHexDigits[(guid.data[word] >> (4 * nibble)) & 0xF];
    }
    return text;
}

bool StringToGUID(std::string_view text, OrvelGUID& out)
{
    if (text.size() != 32)
        return false;
    // Parsed into a local, so a bad digit midway leaves out untouched.
    OrvelGUID result;
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            const int digit = HexDigitValue(text[word * 8 + nibble]);
            if (digit < 0)
                return false;
            // Digit 'a' at nibble 1 contributes 0xA0.
            value |= static_cast<uint32_t>(digit) << (4 * nibble);
        }
        result.data[word] = value;
    }
    out = result;
    return true;
}
