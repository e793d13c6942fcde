#pragma once
// ProceduralMaterial (class id 185, base Material): a material whose textures the
// procedural-texture kit generates from a graph (the prototype) of a package (SubstanceArchive).
// It keeps its generated textures (ProceduralTexture), the package and the prototype name, the
// output size parameters, when it is generated (m_LoadingBehavior) and the graph's inputs with
// their current values, the built-ins "$time", "$outputsize" and "$randomseed" among them. It
// generates nothing itself: the procedural system (ProceduralSystem.h) queues its work for the
// worker, PackSubstances (SubstanceLinker.h) links it, and it holds the shared linked data the
// worker renders from.
//
// m_Flags bits: 0x1 older data (read into m_LoadingBehavior), 0x4 animated ("$time" follows the
// frame time), 0x8 fresh clone (the next rebuild first gives it textures of its own), 0x20 the
// built-ins "$outputsize" and "$randomseed" are fixed into the linked data, 0x40 set for loading
// behaviours 0 and 5 when generated on demand, 0x80 the linked data belongs to the package,
// 0x800 broken (references missing, linking failed, the assembly damaged or of another version:
// the material is never generated again and its textures keep what they show), 0x1000 readable
// (generated RGBA32 and ARGB32 outputs keep their top level as baked data), 0x4000 removed from
// the procedural system. A clone takes the source's flags without 0x20 and with 0x8 and 0x80.
//
// m_LoadingBehavior: 0 and 5 generated on demand only; 1 and 4 generated on the loading thread's
// queue while the level loads (the load waits for them); 2 generated once woken on the main
// thread; 3 shows its baked data while the world plays (a missing package does not break it).
//
// Input values are read and written by name only under the procedural input lock (one engine-wide
// recursive mutex). The worker sets them too (ProceduralSystem.h).
//
// Stored form (every pass): the Material part, "m_Width", "m_Height", "m_GenerateMipmaps" (then
// aligned), "m_Textures", "m_Flags" (bit 0 is read into the default of m_LoadingBehavior),
// "m_LoadingBehavior", "m_SubstancePackage", "m_Inputs" (SubstanceInput), "m_PrototypeName" (then
// aligned; an empty one becomes the object's name), "m_AnimationUpdateRate", "m_Hash" ("bytes[0]"
// to "bytes[15]").

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

class Mutex;
class ProceduralTexture;
class SubstanceArchive;
class Texture2D;
struct SubstanceHandle;

struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    std::string text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
        transfer.Align();
    }
};

struct SubstanceInput
{
    enum Flags : uint32_t
    {
        kValueChanged = 0x2,
        kClearedAfterReading = 0x4,
        kSendToEngine = 0x8,
        kClamp = 0x10,
    };
    static constexpr int kTypeEnumeration = 7;
    static constexpr int kTypeTexture = 8;
    static constexpr int kInternalTypeImage = 5;

    std::string name;
    std::string label;
    std::string group;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // run-time
    std::vector<std::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSendToEngine;
    std::set<uint32_t> alteredTexturesUID;

    // Components of an internal type: 1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4 for 0 to 10, 0 beyond.
    static int ComponentCount(int internalType);
    static bool IsIntegerType(int internalType) { return internalType == 4 || (internalType >= 8 && internalType <= 10); }
    // An enumeration's value that names no item becomes the first item's; otherwise the
    // components are clamped (clamp flag) and integer kinds rounded half up toward zero.
    void ClampValue(float values[4]) const;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct Hash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The linked data shared by the materials linked together, and the engine handle opened on it.
// Allocated under "Substance", 32-byte aligned; the last material to release it frees it.
struct SubstanceLinkedData
{
    uint8_t* linkedData = nullptr;
    bool ownsLinkedData = true; // false: the package's saved copy
    SubstanceHandle* engineHandle = nullptr;
    int userCount = 0;
};

// The engine-wide recursive lock of input values (made before start-up, destroyed at exit).
Mutex& GetProceduralInputMutex();

class ProceduralMaterial : public Material
{
public:
    DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)

    enum MaterialFlags : uint32_t
    {
        kFlagOlderData = 0x1,
        kFlagAnimated = 0x4,
        kFlagClone = 0x8,
        kFlagConstSize = 0x20,
        kFlagOnDemand = 0x40,
        kFlagPackageLinkedData = 0x80,
        kFlagBroken = 0x800,
        kFlagReadable = 0x1000,
        kFlagRemoved = 0x4000,
    };
    enum LoadingBehavior : int
    {
        kDoNothing = 0,
        kGenerate = 1,
        kBakeAndKeep = 2,
        kBakeAndDiscard = 3,
        kCache = 4,
        kDoNothingAndCache = 5,
    };

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    // Out of the procedural system first (which may wait for the worker), then the linked data.
    ~ProceduralMaterial() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeAfterLoadThreaded() override;

    static ProceduralMaterial* Create(AwakeFromLoadMode mode, MemoryLabel label = kMemBaseObject);
    static ProceduralMaterial* Clone(const ProceduralMaterial& source);

    // The input of that name set at once (clamped); a name no input has does nothing.
    void SetInputValue(const std::string& name, const SubstanceValue& value);
    // The same through the procedural system (a linked material gets it with its next rebuild).
    void SetInputQueued(const std::string& name, const float values[4]);
    // Whether an input of that name exists, and its value (under the input lock).
    bool HasInput(const std::string& name) const;
    bool GetInputValue(const std::string& name, float outValues[4]) const;
    void RebuildTextures();
    void UpdateAnimation(float time);
    SubstanceHandle* GetEngineHandle() const;
    SubstanceLinkedData* GetLinkedData() const { return m_LinkedData; }
    // Holds the shared record (one more user).
    void AttachLinkedData(SubstanceLinkedData* record);
    void ReleaseLinkedData();
    // 0: dereference normally; 1: the thread-safe look-up that accepts only the expected classes.
    void ResolveReferences(int mode);
    void LinkAlphaSources();
    void DuplicateTextures();
    static void ReloadAll(int unload, int load);

    // The flags word, read and written from the main thread and the worker.
    uint32_t GetFlags() const { return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_Flags)).load(std::memory_order_acquire); }
    bool HasFlag(uint32_t flag) const { return (GetFlags() & flag) != 0; }
    void SetFlags(uint32_t flags) { std::atomic_ref<uint32_t>(m_Flags).store(flags, std::memory_order_release); }
    void AddFlags(uint32_t flags) { std::atomic_ref<uint32_t>(m_Flags).fetch_or(flags, std::memory_order_acq_rel); }
    void ClearFlags(uint32_t flags) { std::atomic_ref<uint32_t>(m_Flags).fetch_and(~flags, std::memory_order_acq_rel); }
    bool IsBroken() const { return HasFlag(kFlagBroken); }

    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    int GetLoadTag() const { return m_LoadTag; }
    PPtr<SubstanceArchive> GetSubstancePackagePPtr() const { return m_SubstancePackage; }
    void SetSubstancePackage(SubstanceArchive* package);
    SubstanceArchive* GetSubstancePackage() const { return m_Package; }
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    int GetSubstanceWidth() const { return m_Width; }
    int GetSubstanceHeight() const { return m_Height; }
    void SetSubstanceSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int milliseconds) { m_AnimationUpdateRate = milliseconds; }
    const std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() const { return m_Textures; }
    void SetTextureReferences(std::vector<PPtr<ProceduralTexture>> textures) { m_Textures = std::move(textures); }
    // The resolved textures (same order as the references); valid after ResolveReferences.
    const std::vector<ProceduralTexture*>& GetResolvedTextures() const { return m_ResolvedTextures; }
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    const std::vector<SubstanceInput>& GetInputs() const { return m_Inputs; }
    const Hash128& GetHash() const { return m_Hash; }

    // The image inputs' caches: the resolved texture and three buffers for the generator.
    struct ImageInputCache
    {
        Texture2D* texture = nullptr;
        std::vector<uint8_t> buffers[3];
    };
    const std::vector<ImageInputCache>& GetImageInputCaches() const { return m_ImageInputCaches; }

private:
    SubstanceInput* FindInput(const std::string& name);
    const SubstanceInput* FindInput(const std::string& name) const;
    void MarkInputsToSend();

    PPtr<SubstanceArchive> m_SubstancePackage;
    SubstanceArchive* m_Package = nullptr;
    SubstanceLinkedData* m_LinkedData = nullptr;
    std::string m_PrototypeName;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_ResolvedTextures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128 m_Hash;
    std::vector<ImageInputCache> m_ImageInputCaches;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    uint32_t m_Flags = 0;
    int32_t m_LoadingBehavior = kGenerate;
    int32_t m_LoadTag = 0;
};
