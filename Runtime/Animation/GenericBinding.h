#pragma once
// The clip binding constant: which object and property each curve of an animator clip animates.
// Held in the clip object itself (not in its allocator).
//
// GenericBinding names one animated value: the hash of the transform path, the attribute (a
// property hash or a built-in kind), the script of a script property, the class id of the
// animated component, the custom binding type and whether the curve switches object references.
// Stored as "GenericBinding", 20 bytes: path, attribute ("unsigned int"), script ("PPtr<Object>"),
// classID ("UInt16"), customType and isPPtrCurve ("UInt8").
//
// AnimationClipBindingConstant: genericBindings (one per bound value, in curve order) and
// pptrCurveMapping (the objects the clip's object-reference curves switch between).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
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

struct AnimationClipBindingConstant
{
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }

    dynamic_array<GenericBinding> genericBindings{kMemAnimation};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemAnimation};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
