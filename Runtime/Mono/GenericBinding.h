#pragma once
// GenericBinding names one animated value of an animator clip: the hash of the transform path
// below the animator (0 for the animator's own transform), the attribute (the hash of the field's
// dotted path inside its object; for class 4, Transform, the property: 1 position, 2 rotation,
// 3 scale; a custom binding may keep its own key here), the MonoScript of a script property, the
// class id of the animated component, the custom binding type (0 for none; a stored byte, so any
// value 0 to 255 may arrive) and whether the curve switches object references.
// Stored as "GenericBinding", 20 bytes: path, attribute ("unsigned int"), script ("PPtr<Object>"),
// classID ("UInt16"), customType and isPPtrCurve ("UInt8").
//
// The record sits beneath the renderers and the script runtime's own animation bindings, which
// receive it, and beneath the clip data above them, which holds it, so that all share one record.

#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }

    bool operator==(const GenericBinding& o) const
    {
        return path == o.path && attribute == o.attribute && script == o.script && classID == o.classID &&
               customType == o.customType && isPPtrCurve == o.isPPtrCurve;
    }
};

// A stored binding takes 20 bytes: a stored count of bindings is bounded by that.
template <>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 20;

    template <class TransferFunction>
    static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
