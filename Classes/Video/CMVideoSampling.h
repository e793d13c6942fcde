#pragma once
// CMVideoSampling: one decoded frame (a VideoSampleBuffer) to a GL texture. Without a cache it
// keeps two GL textures: each frame is uploaded to the back one (glTexImage2D at a new size, else
// glTexSubImage2D), which then becomes the front. The frame goes up as GL_BGRA_EXT when the
// context has GL_EXT_texture_format_BGRA8888 (checked at Start, at run time), else as GL_RGBA:
// a frame in the other byte order is swizzled on the way. Every texture gets linear filtering and
// clamped wrapping, and the binding is cleared after. Every GL call is followed by CheckGLESError
// ("OpenGLES error 0x%04X in %s:%i"). Main thread, with the context current.

#include <cstdint>
#include <vector>

#include "Classes/Video/TextureCache.h"
#include "Platform/Media/VideoDecoder.h"

// One decoded frame as the sampling reads it: tightly packed 32-bit pixels, rows top first.
struct VideoSampleBuffer
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    VideoPixelOrder order = VideoPixelOrder::BGRA;
    double presentationTime = 0.0;
};

// Whether the current context takes GL_BGRA_EXT uploads (GL_EXT_texture_format_BGRA8888).
bool ContextHasBGRATextures();
// The byte order a decoder should produce for the current context.
VideoPixelOrder PreferredVideoPixelOrder();

struct CMVideoSampling
{
    void* cvTextureCache = nullptr;
    void* cvImageBuffer = nullptr;
    unsigned glTex[2] = {0, 0}; // front, back
    int texWidth[2] = {0, 0};   // the size each was last given (glTexImage2D at a new size)
    int texHeight[2] = {0, 0};
    bool bgraUpload = false;
    std::vector<uint8_t> swizzled;

    void Start();
    void Stop();
    // The GL texture holding the frame (0 when it cannot be made); it is the front texture after.
    unsigned SampleFrame(const VideoSampleBuffer& frame, int width, int height);
    unsigned LastTexture() const;
    bool IsStarted() const { return glTex[0] != 0 || cvTextureCache != nullptr; }
};
