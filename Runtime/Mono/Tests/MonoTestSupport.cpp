/*
 * Turns a module's path into an image in the root domain, by reading the file's bytes and handing
 * them to the runtime, and finds classes in such images. LoadTestModule does the work and keeps a
 * process-wide table of what it has loaded; the engine loader and the class lookup for the test
 * module go through it. A failed load travels on as null, through the class lookup too. The
 * runtime must be running before the first load.
 */
#include "Runtime/Mono/Tests/MonoTestSupport.h"

#include <map>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/MonoIncludes.h"

const char* GetTestManagedFolder() { return ORVEL_TEST_MANAGED_FOLDER; }

std::string GetTestManagedModulePath(const char* fileName) { return JoinPath(GetTestManagedFolder(), fileName); }

ScriptingImagePtr LoadTestModule(const char* path)
{
    // Keyed by the full path, so a bare file name and the absolute path it joins to share one
    // entry. Failures are not entered: a later call for the same path reads the file again.
    static std::map<std::string, MonoImage*> loaded;
    const std::string fullPath = path[0] == '/' ? std::string(path) : GetTestManagedModulePath(path);
    auto found = loaded.find(fullPath);
    if (found != loaded.end())
        return found->second;

    std::string bytes;
    if (!ReadTextFile(fullPath, bytes))
    {
        ORVEL_ERROR("Test module '%s' could not be read", fullPath.c_str());
        return nullptr;
    }
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // need_copy: the runtime keeps its own copy of the bytes.
    MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0,
                                                           fullPath.c_str());
    if (image == nullptr || status != MONO_IMAGE_OK)
    {
        ORVEL_ERROR("Test module '%s' is not a valid module", fullPath.c_str());
        return nullptr;
    }
    MonoAssembly* assembly = mono_assembly_load_from_full(image, fullPath.c_str(), &status, 0);
    if (assembly == nullptr)
    {
        mono_image_close(image);
        ORVEL_ERROR("Test module '%s' could not be loaded", fullPath.c_str());
        return nullptr;
    }
    // The assembly holds its own reference of the image.
    mono_image_close(image);
    // Asked of the assembly, whose reference keeps the image alive now that the one opened here is
    // closed.
    MonoImage* assemblyImage = mono_assembly_get_image(assembly);
    loaded[fullPath] = assemblyImage;
    return assemblyImage;
}

ScriptingImagePtr LoadEngineModuleForTests() { return LoadTestModule("OrvelEngine.dll"); }

ScriptingClass* GetTestClass(ScriptingImagePtr image, const char* nameSpace, const char* className)
{
    return image != nullptr ? FromMonoClass(mono_class_from_name(image, nameSpace, className)) : nullptr;
}

ScriptingClass* GetMonoTestsClass(const char* className)
{
    return GetTestClass(LoadTestModule("OrvelMonoTests.dll"), "OrvelMonoTests", className);
}
