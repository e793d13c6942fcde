#include "Runtime/Mono/ManagedModuleLoading.h"

#include <cstdint>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/ManagedModuleCheck.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
const char* DescribeImageStatus(MonoImageOpenStatus status)
{
    switch (status)
    {
    case MONO_IMAGE_OK:
        return "no status";
    case MONO_IMAGE_ERROR_ERRNO:
        return "the runtime could not read it";
    case MONO_IMAGE_MISSING_ASSEMBLYREF:
        return "a module it references is missing";
    case MONO_IMAGE_IMAGE_INVALID:
        return "the runtime found it invalid";
    }
    return "the runtime refused it";
}
} // namespace

ScriptingImagePtr LoadManagedModuleFile(const std::string& relativePath, const std::string& absolutePath,
                                        std::string& reason)
{
    reason.clear();
    std::string bytes;
    if (!FileExists(absolutePath) || !ReadTextFile(absolutePath, bytes))
    {
        reason = "the file is missing or cannot be read";
        return nullptr;
    }
    // The runtime takes a 32-bit length; a larger file is no module it could open.
    if (bytes.size() > UINT32_MAX)
        reason = "the file is larger than 4 GiB";
    else
        CheckManagedModuleStructure(bytes.data(), bytes.size(), reason);
    if (!reason.empty())
    {
        PrintToConsole("The module %s is damaged (%s); it is not opened\n", relativePath.c_str(), reason.c_str());
        PrintToConsole("Failed loading assembly %s\n", relativePath.c_str());
        return nullptr;
    }
    // A module the runtime already holds under this name (the engine module, loaded at start-up
    // and asked for again by the scripting manager's reload) is used as it is: opening it again
    // would give the runtime a second copy of its bytes that it keeps to the end of the process
    // beside the first.
    if (MonoImage* loaded = mono_image_loaded(absolutePath.c_str()))
    {
        PrintToConsoleAbout(kConsoleTopicStartup, "Loading %s into Orvel Child Domain\n", absolutePath.c_str());
        return loaded;
    }
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // need_copy: the runtime keeps its own copy of the bytes, so the buffer goes when this returns.
    MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0,
                                                           absolutePath.c_str());
    if (image == nullptr || status != MONO_IMAGE_OK)
    {
        reason = FormatString("the runtime cannot open it as a module: %s", DescribeImageStatus(status));
        if (image != nullptr)
            mono_image_close(image);
        PrintToConsole("Failed loading assembly %s\n", relativePath.c_str());
        return nullptr;
    }
    PrintToConsoleAbout(kConsoleTopicStartup, "Loading %s into Orvel Child Domain\n", absolutePath.c_str());
    MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, 0);
    // The assembly holds its own reference of the image; ours goes either way.
    mono_image_close(image);
    if (assembly == nullptr)
    {
        reason = FormatString("the runtime cannot load it as an assembly: %s", DescribeImageStatus(status));
        PrintToConsole("Failed loading assembly '%s'\n", relativePath.c_str());
        return nullptr;
    }
    return mono_assembly_get_image(assembly);
}
