// The ES 3.0 data buffers and their pool, on the real driver.
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"

#include <gtest/gtest.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
// Storage is registered with the memory manager under the GL buffer name with the top two bits
// set, so name 5 is looked up as 0xC0000005. The name is read from the buffer object, so a test
// that checks the registration after a release has to take the key first.
const void* KeyOf(const DataBufferGLES30& buffer)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(buffer.GetBuffer() | 0xC0000000u));
}

// Goes through EndFrame one frame at a time, so the end-of-frame work of each frame passed
// (retiring in-flight buffers, purging idle ones) really runs. A pool already at or past the frame
// is left alone; it cannot go back.
void AdvanceTo(DataBufferPoolGLES30& pool, uint32_t frame)
{
    while (pool.GetFrame() < frame)
        pool.EndFrame();
}
} // namespace

using DataBufferGLES30Test = GfxGLTest;

// Kinds 0 to 6 each have their own target and usage. The last two rows, 7 and -1, sit just outside
// either end of that range and share the fallback pair.
TEST_F(DataBufferGLES30Test, KindsPickTargetAndUsage)
{
    const struct
    {
        int kind;
        GLenum target, usage;
    } cases[] = {{0, GL_ARRAY_BUFFER, GL_STATIC_DRAW},
                 {1, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW},
                 {2, GL_TRANSFORM_FEEDBACK_BUFFER, GL_STREAM_COPY},
                 {3, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW},
                 {4, GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW},
                 {5, GL_UNIFORM_BUFFER, GL_STATIC_DRAW},
                 {6, GL_UNIFORM_BUFFER, GL_DYNAMIC_DRAW},
                 {7, GL_COPY_WRITE_BUFFER, GL_DYNAMIC_DRAW},
                 {-1, GL_COPY_WRITE_BUFFER, GL_DYNAMIC_DRAW}};
    for (const auto& c : cases)
    {
        // The capture opens before the constructor because the checks below look for messages
        // logged while the kind is translated.
        CapturedReports reports;
        DataBufferGLES30 buffer(nullptr, 64, c.kind);
        EXPECT_EQ(buffer.GetTarget(), c.target) << c.kind;
        EXPECT_EQ(buffer.GetUsage(), c.usage) << c.kind;
        EXPECT_NE(buffer.GetBuffer(), 0u);
        // Construction creates the GL name but no storage; that comes with the first upload.
        EXPECT_FALSE(buffer.IsStorageAllocated());
        const bool invalid = c.kind < 0 || c.kind > 6;
        // Compared with a bool instead of merely expected, so a valid kind that logs either
        // message fails as well.
        EXPECT_EQ(reports.Contains("ERROR: Invalid DataBufferGLES30 binding: " + std::to_string(c.kind)), invalid);
        EXPECT_EQ(reports.Contains("ERROR: Invalid DataBufferGLES30 usage: " + std::to_string(c.kind)), invalid);
        // An invalid kind still makes a working buffer.
        const uint8_t data[64] = {1};
        buffer.Upload(0, 64, data);
        EXPECT_TRUE(buffer.IsStorageAllocated());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DataBufferGLES30Test, UploadMapAndStorageRules)
{
    DataBufferPoolGLES30 pool;
    DataBufferGLES30* buffer = pool.Acquire(256, kDataBufferVertexDynamic);
    // A partial first upload allocates the whole size, then writes its range.
    std::vector<uint8_t> bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    // Bytes 32 to 47 of a 256-byte buffer. Size and registration must then show 256, not 16 or 48.
    buffer->Upload(32, 16, bytes.data());
    EXPECT_TRUE(buffer->IsStorageAllocated());
    EXPECT_EQ(buffer->GetSize(), 256);
    size_t registered = 0;
    EXPECT_TRUE(IsAllocationRegistered(KeyOf(*buffer), &registered));
    EXPECT_EQ(registered, 256u);

    void* mapped = buffer->Map(32, 16, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, bytes.data(), 16), 0);
    buffer->Unmap();

    // Out-of-range writes and maps are refused without touching GL.
    {
        CapturedReports reports;
        GLESCallCounter counter;
        // 250 + 16 = 266 runs past the 256 bytes, although the start is in range. The map below
        // fails at the other end, with a negative offset.
        buffer->Upload(250, 16, bytes.data());
        EXPECT_EQ(buffer->Map(-1, 4, GL_MAP_WRITE_BIT), nullptr);
        EXPECT_EQ(counter.GetCount(), 0u);
        EXPECT_FALSE(reports.Empty());
    }

    // The mapped-write upload path writes the same bytes.
    gGraphicsCaps.alternateBufferUpload = true;
    std::vector<uint8_t> other(16, 0x5A);
    buffer->Upload(64, 16, other.data());
    // The capability record belongs to the whole process, so the flag goes back before the buffer
    // is used again.
    gGraphicsCaps.alternateBufferUpload = false;
    mapped = buffer->Map(64, 16, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, other.data(), 16), 0);
    buffer->Unmap();

    // EnsureStorage grows only.
    buffer->EnsureStorage(128);
    EXPECT_EQ(buffer->GetSize(), 256);
    buffer->EnsureStorage(1024);
    EXPECT_EQ(buffer->GetSize(), 1024);
    // Growing replaces the registered size under the same key: 1024, not 256 + 1024.
    EXPECT_TRUE(IsAllocationRegistered(KeyOf(*buffer), &registered));
    EXPECT_EQ(registered, 1024u);

    // A whole-buffer first upload is the allocation itself: one BufferData, no BufferSubData.
    DataBufferGLES30* fresh = pool.Acquire(64, kDataBufferIndexStatic);
    {
        GLESCallCounter counter;
        std::vector<uint8_t> data(64, 9);
        fresh->Upload(0, 64, data.data());
        EXPECT_EQ(counter.GetCount(), 3u); // bind, BufferData, unbind
    }
    // Taken while the buffer is still held, since KeyOf reads the object.
    const void* key = KeyOf(*buffer);
    DataBufferGLES30::Release(buffer);
    DataBufferGLES30::Release(fresh);
    pool.ForgetAll();
    EXPECT_FALSE(IsAllocationRegistered(key));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A free buffer fits when it is at least the requested size and less than twice it. For a request
// of 1000 the 1500-byte buffer is reused, while 2000 is exactly twice and is refused, so a new
// buffer of 1000 bytes is made.
TEST_F(DataBufferGLES30Test, AcquireReusesOnlyBuffersLessThanTwiceTheRequest)
{
    DataBufferPoolGLES30 pool;
    AdvanceTo(pool, 5);
    DataBufferGLES30* b1500 = pool.Acquire(1500, kDataBufferVertexDynamic);
    DataBufferGLES30* b2000 = pool.Acquire(2000, kDataBufferIndexDynamic);
    pool.Release(b1500); // never drawn: straight to the free list
    pool.Release(b2000);
    EXPECT_EQ(pool.GetInFlightCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 2u);

    EXPECT_EQ(pool.Acquire(1000, kDataBufferVertexDynamic), b1500);
    DataBufferGLES30* made = pool.Acquire(1000, kDataBufferIndexDynamic);
    EXPECT_NE(made, b2000);
    EXPECT_EQ(made->GetSize(), 1000);
    // Another kind's buffer is never handed out.
    DataBufferGLES30* other = pool.Acquire(1500, kDataBufferUniformDynamic);
    EXPECT_NE(other, b1500);
    pool.Release(b1500);
    pool.Release(made);
    pool.Release(other);
}

// A buffer drawn in frame 3 may still be read by the GPU, so requests in frames 3 and 4 get other
// buffers. The second EndFrame brings the pool to frame 5 and moves it to the free list, where the
// same request finds it again.
TEST_F(DataBufferGLES30Test, DrawnBuffersWaitTwoFrames)
{
    DataBufferPoolGLES30 pool;
    AdvanceTo(pool, 3);
    DataBufferGLES30* buffer = pool.Acquire(512, kDataBufferVertexDynamic);
    // This mark is what sends the released buffer to the in-flight list; without it the release
    // would free it at once.
    buffer->MarkUsed();
    pool.Release(buffer);
    EXPECT_EQ(pool.GetInFlightCount(), 1u);
    DataBufferGLES30* sameFrame = pool.Acquire(512, kDataBufferVertexDynamic);
    EXPECT_NE(sameFrame, buffer);
    pool.EndFrame();
    DataBufferGLES30* nextFrame = pool.Acquire(512, kDataBufferVertexDynamic);
    EXPECT_NE(nextFrame, buffer);
    pool.EndFrame();
    EXPECT_EQ(pool.GetInFlightCount(), 0u);
    EXPECT_EQ(pool.Acquire(512, kDataBufferVertexDynamic), buffer);
    pool.Release(buffer);
    pool.Release(sameFrame);
    pool.Release(nextFrame);
}

TEST_F(DataBufferGLES30Test, PurgeDropsIdleBuffersSoonerTheLargerTheyAre)
{
    DataBufferPoolGLES30 pool;
    // Calls must come in rising frame order, because AdvanceTo does not go back. The buffer is
    // released before it is returned, so the pointer may be used again only if the purge has kept
    // the buffer.
    auto makeUsedAt = [&](uint32_t frame, int size, int kind) {
        AdvanceTo(pool, frame);
        DataBufferGLES30* buffer = pool.Acquire(size, kind);
        buffer->MarkUsed();
        pool.Release(buffer);
        return buffer;
    };
    // Purges run at frames 10, 20, ...; idle frames at the purge of frame 60 in the comments.
    makeUsedAt(1, 600000, kDataBufferVertexStatic); // idle 9 at frame 10: 9 + 50 >= 59, goes then
    // Each buffer has a kind of its own, so a count per kind tells which one a purge took. This
    // one scores 8 + 50 = 58 at frame 10, one short of 59, and 18 + 50 = 68 at frame 20.
    DataBufferGLES30* bigYounger = makeUsedAt(2, 600000, kDataBufferIndexStatic); // idle 8 at 10: stays
    DataBufferGLES30* idle58 = makeUsedAt(2, 6000, kDataBufferUniformStatic); // 58 + 1 at 60: goes
    DataBufferGLES30* idle57 = makeUsedAt(3, 6000, kDataBufferUniformDynamic); // 57 + 1 at 60: stays

    AdvanceTo(pool, 10);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferVertexStatic), 0u);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferIndexStatic), 1u);
    AdvanceTo(pool, 20);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferIndexStatic), 0u);
    (void)bigYounger;

    // At frame 50 the buffer used in frame 2 scores 48 + 1 = 49, well below the limit, so it has
    // to wait for the purge of frame 60.
    AdvanceTo(pool, 50);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferUniformStatic), 1u);
    AdvanceTo(pool, 60);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferUniformStatic), 0u);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferUniformDynamic), 1u);
    (void)idle58;
    // Getting the same pointer back shows that the buffer itself survived, not just that the count
    // is right.
    EXPECT_EQ(pool.Acquire(6000, kDataBufferUniformDynamic), idle57);
    pool.Release(idle57);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DataBufferGLES30Test, ForgetAllFreesWithoutGLCalls)
{
    DataBufferPoolGLES30 pool;
    DataBufferGLES30* inFlight = pool.Acquire(100, kDataBufferVertexDynamic);
    // The upload gives the buffer storage, so there is a registration whose removal can be checked
    // at the end. The temporary vector lives until the call returns.
    inFlight->Upload(0, 100, std::vector<uint8_t>(100).data());
    inFlight->MarkUsed();
    pool.Release(inFlight);
    AdvanceTo(pool, 4);
    DataBufferGLES30* free = pool.Acquire(100, kDataBufferIndexDynamic);
    pool.Release(free);
    const void* key = KeyOf(*inFlight);
    // The sum is checked because it does not matter here which of the two lists holds each buffer.
    ASSERT_EQ(pool.GetInFlightCount() + pool.GetFreeCount(), 2u);

    // The counter starts after the setup, so it sees what ForgetAll does and nothing else. With a
    // lost context the GL names are already gone, and deleting them would be wrong.
    GLESCallCounter counter;
    pool.ForgetAll();
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_EQ(pool.GetInFlightCount() + pool.GetFreeCount(), 0u);
    EXPECT_FALSE(IsAllocationRegistered(key));
}
