#pragma once
// IAnimationStateNetworkProvider: the legacy animation module's exchange of animation states with
// a network peer. The module creates its provider at initialisation and stores it
// (SetAnimationStateNetworkProvider, below), and frees and clears it at its cleanup;
// only legacy animation reads it.
//
// The states travel as 12-byte records in native byte order. The count a caller passes comes from
// the peer; the provider never goes beyond the component's own states.

#include <cstdint>

class Animation;

struct AnimationStateNetworkRecord
{
    uint8_t enabled = 0; // 0 or 1
    uint8_t padding[3] = {};
    float weight = 0.0f;
    float time = 0.0f; // the state's time, narrowed
};
static_assert(sizeof(AnimationStateNetworkRecord) == 12, "the network record is 12 bytes");

class IAnimationStateNetworkProvider
{
public:
    // Builds the component's states when needed and returns their number.
    virtual int GetNetworkAnimationStateCount(Animation& animation) = 0;
    // Fills records 0 .. count-1 from the states; returns how many were filled.
    virtual int GetNetworkAnimationState(Animation& animation, AnimationStateNetworkRecord* records, int count) = 0;
    // Applies records 0 .. count-1 to the states; returns how many were applied.
    virtual int SetNetworkAnimationState(Animation& animation, const AnimationStateNetworkRecord* records, int count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};

// The holder (Runtime/Player/ModuleInterfaces.cpp): the legacy animation module stores its instance
// at start-up (not owned; null clears); null while none is stored.
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
