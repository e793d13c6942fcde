#pragma once
// Companion resource files of a serialized file: large arrays can keep their bytes in one of them
// instead of inline. They lie beside the serialized file, named by its path plus "." and a suffix:
// index 0 "resG", 1 "res", 2 "resS" (the streamed one).
//
// A loaded image holds the whole file in memory (Resource label, 16-byte aligned); a streamed image
// holds only its path, and its bytes are read later by whoever streams them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum ResourceImageIndex : int
{
    kResourceImageGPU = 0,      // "resG"
    kResourceImageDefault = 1,  // "res"
    kResourceImageStreamed = 2, // "resS"
    kResourceImageCount = 3,
};

// The suffix of image index 0..2 ("resG", "res", "resS"); null for any other index.
const char* GetResourceImageSuffix(int index);
// serializedFilePath + "." + suffix; empty (reported) for an index outside 0..2.
std::string GetResourceImagePath(std::string_view serializedFilePath, int index);

// Where the bytes of a streamed array lie in the streamed image.
struct StreamedResourceInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string path;
};

class ResourceImage
{
public:
    // streamed: keeps the path only. Otherwise reads the whole file; a file that cannot be opened
    // is reported by the file layer and gives an empty image, and one that yields fewer bytes than
    // its length reports "Resource image couldn't be loaded completely" and keeps what arrived.
    ResourceImage(std::string_view path, bool streamed);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    // Bytes held in memory (0 for a streamed image).
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }
    bool IsStreamed() const { return m_Streamed; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    std::string m_Path;
    bool m_Streamed;
};
