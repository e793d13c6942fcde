/*
 * Turns a batch of procedural materials into one linked block with one engine handle that they
 * share. PackSubstances pushes the packages into a linker, has ShuffleOutputs declare the outputs,
 * selects them, links, and then looks up where the inputs ended up in the engine. While assemblies
 * are pushed, the linker reports renamed identifiers to ProceduralLinkerUIDChanged, which finds
 * its target through s_MaterialBeingPacked. That pointer is plain shared state, so two packs must
 * not overlap. A material that fails on the way is flagged broken and dropped, while the others go
 * on where the failure is its own.
 */
#include "Runtime/Textures/Procedural/SubstanceLinker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"

namespace
{
// The material whose outputs and inputs the rename callback updates.
ProceduralMaterial* s_MaterialBeingPacked = nullptr;

// The instance id stays 0 where the caller names no single material to blame.
void ReportLinkError(const std::string& message, int instanceID = 0)
{
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, instanceID);
}

// Used for failures that hit the whole batch; a failure of one material sets the flag on that one
// alone.
void MarkBroken(const std::vector<ProceduralMaterial*>& materials)
{
    for (ProceduralMaterial* material : materials)
        material->AddFlags(ProceduralMaterial::kFlagBroken);
}

// The two inputs that kFlagConstSize turns into constants. The same test decides later which
// inputs may be absent from the linked result, so both uses must agree.
bool IsConstBuiltin(const std::string& name) { return name == "$outputsize" || name == "$randomseed"; }

// A context with the rename callback and a handle on it; false when any of the three fails.
bool InitializeLinker(SubstanceLinkerContext*& context, SubstanceLinkerHandle*& handle)
{
    // Both start as null so that the failure branch can tell which of them was made.
    context = nullptr;
    handle = nullptr;
    if (substanceLinkerContextInit(&context, kSubstanceApiVersion, kSubstanceEngineTarget) != kSubstanceOK ||
        substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDChanged, reinterpret_cast<void*>(&ProceduralLinkerUIDChanged)) !=
            kSubstanceOK ||
        substanceLinkerHandleInit(&handle, context) != kSubstanceOK)
    {
        // The handle was made on the context, so it goes first.
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        context = nullptr;
        handle = nullptr;
        return false;
    }
    return true;
}

// Takes null for either pointer and releases the handle before the context it was made on.
void ReleaseLinker(SubstanceLinkerContext* context, SubstanceLinkerHandle* handle)
{
    if (handle != nullptr)
        substanceLinkerHandleRelease(handle);
    if (context != nullptr)
        substanceLinkerContextRelease(context);
}

// Reads the inputs' package identifiers (their first one 0: never read) from the package's graph
// linked alone. False when the linker cannot be made, the assembly cannot be pushed or linked.
bool DiscoverInputIdentifiers(ProceduralMaterial& material)
{
    // A separate linker is used because the stored input indices refer to the package's own graph;
    // in a block linked from several graphs the same index could name another input.
    SubstanceArchive* package = material.GetSubstancePackage();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    if (!InitializeLinker(context, handle))
        return false;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    // The steps stop at the first failure, so a missing package is never dereferenced and nothing
    // is linked after a failed push.
    const bool linked = package != nullptr && substanceLinkerHandlePushAssemblyMemory(handle, package->GetData(), package->GetDataSize()) == kSubstanceOK &&
                        substanceLinkerHandleLink(handle, &bytes, &count) == kSubstanceOK;
    if (linked)
    {
        SubstanceHandle* engine = nullptr;
        ProceduralSystem* system = GetProceduralSystem();
        // The result of this function speaks only for the link. Without a procedural system, or
        // when the engine handle cannot be opened, the identifiers stay as they were and the
        // answer is still true.
        if (system != nullptr && substanceHandleInit(&engine, system->GetEngineContext(), bytes, count, 0) == kSubstanceOK)
        {
            for (SubstanceInput& input : material.GetInputs())
            {
                SubstanceInputDesc desc{};
                // An index the engine does not know leaves that input's identifier untouched.
                if (substanceHandleGetInputDesc(engine, input.internalIndex, &desc) == kSubstanceOK)
                    input.internalIdentifier = desc.identifier;
            }
            substanceHandleRelease(engine);
        }
    }
    // Released only now, because the engine handle above was opened on the block the linker
    // returned.
    ReleaseLinker(context, handle);
    return linked;
}
} // namespace

uint32_t GetSubstanceOutputFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatDXT1: return kSubstanceFormatDXT1;
    case kTexFormatDXT5: return kSubstanceFormatRGB8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return kSubstanceFormatPVRTC4;
    case kTexFormatETC_RGB4: return kSubstanceFormatDXT5;
    // ARGB32 has no case of its own and lands here too; its different byte order is expressed by
    // the channel positions in ShuffleOutputs.
    default: return kSubstanceFormatRGBA8;
    }
}

// Matches the old identifier against the ones from the package, not the current ones, and writes
// the new one into the current fields. The package's identifiers thus survive and the next link
// can start from them again. Without a material being packed it does nothing.
void ProceduralLinkerUIDChanged(SubstanceLinkerHandle*, uint32_t kind, uint32_t oldIdentifier, uint32_t newIdentifier)
{
    ProceduralMaterial* material = s_MaterialBeingPacked;
    if (material == nullptr)
        return;
    if (kind == kSubstanceUIDOutput)
    {
        for (ProceduralTexture* texture : material->GetResolvedTextures())
        {
            // There is no early exit, since one renamed output can be a texture's own image and
            // also the alpha source of other textures.
            if (texture->GetBaseOutputID() == oldIdentifier)
                texture->SetSubstanceTextureUID(newIdentifier);
            if (texture->GetBaseAlphaSourceID() == oldIdentifier)
                texture->SetCurrentAlphaSourceID(newIdentifier);
        }
    }
    else if (kind == kSubstanceUIDInput)
    {
        for (SubstanceInput& input : material->GetInputs())
            if (input.internalIdentifier == oldIdentifier)
            {
                input.linkedIdentifier = newIdentifier;
                // Identifiers are taken as unique within one material, so the first match ends the
                // search.
                break;
            }
    }
}

// Replaces the graph's output of each texture by a newly declared one with the wanted format, mip
// count and channel order. It must run after the push, when renames have reached the textures. The
// first failing declaration ends it, leaving earlier textures with their new identifiers, so the
// caller drops the whole material.
int ShuffleOutputs(SubstanceLinkerHandle* handle, const std::vector<ProceduralTexture*>& textures, std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTexture* t : textures)
    {
        const uint32_t id = t->GetCurrentOutputID();
        // The declaration below overwrites the current identifier, and the selection step in
        // PackSubstances still needs this one.
        t->SetPreShuffleID(id);
        int red = 0, green = 1, blue = 2, alpha = 3;
        // The numbers are positions in the output. ARGB32 puts alpha first, so red moves from 0 to
        // 1, green to 2 and blue to 3.
        if (t->GetTextureFormat() == kTexFormatARGB32)
        {
            alpha = 0;
            red = 1;
            green = 2;
            blue = 3;
        }
        SubstanceChannelsDesc desc{};
        const auto set = [&desc](int position, uint32_t source, uint32_t channel, float first, float second) {
            desc.channels[position] = SubstanceChannel{source, channel, first, second};
        };
        switch (t->GetLightmapFormat())
        {
        case 3:
            // All three colour positions read source channel 1 and alpha reads channel 0, so only
            // two channels of the source are used here.
            desc.specialLayout = 1;
            set(red, id, 1, 1.0f, 0.0f);
            set(green, id, 1, 1.0f, 0.0f);
            set(blue, id, 1, 1.0f, 0.0f);
            set(alpha, id, 0, 0.0f, 1.0f);
            break;
        case 4:
            // Channels keep their own places in this layout; only green gets the 1, 0 pair, the
            // others 0, 1.
            desc.specialLayout = 1;
            set(red, id, 0, 0.0f, 1.0f);
            set(green, id, 1, 1.0f, 0.0f);
            set(blue, id, 2, 0.0f, 1.0f);
            set(alpha, id, 3, 0.0f, 1.0f);
            break;
        default:
        {
            set(red, id, 0, 0.0f, 0.0f);
            set(green, id, 1, 0.0f, 0.0f);
            set(blue, id, 2, 0.0f, 0.0f);
            // Alpha comes from another output only when the texture names a source and that source
            // has an identifier; otherwise the texture's own output supplies it. A grayscale
            // source is read from channel 0, as it carries its value there and not in channel 3.
            const uint32_t alphaSource = t->GetAlphaSource() != 0 && t->GetCurrentAlphaSourceID() != 0 ? t->GetCurrentAlphaSourceID() : id;
            set(alpha, alphaSource, t->GetAlphaSourceIsGrayscale() ? 0u : 3u, 0.0f, 0.0f);
            break;
        }
        }
        uint32_t declared = 0;
        // A negative mip count would turn into a huge unsigned number, so it is raised to 0 before
        // the cast.
        const int status = substanceLinkerHandleDeclareOutput(handle, &declared, GetSubstanceOutputFormat(t->GetTextureFormat()),
                                                              uint32_t(std::max(0, t->GetMipmapCountAsked())), 2, &desc);
        if (status != kSubstanceOK)
            return status;
        // From here on the texture is rendered under the declared identifier.
        t->SetSubstanceTextureUID(declared);
        // An input that changes the alpha source also changes this texture, so the texture joins
        // that input's set. Package identifiers are used on both sides, and since it is a set,
        // linking again adds nothing twice.
        if (t->GetAlphaSource() != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(t->GetBaseAlphaSourceID()) != 0)
                    input.alteredTexturesUID.insert(t->GetBaseOutputID());
    }
    return kSubstanceOK;
}

// Works in two passes over the materials: the first pushes and declares, the second, after the
// link, resolves input indices and attaches the shared record. The list passed in is left as it
// is; the survivors are gathered in a separate one.
void PackSubstances(std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    if (!InitializeLinker(context, handle))
    {
        ReportLinkError("Failed to initialize substance linker");
        MarkBroken(materials);
        return;
    }

    std::vector<ProceduralMaterial*> linked;
    for (ProceduralMaterial* m : materials)
    {
        if (m->IsBroken())
            continue;
        // Set before the push, because the renames arrive during it and have to land in this
        // material.
        s_MaterialBeingPacked = m;
        // An earlier link may have left declared identifiers here, and the callback and
        // ShuffleOutputs both need to start from the package's own.
        for (ProceduralTexture* texture : m->GetResolvedTextures())
            texture->SetSubstanceTextureUID(texture->GetBaseOutputID());
        std::vector<SubstanceInput>& inputs = m->GetInputs();
        // A first identifier of 0 means the identifiers were never read. Reading them pushes the
        // package into a linker of its own, so a damaged assembly usually fails here and not at
        // the push below.
        if (!inputs.empty() && inputs.front().internalIdentifier == 0 && !DiscoverInputIdentifiers(*m))
        {
            ReportLinkError("Failed to initialize substance linker", m->GetInstanceID());
            m->AddFlags(ProceduralMaterial::kFlagBroken);
            continue;
        }
        // The linked identifiers begin equal to the package's; only a rename during the push makes
        // them differ.
        for (SubstanceInput& input : inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTexture* texture : m->GetResolvedTextures())
            texture->SetCurrentAlphaSourceID(texture->GetBaseAlphaSourceID());

        SubstanceArchive* package = m->GetSubstancePackage();
        // One push serves different prototypes of a package, but the same prototype twice needs
        // its own copy of the graph to hold other input values. Floor and Noise share one push;
        // Floor and Floor take two, and the second copy gets renamed identifiers.
        const bool samePrototype = package != nullptr && package->GetPushedPrototypeNames().count(m->GetPrototypeName()) != 0;
        if (package == nullptr || !package->IsPushed() || samePrototype)
        {
            if (package == nullptr || substanceLinkerHandlePushAssemblyMemory(handle, package->GetData(), package->GetDataSize()) != kSubstanceOK)
            {
                ReportLinkError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", m->GetInstanceID());
                m->AddFlags(ProceduralMaterial::kFlagBroken);
                continue;
            }
            package->SetPushed(true);
        }
        package->GetPushedPrototypeNames().insert(m->GetPrototypeName());

        // When this fails the assembly stays pushed. That does no harm to the others, as only
        // outputs of surviving materials are selected later.
        if (const int status = ShuffleOutputs(handle, m->GetResolvedTextures(), inputs); status != kSubstanceOK)
        {
            ReportLinkError(FormatString("Failed to pack substance (ShuffleOutputs, %d)", status), m->GetInstanceID());
            m->AddFlags(ProceduralMaterial::kFlagBroken);
            continue;
        }
        if (m->HasFlag(ProceduralMaterial::kFlagConstSize))
        {
            for (const SubstanceInput& input : inputs)
            {
                if (!IsConstBuiltin(input.name))
                    continue;
                int32_t values[4];
                for (int i = 0; i < 4; ++i)
                {
                    const float v = input.value.scalar[i];
                    // The cast truncates, so 9.7 becomes 9. Converting a float outside the int
                    // range is undefined, hence the clamp to 2147483520, the largest float below 2
                    // to the 31st: 3e9 becomes that value, and NaN or infinity becomes 0.
                    values[i] = std::isfinite(v) ? int32_t(std::clamp(v, -2147483520.0f, 2147483520.0f)) : 0;
                }
                // Uses the linked identifier, since a second copy of the prototype may have
                // renamed the input.
                if (substanceLinkerHandleFixInput(handle, input.linkedIdentifier, values) != kSubstanceOK)
                    break;
            }
        }
        linked.push_back(m);
    }
    // From here the rename callback returns at once, and no stale material pointer remains after
    // the call.
    s_MaterialBeingPacked = nullptr;

    // Walks the full batch and not just the survivors, because a material that broke after its
    // push has marked its package too. A mark left behind would make the next link skip a push it
    // needs.
    const auto resetPackages = [&materials] {
        for (ProceduralMaterial* m : materials)
            if (SubstanceArchive* package = m->GetSubstancePackage())
            {
                package->SetPushed(false);
                package->GetPushedPrototypeNames().clear();
            }
    };
    // Every exit from here up to the end of the link goes through this, so neither push marks nor
    // linker objects outlive the call.
    const auto releaseAll = [&] {
        resetPackages();
        ReleaseLinker(context, handle);
    };

    if (linked.empty())
    {
        releaseAll();
        return;
    }
    // Starting from an empty selection keeps outputs that no surviving texture uses out of the
    // linked block.
    if (substanceLinkerHandleSelectOutputs(handle, Substance_Linker_Select_UnselectAll, 0) != kSubstanceOK)
    {
        ReportLinkError("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        MarkBroken(linked);
        releaseAll();
        return;
    }
    // Runs backwards so that an erase moves only entries already visited: dropping index 1 of
    // three shifts the former index 2, which is done.
    for (size_t i = linked.size(); i-- > 0;)
    {
        for (ProceduralTexture* texture : linked[i]->GetResolvedTextures())
        {
            // The selection goes by the identifier from before the declaration, saved by
            // ShuffleOutputs.
            const int status = substanceLinkerHandleSelectOutputs(handle, Substance_Linker_Select_Select, texture->GetPreShuffleID());
            if (status != kSubstanceOK)
            {
                ReportLinkError(FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", status), linked[i]->GetInstanceID());
                linked[i]->AddFlags(ProceduralMaterial::kFlagBroken);
                linked.erase(linked.begin() + std::ptrdiff_t(i));
                // Needed at once, as position i no longer belongs to this material after the
                // erase.
                break;
            }
        }
    }
    if (linked.empty())
    {
        releaseAll();
        return;
    }

    auto* record = static_cast<SubstanceLinkedData*>(
        MallocWithLabel(sizeof(SubstanceLinkedData), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (record == nullptr)
    {
        ReportLinkError("Could not allocate memory for Substance data (PackSubstances)");
        MarkBroken(linked);
        releaseAll();
        return;
    }
    // The allocator returns raw memory; the later tests for a null linkedData and a userCount of 0
    // rely on the values this construction sets.
    new (record) SubstanceLinkedData();

    // Only a block linked for one material alone can be kept under its prototype name. With two or
    // more survivors the block mixes several graphs and stays with the record.
    ProceduralMaterial* single = linked.size() == 1 && linked.front()->HasFlag(ProceduralMaterial::kFlagPackageLinkedData) ? linked.front() : nullptr;
    SubstanceArchive* singlePackage = single != nullptr ? single->GetSubstancePackage() : nullptr;
    size_t byteCount = 0;
    if (singlePackage != nullptr && singlePackage->HasLinkedData(single->GetPrototypeName()))
    {
        // The package already keeps this prototype's linked data: no link is needed.
        record->linkedData = const_cast<uint8_t*>(singlePackage->GetLinkedData(single->GetPrototypeName()));
        // The package frees this block in its destructor, so the record must not.
        record->ownsLinkedData = false;
    }
    else
    {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        if (substanceLinkerHandleLink(handle, &bytes, &count) != kSubstanceOK)
        {
            ReportLinkError("Failed to pack substances (substanceLinkerHandleLink)", linked.front()->GetInstanceID());
            MarkBroken(linked);
            FreeWithLabel(record, kMemSubstance);
            releaseAll();
            return;
        }
        byteCount = count;
        if (singlePackage != nullptr)
        {
            // A failed save is no reason to give up: linkedData stays null and the branch below
            // makes a private copy.
            if (singlePackage->SaveLinkedData(single->GetPrototypeName(), bytes, count))
            {
                record->linkedData = const_cast<uint8_t*>(singlePackage->GetLinkedData(single->GetPrototypeName()));
                record->ownsLinkedData = false;
            }
            else
                ReportLogMessage(FormatString("Failed to save SBSBIN data for material %s", single->GetName()).c_str(), 0, "", 0, kLogModeWarning,
                                 single->GetInstanceID());
        }
        // Reached with null when the block is not meant for a package or the package could not
        // store it.
        if (record->linkedData == nullptr)
        {
            record->linkedData = static_cast<uint8_t*>(MallocWithLabel(count, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            if (record->linkedData == nullptr)
            {
                ReportLinkError("Could not allocate memory for Substance linked data");
                MarkBroken(linked);
                FreeWithLabel(record, kMemSubstance);
                releaseAll();
                return;
            }
            // The linked bytes come from the linker handle, which is released below, so they are
            // copied before that.
            std::memcpy(record->linkedData, bytes, count);
            record->ownsLinkedData = true;
        }
    }
    // The record now has its block, and nothing after this point needs the linker, so the
    // remaining failure path frees only the record and a block it owns.
    releaseAll();

    ProceduralSystem* system = GetProceduralSystem();
    // Without a procedural system there is no engine context to open the block on, and the whole
    // batch counts as failed.
    if (system == nullptr ||
        substanceHandleInit(&record->engineHandle, system->GetEngineContext(), record->linkedData, byteCount, 0) != kSubstanceOK)
    {
        ReportLinkError("Failed to pack substances (substanceHandleInit)", linked.front()->GetInstanceID());
        MarkBroken(linked);
        if (record->ownsLinkedData)
            FreeWithLabel(record->linkedData, kMemSubstance);
        FreeWithLabel(record, kMemSubstance);
        return;
    }

    for (ProceduralMaterial* m : linked)
    {
        std::vector<SubstanceInput>& inputs = m->GetInputs();
        bool missing = false;
        // The link may have placed the inputs at other indices, so each is searched for again by
        // its linked identifier. The search ends at the first index the engine refuses.
        for (SubstanceInput& input : inputs)
        {
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceInputDesc desc{};
            for (uint32_t index = 0; substanceHandleGetInputDesc(record->engineHandle, index, &desc) == kSubstanceOK; ++index)
                if (desc.identifier == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            // An input fixed as a constant no longer exists in the linked graph. Its index
            // therefore stays at 0xFFFFFFFF without breaking the material, but only for the two
            // built-ins and only with the flag set.
            if (input.internalIndex == 0xFFFFFFFFu && !(m->HasFlag(ProceduralMaterial::kFlagConstSize) && IsConstBuiltin(input.name)))
                missing = true;
        }
        if (missing)
        {
            ReportLinkError("Failed to pack substances (SubstanceInputDesc)", m->GetInstanceID());
            m->AddFlags(ProceduralMaterial::kFlagBroken);
            continue;
        }
        // Attaching counts the material as a user of the record, which the check after the loop
        // depends on.
        m->AttachLinkedData(record);
    }
    // If every survivor had a missing input, nobody holds the record and it would leak. The engine
    // handle goes first, as it was opened on the block freed after it.
    if (record->userCount == 0)
    {
        substanceHandleRelease(record->engineHandle);
        if (record->ownsLinkedData)
            FreeWithLabel(record->linkedData, kMemSubstance);
        FreeWithLabel(record, kMemSubstance);
    }
}
