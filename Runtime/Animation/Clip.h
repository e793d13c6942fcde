#pragma once
// The curves of an animator clip, split three ways and kept in the clip's blob:
// - StreamedClip: the curves with irregular keys, as one time-ordered stream of frames of cubic
//   segments (32-bit words: frame time, key count, then per key the curve number and the four
//   coefficients c0..c3 of ((c0·x + c1)·x + c2)·x + c3 with x = time − frame time);
// - DenseClip: the curves baked at a fixed rate, m_FrameCount rows of m_CurveCount floats;
// - ConstantClip: one value per curve that never changes.
// Curves are numbered streamed first, then dense, then constant. Every variable array is a count
// followed by an OffsetPtr to its elements (null for none).
//
// Reading a Clip validates what the sampler relies on (ValidateClip): a stream whose frames are
// damaged is dropped (its curves then read 0) and a dense table shorter than its frames is
// dropped, each with an error, so a damaged file cannot make sampling read outside the data.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok::animation
{
// A frame of the stream takes 2 + 5 × key count words.
constexpr uint32_t kStreamedFrameHeaderWords = 2;
constexpr uint32_t kStreamedKeyWords = 5;

struct StreamedClip
{
    static const char* GetTypeString() { return "StreamedClip"; }
    static constexpr bool kMightContainPPtr = false;

    uint32_t dataSize = 0; // words
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, "data", dataSize, data);
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    static const char* GetTypeString() { return "DenseClip"; }
    static constexpr bool kMightContainPPtr = false;

    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f; // frames per second
    float m_BeginTime = 0.0f;  // seconds
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray; // m_FrameCount rows of m_CurveCount values

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferOffsetArray(transfer, "m_SampleArray", m_SampleArraySize, m_SampleArray);
    }
};

struct ConstantClip
{
    static const char* GetTypeString() { return "ConstantClip"; }
    static constexpr bool kMightContainPPtr = false;

    uint32_t curveCount = 0;
    OffsetPtr<float> data;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, "data", curveCount, data);
    }
};

struct Clip;
bool ValidateClipAfterRead(Clip& clip, memory::Allocator* allocator);

struct Clip
{
    static const char* GetTypeString() { return "Clip"; }
    static constexpr bool kMightContainPPtr = false;

    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtr(transfer, "m_Binding", m_Binding);
        if constexpr (TransferFunction::IsReading())
            ValidateClipAfterRead(*this, GetTransferAllocator(transfer));
    }
};

// Whether a stream holds what sampling relies on: whole frames of at least one key, frame times in
// ascending order (equal times allowed; no NaN), every key's curve number below curveCount, every
// streamed curve keyed at least once, and stream words only when there are streamed curves.
// message (may be null) receives why not.
bool ValidateStreamedClip(const StreamedClip& clip, const char** message = nullptr);
// Whether the dense table holds m_FrameCount × m_CurveCount samples, and dense curves at least one
// frame of them (a frame count ≤ 0 is read as no frame).
bool ValidateDenseClip(const DenseClip& clip);
// Checks both after a read, each failure with an error. A damaged stream is replaced by one frame
// at time 0 that keys every curve with 0 (allocated from allocator), so its curves read 0 and
// keep their numbers; a curve count beyond what the stored stream could have keyed (or no
// allocator) leaves an empty stream of no curves instead. A damaged dense table gets frame count 0
// (skipped by sampling), and a curve count beyond its samples drops to 0. Counts therefore stay
// within what the stored bytes back, so the read states and value buffers sized by them do too,
// and what is left is a valid clip that writes and reads back the same. True when nothing had to
// be dropped.
bool ValidateClipAfterRead(Clip& clip, memory::Allocator* allocator);

// The number of curves of the clip (streamed + dense + constant).
inline uint32_t GetClipCurveTotal(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount;
}

// A clip with the given parts copied into the allocator (counts of 0 give null arrays), and an
// empty value-array constant as its binding. denseSamples holds frameCount × denseCurveCount floats.
struct ClipParts
{
    const uint32_t* streamWords = nullptr;
    uint32_t streamWordCount = 0;
    uint32_t streamedCurveCount = 0;
    int32_t denseFrameCount = 0;
    uint32_t denseCurveCount = 0;
    float denseSampleRate = 0.0f;
    float denseBeginTime = 0.0f;
    const float* denseSamples = nullptr;
    const float* constantValues = nullptr;
    uint32_t constantCount = 0;
};
Clip* CreateClip(const ClipParts& parts, memory::Allocator& allocator);
// Frees the arrays, the binding and the clip; null does nothing.
void DestroyClip(Clip* clip, memory::Allocator& allocator);
} // namespace tarvok::animation
