// Fuzzes the managed module check. The input's first byte picks the form: raw bytes of a module
// (even), or edits to the game module as built (odd): each three bytes that follow write a byte
// (the third) at an offset (the first two) into the module's metadata, where its tables, heaps and
// signatures lie. The check must stay inside the bytes whatever they say; a module it accepts,
// the runtime opens, loads and sets up every type of (parent, field layout, methods and their
// signatures) without reaching one of its own assertions, which abort the process.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Fuzz/MonoFuzzSupport.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/ManagedModuleCheck.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/TestSupport/DamagedModules.h"

#include <mono/metadata/tokentype.h>

namespace
{
const std::string& BuiltModule()
{
    static const std::string s_Module = [] {
        std::ifstream in(JoinPath(ORVEL_FUZZ_MANAGED_FOLDER, "OrvelGame.dll"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return s_Module;
}

void StartOnce()
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        FuzzCheck(InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_FUZZ_MANAGED_FOLDER), kDefaultRuntimeConfigFolder));
        // The built module holds the assembly's name: a damaged copy is opened as an image only, its
        // references resolved against the modules already loaded.
        FuzzCheck(mono_domain_assembly_open(mono_domain_get(), JoinPath(ORVEL_FUZZ_MANAGED_FOLDER, "OrvelGame.dll").c_str()) !=
                  nullptr);
        FuzzCheck(!BuiltModule().empty());
        return true;
    }();
    (void)s_Started;
}

// What the player's start-up asks of a module's types (each found by its name, as the script
// manager finds them). Their static storage is left alone: the domain would keep it, and so the
// classes, after the image is closed.
void SetUpEveryType(MonoImage* image)
{
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const int rows = mono_table_info_get_rows(types);
    for (int row = 2; row <= rows; ++row)
    {
        uint32_t cols[MONO_TYPEDEF_SIZE];
        mono_metadata_decode_row(types, row - 1, cols, MONO_TYPEDEF_SIZE);
        MonoClass* klass = mono_class_from_name(image, mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAMESPACE]),
                                                mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAME]));
        if (klass == nullptr)
            continue;
        mono_class_init(klass);
        (void)mono_class_get_parent(klass);
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
            (void)mono_field_get_type(field);
        iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            (void)mono_method_signature(method);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size == 0)
        return 0;
    std::string bytes;
    if ((data[0] & 1) == 0)
    {
        bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    else
    {
        bytes = BuiltModule();
        const size_t root = damaged_modules::MetadataRoot(bytes);
        const size_t span = bytes.size() - root;
        for (size_t at = 1; at + 3 <= size; at += 3)
            bytes[root + (static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8)) % span] =
                static_cast<char>(data[at + 2]);
    }
    std::string reason;
    const bool accepted = CheckManagedModuleStructure(bytes.data(), bytes.size(), reason);
    FuzzCheck(accepted == reason.empty());
    if (!accepted)
        return 0;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image =
        mono_image_open_from_data_with_name(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0, "fuzzed/OrvelGame.dll");
    if (image == nullptr)
        return 0;
    // Loaded as the player loads a module: its references then resolve against the modules the
    // runtime holds (an assembly of the built module's name is the one loaded at start). The
    // runtime keeps part of what it loads for each copy and cannot unload an assembly of its root
    // domain (closing one leaves it named in the domain): memory grows with the run, to about
    // 1.5 GB in 10 minutes.
    if (status == MONO_IMAGE_OK && mono_assembly_load_from_full(image, "fuzzed/OrvelGame.dll", &status, 0) != nullptr)
        SetUpEveryType(image);
    mono_image_close(image);
    return 0;
}
