/*
 * Maps image indices to companion file paths and loads one such file whole into aligned memory,
 * which the image owns and frees. A streamed image, a failed open and an empty file all leave the
 * data null and the size 0.
 */
#include "Runtime/Serialization/Transfer/ResourceImage.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Indexed by ResourceImageIndex, so the order must follow the enum.
constexpr const char* s_Suffixes[kResourceImageCount] = {"resG", "res", "resS"};
constexpr int kImageAlignment = 16;
}

const char* GetResourceImageSuffix(int index)
{
    return index >= 0 && index < kResourceImageCount ? s_Suffixes[index] : nullptr;
}

std::string GetResourceImagePath(std::string_view serializedFilePath, int index)
{
    const char* suffix = GetResourceImageSuffix(index);
    if (suffix == nullptr)
    {
        ORVEL_ERROR("GetResourceImagePath: resource image index %d is not 0, 1 or 2", index);
        return std::string();
    }
    std::string path(serializedFilePath);
    path += '.';
    path += suffix;
    return path;
}

ResourceImage::ResourceImage(std::string_view path, bool streamed) : m_Path(path), m_Streamed(streamed)
{
    if (streamed)
        return;
    File file;
    if (!file.Open(m_Path, kReadPermission))
        return;
    const int64_t length = file.GetLength();
    if (length <= 0)
        return;
    const size_t size = static_cast<size_t>(length);
    m_Data = static_cast<uint8_t*>(ORVEL_MALLOC_ALIGNED(kMemResource, size, kImageAlignment));
    // The size is what arrived, not the file's length, so GetSize does not cover bytes that were
    // not read.
    m_Size = file.Read(0, m_Data, size);
    if (m_Size < size)
        ORVEL_ERROR("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        ORVEL_FREE(kMemResource, m_Data);
}
