#pragma once
// Cubemap (class id 89, base Texture2D, concrete): a Texture2D whose pixel buffer holds exactly
// six square power-of-two images, the faces (+X, -X, +Y, -Y, +Z, -Z), face f starting at
// f × the complete image size, each with its mip chain when the texture has mip maps. The six
// faces go to the device as one cube texture; cube maps are never stretched, padded or cut by the
// master texture limit, and they always sample clamped (the upload sets the stored wrap mode).
//
// Stored form: the whole Texture2D stored form, then "m_SourceTextures" (the Texture2D references
// the faces were made from: stored and carried, not read by the engine). A stored cube map whose
// faces are not square or whose image count is not 6 is reported at its upload and stays off the
// device (its buffer would not hold six faces).
//
// Main thread only (the read pass may run on the loading thread, as for Texture2D).

#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D
{
public:
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D)

    static constexpr int kFaceCount = 6;

    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    DECLARE_OBJECT_SERIALIZE()

    int GetDimension() const override { return 4; }

    // Refused with "Texture has non-power of two size" or "Cubemap faces must be square"; else
    // the Texture2D layout of six width × width faces (the image count argument is ignored).
    bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1, intptr_t nativeTexture = 0) override;
    // Sends the six faces as one cube texture and clamps the sampling; a layout that does not hold
    // six square faces is reported ("GetGLWidth() != GetGLHeight() || m_ImageCount != 6") and not
    // sent. A cube map that is not readable then drops its CPU copy.
    void UploadTexture(bool forceWholeUpload) override;
    // Levels 1 and up of each face from its level 0; reported for compressed formats ("Rebuilding
    // mipmaps of compressed textures is not supported") and without six faces ("Cubemap must have
    // 6 faces").
    void RebuildMipMaps() override;

    // The start of face f's pixels (null without pixels or for a face outside 0..5).
    uint8_t* GetFaceData(int face);

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }
    void SetSourceTexture(int face, PPtr<Texture2D> texture);

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
