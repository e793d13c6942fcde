#pragma once
// GenerateIDFunctor: the visitor that the reference-remap pass hands every persistent reference
// to, with the OR of the meta flags of every enclosing field; it may answer another instance id,
// which the pass stores back when it writes back. The id collector, the clone remapper and the
// unused-asset collector implement it.

#include <cstdint>

class GenerateIDFunctor
{
public:
    virtual int RemapInstanceID(int instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};
