#pragma once
// Reading an animator clip at a time: the per-clip read state that makes forward playback cheap,
// reading every curve into a flat float array (streamed curves first, then dense, then constant),
// reading one curve by its number, and turning a state's normalized time into clip time.
//
// Streamed curves keep a cursor (SegmentCache): the current cubic segment of each curve and the
// byte offset of the first frame not applied yet. Reading forward applies only the frames passed
// since the last read; reading at an earlier time restarts from the first frame; reading at the
// same time again does nothing. Whole-clip reads evaluate the segments four at a time in vector
// lanes, and the one-by-one path runs the very same operations, so both give the same bits.
//
// Before a curve's first key (a looping state read at a negative time) a curve holds the value of
// its first key: the cache is seeded with it at creation and after every restart, so a read never
// sees a segment of another time or uninitialised memory. A stream that is cut short or names
// unknown curves is dropped when the clip is read (ValidateClipAfterRead); the cursor also never
// passes the end of the stream words.
//
// The read state and the value buffer are built with an allocator and belong to one owner and one
// clip; sampling itself allocates nothing and reports nothing.

#include <cstdint>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"

namespace tarvok::animation
{
// The current segment of one streamed curve: value at t = ((c0·x + c1)·x + c2)·x + c3, x = t − time.
struct CurveSegment
{
    float time;
    float c0, c1, c2, c3;
};
static_assert(sizeof(CurveSegment) == 5 * sizeof(float), "segments lie back to back: four are 20 floats");

struct SegmentCache
{
    CurveSegment* entries = nullptr; // entryCount segments, then entryCount seed segments
    uint32_t entryCount = 0;
    float lastTime = 0.0f;   // the time most recently read (−infinity before the first read)
    uint32_t readOffset = 0; // byte offset into the stream of the first frame not yet applied
};

struct ClipReadState
{
    SegmentCache cache;
    uint32_t constantCount = 0; // constant values a whole-clip read copies
};

struct ClipValueBuffer
{
    float* values = nullptr;
    uint32_t count = 0;
};

// A state for clip, for an owner whose value arrays hold totalCurveCount values: the constant count
// is totalCurveCount − streamed − dense (0 when that would be negative), at most the clip's constant
// values. The segment cache starts seeded with each curve's first key and reads from frame 0.
ClipReadState* NewClipReadState(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator);
void DeleteClipReadState(ClipReadState* state, memory::Allocator& allocator);
// A zero-filled array of totalCurveCount values (no array for 0).
ClipValueBuffer* NewClipValueBuffer(uint32_t totalCurveCount, memory::Allocator& allocator);
void DeleteClipValueBuffer(ClipValueBuffer* buffer, memory::Allocator& allocator);

// Every curve into buffer, in curve order: streamed, dense, then the state's constant count of
// constant values. A buffer too small for that writes nothing.
void ReadClipValues(const Clip& clip, const float& time, ClipReadState& state, ClipValueBuffer& buffer);
// One curve by its number; a number beyond the clip's curves reads 0.
float ReadClipCurve(const Clip& clip, float time, ClipReadState& state, uint32_t curve);

// Brings the cache to time: applies every frame with time ≤ the requested time.
void StreamedClipSeek(const StreamedClip& clip, SegmentCache& cache, float time);
// Seek, then every streamed curve into values[0 .. curveCount): four lanes at a time, the rest one by one.
void StreamedClipReadAll(const StreamedClip& clip, SegmentCache& cache, float time, float* values);
// The same through the one-by-one path only (the reference of the vector path).
void StreamedClipReadAllScalar(const StreamedClip& clip, SegmentCache& cache, float time, float* values);
float StreamedClipReadCurve(const StreamedClip& clip, SegmentCache& cache, uint32_t curve, float time);

struct DenseFrames
{
    int32_t row0;
    int32_t row1;
    float fraction;
};
// The two rows around time and the fraction between them (not clamped). Requires m_FrameCount > 0.
DenseFrames DenseClipFindFrames(const DenseClip& clip, float time);
// A clip with no frames writes nothing (and reads 0 one curve at a time).
void DenseClipReadAll(const DenseClip& clip, float time, float* values);
float DenseClipReadCurve(const DenseClip& clip, uint32_t curve, float time);

void ConstantClipReadAll(const ConstantClip& clip, uint32_t count, float* values);
float ConstantClipReadCurve(const ConstantClip& clip, uint32_t curve);

// The clip time (seconds) of a normalized time: looping clips take the fraction of
// normalizedTime + cycleOffset, others normalizedTime clamped to [0, 1]; reverse mirrors it.
// normalizedOut receives the normalized time used, cycleOut the whole cycles of
// normalizedTime + cycleOffset.
float ClipTimeFromNormalized(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop,
                             bool reverse, float& normalizedOut, float& cycleOut);
} // namespace tarvok::animation
