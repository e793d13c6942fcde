#pragma once
// The clip binding constant: which object and property each curve of an animator clip animates.
// Held in the clip object itself (not in its allocator).
//
// GenericBinding (one animated value's name) is the shared record beneath the renderers and the
// script runtime (Runtime/Mono/GenericBinding.h), so that clips and bindings use one type.
//
// AnimationClipBindingConstant: genericBindings (one per bound value, in curve order) and
// pptrCurveMapping (the objects the clip's object-reference curves switch between).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/GenericBinding.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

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
