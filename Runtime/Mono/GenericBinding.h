#pragma once
// GenericBinding: the name of one animated value of a clip, as the animator's clip data holds it
// in memory (one per bound value, in curve order) and as the binding registry resolves it. It sits
// beneath the renderers and the script runtime's own bindings, which receive it, so that the clip
// data above them and the bindings below share one record.

#include <cstdint>

struct GenericBinding
{
    // Hash of the transform path below the animator (0 for the animator's own transform).
    uint32_t path = 0;
    // Hash of the field's dotted path inside its object; for class 4 (Transform) the property:
    // 1 position, 2 rotation, 3 scale. A custom binding may store its own key here.
    uint32_t attribute = 0;
    // The MonoScript of a script binding, as an instance id (0 for none).
    int32_t script = 0;
    uint16_t classID = 0;
    // The custom binding type, 0 for none; a stored byte, so any value 0 to 255 may arrive.
    uint8_t customType = 0;
    // Non-zero for a curve of object references.
    uint8_t isPPtrCurve = 0;
};
