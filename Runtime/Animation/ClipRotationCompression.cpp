// The clip's compression of its rotation curves (m_Compressed): written as
// CompressedAnimationCurve records (Runtime/Meshes/CompressedAnimationCurve.h), read back into
// ordinary rotation curves.
#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/PackedBits.h"

namespace
{
// The keys a record can give without reading past its arrays: its times and values agree on the
// count of a well-formed record; a damaged one gives the smaller, and never more than the value
// bytes hold (4 a key).
uint32_t CompressedRecordKeyCount(const CompressedAnimationCurve& record)
{
    const uint64_t valueBytesKeys = record.m_Values.m_Data.size() / 4;
    return static_cast<uint32_t>(std::min<uint64_t>({record.m_Times.m_NumItems, record.m_Values.m_NumItems, valueBytesKeys}));
}

void DecompressClipRotationCurve(const CompressedAnimationCurve& record, AnimationClip::QuaternionCurve& destination)
{
    const uint32_t count = CompressedRecordKeyCount(record);
    auto& keys = destination.curve.GetStoredKeys();
    keys.clear();
    keys.resize_initialized(count);

    // Times: running sums of hundredths. A bit size above 32 is damage: those times read as 0.
    const int timeBits = record.m_Times.m_BitSize <= 32 ? record.m_Times.m_BitSize : 0;
    PackedBits::Reader times(record.m_Times.m_Data.data(), record.m_Times.m_Data.size(), timeBits, 0);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum += times.Next();
        keys[i].time = static_cast<float>(double(sum) * 0.01);
    }

    PackedQuatVector values;
    values.m_NumItems = count;
    values.m_Data.assign(record.m_Values.m_Data.begin(), record.m_Values.m_Data.begin() + 4 * size_t(count));
    std::vector<Quaternionf> quaternions(count);
    UnpackQuaternions(values, quaternions.data());

    // Slopes only in one of the two well-formed shapes; any other record gets zero slopes.
    const uint64_t slopeCount = record.m_Slopes.m_NumItems;
    const bool slopesUsable = count != 0 && (slopeCount == 4ull * count || slopeCount == 8ull * count) &&
                              CheckPackedBytes(record.m_Slopes);
    std::vector<float> slopes;
    if (slopesUsable)
    {
        slopes.resize(static_cast<size_t>(slopeCount));
        UnpackFloats(record.m_Slopes, slopes.data(), 1, sizeof(float), 0);
    }
    const bool outSlopes = slopesUsable && slopeCount == 8ull * count;
    for (uint32_t i = 0; i < count; ++i)
    {
        keys[i].value = quaternions[i];
        if (!slopesUsable)
        {
            keys[i].inSlope = CurveZero<Quaternionf>();
            keys[i].outSlope = CurveZero<Quaternionf>();
            continue;
        }
        const float* in = &slopes[4 * size_t(i)];
        const float* out = outSlopes ? &slopes[4 * (size_t(count) + i)] : in;
        keys[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[i].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    destination.curve.SetStoredPreInfinity(record.m_PreInfinity);
    destination.curve.SetStoredPostInfinity(record.m_PostInfinity);
    destination.curve.InvalidateCache();
    destination.path = record.m_Path;
    destination.hash = 0;
}
} // namespace

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed)
{
    compressed.assign(m_RotationCurves.size(), CompressedAnimationCurve());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        if (!reported && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            ReportLogMessage(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to "
                                          "look wrong, as negative time keys are not supported in compressed animation "
                                          "clips!",
                                          GetName())
                                 .c_str(),
                             0, "", 0, kLogModeLog, GetInstanceID(), 0);
        }
        CompressRotationCurve(compressed[i], record.path, record.curve);
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        DecompressClipRotationCurve(compressed[i], m_RotationCurves[i]);
}
