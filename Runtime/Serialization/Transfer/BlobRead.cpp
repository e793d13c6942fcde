/*
 * Backs the header's templated walk: CheckRange runs before a record is reached, and a refusal
 * fills m_Error, which Failed() tests, so one fault ends the walk.
 */
#include "Runtime/Serialization/Transfer/BlobRead.h"

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// A block without shared copies visits each record once and every record takes at least a byte;
// merged copies (reduce copies) are reached more than once, so allow a few times that.
constexpr size_t kVisitsPerByte = 4;
} // namespace

// m_VisitBudget is computed from m_Size, so m_Size must stay declared before it. A 100-byte block
// allows 416 records reached through pointers.
BlobValidator::BlobValidator(const void* block, size_t size)
    : TransferBase(0),
      m_Block(static_cast<const uint8_t*>(block)),
      m_Size(block != nullptr ? size : 0),
      m_VisitBudget(m_Size * kVisitsPerByte + 16)
{
}

bool BlobValidator::CheckRange(uint64_t position, size_t count, size_t elementSize, size_t alignment, const char* what,
                               size_t slot)
{
    // ValidateRoot leaves slot at its default, as no pointer leads to the root.
    const bool isRoot = slot == SIZE_MAX;
    if (m_Block == nullptr)
    {
        m_Error = "Blob is empty";
        return false;
    }
    // Testing position first keeps the subtraction from wrapping, and dividing avoids an
    // overflowing product: with 60 bytes left and 16-byte records, a count of 4 exceeds 3 and is
    // refused.
    if (position > m_Size || count > (m_Size - position) / elementSize)
    {
        if (isRoot)
            m_Error = "Blob of " + std::to_string(m_Size) + " bytes is smaller than its root record of " +
                      std::to_string(elementSize) + " bytes";
        else
            Fail(what, slot,
                 "points at " + std::to_string(count) + " records of " + std::to_string(elementSize) + " bytes at offset " +
                     std::to_string(position) + ", outside the block of " + std::to_string(m_Size) + " bytes");
        return false;
    }
    // Tests the real address, so a misaligned block can fail even at offset 0.
    if ((reinterpret_cast<uintptr_t>(m_Block) + position) % alignment != 0)
    {
        if (isRoot)
            m_Error = "Blob is not aligned to " + std::to_string(alignment) + " bytes for its root record";
        else
            Fail(what, slot, "points at offset " + std::to_string(position) + ", not aligned to " + std::to_string(alignment) +
                                 " bytes for its records");
        return false;
    }
    return true;
}

void BlobValidator::Fail(const char* name, size_t slot, const std::string& fault)
{
    if (!m_Error.empty())
        return;
    m_Error = std::string("Blob is corrupted: pointer ") + (name != nullptr ? name : "?") + " at offset " +
              std::to_string(slot) + " " + fault;
}

void ReportBlobError(const std::string& error)
{
    // Passed through %s so that a percent sign in the text is not read as a format.
    ORVEL_ERROR("%s", error.c_str());
}
