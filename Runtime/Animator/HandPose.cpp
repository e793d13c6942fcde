#include "Runtime/Animator/HandPose.h"

#include "Runtime/Animator/Human.h"

namespace tarvok::hand
{
namespace
{
const char* const kHandFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kHandPhalanxNames[kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kHandMotionNames[kMotionCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
} // namespace

const char* GetFingerName(int finger)
{
    return kHandFingerNames[finger];
}

const char* GetPhalanxName(int phalanx)
{
    return kHandPhalanxNames[phalanx];
}

const char* GetFingerMotionName(int motion)
{
    return kHandMotionNames[motion];
}
} // namespace tarvok::hand
