// orvel-datamap FILE[@OFFSET]...: where every stored field of every object of serialized files lies.
//
// For each file (a serialized file on its own, or one inside a larger file at OFFSET, as the
// contained files of a plain bundle) it opens the file as the player does, and for each row of the
// object table produces an object of the row's class, builds its type tree and walks that tree over
// the object's stored bytes, as the read pass would consume them: fixed-size values, array counts
// followed by their elements, and the alignment after the fields that have one. The class's tree
// describes a fresh object; a class whose layout depends on what it holds (a script behaviour's
// fields, data in a resource image) can describe fewer or other bytes than the row holds, so when
// the fresh object's walk does not end exactly at the row's end the object is read from the file
// and its tree built again. What is printed, one tab-separated line each, positions counting from
// the start of FILE:
//   file    PATH OFFSET ROWS
//   object  LOCALID CLASSID CLASSNAME START SIZE exact|prefix|unmapped
//   field   LOCALID AT SIZE TYPE PATH value|count|elements ELEMENTSIZE
// "exact": the walk consumed the row's bytes exactly. "prefix": it ended early without a fault, so
// the fields printed lie where they are said to, and the bytes after them are the class's own.
// "unmapped": the walk ran out of the row or met a count it could not follow; no fields then.
// Of an array only the count, and of its elements the first and the last are printed (all of them
// are walked); an array of fixed-size values is one "elements" line for its whole range.
//
// Exit status 0 when every file opened; 1 when one did not (reported), 2 for a bad command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/EngineObjects.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerInitialize.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
struct FieldLine
{
    size_t at = 0;
    size_t size = 0;
    std::string type;
    std::string path;
    const char* kind = "value";
    size_t elementSize = 0;
};

// Walks one object's bytes along its tree. Positions are relative to the object's start, as the
// read pass's alignment is.
class TreeWalker
{
public:
    TreeWalker(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    // False when the tree asked for bytes the object does not have, or for a count it cannot follow.
    bool Walk(const TypeTree& root)
    {
        m_Position = 0;
        m_Fields.clear();
        m_Failed = false;
        WalkNode(root, root.m_FieldName.c_str(), true);
        return !m_Failed;
    }
    size_t GetPosition() const { return m_Position; }
    const std::vector<FieldLine>& GetFields() const { return m_Fields; }

private:
    static bool HasAlignedChild(const TypeTree& node) { return (node.m_MetaFlags & kMetaChildAligned) != 0; }

    void Record(size_t at, size_t size, const TypeTree& node, const std::string& path, const char* kind,
                size_t elementSize = 0)
    {
        FieldLine line;
        line.at = at;
        line.size = size;
        line.type = node.m_TypeName.c_str();
        line.path = path;
        line.kind = kind;
        line.elementSize = elementSize;
        m_Fields.push_back(std::move(line));
    }

    bool Take(size_t count)
    {
        if (m_Failed || count > m_Size - m_Position)
        {
            m_Failed = true;
            return false;
        }
        m_Position += count;
        return true;
    }

    void WalkNode(const TypeTree& node, const std::string& path, bool record)
    {
        if (m_Failed)
            return;
        if (node.m_IsArray != 0)
            WalkArray(node, path, record);
        else if (node.m_Children.empty())
        {
            if (node.m_ByteSize <= 0)
            {
                m_Failed = true;
                return;
            }
            const size_t at = m_Position;
            if (Take(static_cast<size_t>(node.m_ByteSize)) && record)
                Record(at, static_cast<size_t>(node.m_ByteSize), node, path, "value");
        }
        else
        {
            for (const TypeTree& child : node.m_Children)
                WalkNode(child, path + "." + child.m_FieldName.c_str(), record);
        }
        if (!m_Failed && (node.m_MetaFlags & kMetaAlignAfter) != 0)
        {
            const size_t aligned = (m_Position + 3) & ~size_t(3);
            // Alignment past the end of the row is what the read pass does too (it reads nothing).
            m_Position = aligned <= m_Size ? aligned : m_Size;
        }
    }

    void WalkArray(const TypeTree& node, const std::string& path, bool record)
    {
        if (node.m_Children.size() != 2)
        {
            m_Failed = true;
            return;
        }
        const TypeTree& sizeNode = node.m_Children.front();
        const TypeTree& element = node.m_Children.back();
        const size_t countAt = m_Position;
        if (!Take(4))
            return;
        int32_t count = 0;
        std::memcpy(&count, m_Bytes + countAt, 4);
        if (record)
            Record(countAt, 4, sizeNode, path + ".size", "count");
        if (count < 0 || static_cast<size_t>(count) > m_Size - m_Position)
        {
            m_Failed = true;
            return;
        }
        const std::string elementPath = path + "." + element.m_FieldName.c_str();
        if (element.m_Children.empty() && element.m_IsArray == 0 && element.m_ByteSize > 0)
        {
            const size_t at = m_Position;
            const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(element.m_ByteSize);
            if (Take(bytes) && record && count > 0)
                Record(at, bytes, element, elementPath, "elements", static_cast<size_t>(element.m_ByteSize));
            return;
        }
        if (element.m_ByteSize > 0 && !HasAlignedChild(element) && (element.m_MetaFlags & kMetaAlignAfter) == 0 &&
            count > 2)
        {
            // Fixed-size records: the first and the last walked, the ones between skipped whole.
            WalkNode(element, elementPath + "[0]", record);
            if (!Take(static_cast<size_t>(count - 2) * static_cast<size_t>(element.m_ByteSize)))
                return;
            WalkNode(element, elementPath + "[" + std::to_string(count - 1) + "]", record);
            return;
        }
        for (int32_t i = 0; i < count && !m_Failed; ++i)
            WalkNode(element, elementPath + "[" + std::to_string(i) + "]", record && (i == 0 || i == count - 1));
    }

    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;
    std::vector<FieldLine> m_Fields;
};

enum class WalkResult
{
    kExact,
    kPrefix,
    kUnmapped,
};

WalkResult WalkObject(Object& object, const uint8_t* bytes, size_t size, std::vector<FieldLine>& fields)
{
    TypeTree tree;
    BuildTypeTree(object, tree, 0);
    TreeWalker walker(bytes, size);
    if (!walker.Walk(tree))
        return WalkResult::kUnmapped;
    fields = walker.GetFields();
    return walker.GetPosition() == size ? WalkResult::kExact : WalkResult::kPrefix;
}

const char* ResultName(WalkResult result)
{
    switch (result)
    {
    case WalkResult::kExact: return "exact";
    case WalkResult::kPrefix: return "prefix";
    default: return "unmapped";
    }
}

bool MapFile(const std::string& path, uint32_t readOffset)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        ORVEL_ERROR("orvel-datamap: '%s' cannot be opened", path.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SerializedFile file;
    if (!file.OpenFromFile(path, nullptr, 7168, 2, 0, readOffset))
    {
        ORVEL_ERROR("orvel-datamap: '%s' (at %u) does not open as a serialized file", path.c_str(), readOffset);
        return false;
    }
    const SerializedFile::ObjectTable& table = file.GetObjectTable();
    std::printf("file\t%s\t%u\t%zu\n", path.c_str(), readOffset, table.size());
    for (const SerializedFile::ObjectTableRow& row : table)
    {
        const size_t start = size_t(readOffset) + size_t(row.entry.byteStart);
        const size_t size = static_cast<size_t>(row.entry.byteSize);
        const int classID = row.entry.classID;
        const char* className = Object::ClassIDToString(classID);
        WalkResult result = WalkResult::kUnmapped;
        std::vector<FieldLine> fields;
        if (row.entry.isDestroyed == 0 && start + size <= bytes.size())
        {
            const auto* objectBytes = reinterpret_cast<const uint8_t*>(bytes.data()) + start;
            if (Object* fresh = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread))
            {
                result = WalkObject(*fresh, objectBytes, size, fields);
                Object::DestroySingleObject(fresh);
            }
            if (result != WalkResult::kExact)
            {
                // The stored object's own tree: what it holds may add fields the fresh one lacks.
                Object* read = nullptr;
                file.ReadObject(row.localID, 0, kCreationModeMainThread, false, nullptr, nullptr, read);
                if (read != nullptr)
                {
                    std::vector<FieldLine> readFields;
                    const WalkResult again = WalkObject(*read, objectBytes, size, readFields);
                    if (again == WalkResult::kExact || result == WalkResult::kUnmapped)
                    {
                        result = again;
                        fields.swap(readFields);
                    }
                    Object::DestroySingleObject(read);
                }
            }
        }
        std::printf("object\t%d\t%d\t%s\t%zu\t%zu\t%s\n", row.localID, classID, className != nullptr ? className : "",
                    start, size, ResultName(result));
        for (const FieldLine& field : fields)
            std::printf("field\t%d\t%zu\t%zu\t%s\t%s\t%s\t%zu\n", row.localID, start + field.at, field.size,
                        field.type.c_str(), field.path.c_str(), field.kind, field.elementSize);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
    {
        std::fprintf(argc < 2 ? stderr : stdout,
                     "usage: orvel-datamap FILE[@OFFSET]...\n"
                     "  prints where every stored field of the objects of serialized files lies\n");
        return argc < 2 ? 2 : 0;
    }
    InitializeRuntime();
    StartEngineObjects();
    bool allOpened = true;
    for (int i = 1; i < argc; ++i)
    {
        std::string path = argv[i];
        uint32_t offset = 0;
        const size_t at = path.rfind('@');
        if (at != std::string::npos)
        {
            char* end = nullptr;
            const unsigned long parsed = std::strtoul(path.c_str() + at + 1, &end, 10);
            if (end != nullptr && *end == '\0' && at + 1 < path.size() && parsed <= UINT32_MAX)
            {
                offset = static_cast<uint32_t>(parsed);
                path.resize(at);
            }
        }
        allOpened &= MapFile(path, offset);
    }
    std::fflush(stdout);
    StopEngineObjects();
    return allOpened ? 0 : 1;
}
