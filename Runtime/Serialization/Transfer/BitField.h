#pragma once
// BitField: the stored form of a 32-bit mask (culling masks, layer masks): a record of type
// "BitField", version 2, holding "m_Bits" (unsigned int, hidden in the inspector). Components keep
// the mask as a plain uint32_t and transfer it through TransferBitField.

#include <cstdint>

#include "Runtime/Serialization/Transfer/TransferFlags.h"

struct BitField
{
    uint32_t bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kMetaHideInEditor);
    }
};

// Transfers the mask under name as a BitField, in every pass.
template <class TransferFunction>
void TransferBitField(TransferFunction& transfer, uint32_t& mask, const char* name)
{
    BitField field{mask};
    transfer.Transfer(field, name);
    mask = field.bits;
}
