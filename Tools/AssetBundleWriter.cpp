/*
 * Packs named live objects, with the live objects they refer to, into one serialized file and
 * wraps that in a web file. AddAsset and SetMainAsset only store pointers, so the objects must
 * stay alive until the write. WriteToMemory does the work: it follows references from each asset,
 * describes the result in a temporary AssetBundle object (names, preload ranges, class hashes),
 * and writes that object first and the others after it. WriteToFile takes the same bytes and puts
 * them on disk atomically. Both are const and start afresh on each call.
 */
#include "Tools/AssetBundleWriter.h"

#include <algorithm>
#include <map>
#include <set>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/WebFile.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
bool IsBundleFileName(const std::string& name)
{
    return BeginsWith(name, "CAB") || BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle");
}

// Collects the instance ids a remap pass hands over, leaving every reference as it is.
class ReferenceCollector : public GenerateIDFunctor
{
public:
    // Returning the ID unchanged turns a remapping pass into a plain read. Zero stands for an
    // empty reference and is dropped; repeats are kept, and the caller sorts them out.
    int RemapInstanceID(int instanceID, uint32_t) override
    {
        if (instanceID != 0)
            m_Found.push_back(instanceID);
        return instanceID;
    }
    std::vector<int> m_Found;
};

// Every live object reachable from root through references, root excluded, in the order first met
// (breadth first). Bundle objects are never followed: they describe the bundle, not an asset.
std::vector<Object*> CollectDependencies(Object& root)
{
    std::vector<Object*> order;
    // Starting with the root keeps it out of the result when a cycle leads back to it: for A -> B
    // -> C -> A, the dependencies of A are B and C.
    std::set<int> seen = {root.GetInstanceID()};
    std::vector<Object*> pending = {&root};
    // The list grows while it is walked, so the loop goes by index; an iterator or reference into
    // it could be left dangling by push_back.
    for (size_t next = 0; next < pending.size(); ++next)
    {
        ReferenceCollector collector;
        PPtrRemapTransfer transfer(0, &collector, false);
        pending[next]->RunTransfer(transfer);
        for (int instanceID : collector.m_Found)
        {
            if (!seen.insert(instanceID).second)
                continue;
            Object* object = Object::IDToPointer(instanceID);
            // An ID with no live object behind it is left out of the list, and so is a bundle
            // object.
            if (object == nullptr || IsDerivedFrom(object->GetClassID(), AssetBundle::kClassID))
                continue;
            order.push_back(object);
            pending.push_back(object);
        }
    }
    return order;
}

// Feeds a node and then its children, depth first, into a running CRC, so names, sizes, versions,
// order and nesting all affect the result.
void HashNode(uint32_t& crc, const TypeTree& node)
{
    // The extra byte is the string's terminating zero, which keeps neighbouring names apart: "ab"
    // then "c" would otherwise give the same bytes as "a" then "bc".
    crc = CRC32Update(crc, node.m_TypeName.data(), node.m_TypeName.size() + 1);
    crc = CRC32Update(crc, node.m_FieldName.data(), node.m_FieldName.size() + 1);
    // Of the meta flags only the alignment bit counts; a change in the others leaves the hash as
    // it was.
    const int32_t words[3] = {node.m_ByteSize, node.m_Version, static_cast<int32_t>(node.m_MetaFlags & kMetaAlignAfter)};
    crc = CRC32Update(crc, words, sizeof(words));
    // The count fixes the nesting. A holding B and C gives counts 2, 0, 0, while A holding B
    // holding C gives 1, 1, 0.
    const uint32_t childCount = static_cast<uint32_t>(node.m_Children.size());
    crc = CRC32Update(crc, &childCount, sizeof(childCount));
    for (const TypeTree& child : node.m_Children)
        HashNode(crc, child);
}
} // namespace

uint32_t ComputeTypeTreeHash(const TypeTree& tree)
{
    uint32_t crc = CRC32Begin();
    HashNode(crc, tree);
    return CRC32End(crc);
}

uint32_t ComputeClassSerializationHash(Object& object)
{
    TypeTree tree;
    BuildTypeTree(object, tree, 0);
    return ComputeTypeTreeHash(tree);
}

AssetBundleWriter::AssetBundleWriter(std::string_view containedFileName)
    : m_FileName(containedFileName), m_EngineVersion(SerializedFileWriter::kEngineVersion)
{
    if (!IsBundleFileName(m_FileName))
    {
        ORVEL_ERROR(
            "AssetBundleWriter: the contained file name '%s' does not begin with CAB, BuildPlayer- or CustomAssetBundle, which the loader requires; '%s' is used instead.",
            m_FileName.c_str(), kDefaultFileName);
        m_FileName = kDefaultFileName;
    }
}

// Keys are stored in lower case, so "Hero" and "hero" become the same key. One object may be added
// under several names. A missing object or an empty name is refused and nothing is stored.
bool AssetBundleWriter::AddAsset(std::string_view name, Object* asset)
{
    if (asset == nullptr || name.empty())
    {
        ORVEL_ERROR("AssetBundleWriter: an asset needs an object and a name ('%.*s' was given %s).",
                    static_cast<int>(name.size()), name.data(), asset == nullptr ? "no object" : "an object");
        return false;
    }
    m_Assets.push_back({ToLower(name), asset});
    return true;
}

// Null clears the main asset. An object not added before is added here under its own name, or
// "main asset" if it has none, which is why WriteToMemory can count on finding it among the
// assets.
bool AssetBundleWriter::SetMainAsset(Object* asset)
{
    m_MainAsset = asset;
    if (asset == nullptr)
        return true;
    const bool known = std::any_of(m_Assets.begin(), m_Assets.end(), [asset](const NamedAsset& a) { return a.asset == asset; });
    return known || AddAsset(asset->GetName()[0] != '\0' ? asset->GetName() : "main asset", asset);
}

// Keeps one entry per class, the last call winning.
void AssetBundleWriter::OverrideClassHash(int classID, uint32_t hash)
{
    for (auto& entry : m_ClassHashOverrides)
    {
        if (entry.first == classID)
        {
            entry.second = hash;
            return;
        }
    }
    m_ClassHashOverrides.push_back({classID, hash});
}

void AssetBundleWriter::SetHeaderTexts(std::string_view text1, std::string_view text2)
{
    m_HeaderText1.assign(text1.data(), text1.size());
    m_HeaderText2.assign(text2.data(), text2.size());
}

bool AssetBundleWriter::WriteToMemory(WebFileWriter::Format format, dynamic_array<uint8_t>& out) const
{
    // Cleared before any check, so a failure up to the wrapping step leaves the output empty and
    // not holding old bytes.
    out.clear();
    if (m_Assets.empty())
    {
        ORVEL_ERROR("AssetBundleWriter: the bundle has no assets to write.");
        return false;
    }

    // The objects of the contained file after the bundle object, each once: the assets in the order
    // added, then what they need in the order first met.
    std::vector<Object*> objects;
    std::set<int> written;
    // An object keeps the place where it was first added. With assets A and B, where A refers to B
    // and C, the order is A, B, C, although B is met again as a dependency.
    auto addObject = [&objects, &written](Object* object) {
        if (written.insert(object->GetInstanceID()).second)
            objects.push_back(object);
    };
    for (const NamedAsset& named : m_Assets)
        addObject(named.asset);

    // Exists only for this write and is destroyed below whether or not the file could be written.
    AssetBundle* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (bundle == nullptr)
    {
        ORVEL_ERROR("AssetBundleWriter: the AssetBundle class is not registered.");
        return false;
    }
    bundle->SetName(m_BundleName.c_str());
    bundle->m_RuntimeCompatibility = 1;
    std::map<Object*, AssetInfo> infos;
    for (const NamedAsset& named : m_Assets)
    {
        // An asset added under a second name shares the first name's preload range instead of
        // being walked again.
        auto found = infos.find(named.asset);
        if (found == infos.end())
        {
            AssetInfo info;
            info.asset = PPtr<Object>(named.asset);
            // Each asset owns a consecutive run of the preload table. If the first needs 3 objects
            // and the second 2, they get index 0, size 3 and index 3, size 2. A dependency shared
            // by both stands in both runs but is written to the file once.
            info.preloadIndex = static_cast<int32_t>(bundle->m_PreloadTable.size());
            for (Object* dependency : CollectDependencies(*named.asset))
            {
                bundle->m_PreloadTable.push_back(PPtr<Object>(dependency));
                addObject(dependency);
            }
            info.preloadSize = static_cast<int32_t>(bundle->m_PreloadTable.size()) - info.preloadIndex;
            found = infos.emplace(named.asset, info).first;
        }
        bundle->m_Container.emplace_hint(bundle->m_Container.end(), named.key, found->second);
    }
    if (m_MainAsset != nullptr)
        bundle->m_MainAsset = infos[m_MainAsset];

    // One hash per engine class written, from the first object of that class.
    std::map<int, uint32_t> hashes;
    for (Object* object : objects)
    {
        if (hashes.count(object->GetClassID()) == 0)
            hashes[object->GetClassID()] = ComputeClassSerializationHash(*object);
    }
    // Applied after the computed hashes so that they win; an override for a class with no object
    // in the bundle adds an entry.
    for (const auto& [classID, hash] : m_ClassHashOverrides)
        hashes[classID] = hash;
    // The map hands the pairs over in ascending class ID order, whatever order the objects came
    // in.
    bundle->m_ClassCompatibility.assign(hashes.begin(), hashes.end());

    SerializedFileWriter file;
    file.SetEngineVersion(m_EngineVersion);
    bool added = file.AddObject(bundle, 1);
    // The bundle object has local ID 1, so the objects follow from 2: objects[0] gets 2,
    // objects[1] gets 3. The first failure ends the loop.
    for (size_t i = 0; i < objects.size() && added; ++i)
        added = file.AddObject(objects[i], static_cast<int32_t>(i + 2));
    dynamic_array<uint8_t> contained(kMemTempAlloc);
    const bool fileWritten = added && file.WriteToMemory(contained);
    // Not before the file is written, since the writer was given a pointer to the bundle, and not
    // after the return below, which would leave it alive on failure.
    Object::DestroySingleObject(bundle);
    if (!fileWritten)
        return false;

    WebFileWriter web;
    web.SetHeaderTexts(m_HeaderText1, m_HeaderText2);
    return web.AddFile(m_FileName, contained.data(), contained.size()) && web.WriteToMemory(format, out);
}

bool AssetBundleWriter::WriteToFile(WebFileWriter::Format format, std::string_view path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The bytes are complete before the path is touched, so a bundle that cannot be built leaves
    // an existing file alone.
    if (!WriteToMemory(format, bytes))
        return false;
    std::string error;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
    {
        ORVEL_ERROR("AssetBundleWriter: could not write '%.*s' (%s).", static_cast<int>(path.size()), path.data(),
                    error.c_str());
        return false;
    }
    return true;
}
