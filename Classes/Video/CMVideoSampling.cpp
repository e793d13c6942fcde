/*
 * Turns decoded video frames into GL textures by double buffering: a frame is written to the back
 * texture, which then trades places with the front one, so the texture handed out last is not the
 * one being overwritten. Start picks between a texture cache and the two textures and notes which
 * byte order the context takes. SampleFrame repacks a frame only when its order or row length does
 * not fit, and LastTexture gives the current result again. Start has to run before frames are
 * sampled, and Stop returns the object to its unstarted state.
 */
#include "Classes/Video/CMVideoSampling.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "Classes/Orvel/RenderingSurface.h"

// The do/while makes the call and its check one statement, so the macro can stand as the body of
// an if or else without braces. The file and line reported are those of the place where it is
// used.
#define VIDEO_SAMPLING_GL_CHECK(call)       \
    do                                      \
    {                                       \
        call;                               \
        CheckGLESError(__FILE__, __LINE__); \
    } while (0)

bool ContextHasBGRATextures()
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    const char* names[] = {"GL_EXT_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888"};
    for (const char* name : names)
    {
        const size_t length = std::strlen(name);
        // A hit counts only as a whole word between spaces or the ends of the list, since an
        // extension name may be the beginning of a longer one. After a partial hit the search goes
        // on one character further.
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
        {
            const bool starts = at == extensions || at[-1] == ' ';
            const bool ends = at[length] == '\0' || at[length] == ' ';
            if (starts && ends)
                return true;
        }
    }
    return false;
}

// Start asks the same question for bgraUpload, so a decoder that follows this answer delivers
// frames that need no swizzling.
VideoPixelOrder PreferredVideoPixelOrder()
{
    return ContextHasBGRATextures() ? VideoPixelOrder::BGRA : VideoPixelOrder::RGBA;
}

void CMVideoSampling::Start()
{
    *this = CMVideoSampling();
    if (TextureCache::IsSupported())
        cvTextureCache = TextureCache::Create();
    if (cvTextureCache != nullptr)
        return;
    bgraUpload = ContextHasBGRATextures();
    // This makes names without storage. The recorded sizes are still 0, so the first frame in
    // either texture goes through glTexImage2D.
    VIDEO_SAMPLING_GL_CHECK(glGenTextures(2, glTex));
}

void CMVideoSampling::Stop()
{
    cvImageBuffer = nullptr;
    if (glTex[0] != 0 || glTex[1] != 0)
        VIDEO_SAMPLING_GL_CHECK(glDeleteTextures(2, glTex));
    *this = CMVideoSampling();
}

unsigned CMVideoSampling::SampleFrame(const VideoSampleBuffer& frame, int width, int height)
{
    unsigned result = 0;
    if (cvTextureCache != nullptr)
    {
        TextureCache::Flush(cvTextureCache);
        cvImageBuffer = nullptr;
        result = 0;
    }
    else
    {
        // The wanted size may be smaller than the frame, in which case its top left part is taken,
        // but never larger, as that would read past the pixels. A refused frame leaves both
        // textures as they were.
        if (glTex[1] == 0 || frame.pixels == nullptr || width <= 0 || height <= 0 || width > frame.width || height > frame.height)
            return 0;
        result = glTex[1];
        // The frame goes up in the order the context takes: BGRA through the extension, else RGBA.
        const VideoPixelOrder uploadOrder = bgraUpload ? VideoPixelOrder::BGRA : VideoPixelOrder::RGBA;
        const uint8_t* pixels = frame.pixels;
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        const size_t sourceRow = static_cast<size_t>(frame.width) * 4;
        // GL is given tightly packed rows, so a cropped frame is copied even when its order fits:
        // 320 out of 640 pixels means rows of 1280 bytes taken from rows of 2560.
        if (frame.order != uploadOrder || sourceRow != rowBytes)
        {
            swizzled.resize(rowBytes * static_cast<size_t>(height));
            const bool swap = frame.order != uploadOrder;
            for (int y = 0; y < height; ++y)
            {
                const uint8_t* in = frame.pixels + sourceRow * static_cast<size_t>(y);
                uint8_t* out = swizzled.data() + rowBytes * static_cast<size_t>(y);
                if (!swap)
                {
                    std::memcpy(out, in, rowBytes);
                    continue;
                }
                for (int x = 0; x < width; ++x, in += 4, out += 4)
                {
                    // Swapping bytes 0 and 2 is its own inverse, so this loop serves both
                    // directions: 10, 20, 30, 255 becomes 30, 20, 10, 255.
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    out[3] = in[3];
                }
            }
            pixels = swizzled.data();
        }
        const GLenum format = bgraUpload ? GL_BGRA_EXT : GL_RGBA;
        const GLint internalFormat = bgraUpload ? GL_BGRA_EXT : GL_RGBA;
        VIDEO_SAMPLING_GL_CHECK(glBindTexture(GL_TEXTURE_2D, result));
        VIDEO_SAMPLING_GL_CHECK(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
        // The size is kept for each texture, so after a size change the next two frames both
        // allocate, one per texture.
        if (texWidth[1] != width || texHeight[1] != height)
        {
            VIDEO_SAMPLING_GL_CHECK(glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels));
            texWidth[1] = width;
            texHeight[1] = height;
        }
        else
            VIDEO_SAMPLING_GL_CHECK(glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels));
        // The sizes must move together with the names; otherwise a later glTexSubImage2D could be
        // aimed at storage of another size.
        std::swap(glTex[0], glTex[1]);
        std::swap(texWidth[0], texWidth[1]);
        std::swap(texHeight[0], texHeight[1]);
    }
    if (result != 0)
    {
        VIDEO_SAMPLING_GL_CHECK(glBindTexture(GL_TEXTURE_2D, result));
        VIDEO_SAMPLING_GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and the texture
        // would count as incomplete with it.
        VIDEO_SAMPLING_GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        VIDEO_SAMPLING_GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        VIDEO_SAMPLING_GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        VIDEO_SAMPLING_GL_CHECK(glBindTexture(GL_TEXTURE_2D, 0));
    }
    return result;
}

// Gives 0 before Start when there is no cache image. After a frame has been uploaded, it is the
// name SampleFrame returned.
unsigned CMVideoSampling::LastTexture() const
{
    if (cvImageBuffer != nullptr)
        return TextureCache::TextureName(cvImageBuffer);
    return glTex[0];
}
