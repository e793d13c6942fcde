/*
 * Turns shader text into a ParsedShader: ParseAndBuildShader parses the text into a tree, and
 * BuildParsedShader makes the default property sheet, the subshaders and their passes from it. It
 * then appends the fallback's subshaders and drops those the graphics device cannot run. Passes
 * are reference counted and shared between shaders through fallbacks and UsePass. SelectSubShaders
 * is a separate step after the build: it derives render paths, queues and shadow passes from the
 * tags and picks the subshaders to use. Names under construction are kept in one global list,
 * which stops shaders that refer to each other in a circle.
 */
#include "Runtime/Shaders/Quillan/ParsedShader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace Quillan
{
namespace
{
// The names of the shaders whose build is under way (outermost first). A look-up of one of them
// from inside its own build (a fallback, UsePass or dependency that leads back to it, directly or
// through other shaders) answers "not found": the shader has no subshaders to give yet, and
// parsing it again on demand would never end.
std::vector<std::string> g_ShadersBeingBuilt;

// Keeps a name on the list for as long as its build runs, early returns included. Nested builds
// end in reverse order, so removing the last entry always removes this scope's own name.
struct ShaderBuildScope
{
    explicit ShaderBuildScope(const std::string& name) { g_ShadersBeingBuilt.push_back(name); }
    ~ShaderBuildScope() { g_ShadersBeingBuilt.pop_back(); }
    // A copy would remove a second entry in its destructor, so copying is ruled out.
    ShaderBuildScope(const ShaderBuildScope&) = delete;
    ShaderBuildScope& operator=(const ShaderBuildScope&) = delete;
};

// Gives null both for a shader under construction and for one the look-up cannot find; callers
// treat the two alike. If A falls back to B and B to A, the look-up of A during B's build answers
// null, so B is left with its own subshaders and A receives copies of those.
const ParsedShader* FindOtherShader(ShaderLookup& lookup, const std::string& name)
{
    if (std::find(g_ShadersBeingBuilt.begin(), g_ShadersBeingBuilt.end(), name) != g_ShadersBeingBuilt.end())
        return nullptr;
    return lookup.FindShaderForParsing(name);
}

// Gives the id of the tag's value, not its text, or -1 when the tag is absent.
int TagOf(const ParserTagMap& tags, const char* key)
{
    const auto found = tags.find(ShaderTagIDFromName(key));
    return found == tags.end() ? -1 : found->second;
}

// A pass without a LIGHTMODE tag gives -1 and is ruled out first, before any comparison with the
// ids of the two shadow modes.
bool IsShadowPass(const Pass& pass)
{
    const int lightMode = TagOf(pass.GetTags(), "LIGHTMODE");
    return lightMode != -1 && (lightMode == ShaderTagIDFromName(GetLightModeName(kLightModeShadowCaster)) ||
                               lightMode == ShaderTagIDFromName(GetLightModeName(kLightModeShadowCollector)));
}

// A name not seen before is registered by this call and takes a new id. The result is -1 when the
// ordinary id range is full.
int PropertyID(const std::string& name)
{
    return FastPropertyName(name.c_str()).index;
}
} // namespace

// --- SubShader ---
SubShader::~SubShader()
{
    // Each list entry holds one reference, so a pass shared with another subshader lives on until
    // its last holder releases it.
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over a reference from the caller and does not retain the pass itself. A newly built pass
// is handed over as it is; a pass borrowed from another shader must be retained first.
void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
}

// Shares the passes of the other subshader instead of duplicating them, taking a reference to
// each. Tags, LOD and shadow settings are carried over, while render path flags and queue go back
// to their unset values until PostLoad derives them again.
void SubShader::CopyFrom(const SubShader& other)
{
    for (Pass* pass : m_Passes)
        pass->Release();
    m_Passes = other.m_Passes;
    for (Pass* pass : m_Passes)
        pass->Retain();
    // Counts the whole list again, even if the source counted fewer because of unsupported shadow
    // passes. RemoveUnsupportedPasses runs on the copy later and takes those off once more.
    m_ValidPassCount = static_cast<int32_t>(m_Passes.size());
    m_Tags = other.m_Tags;
    m_RequiredChannels = other.m_RequiredChannels;
    m_StatePropertyIds.clear();
    m_LOD = other.m_LOD;
    m_RenderPathFlags = 0;
    m_HasForwardAddPass = false;
    m_ForwardAddShadows = false;
    m_OnlyShadowPasses = false;
    m_CastsShadows = other.m_CastsShadows;
    m_ShadowCasterPass = other.m_ShadowCasterPass;
    m_ShadowCollectorPass = other.m_ShadowCollectorPass;
    m_Queue = -1;
}

// Appends every pass with exactly this name, in pass order, and takes no references; a caller that
// keeps the passes must retain them.
void SubShader::FindPassesByName(const std::string& name, std::vector<Pass*>& out) const
{
    for (Pass* pass : m_Passes)
        if (pass->GetName() == name)
            out.push_back(pass);
}

// Returns false when the caller should drop the whole subshader. An unsupported shadow pass stays
// in the list but no longer counts as valid. With fixedFunctionPasses set, any other unsupported
// pass rejects the subshader, except an RGBM lightmap pass, which is dropped quietly. Without it,
// unsupported passes are removed with a warning, and the subshader survives only if shadow passes
// alone remain.
bool SubShader::RemoveUnsupportedPasses(const PropertySheet* defaults)
{
    if (m_Passes.empty())
        return true;
    const int rgbmLightMode = ShaderTagIDFromName(GetLightModeName(kLightModeVertexLMRGBM));
    bool removedWithWarning = false;
    // The index moves on only when a pass stays, because erasing shifts the next pass into the
    // current position.
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        if (pass->IsSupported(defaults))
        {
            ++i;
            continue;
        }
        if (IsShadowPass(*pass))
        {
            --m_ValidPassCount;
            ++i;
            continue;
        }
        if (gGraphicsCaps.fixedFunctionPasses)
        {
            if (TagOf(pass->GetTags(), "LIGHTMODE") != rgbmLightMode)
                return false;
            m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
            pass->Release();
            --m_ValidPassCount;
            continue;
        }
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' removed.\n", GetCurrentShaderName().c_str(),
                       pass->GetName().c_str());
        m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
        pass->Release();
        --m_ValidPassCount;
        removedWithWarning = true;
    }
    // Reached with true also when RGBM passes were dropped or shadow passes discounted; neither
    // makes the subshader unsupported.
    if (!removedWithWarning)
        return true;
    // Tested before the all_of below, which would answer true for an empty list and keep a
    // subshader without passes.
    if (m_Passes.empty())
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - All passes removed\n", GetCurrentShaderName().c_str());
        return false;
    }
    const bool onlyShadowPasses =
        std::all_of(m_Passes.begin(), m_Passes.end(), [](const Pass* pass) { return IsShadowPass(*pass); });
    if (onlyShadowPasses)
    {
        m_OnlyShadowPasses = true;
        return true;
    }
    // For example, with an unsupported pass A, a supported lit pass B and a shadow caster, A has
    // been removed, B is no shadow pass, and the subshader is given up so that a later one can be
    // used.
    PrintToConsole("WARNING: Shader Unsupported: '%s' - Has unsupported passes\n", GetCurrentShaderName().c_str());
    return false;
}

// Joins the channel masks of the passes still in the list, so it has to run after
// RemoveUnsupportedPasses. Starting from 0 discards a mask taken over by CopyFrom.
void SubShader::UpdateRequiredChannels(const PropertySheet* defaults)
{
    m_RequiredChannels = 0;
    for (Pass* pass : m_Passes)
        m_RequiredChannels |= pass->GetChannelMask(defaults);
}

// Derives the render path flags, shadow passes and queue from the tags. SelectSubShaders calls it
// on every selection, so flags are reset first. m_CastsShadows is the exception: it is only ever
// cleared here, never set again.
void SubShader::PostLoad()
{
    m_RenderPathFlags = 0;
    m_ForwardAddShadows = false;
    m_HasForwardAddPass = false;
    bool hasAlwaysPass = false;
    const int shadowSupportTag = ShaderTagIDFromName("SHADOWSUPPORT");
    for (Pass* pass : m_Passes)
    {
        switch (pass->ParseTags())
        {
        case kLightModeAlways: hasAlwaysPass = true; break;
        case kLightModeVertex: m_RenderPathFlags |= 1u << kRenderPathVertexLit; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: m_RenderPathFlags |= 1u << kRenderPathVertexLitLightmapped; break;
        case kLightModeForwardBase: m_RenderPathFlags |= 1u << kRenderPathForward; break;
        // An additive pass sets no render path flag of its own; the forward path needs a base pass
        // or the rule for Always passes below.
        case kLightModeForwardAdd:
            m_HasForwardAddPass = true;
            if (pass->GetState().UsesShadowKeywords() || pass->GetTags().count(shadowSupportTag) != 0)
                m_ForwardAddShadows = true;
            break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: m_RenderPathFlags |= 1u << kRenderPathDeferred; break;
        default: break;
        }
    }
    // Always passes decide the paths only when no other pass set a flag. A subshader with just an
    // Always pass serves the vertex-lit and forward paths; one with an Always and a Vertex pass
    // serves vertex-lit only.
    if (m_RenderPathFlags == 0 && hasAlwaysPass)
        m_RenderPathFlags = (1u << kRenderPathVertexLit) | (1u << kRenderPathForward);

    // These are positions in m_Passes, or -1 for none, so they must be found again once passes
    // have been removed.
    m_ShadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassWithLightMode(kLightModeShadowCollector);

    if (TagOf(m_Tags, "ForceNoShadowCasting") == ShaderTagIDFromName("true"))
        m_CastsShadows = false;

    // The value -1 means that the subshader names no usable queue, and GetSubShaderQueue then
    // answers with the shader's queue. A name that cannot be parsed is reported and leaves -1 as
    // well.
    m_Queue = -1;
    const int queueTag = TagOf(m_Tags, "QUEUE");
    if (queueTag != -1)
    {
        const char* text = GetShaderTagName(queueTag);
        int queue = 0;
        if (ParseQueueName(text, queue))
            m_Queue = queue;
        else
            ORVEL_ERROR("Undefined Queue: '%s'", text);
    }
}

// Answers the first match in pass order. The result is -1 when no pass has the mode or the mode
// has no name.
int SubShader::FindPassWithLightMode(int lightMode) const
{
    const char* name = GetLightModeName(lightMode);
    if (name == nullptr)
        return -1;
    const int wanted = ShaderTagIDFromName(name);
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (TagOf(m_Passes[i]->GetTags(), "LIGHTMODE") == wanted)
            return static_cast<int>(i);
    return -1;
}

int SubShader::GetTag(int tagID) const
{
    const auto found = m_Tags.find(tagID);
    return found == m_Tags.end() ? -1 : found->second;
}

// --- ParsedShader ---
ParsedShader::ParsedShader() = default;

ParsedShader::~ParsedShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = nullptr;
}

// Chooses the active subshader and one subshader for each render path. PostLoad has to run on all
// subshaders first, since the path choice reads the flags it sets. An own limit of -1 means that
// the global LOD limit applies.
void ParsedShader::SelectSubShaders()
{
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->PostLoad();

    const int limit = m_MaximumLOD == -1 ? GetGlobalMaximumLOD() : m_MaximumLOD;
    const int count = GetSubShaderCount();
    auto withinLimit = [&](int index) { return m_SubShaders[index]->m_LOD <= limit; };

    // Index 0 stands when no subshader is within the limit. With LODs 400 and 200, a limit of 300
    // selects index 1, while a limit of 100 matches none and leaves index 0.
    m_ActiveSubShader = 0;
    for (int i = 0; i < count; ++i)
        if (withinLimit(i))
        {
            m_ActiveSubShader = i;
            break;
        }

    for (int path = 0; path < kRenderPathCount; ++path)
    {
        m_PathSubShader[path] = -1;
        for (int i = 0; i < count; ++i)
            if (withinLimit(i) && (m_SubShaders[i]->m_RenderPathFlags & (1u << path)) != 0)
            {
                m_PathSubShader[path] = i;
                break;
            }
        // A path loses its subshader when a lower-numbered path found one nearer the front of the
        // list: if an earlier path took subshader 0 and this one found 1, this path becomes -1,
        // but if both found 0 it stays. The lightmapped vertex-lit path is exempt, though its own
        // choice still counts against later paths.
        if (path == kRenderPathVertexLitLightmapped || m_PathSubShader[path] == -1)
            continue;
        for (int earlier = 0; earlier < path; ++earlier)
            if (m_PathSubShader[earlier] != -1 && m_PathSubShader[earlier] < m_PathSubShader[path])
            {
                m_PathSubShader[path] = -1;
                break;
            }
    }

    // 2000 is the GEOMETRY queue of ParseQueueName. It stands when the active subshader has no
    // queue tag or one that cannot be parsed.
    m_Queue = 2000;
    m_IgnoreProjector = false;
    // Without subshaders there is no active one to read tags from.
    if (count == 0)
        return;
    const SubShader& active = GetActiveSubShader();
    const int queueTag = active.GetTag(ShaderTagIDFromName("QUEUE"));
    if (queueTag != -1)
    {
        const char* text = GetShaderTagName(queueTag);
        int queue = 0;
        if (ParseQueueName(text, queue))
            m_Queue = queue;
        else
            ORVEL_ERROR("Undefined Queue: '%s'", text);
    }
    m_IgnoreProjector = active.GetTag(ShaderTagIDFromName("IGNOREPROJECTOR")) == ShaderTagIDFromName("true");
}

// With activeOnly only the active subshader is asked. Otherwise the first subshader that has the
// tag decides, whether or not its LOD is within the limit.
int ParsedShader::GetTag(int tagID, bool activeOnly) const
{
    if (m_SubShaders.empty())
        return -1;
    if (activeOnly)
        return GetActiveSubShader().GetTag(tagID);
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(tagID);
        if (value != -1)
            return value;
    }
    return -1;
}

// The index is not checked and must be below GetSubShaderCount. The shader's queue is the one
// SelectSubShaders took from the active subshader, so the result is meaningful only after that
// call.
int ParsedShader::GetSubShaderQueue(int index) const
{
    const int queue = m_SubShaders[index]->m_Queue;
    return queue != -1 ? queue : m_Queue;
}

// The first entry wins if a name occurs twice. The returned text belongs to m_Dependencies and is
// valid only while that list is unchanged.
const char* ParsedShader::FindDependency(const std::string& name) const
{
    for (const auto& dependency : m_Dependencies)
        if (dependency.first == name)
            return dependency.second.c_str();
    return nullptr;
}

// Makes a new sheet on each call, which the caller has to release. It starts from the shader's
// defaults, or empty when there are none.
PropertySheet* ParsedShader::CreatePropertySheet() const
{
    if (m_DefaultProperties == nullptr)
        return new PropertySheet();
    return new PropertySheet(*m_DefaultProperties);
}

void ParsedShader::PrepareStates(uint32_t stateHash, const PropertySheet* sheet)
{
    // Grab passes are passed over; BuildGrabPass gives them no render state.
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        for (Pass* pass : subShader->m_Passes)
            if (pass->GetKind() == Pass::kNormal)
                pass->GetState().GetOrCreateStateObjects(stateHash, sheet);
}

// A pass shared through a fallback or UsePass is one object, so its device resources are released
// for every shader that holds it.
void ParsedShader::ReleaseDeviceResources()
{
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        for (Pass* pass : subShader->m_Passes)
            pass->ReleaseDeviceResources();
}

// Appends copies of the fallback's subshaders behind the shader's own, so the shader's own come
// first when SelectSubShaders takes the first match. The fallback's list already includes what it
// got from its own fallback, so chains need no loop here. A missing fallback is only printed, and
// the build goes on.
void ParsedShader::ResolveFallback(ShaderLookup& lookup)
{
    if (m_FallbackName.empty())
        return;
    const ParsedShader* fallback = FindOtherShader(lookup, m_FallbackName);
    if (fallback == nullptr)
    {
        PrintToConsole("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(),
                       m_FallbackName.c_str());
        return;
    }
    for (const std::unique_ptr<SubShader>& source : fallback->m_SubShaders)
    {
        auto copy = std::make_unique<SubShader>();
        copy->CopyFrom(*source);
        m_SubShaders.push_back(std::move(copy));
    }
}

// Must run after ResolveFallback, so that the copied subshaders are also checked against this
// device with this shader's default properties.
void ParsedShader::ResolveDependencies(ShaderLookup& lookup)
{
    // The look-up serves only to report a missing shader; the entry stays in m_Dependencies either
    // way.
    for (const auto& dependency : m_Dependencies)
        if (FindOtherShader(lookup, dependency.second) == nullptr)
            PrintToConsole("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(),
                           dependency.first.c_str(), dependency.second.c_str());

    // Runs backwards so that erasing does not move a subshader still to be checked. The test
    // precedes the decrement, so two subshaders are visited as 1, then 0, and an empty list ends
    // at once without wrapping round.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_DefaultProperties))
            m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));

    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
    {
        subShader->UpdateRequiredChannels(m_DefaultProperties);
        if (m_DefaultProperties == nullptr)
            continue;
        for (Pass* pass : subShader->m_Passes)
            if (pass->GetKind() == Pass::kNormal)
                pass->GetState().CollectStatePropertyIds(*m_DefaultProperties, m_StatePropertyIds);
    }
}

// --- Queue names ---
bool ParseQueueName(const char* text, int& outQueue)
{
    // On every failure outQueue is left as it was.
    if (text == nullptr)
        return false;
    struct QueueName
    {
        const char* name;
        int value;
    };
    static const QueueName kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };
    // Only ASCII letters are raised, so the match ignores case without depending on the locale.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const QueueName& queue : kQueues)
    {
        // A text shorter than the queue name simply compares unequal, so "GEO" does not match
        // GEOMETRY.
        const size_t length = std::char_traits<char>::length(queue.name);
        if (upper.compare(0, length, queue.name) != 0)
            continue;
        if (upper.size() == length)
        {
            outQueue = queue.value;
            return true;
        }
        // The rest is read as a signed offset: "Geometry+1" gives 2001 and "Transparent-100" gives
        // 2900. Reading stops at the first character that is no digit, so "Geometry+10x" gives
        // 2010, while "GeometryX" has no number and is refused.
        const char* start = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        const long offset = std::strtol(start, &end, 10);
        if (end == start)
            continue;
        const long sum = static_cast<long>(queue.value) + offset;
        outQueue = static_cast<int>(std::clamp<long>(sum, INT_MIN, INT_MAX));
        return true;
    }
    return false;
}

// --- The build ---
std::unique_ptr<ParsedShader> ParseAndBuildShader(const char* text, size_t length, ShaderLookup& lookup, bool baked,
                                                  std::unique_ptr<ParserShader>& outTree, ShaderErrors& errors,
                                                  int rendererKind)
{
    // Cleared first so that the HasErrors test below sees only errors of this parse.
    errors.Clear();
    outTree = ParseShader(text, length, rendererKind, errors);
    if (outTree == nullptr)
        return nullptr;
    // The tree stays in outTree for the caller although no shader is built from it.
    if (errors.HasErrors())
        return nullptr;
    std::unique_ptr<ParsedShader> shader = BuildParsedShader(*outTree, lookup, baked, errors);
    // Errors added during the build, such as a malformed UsePass, do not fail the shader as long
    // as one subshader remains.
    if (shader->GetSubShaderCount() > 0)
        return shader;
    // A shader that switched its fallback off may end without subshaders: it still gives null, but
    // adds no error for that.
    if (!outTree->fallbackOff)
        errors.AddError("No subshaders can run on this graphics card", -1, true);
    return nullptr;
}

std::unique_ptr<ParsedShader> BuildParsedShader(const ParserShader& tree, ShaderLookup& lookup, bool baked, ShaderErrors& errors)
{
    if (!baked)
        lookup.ClearDependencies();
    // Has to stand before the subshaders and the fallback are built, since both look up other
    // shaders that may lead back to this name.
    const ShaderBuildScope scope(tree.name);

    auto shader = std::make_unique<ParsedShader>();
    // A shader naming itself as fallback gets an error and no fallback name, so ResolveFallback
    // returns at once and the rest is still built.
    if (tree.fallback.empty() || tree.fallback != tree.name)
        shader->m_FallbackName = tree.fallback;
    else
        errors.AddError("can't fallback to the same shader name '" + tree.fallback + "'", 0, true);
    shader->m_CustomEditorName = tree.customEditor;
    shader->m_Dependencies = tree.dependencies;

    // The shader holds the sheet from here on and releases it in its destructor.
    PropertySheet* defaults = new PropertySheet();
    shader->m_DefaultProperties = defaults;
    for (const ParserProperty& property : tree.properties)
    {
        const int id = PropertyID(property.name);
        // No id was left for the name, so the property gets no default; -1 must not be used as a
        // key, because all such names would share it.
        if (id == -1)
            continue;
        switch (property.kind)
        {
        case ParserProperty::kColor:
            defaults->MarkColorProperty(id);
            defaults->SetVector(id, property.defaults);
            break;
        case ParserProperty::kVector: defaults->SetVector(id, property.defaults); break;
        case ParserProperty::kFloat:
        case ParserProperty::kRange: defaults->SetFloat(id, property.defaults[0]); break;
        case ParserProperty::kTexture:
        {
            PropertySheet::TexEnvEntry& entry = defaults->GetOrCreateTexEnvEntry(id);
            TexEnv& texEnv = *entry.texEnv;
            texEnv.SetExpectedDimension(property.dimension);
            texEnv.SetTexGenMode(property.texgenMode);
            if (!property.textureMatrixName.empty())
                texEnv.SetMatrixProperty(PropertyID(property.textureMatrixName));
            if (!property.defaultTextureName.empty())
                texEnv.SetDefaultTextureProperty(PropertyID(property.defaultTextureName));
            // No texture yet: the effective texture follows the default texture property.
            texEnv.SetTexture(0, kTexDimNone, nullptr, entry.st);
            break;
        }
        default: break;
        }
    }

    // A subshader that cannot be built, for instance because its UsePass finds nothing, is left
    // out and the others are still added.
    for (const std::unique_ptr<ParserSubShader>& parsed : tree.subShaders)
        if (std::unique_ptr<SubShader> subShader = BuildSubShader(*parsed, lookup, errors))
            shader->m_SubShaders.push_back(std::move(subShader));

    shader->ResolveFallback(lookup);
    shader->ResolveDependencies(lookup);
    return shader;
}

// Builds the passes in source order. Returning null gives up the whole subshader, and its
// destructor releases the passes added so far.
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors)
{
    auto subShader = std::make_unique<SubShader>();
    subShader->m_Passes.reserve(parsed.passes.size());
    for (const std::unique_ptr<ParserBasePass>& entry : parsed.passes)
    {
        switch (entry->kind)
        {
        case ParserBasePass::kGrab:
            subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*entry)));
            ++subShader->m_ValidPassCount;
            break;
        case ParserBasePass::kNormal:
            subShader->AddPass(BuildPass(static_cast<const ParserPass&>(*entry), errors, subShader->m_StatePropertyIds));
            ++subShader->m_ValidPassCount;
            break;
        case ParserBasePass::kUse:
        {
            const std::string& text = static_cast<const ParserUsePass&>(*entry).name;
            // The last slash separates the two parts because shader names may contain slashes:
            // "Group/Glow/BASE" means pass "BASE" of shader "Group/Glow". A slash at the start
            // would leave no shader name.
            const size_t slash = text.rfind('/');
            if (slash == std::string::npos || slash == 0)
            {
                errors.AddError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
                return nullptr;
            }
            const std::string shaderName = text.substr(0, slash);
            const std::string passName = text.substr(slash + 1);
            std::vector<Pass*> found;
            const ParsedShader* other = FindOtherShader(lookup, shaderName);
            // Only the first subshader is searched, which after that shader's build is the first
            // one that was not dropped.
            if (other != nullptr && other->GetSubShaderCount() > 0)
                other->GetSubShader(0).FindPassesByName(passName, found);
            // Drops the subshader without adding an error, unlike the malformed name above.
            if (found.empty())
                return nullptr;
            for (Pass* pass : found)
            {
                // The other shader keeps its reference, so this subshader needs one of its own for
                // its destructor to release.
                pass->Retain();
                subShader->AddPass(pass);
                ++subShader->m_ValidPassCount;
            }
            break;
        }
        default: break;
        }
    }
    subShader->m_Tags = parsed.tags;
    subShader->m_LOD = parsed.lod;
    return subShader;
}

// Returns a pass whose reference the caller takes over. The state, the programs and the texture
// stages all add the properties they read to the pass's one set, and the state and the stages also
// add to the subshader's state ids.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int>& subShaderStateIds)
{
    Pass* pass = new Pass(Pass::kNormal);
    PropertyNamesSet& use = pass->GetUsedProperties();
    BuildShaderState(parsed.state, pass->GetState(), use, subShaderStateIds);

    const ParserBindChannels& channels = parsed.state.channels;
    VertexChannelBindings& bindings = pass->GetChannels();
    for (int source = 0; source < 32; ++source)
        if ((channels.sourceMask & (1u << source)) != 0)
            bindings.Bind(source, kVertexInputNone);
    // Starts at 1 because input 0 only marks a channel as used; the loop above has recorded those.
    for (int target = 1; target < ParserBindChannels::kTargetCount; ++target)
    {
        if ((channels.targetMask & (1u << target)) == 0)
            continue;
        const int source = channels.sourceForTarget[target];
        if (source < 0)
        {
            ORVEL_WARNING("Shader '%s', pass '%s': the binding of an unknown mesh channel to vertex input %d is "
                          "skipped",
                          GetCurrentShaderName().c_str(), parsed.state.name.c_str(), target);
            continue;
        }
        bindings.Bind(source, target);
    }
    // The channels recorded as used only (input 0) do not decide whether the mapping is direct.
    bindings.UpdateDirectMapping();
    pass->SetHasExplicitChannels(channels.targetMask != 0 || channels.sourceMask != 0);
    pass->GetTags() = parsed.state.tags;
    pass->SetName(parsed.state.name);

    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (parsed.programs[slot] == nullptr)
            continue;
        Program* program = BuildProgram(*parsed.programs[slot], slot, parsed.state.gpuProgramID, errors, use);
        pass->GetState().SetProgram(slot, program);
        // The slot is set even when no program could be built, but there are then no channels to
        // add and nothing to release.
        if (program == nullptr)
            continue;
        if (program->IsUsable())
            pass->AddExtraChannels(program->GetChannelMask());
        // Gives up the builder's own reference; from here on the pass reaches the program through
        // its state.
        program->Release();
    }

    std::vector<PassTextureStage>& stages = pass->GetStages();
    stages.resize(parsed.stages.size());
    for (size_t i = 0; i < parsed.stages.size(); ++i)
    {
        const ParserTextureStage& from = parsed.stages[i];
        PassTextureStage& stage = stages[i];
        stage.textureProperty = from.textureProperty;
        RecordPropertyUse(from.textureProperty, 80, use, subShaderStateIds);
        stage.matrixProperty = from.matrixProperty;
        RecordPropertyUse(from.matrixProperty, 64, use, subShaderStateIds);
        stage.colorCombiner = from.colorCombiner;
        stage.alphaCombiner = from.alphaCombiner;
        if (from.hasConstantColor)
        {
            stage.constantColor = VectorVal::FromParserColor(from.constantColor);
            // A colour bound as a whole is recorded once under its own property. Otherwise each
            // component is recorded by itself, as each can refer to a different property.
            if (stage.constantColor.ref != -1)
                RecordPropertyUse(stage.constantColor.ref, 16, use, subShaderStateIds);
            else
                for (const FloatVal& component : stage.constantColor.val)
                    RecordPropertyUse(component.ref, 4, use, subShaderStateIds);
            stage.hasConstantColor = true;
        }
    }
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kGrab);
    pass->SetName(parsed.name);
    pass->GetTags() = parsed.tags;
    // An unnamed grab leaves the pass's texture name unset instead of registering an id for an
    // empty name.
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(PropertyID(parsed.textureName));
    return pass;
}
} // namespace Quillan
