#pragma once
// ProceduralTexture (class id 186, base Texture): one output of a procedural material's graph
// (ProceduralMaterial.h). It loads no pixels of its own: it says which output of the graph it
// shows (the output identifiers, its usage "Type", the alpha source, the mip count and the output
// format) and what its device texture holds. The device texture holds, in turn, a 1 x 1
// placeholder while there are no pixels for it, the baked pixels stored with the asset (its cached
// image, which stays on the device when generation fails or no procedural system runs), and the
// images the procedural worker generates, which the procedural system hands over each frame.
//
// Output identifiers: m_SubstanceTextureUID holds the current output identifier (in the current
// link) in its low 32 bits and the base output identifier (in the package) in its high 32 bits;
// m_AlphaSourceUID likewise for the alpha source. The pre-shuffle identifier is run-time only.
//
// Stored form (every pass): the NamedObject part, "m_SubstanceMaterial", "m_SubstanceTextureUID"
// (UInt64), "Type", "AlphaSource", "m_AlphaSourceUID" (UInt64), "AlphaSourceIsGrayscale" (then
// aligned), "m_Mipmaps", "Format" (values 4 and above read as 0), "m_TextureSettings",
// "m_BakedData" (vector of UInt8, then aligned), "m_BakedParameters" (TextureParameters: "width",
// "height", "mipLevels", "textureFormat"), "m_LightmapFormat", "m_ColorSpace". Baked data that is
// shorter than its parameters describe is dropped on reading (reported): it is never uploaded past
// its end.
//
// UpdateFormat runs on the loading thread; everything else on the main thread.

#include <cstdint>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

class ProceduralMaterial;

// What m_BakedData holds.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 60; // 60: no format

    static const char* GetTypeString() { return "TextureParameters"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// One generated output: every level one after the other from the largest, in the texture's
// format. The pixels are allocated under the label "Substance" and owned by whoever holds the
// image until the main thread frees them after the upload. A mip count of 0 means the full chain.
struct ProceduralOutputImage
{
    uint8_t* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t mipCount = 0;
};

// The texture format of an output format selector: 0 → 33 and 2 → 32 (the 4-bit PVRTC formats),
// anything else → 4 (RGBA32).
int GetProceduralTextureFormat(int format);

class ProceduralTexture : public Texture
{
public:
    DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)

    enum UploadState : int
    {
        kUploadNothing = 0,
        kUploadPlaceholder = 1,
        kUploadBaked = 3,
        kUploadGenerated = 4,
    };
    enum UploadFlags : uint32_t
    {
        kHasDeviceTexture = 0x2,
        kBindToOwnerProperties = 0x4,
    };
    static constexpr int kNoFormat = 60;

    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    // Leaves the procedural system (which may wait for the worker), then the device.
    ~ProceduralTexture() override;

    DECLARE_OBJECT_SERIALIZE()

    // Unless mode carries the value-2 bit, dereferences the owner so that it is loaded. Then the
    // baked data when there is some and nothing better is uploaded, else the placeholder when
    // nothing is; UpdateFormat last.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The loading-thread step.
    void AwakeAfterLoadThreaded() override { UpdateFormat(); }

    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_LastUpload.mipLevels != 1; }
    int GetDataWidth() const override { return m_LastUpload.width; }
    int GetDataHeight() const override { return m_LastUpload.height; }
    int CountMipmaps() const override { return m_LastUpload.mipLevels; }
    bool ExtractImage(ImageReference*, int = 0) const override { return false; }
    // The argument is ignored: a procedural texture can always be made again.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // The baked data again (reloading the object from its file when it was dropped after an
    // upload); nothing without baked parameters.
    void UploadToGfxDevice() override;

    // A registered texture made from code: produced under the label, given a run-time id, reset
    // and woken with the mode.
    static ProceduralTexture* Create(AwakeFromLoadMode mode, MemoryLabel label = kMemBaseObject);
    // A texture for owner showing the same output as source; the owner's texture properties move
    // to it once it has been generated (BindToMaterialProperties).
    static ProceduralTexture* Clone(const ProceduralTexture& source, ProceduralMaterial* owner);

    // The texture format from Format, with the special channel layouts (m_LightmapFormat 3 and 4)
    // kept off format 10 and tag 3 turned into 4.
    void UpdateFormat();

    // Main thread: a generated image to the device (the image's mip count of 0 becomes the full
    // count); a readable owner keeps the top level of RGBA32 and ARGB32 outputs as baked data.
    void UploadSubstanceData(ProceduralOutputImage& image);
    void UploadBakedData();
    void UploadPlaceholder();
    // The next generated image is uploaded as a new device texture.
    void InvalidateUploadCache();
    // The owner's texture properties that show the texture this one was cloned from show this one.
    void BindToMaterialProperties();

    ProceduralMaterial* GetOwner() const { return m_Owner; }
    // Sets the owner when none is set.
    void SetOwner(ProceduralMaterial* material);
    // The owner is being destroyed: the texture no longer points at it.
    void ForgetOwner(const ProceduralMaterial* material)
    {
        if (m_Owner == material)
            m_Owner = nullptr;
    }
    PPtr<ProceduralMaterial> GetSubstanceMaterialPPtr() const { return m_SubstanceMaterial; }
    void SetSubstanceMaterialPPtr(PPtr<ProceduralMaterial> material) { m_SubstanceMaterial = material; }

    uint64_t GetSubstanceTextureUID() const { return m_SubstanceTextureUID; }
    void SetSubstanceTextureUIDs(uint64_t uid) { m_SubstanceTextureUID = uid; }
    uint32_t GetBaseOutputID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    uint32_t GetCurrentOutputID() const { return uint32_t(m_SubstanceTextureUID); }
    // Sets the current output identifier (the low half).
    void SetSubstanceTextureUID(uint32_t identifier) { m_SubstanceTextureUID = (m_SubstanceTextureUID & 0xFFFFFFFF00000000ull) | identifier; }
    uint32_t GetPreShuffleID() const { return m_PreShuffleUID; }
    void SetPreShuffleID(uint32_t identifier) { m_PreShuffleUID = identifier; }
    uint32_t GetBaseAlphaSourceID() const { return uint32_t(m_AlphaSourceUID >> 32); }
    uint32_t GetCurrentAlphaSourceID() const { return uint32_t(m_AlphaSourceUID); }
    void SetBaseAlphaSourceID(uint32_t identifier) { m_AlphaSourceUID = (uint64_t(identifier) << 32) | (m_AlphaSourceUID & 0xFFFFFFFFull); }
    void SetCurrentAlphaSourceID(uint32_t identifier) { m_AlphaSourceUID = (m_AlphaSourceUID & 0xFFFFFFFF00000000ull) | identifier; }

    int GetUsage() const { return m_Type; }
    void SetUsage(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int type) { m_AlphaSource = type; }
    bool GetAlphaSourceIsGrayscale() const { return m_AlphaSourceIsGrayscale; }
    void SetAlphaSourceIsGrayscale(bool grayscale) { m_AlphaSourceIsGrayscale = grayscale; }
    int GetMipmapCountAsked() const { return m_Mipmaps; }
    void SetMipmapCountAsked(int count) { m_Mipmaps = count; }
    int GetFormatSelector() const { return m_Format; }
    void SetFormatSelector(int format)
    {
        m_Format = format;
        UpdateFormat();
    }
    int GetTextureFormat() const { return m_TextureFormat; }

    int GetUploadState() const { return m_UploadState; }
    uint32_t GetUploadFlags() const { return m_UploadFlags; }
    const TextureParameters& GetLastUpload() const { return m_LastUpload; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(std::vector<uint8_t> bytes, const TextureParameters& parameters)
    {
        m_BakedData = std::move(bytes);
        m_BakedParameters = parameters;
    }
    int32_t GetSourceTextureID() const { return m_SourceTextureID; }

private:
    void UploadToDevice(const uint8_t* pixels, size_t byteCount, int width, int height, int format, int mipCount, uint32_t uploadFlag,
                        int skip, int colorSpace);
    // Drops baked data whose bytes do not cover what its parameters describe.
    void CheckBakedData();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Owner = nullptr;
    uint64_t m_SubstanceTextureUID = 0;
    uint32_t m_PreShuffleUID = 0;
    int32_t m_Type = 0;
    int32_t m_AlphaSource = 0;
    uint64_t m_AlphaSourceUID = 0;
    bool m_AlphaSourceIsGrayscale = true;
    int32_t m_Mipmaps = 0;
    uint32_t m_UploadFlags = 0;
    int32_t m_UploadState = kUploadNothing;
    int32_t m_Format = 0;
    int32_t m_TextureFormat = 33;
    TextureParameters m_LastUpload;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    int32_t m_SourceTextureID = 0;
};
