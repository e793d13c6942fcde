/*
 * Stores a package's assembly bytes through serialization and keeps linked blocks in a map keyed
 * by prototype name. A block enters the map once, as a private copy, and stays at the same address
 * until the destructor, so callers may hold the pointer while the package lives.
 */
#include "Runtime/Textures/Procedural/SubstanceArchive.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SubstanceArchive::~SubstanceArchive()
{
    // The map holds raw blocks from SaveLinkedData, so they are freed by hand under the label they
    // were allocated with.
    for (auto& [name, bytes] : m_LinkedData)
        FreeWithLabel(bytes, kMemSubstance);
}

// The base part comes first and the alignment last, because a byte vector can end at any offset
// and what follows must start aligned.
template <class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData, "m_PackageData");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

bool SubstanceArchive::HasLinkedData(const std::string& prototypeName) const { return m_LinkedData.count(prototypeName) != 0; }

const uint8_t* SubstanceArchive::GetLinkedData(const std::string& prototypeName) const
{
    const auto found = m_LinkedData.find(prototypeName);
    return found != m_LinkedData.end() ? found->second : nullptr;
}

bool SubstanceArchive::SaveLinkedData(const std::string& prototypeName, const uint8_t* bytes, size_t count)
{
    // Refusing a second save keeps the stored pointer valid for records that already use it;
    // overwriting would also leak the old block.
    if (HasLinkedData(prototypeName))
    {
        ReportLogMessage("Trying to save linked substance data to a package that already has it", 0, "", 0, kLogModeWarning, GetInstanceID());
        return false;
    }
    // The option makes a failed allocation return null, which the check below turns into a warning
    // and false.
    auto* copy = static_cast<uint8_t*>(MallocWithLabel(count, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (copy == nullptr)
    {
        ReportLogMessage("Could not allocate memory for a Substance package linked data", 0, "", 0, kLogModeWarning, GetInstanceID());
        return false;
    }
    std::memcpy(copy, bytes, count);
    m_LinkedData[prototypeName] = copy;
    return true;
}

void SubstanceArchive::RegisterClass()
{
    // The base record must exist before this class names it as parent, and the test avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(SubstanceArchive), &ProduceObjectOfClass<SubstanceArchive>,
                              false);
}

void SubstanceArchive::RegisterClassID() { RegisterClassCallbacks(kClassID, &SubstanceArchive::RegisterClass, nullptr, nullptr, nullptr); }
