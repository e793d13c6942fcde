#include "Runtime/Objects/Scene/NamedObject.h"

#include <cstring>
#include <string>

#include "Runtime/Serialization/Transfer/SerializeUtility.h"

NamedObject::NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    m_Name.InitEmpty();
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Create(name, GetMemoryLabel());
}

// Subclasses instantiate this template through their own field transfers, so it is defined here
// and instantiated for the four passes below.
template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A name holds no reference: the remap pass has nothing to visit.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    if constexpr (TransferFunction::IsReading())
    {
        std::string name;
        transfer.Transfer(name, "m_Name", 1u);
        SetName(name.c_str());
    }
    else
    {
        std::string name = m_Name.c_str();
        transfer.Transfer(name, "m_Name", 1u);
    }
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

template void NamedObject::Transfer(BinaryWriteTransfer&);
template void NamedObject::Transfer(BinaryReadTransfer&);
template void NamedObject::Transfer(PPtrRemapTransfer&);
template void NamedObject::Transfer(TypeTreeBuildTransfer&);

void NamedObject::RegisterClass()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, kClassName, sizeof(NamedObject), &ProduceNothing, true);
}

void NamedObject::RegisterClassID() { RegisterClassCallbacks(kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr); }
