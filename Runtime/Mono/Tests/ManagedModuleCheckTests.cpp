/*
 * Module bytes are run through CheckManagedModuleStructure, which either accepts them or gives a
 * reason for refusing. One test expects whole files to pass; the other takes a single built
 * module, confirms that it passes, reads its real row counts, flags and heap sizes, and makes
 * altered copies from them. Refusal turns each outcome into text, so a case is a search for a
 * piece of the expected message. The assertions ahead of the case table must stay there, because
 * the cases rely on the rows and code tokens they look for.
 */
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
// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
// failed read is recorded, and the test goes on with whatever bytes holds.
std::string ReadModule(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadTextFile(path, bytes)) << path;
    return bytes;
}

// Gives the reason for a refusal, or the marker "(accepted)". A damaged copy that gets through
// therefore fails the search for its reason, and the marker shows up in the failure text.
std::string Refusal(const std::string& bytes)
{
    std::string reason;
    if (CheckManagedModuleStructure(bytes.data(), bytes.size(), reason))
        return "(accepted)";
    // A refusal without a reason is a failure in its own right, whichever case is running.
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
        // A file that could not be read arrives here as an empty string if nothing was read, and
        // is then refused too, so one missing module can show two failures.
        EXPECT_TRUE(CheckManagedModuleStructure(bytes.data(), bytes.size(), reason)) << path << ": " << reason;
    }
}

// Copies of the game's module with one field changed, each refused with the fault named.
TEST(ManagedModuleCheck, RefusesDamagedCopiesOfABuiltModule)
{
    using namespace damaged_modules;
    const std::string built = ReadModule(GetTestManagedModulePath("OrvelGame.dll"));
    // The undamaged module has to pass first. Otherwise a copy could be refused for something that
    // was already in the original.
    ASSERT_EQ(Refusal(built), "(accepted)");
    ASSERT_NE(FirstFieldSignature(built), 0u);
    // The same pairs of values are passed to WithCodeToken in the cases below, so a built module
    // without such a token stops the test here.
    ASSERT_NE(CodeTokenOffset(built, 0x72, 0x70), 0u);
    ASSERT_NE(CodeTokenOffset(built, 0x28, 0x0A), 0u);
    ASSERT_NE(SmallModuleRow(built, 0x2A, 1), 0u);
    // The first generic parameter that a method owns, handed to a type with the table kept sorted.
    const uint32_t methodParam = FirstMethodGenericParamRow(built);
    ASSERT_NE(methodParam, 0u) << "a generic parameter of a method";
    const uint16_t typeOwner = TypeOwnerAfterPrevious(built, methodParam);
    const uint32_t typeDefRows = Read32(built, RowCountOffset(built, 0x02));
    // Real counts keep the cases just past the end of a table whatever the module's size. With 50
    // TypeRef rows, the case asks for row 51, encoded as (51 << 2) | 1 = 205, and expects the
    // message to name row 51 and 50 rows.
    const uint32_t typeRefRows = Read32(built, RowCountOffset(built, 0x01));
    // The first field and method as built: access kept, so that only the damage is at fault.
    const uint16_t fieldFlags = FieldFlags(built, 1);
    const uint16_t methodFlags = MethodFlags(built, 1);
    // The mask joins the bits 0x8000, 0x0100 and 0x0040, which the cases below switch on. If one
    // were set already, switching it on would damage nothing.
    ASSERT_EQ(fieldFlags & 0x8140, 0) << "the first field is no constant and has no field data";
    ASSERT_NE(methodFlags & 0x7, 0x7);
    // A stream header holds the offset first and the size four bytes later. The offset counts from
    // the metadata root, hence the addition for strings below.
    const uint32_t stringsSize = Read32(built, StreamHeader(built, "#Strings") + 4);
    // A heap cut after its first names, still ending with a terminated string.
    const size_t strings = MetadataRoot(built) + Read32(built, StreamHeader(built, "#Strings"));
    // The search starts at strings + 1 to step over the empty string that opens the heap. If the
    // heap starts at 1000 and an eight-letter name fills 1001 to 1008, the terminator is at 1009
    // and the size is 1009 + 1 - 1000 = 10.
    const uint32_t cutStringsSize = static_cast<uint32_t>(built.find('\0', strings + 1) + 1 - strings);

    // Base types are given as a row shifted left by two with the table in the low two bits: 0 for
    // TypeDef, 1 for TypeRef, 2 for TypeSpec. So 2 means row 0 of TypeSpec, 2 << 2 = 8 means row 2
    // of TypeDef, and (1 << 2) | 3 = 7 carries the unknown tag 3.
    const struct
    {
        const char* name;
        // A whole altered copy of the module; built itself is const. Where a fault needs two
        // changes, the calls are nested, each working on the copy made by the inner one.
        std::string bytes;
        // A piece of the message, not all of it. It must not be empty, because an empty piece is
        // found in any text, even in "(accepted)".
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
        // Coded indices name a row from 1; 0 means none only where a column may be empty.
        {"a base type at TypeSpec row 0", WithTypeDefExtends(built, 2, 2),
         "the TypeDefOrRef index of row 2 of the TypeDef table names row 0 of the TypeSpec table"},
        {"a base type past the TypeRef rows", WithTypeDefExtends(built, 2, ((typeRefRows + 1) << 2) | 1),
         FormatString("points at row %u of the TypeRef table, which has %u rows", typeRefRows + 1, typeRefRows)},
        {"a base type in an unknown table", WithTypeDefExtends(built, 2, (1 << 2) | 3), "has the unknown tag 3"},
        {"a class that is its own base type", WithTypeDefExtends(built, 2, 2 << 2),
         "row 2 of the TypeDef table is its own base type through the TypeDef table"},
        {"two classes each the other's base type", WithTypeDefExtends(WithTypeDefExtends(built, 2, 3 << 2), 3, 2 << 2),
         "is its own base type through the TypeDef table"},
        {"a class whose base type is an interface",
         WithTypeDefExtends(WithTypeDefFlags(built, 3, TypeDefFlags(built, 3) | 0xA0), 2, 3 << 2),
         "row 2 of the TypeDef table has the interface at row 3 of the TypeDef table as its base type"},
        // Flags against the rows they imply, and combinations without a meaning.
        {"a field of every flag", WithFieldFlags(built, 1, 0xFFFF),
         "row 1 of the Field table has the flags 0xffff: field access 7 is not defined"},
        {"a field with a default value and field data", WithFieldFlags(built, 1, fieldFlags | 0x8100),
         "a default value and field data at once"},
        {"a field with a default value of no Constant row", WithFieldFlags(built, 1, fieldFlags | 0x8000),
         "a default value, but no row of the Constant table names the field"},
        {"a field with field data of no FieldRVA row", WithFieldFlags(built, 1, fieldFlags | 0x0100),
         "field data, but no row of the FieldRVA table names the field"},
        {"a literal that is not static", WithFieldFlags(built, 1, (fieldFlags | 0x8040) & ~0x10), "a literal that is not static"},
        {"a method of access 7", WithMethodFlags(built, 1, methodFlags | 0x7), "member access 7 is not defined"},
        {"a P/Invoke method of no ImplMap row", WithMethodFlags(built, 1, methodFlags | 0x2000),
         "a P/Invoke mapping, but no row of the ImplMap table names the method"},
        {"an abstract method that is not virtual", WithMethodFlags(built, 1, (methodFlags | 0x0400) & ~0x40),
         "an abstract method that is not virtual"},
        {"a static virtual method", WithMethodFlags(built, 1, methodFlags | 0x0050), "a static method marked final, virtual"},
        // The code's tokens: the JIT reads the string or row they name without a bounds check.
        {"a #US heap of no bytes", WithStreamSize(built, "#US", 0), "names no entry of the #US heap (size 0x0)"},
        {"a string load past the #US heap", WithCodeToken(built, 0x72, 0x70, 0x70FFFFF0), "the string token 0x70fffff0 at IL_"},
        {"a call of a MemberRef row past the table", WithCodeToken(built, 0x28, 0x0A, 0x0A00FFFF),
         "names row 65535 of the MemberRef table, which has "},
        {"a call into an unknown table", WithCodeToken(built, 0x28, 0x0A, 0x3F000001), "names row 1 of the unknown table 0x3f"},
        // A generic method's parameters are looked up by the count its signature gives.
        {"a generic method's parameter given to a type", WithGenericParamOwner(built, methodParam, typeOwner),
         "generic parameters in its signature and 0 rows of the GenericParam table"},
        {"a generic parameter numbered from 1", WithGenericParamNumber(built, 1, 1),
         "row 1 of the GenericParam table is generic parameter 1 of its owner, where 0 comes next"},
        {"the file cut in half", built.substr(0, built.size() / 2), "runs past the end of the file"},
        {"no module at all", "MZ this is not a module", "does not begin with a DOS header"},
        {"an empty file", "", "the file is empty"},
    };
    // EXPECT lets the remaining cases run after a failure. The second Refusal call is evaluated
    // only when the check fails, to show the message that came instead.
    for (const auto& c : cases)
        EXPECT_NE(Refusal(c.bytes).find(c.reason), std::string::npos) << c.name << ": " << Refusal(c.bytes);
}
