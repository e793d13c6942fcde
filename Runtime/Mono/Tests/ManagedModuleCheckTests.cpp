#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/ManagedModuleCheck.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/TestSupport/DamagedModules.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
std::string ReadModule(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadTextFile(path, bytes)) << path;
    return bytes;
}

std::string Refusal(const std::string& bytes)
{
    std::string reason;
    if (CheckManagedModuleStructure(bytes.data(), bytes.size(), reason))
        return "(accepted)";
    EXPECT_FALSE(reason.empty());
    return reason;
}
} // namespace

// The modules the build writes and the runtime's own class library (larger modules, with wide
// heap and table indices) all pass.
TEST(ManagedModuleCheck, AcceptsTheBuiltModulesAndTheClassLibrary)
{
    const std::string paths[] = {
        GetTestManagedModulePath("OrvelEngine.dll"),
        GetTestManagedModulePath("OrvelGame.dll"),
        GetTestManagedModulePath("OrvelMonoTests.dll"),
        JoinPath(kDefaultRuntimeClassLibraryFolder, "mscorlib.dll"),
        JoinPath(kDefaultRuntimeClassLibraryFolder, "System.dll"),
        JoinPath(kDefaultRuntimeClassLibraryFolder, "System.Core.dll"),
    };
    for (const std::string& path : paths)
    {
        const std::string bytes = ReadModule(path);
        std::string reason;
        EXPECT_TRUE(CheckManagedModuleStructure(bytes.data(), bytes.size(), reason)) << path << ": " << reason;
    }
}

// Copies of the game's module with one field changed, each refused with the fault named.
TEST(ManagedModuleCheck, RefusesDamagedCopiesOfABuiltModule)
{
    using namespace damaged_modules;
    const std::string built = ReadModule(GetTestManagedModulePath("OrvelGame.dll"));
    ASSERT_EQ(Refusal(built), "(accepted)");
    ASSERT_NE(FirstFieldSignature(built), 0u);
    const uint32_t typeDefRows = Read32(built, RowCountOffset(built, 0x02));
    const uint32_t stringsSize = Read32(built, StreamHeader(built, "#Strings") + 4);
    // A heap cut after its first names, still ending with a terminated string.
    const size_t strings = MetadataRoot(built) + Read32(built, StreamHeader(built, "#Strings"));
    const uint32_t cutStringsSize = static_cast<uint32_t>(built.find('\0', strings + 1) + 1 - strings);

    const struct
    {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"more TypeDef rows than the stream holds", WithRowCount(built, 0x02, typeDefRows + 4000), "runs past the end of the table stream"},
        {"no Field rows for the types' field lists", WithRowCount(built, 0x04, 0), "Field list at row"},
        {"no Module row", WithRowCount(built, 0x00, 0), "the Module table has 0 rows (one is required)"},
        {"a #Strings heap cut short", WithStreamSize(built, "#Strings", cutStringsSize),
         FormatString("is outside the heap (size 0x%x)", cutStringsSize)},
        {"a #Strings heap larger than the metadata", WithStreamSize(built, "#Strings", 0x7FFFFFFF), "runs past the end of the metadata"},
        {"a #Blob heap cut short", WithStreamSize(built, "#Blob", 4), "#Blob heap index"},
        {"a table stream outside the metadata", WithStreamOffset(built, "#~", 0x40000000), "the stream #~ (offset 0x40000000"},
        {"a module name index past the heap", WithModuleNameIndex(built, 0xFFFF),
         "the #Strings heap index 0xffff of row 1 of the Module table is outside the heap (size 0x" +
             FormatString("%x", stringsSize) + ")"},
        {"a field signature of another kind", WithFieldSignatureByte(built, 0, 0x07), "is malformed: "},
        {"a field signature with an unknown type", WithFieldSignatureByte(built, 1, 0x17),
         "is malformed: a signature holds an unknown element type"},
        {"the file cut in half", built.substr(0, built.size() / 2), "runs past the end of the file"},
        {"no module at all", "MZ this is not a module", "does not begin with a DOS header"},
        {"an empty file", "", "the file is empty"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Refusal(c.bytes).find(c.reason), std::string::npos) << c.name << ": " << Refusal(c.bytes);
}
