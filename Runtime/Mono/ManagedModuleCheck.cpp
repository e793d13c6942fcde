/*
 * Checks the bytes of a managed module for a runtime that parses them without bounds checks.
 * ModuleChecker::Check runs its stages in a fixed order, because each relies on what the one
 * before has established: sections, then heaps, then table layouts, then the cells of the rows.
 * CheckRows sends each cell through CheckCell, which hands signature blobs to a SignatureReader
 * and method RVAs to CheckMethodBody and CheckCode. The last three stages compare rows with each
 * other and follow indices without testing them again. The first failure stores a reason and ends
 * the run, and CheckManagedModuleStructure passes that text to its caller.
 */
#include "Runtime/Mono/ManagedModuleCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MetadataCompressedNumber.h"

namespace
{
// --- The metadata schema -----------------------------------------------------------------------
// Tables 0x00 to 0x2C, the ones a module can hold; each column is read as the runtime reads it.

enum ColumnKind : uint8_t
{
    kFixed2,  // a 16-bit value (or two bytes)
    kFixed4,  // a 32-bit value
    kString,  // an index into #Strings
    kGuid,    // an index into #GUID (1-based, 0 for none)
    kBlob,    // an index into #Blob
    kIndex,   // a row of the table `target`, never 0 (the runtime reads row index - 1)
    kList,    // the first row of a run in the table `target`, 1 to rows + 1, never decreasing
    kCoded,   // a coded index of the kind `target`: a row from 1, or 0 where the column may be null
    kRva,     // a 32-bit RVA of a method body (MethodDef) or field data (FieldRVA)
};

// The meaning of target depends on kind: a table number for kIndex and kList, a CodedKind for
// kCoded. For the other kinds it is 0 and is not read.
struct Column
{
    ColumnKind kind;
    uint8_t target;
    // A coded index whose value 0 means "none" (a type without a base type, a resource in this
    // file); everywhere else a coded index names a row.
    bool nullable = false;
};

// The enumerators are positions in kCodedIndices, so a kind added or moved here must be added or
// moved there too.
enum CodedKind : uint8_t
{
    kTypeDefOrRef,
    kHasConstant,
    kHasCustomAttribute,
    kHasFieldMarshal,
    kHasDeclSecurity,
    kMemberRefParent,
    kHasSemantics,
    kMethodDefOrRef,
    kMemberForwarded,
    kImplementation,
    kCustomAttributeType,
    kResolutionScope,
    kTypeOrMethodDef,
    kCodedKindCount
};

// Lies above kTableCount, so Rows() reports no rows for it and ColumnSize can take reserved tags
// into its maximum without a special case.
constexpr uint8_t kNoTable = 0xFF;

// A coded index packs a choice of table into its low tagBits and a row number into the bits above.
// The TypeDefOrRef value 0x0D has tag 1 and row 3, so it names row 3 of targets[1], the TypeRef
// table.
struct CodedIndex
{
    const char* name;
    int tagBits;
    // Entries of targets past this count are filled with 0, which would read as the Module table,
    // so a tag must be compared with the count before it is used.
    int targetCount;
    uint8_t targets[24];
};

// ECMA-335 II.24.2.6; kNoTable marks a tag no row may use.
const CodedIndex kCodedIndices[kCodedKindCount] = {
    {"TypeDefOrRef", 2, 3, {0x02, 0x01, 0x1B}},
    {"HasConstant", 2, 3, {0x04, 0x08, 0x17}},
    {"HasCustomAttribute", 5, 22, {0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x00, 0x0E, 0x17, 0x14,
                                   0x11, 0x1A, 0x1B, 0x20, 0x23, 0x26, 0x27, 0x28, 0x2A, 0x2C, 0x2B}},
    {"HasFieldMarshal", 1, 2, {0x04, 0x08}},
    {"HasDeclSecurity", 2, 3, {0x02, 0x06, 0x20}},
    {"MemberRefParent", 3, 5, {0x02, 0x01, 0x1A, 0x06, 0x1B}},
    {"HasSemantics", 1, 2, {0x14, 0x17}},
    {"MethodDefOrRef", 1, 2, {0x06, 0x0A}},
    {"MemberForwarded", 1, 2, {0x04, 0x06}},
    {"Implementation", 2, 3, {0x26, 0x23, 0x27}},
    {"CustomAttributeType", 3, 5, {kNoTable, kNoTable, 0x06, 0x0A, kNoTable}},
    {"ResolutionScope", 2, 4, {0x00, 0x1A, 0x23, 0x01}},
    {"TypeOrMethodDef", 1, 2, {0x02, 0x06}},
};

// One past the last table, 0x2C. It sizes the arrays kept per table, so a table number taken from
// the file has to be compared with it before it is used as an index.
constexpr int kTableCount = 0x2D;

// The position in kTables is the table number, so entries cannot be reordered. The columns stand
// in file order, because CheckTables adds up their sizes to find where each one starts.
struct Table
{
    const char* name;
    int columnCount;
    // Nine is the widest row, that of Assembly and AssemblyRef. m_ColumnOffset and the
    // previousList array in CheckRows have the same bound and must grow with it.
    Column columns[9];
};

// Shorthands for the column kinds, so that each entry of kTables reads as the list of its columns.
constexpr Column F2 {kFixed2, 0};
constexpr Column F4 {kFixed4, 0};
constexpr Column S {kString, 0};
constexpr Column G {kGuid, 0};
constexpr Column B {kBlob, 0};
constexpr Column R {kRva, 0};
constexpr Column I(uint8_t table) { return {kIndex, table}; }
constexpr Column L(uint8_t table) { return {kList, table}; }
constexpr Column C(CodedKind kind) { return {kCoded, static_cast<uint8_t>(kind)}; }
// Like C, but the value 0 is accepted as "none"; in a column made with C a 0 is refused.
constexpr Column CN(CodedKind kind) { return {kCoded, static_cast<uint8_t>(kind), true}; }

// Serves two readers: CheckTables takes the row sizes from it, and CheckCell takes what each value
// may be. With 2-byte heap, list and coded indices, a TypeDef row takes 4 + 2 + 2 + 2 + 2 + 2 = 14
// bytes.
const Table kTables[kTableCount] = {
    {"Module", 5, {F2, S, G, G, G}},
    {"TypeRef", 3, {CN(kResolutionScope), S, S}},
    {"TypeDef", 6, {F4, S, S, CN(kTypeDefOrRef), L(0x04), L(0x06)}},
    {"FieldPtr", 1, {I(0x04)}},
    {"Field", 3, {F2, S, B}},
    {"MethodPtr", 1, {I(0x06)}},
    {"MethodDef", 6, {R, F2, F2, S, B, L(0x08)}},
    {"ParamPtr", 1, {I(0x08)}},
    {"Param", 3, {F2, F2, S}},
    {"InterfaceImpl", 2, {I(0x02), C(kTypeDefOrRef)}},
    {"MemberRef", 3, {C(kMemberRefParent), S, B}},
    {"Constant", 3, {F2, C(kHasConstant), B}},
    {"CustomAttribute", 3, {C(kHasCustomAttribute), C(kCustomAttributeType), B}},
    {"FieldMarshal", 2, {C(kHasFieldMarshal), B}},
    {"DeclSecurity", 3, {F2, C(kHasDeclSecurity), B}},
    {"ClassLayout", 3, {F2, F4, I(0x02)}},
    {"FieldLayout", 2, {F4, I(0x04)}},
    {"StandAloneSig", 1, {B}},
    {"EventMap", 2, {I(0x02), L(0x14)}},
    {"EventPtr", 1, {I(0x14)}},
    {"Event", 3, {F2, S, CN(kTypeDefOrRef)}},
    {"PropertyMap", 2, {I(0x02), L(0x17)}},
    {"PropertyPtr", 1, {I(0x17)}},
    {"Property", 3, {F2, S, B}},
    {"MethodSemantics", 3, {F2, I(0x06), C(kHasSemantics)}},
    {"MethodImpl", 3, {I(0x02), C(kMethodDefOrRef), C(kMethodDefOrRef)}},
    {"ModuleRef", 1, {S}},
    {"TypeSpec", 1, {B}},
    {"ImplMap", 4, {F2, C(kMemberForwarded), S, I(0x1A)}},
    {"FieldRVA", 2, {R, I(0x04)}},
    {"EncLog", 2, {F4, F4}},
    {"EncMap", 1, {F4}},
    {"Assembly", 9, {F4, F2, F2, F2, F2, F4, B, S, S}},
    {"AssemblyProcessor", 1, {F4}},
    {"AssemblyOS", 3, {F4, F4, F4}},
    {"AssemblyRef", 9, {F2, F2, F2, F2, F4, B, S, S, B}},
    {"AssemblyRefProcessor", 2, {F4, I(0x23)}},
    {"AssemblyRefOS", 4, {F4, F4, F4, I(0x23)}},
    {"File", 3, {F4, S, B}},
    {"ExportedType", 5, {F4, F4, S, S, CN(kImplementation)}},
    {"ManifestResource", 4, {F4, F4, S, CN(kImplementation)}},
    {"NestedClass", 2, {I(0x02), I(0x02)}},
    {"GenericParam", 4, {F2, F2, C(kTypeOrMethodDef), S}},
    {"MethodSpec", 2, {C(kMethodDefOrRef), B}},
    {"GenericParamConstraint", 2, {I(0x2A), C(kTypeDefOrRef)}},
};

// Numbers of the tables that the code below names directly; each must equal the position of its
// table in kTables.
constexpr uint8_t kTypeDefTable = 0x02;
constexpr uint8_t kFieldTable = 0x04;
constexpr uint8_t kMethodDefTable = 0x06;
constexpr uint8_t kConstantTable = 0x0B;
constexpr uint8_t kFieldMarshalTable = 0x0D;
constexpr uint8_t kStandAloneSigTable = 0x11;
constexpr uint8_t kImplMapTable = 0x1C;
constexpr uint8_t kFieldRvaTable = 0x1D;
constexpr uint8_t kGenericParamTable = 0x2A;

// Type flags (ECMA-335 II.23.1.15), field flags (II.23.1.5) and method flags (II.23.1.10) whose
// meaning the tables must bear out.
constexpr uint32_t kTypeInterface = 0x00000020;
// The low three bits hold one number, not three flags, so they are masked out and compared as a
// whole.
constexpr uint16_t kAccessMask = 0x0007;
constexpr uint16_t kFieldStatic = 0x0010;
// Fields and methods reuse the same bits for different things: 0x0020 is init-only on a field and
// final on a method. A constant may only be tested against the flags column of its own table.
constexpr uint16_t kFieldInitOnly = 0x0020;
constexpr uint16_t kFieldLiteral = 0x0040;
constexpr uint16_t kFieldHasFieldRva = 0x0100;
constexpr uint16_t kFieldHasFieldMarshal = 0x1000;
constexpr uint16_t kFieldHasDefault = 0x8000;
constexpr uint16_t kMethodStatic = 0x0010;
constexpr uint16_t kMethodFinal = 0x0020;
constexpr uint16_t kMethodVirtual = 0x0040;
constexpr uint16_t kMethodNewSlot = 0x0100;
constexpr uint16_t kMethodAbstract = 0x0400;
constexpr uint16_t kMethodPInvokeImpl = 0x2000;

// --- Reading ------------------------------------------------------------------------------------

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Puts the value together from single bytes, lowest first, so it works at any alignment and on any
// host byte order. The caller must know that four bytes are there. The bytes 42 53 4A 42 give
// 0x424A5342.
uint32_t Read32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Read64(const uint8_t* p) { return static_cast<uint64_t>(Read32(p)) | (static_cast<uint64_t>(Read32(p + 4)) << 32); }

// The three header fields MapRva needs. A section is recorded only after CheckHeaders has found
// its raw data inside the file.
struct Section
{
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// A view into the module's own bytes: it owns nothing, and the buffer given to ModuleChecker must
// outlive it.
struct Heap
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Tells a stream that exists with size 0 from one the module does not have; it also reveals a
    // stream that is listed twice.
    bool present = false;
};


// --- Signatures (ECMA-335 II.23.2) -------------------------------------------------------------
// The runtime parses signatures without bounds and aborts on an element type it does not expect;
// the reader below accepts what the grammar allows, inside the blob, with every type token naming
// an existing row.

class SignatureReader
{
public:
    // rows is the checker's m_Rows, indexed by table number and held by pointer, so it must
    // outlive the reader. A reader serves one blob and moves through it from front to back.
    SignatureReader(const uint8_t* begin, const uint8_t* end, const uint32_t* rows) : m_At(begin), m_End(end), m_Rows(rows) {}

    // Null as long as nothing has failed. Otherwise it points to a string literal, which nobody
    // has to free.
    const char* Fault() const { return m_Fault; }

    // The blob 06 08 passes: 0x06 marks a field, no modifiers follow, and 0x08 is an element type
    // that needs nothing after it.
    bool Field()
    {
        uint8_t kind = 0;
        if (!Byte(kind) || kind != 0x06)
            return Fail("a field signature does not begin with 0x06");
        return CustomModifiers() && Type(0);
    }
    // The low four bits of the first byte are the convention, 0x10 announces a generic count, and
    // 0x80 is refused. The blob 00 01 01 08 reads as convention 0, one parameter, a void return
    // (0x01) and a parameter of element type 0x08.
    bool Method()
    {
        uint8_t convention = 0;
        if (!Byte(convention) || (convention & 0x0F) > 5 || (convention & 0x80) != 0)
            return Fail("a method signature has an unknown calling convention");
        uint32_t count = 0;
        // The generic count is read only to get past it, and the parameter count then overwrites
        // it. CheckGenericParameters compares the number with the GenericParam table later.
        if ((convention & 0x10) != 0 && !Compressed(count))
            return false;
        if (!Compressed(count))
            return false;
        // The return type is not included in count, and it is the one place in this list where a
        // bare void is allowed.
        if (!ReturnOrParameter(true))
            return false;
        // count comes from the blob and may be huge, but each pass either consumes at least one
        // byte or fails, so the loop cannot outlast the blob.
        for (uint32_t i = 0; i < count; ++i)
        {
            // A variable-argument call site marks where the extra arguments begin.
            if (m_At < m_End && *m_At == 0x41 && (convention & 0x0F) == 5)
                ++m_At;
            if (!ReturnOrParameter(false))
                return false;
        }
        return true;
    }
    // A member reference may name a field or a method. 0x06 decides it without doubt, because
    // Method accepts no convention above 5. An empty blob goes to Method, which reports the
    // missing byte.
    bool FieldOrMethod() { return m_At < m_End && *m_At == 0x06 ? Field() : Method(); }
    bool Property()
    {
        uint8_t kind = 0;
        uint32_t count = 0;
        // Clearing bit 0x20, which marks an instance property, lets both 0x08 and 0x28 through.
        if (!Byte(kind) || (kind & ~0x20) != 0x08)
            return Fail("a property signature does not begin with 0x08");
        // The property's own type goes through Type rather than ReturnOrParameter(true), so a
        // property of type void is refused.
        if (!Compressed(count) || !CustomModifiers() || !Type(0))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!ReturnOrParameter(false))
                return false;
        return true;
    }
    // A stand-alone signature is either a list of locals, which starts with 0x07, or the signature
    // of a call site. The blob 07 02 08 0E declares two locals, of element types 0x08 and 0x0E.
    bool LocalsOrMethod()
    {
        if (m_At >= m_End || *m_At != 0x07)
            return Method();
        ++m_At;
        uint32_t count = 0;
        if (!Compressed(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!CustomModifiers())
                return false;
            // 0x45 marks a pinned local. It is stepped over here because Type has no case for it
            // and would report an unknown element type.
            if (m_At < m_End && *m_At == 0x45)
                ++m_At;
            if (!ReturnOrParameter(false))
                return false;
        }
        return true;
    }
    bool TypeSpec() { return Type(0); }
    // The blob 0A 01 0E passes: one type argument, of element type 0x0E.
    bool MethodSpec()
    {
        uint8_t kind = 0;
        uint32_t count = 0;
        if (!Byte(kind) || kind != 0x0A)
            return Fail("a generic method instantiation does not begin with 0x0A");
        // If the count itself could not be read, Compressed has already stored its own fault and
        // Fail keeps that one, so this text appears only for a count of 0.
        if (!Compressed(count) || count == 0)
            return Fail("a generic method instantiation has no type arguments");
        for (uint32_t i = 0; i < count; ++i)
            if (!Type(0))
                return false;
        return true;
    }

private:
    bool Fail(const char* fault)
    {
        // The first fault wins, because it is the one nearest the bad byte. Callers further out
        // may call Fail again with a broader text, which is then ignored.
        if (m_Fault == nullptr)
            m_Fault = fault;
        return false;
    }
    bool Byte(uint8_t& value)
    {
        if (m_At >= m_End)
            return Fail("a signature runs past the end of its blob");
        value = *m_At++;
        return true;
    }
    // Keeps the two ways of failing apart in the report: a number whose form is wrong, and one
    // that the blob's end cuts off.
    bool Compressed(uint32_t& value)
    {
        switch (ReadCompressedNumber(m_At, m_End, value))
        {
        case CompressedNumberRead::kOK: return true;
        case CompressedNumberRead::kMalformed: return Fail("a signature holds a malformed compressed number");
        default: return Fail("a signature runs past the end of its blob");
        }
    }
    // The low two bits choose the table and the rest is the row. The value 0x49 has tag 1 and row
    // 18, so it passes only if the TypeRef table has at least 18 rows.
    bool TypeToken()
    {
        uint32_t value = 0;
        if (!Compressed(value))
            return false;
        // Hides the schema array of the same name in this function. The order is that of the
        // TypeDefOrRef targets, so the tag can be used as the index.
        static constexpr uint8_t kTables[3] = {0x02, 0x01, 0x1B};
        const uint32_t tag = value & 3;
        const uint32_t row = value >> 2;
        // Must come before the row test, since tag 3 would index past the three entries of the
        // array.
        if (tag == 3)
            return Fail("a signature names a type by an unknown kind of token");
        if (row == 0 || row > m_Rows[kTables[tag]])
            return Fail("a signature names a type row that does not exist");
        return true;
    }
    // Consumes a run of 0x1F and 0x20 bytes, each with its type token. An empty run succeeds, so
    // callers can use it wherever modifiers are merely allowed.
    bool CustomModifiers()
    {
        while (m_At < m_End && (*m_At == 0x1F || *m_At == 0x20))
        {
            ++m_At;
            if (!TypeToken())
                return false;
        }
        return true;
    }
    // Adds to Type what holds only at the top of a return or parameter type: leading modifiers, a
    // bare typed reference (0x16), void for a return, and one by-reference mark.
    bool ReturnOrParameter(bool isReturn)
    {
        if (!CustomModifiers())
            return false;
        if (m_At < m_End && (*m_At == 0x16 || (isReturn && *m_At == 0x01)))
        {
            ++m_At;
            return true;
        }
        // Void by reference does not pass: once 0x10 has been stepped over, Type meets 0x01 and
        // refuses it.
        if (m_At < m_End && *m_At == 0x10)
            ++m_At;
        return Type(0);
    }
    bool Type(int depth)
    {
        // A depth of 64 is still read. An element type 0x08 behind 64 array marks (0x1D) passes,
        // and one behind 65 does not.
        if (depth > 64)
            return Fail("a signature nests its types too deeply");
        uint8_t element = 0;
        if (!Byte(element))
            return false;
        uint32_t value = 0;
        switch (element)
        {
        // Element types that are complete in themselves: the primitive types, string, typed
        // reference, the native integers and object.
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x16: case 0x18: case 0x19: case 0x1C:
            return true;
        case 0x0F: // a pointer, to void or a type
            if (!CustomModifiers())
                return false;
            // Void has no case in this switch, so behind a pointer it has to be taken here, before
            // Type would refuse it.
            if (m_At < m_End && *m_At == 0x01)
            {
                ++m_At;
                return true;
            }
            return Type(depth + 1);
        case 0x10: // by reference
            return Type(depth + 1);
        case 0x11:
        case 0x12:
            return TypeToken();
        // A generic parameter of the enclosing type (0x13) or method (0x1E), given by its number.
        // The reader knows row counts but not the owner of the signature, so it reads the number
        // without judging it.
        case 0x13:
        case 0x1E:
            return Compressed(value);
        case 0x14: // a general array: element type, rank, sizes, lower bounds
        {
            uint32_t rank = 0;
            uint32_t count = 0;
            if (!Type(depth + 1) || !Compressed(rank))
                return false;
            if (rank == 0 || rank > 32)
                return Fail("a signature has an array of rank 0 or above 32");
            // Sizes and lower bounds have the same layout, a count and then that many numbers, so
            // one loop reads both. Either list may be shorter than the rank: 14 08 02 00 00 is a
            // two-dimensional array of 0x08 with no sizes and no lower bounds.
            for (int list = 0; list < 2; ++list)
            {
                if (!Compressed(count))
                    return false;
                if (count > rank)
                    return Fail("a signature gives an array more bounds than dimensions");
                for (uint32_t i = 0; i < count; ++i)
                    if (!Compressed(value))
                        return false;
            }
            return true;
        }
        case 0x15: // a generic instance: its class, then its arguments
        {
            // The bytes 15 12 49 01 0E read as a class (0x12) named by token 0x49, with one type
            // argument of element type 0x0E.
            uint8_t kind = 0;
            uint32_t count = 0;
            if (!Byte(kind) || (kind != 0x11 && kind != 0x12))
                return Fail("a generic instance in a signature is neither a class nor a value type");
            if (!TypeToken() || !Compressed(count))
                return false;
            if (count == 0)
                return Fail("a generic instance in a signature has no type arguments");
            for (uint32_t i = 0; i < count; ++i)
                if (!Type(depth + 1))
                    return false;
            return true;
        }
        case 0x1B: // a function pointer
            return Method();
        case 0x1D: // a one-dimensional array
            return CustomModifiers() && Type(depth + 1);
        case 0x1F:
        case 0x20:
            // Type has already consumed the modifier byte, while CustomModifiers expects to find
            // it, so the position goes back by one.
            --m_At;
            return CustomModifiers() && Type(depth + 1);
        default:
            return Fail("a signature holds an unknown element type");
        }
    }

    const uint8_t* m_At;
    const uint8_t* m_End;
    const uint32_t* m_Rows;
    const char* m_Fault = nullptr;
};

// Checks one module, once. The stages append to m_Sections and treat a heap that is already
// present as a duplicate, so a second Check on the same object would fail. The module's bytes are
// borrowed, not copied.
class ModuleChecker
{
public:
    ModuleChecker(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Check();
    const std::string& Reason() const { return m_Reason; }

private:
    // Replaces an earlier reason, which does no harm because callers return as soon as a check
    // gives false. The result is always false, so a failing check can return the call itself.
    bool Fail(std::string reason)
    {
        m_Reason = std::move(reason);
        return false;
    }
    // Subtracts instead of adding, so no large offset or length can wrap around; the first
    // comparison keeps the subtraction from going below zero. With 100 bytes, offset 90 leaves
    // room for 10, and a length of 11 fails.
    bool Within(uint64_t offset, uint64_t length) const { return offset <= m_Size && length <= m_Size - offset; }
    // The file offset of an RVA and the bytes its section holds from there; false outside every
    // section (the runtime's own mapping: the section's raw data, not its virtual size).
    bool MapRva(uint32_t rva, uint32_t& offset, uint32_t& available) const;

    bool CheckHeaders();
    bool CheckMetadataRoot();
    bool CheckTables();
    bool CheckRows();
    bool CheckCell(int table, uint32_t row, int column, uint32_t value, uint32_t previousList);
    // The flags of every field and method against the rows they imply (a constant, field data, a
    // marshalling descriptor, a P/Invoke mapping) and the combinations that have no meaning. Runs
    // after CheckRows: every index it follows is then inside its table.
    bool CheckMemberFlags();
    // The base types of the module's own classes: never an interface of the module, and each chain
    // of them ends (the runtime lays a class out after its base, and one that reaches back to
    // itself has no layout to build on).
    bool CheckBaseTypes();
    // The generic parameters: the table in the order the runtime searches it (by owner, then by
    // number, each owner's numbered from 0 without a gap), and each method owning as many as its
    // signature's generic count says (the runtime looks them up by that count and aborts on one
    // it does not find).
    bool CheckGenericParameters();
    uint32_t Cell(int table, uint32_t row, int column) const;
    bool CheckMethodBody(uint32_t row, uint32_t rva);
    // The instructions of a method's code, each inside the code, and the tokens they carry: a
    // string token names an entry of the #US heap, every other token an existing row. The JIT
    // decodes both without a bounds check and aborts on one that names nothing.
    bool CheckCode(const std::string& where, const uint8_t* code, uint32_t size);
    bool CheckBlobIndex(uint32_t index, const char* where);
    // The signature a blob column holds, read by the grammar of its kind.
    bool CheckSignature(int table, uint32_t row, uint32_t index);

    int ColumnSize(const Column& column) const;
    uint32_t Rows(uint8_t table) const { return table < kTableCount ? m_Rows[table] : 0; }
    std::string RowName(int table, uint32_t row) const
    {
        return FormatString("row %u of the %s table", row, kTables[table].name);
    }

    const uint8_t* m_Data;
    size_t m_Size;
    std::string m_Reason;

    std::vector<Section> m_Sections;
    uint32_t m_MetadataOffset = 0;
    uint32_t m_MetadataSize = 0;
    Heap m_Tables;
    Heap m_Strings;
    Heap m_Blob;
    Heap m_Guid;
    Heap m_UserStrings;

    // Bits that say which heaps are indexed with 4 bytes instead of 2. ColumnSize reads them, so
    // they must be set before any row is measured.
    uint8_t m_HeapSizes = 0;
    // Indexed by table number. A table that the stream does not list keeps 0 rows, so loops over
    // it do nothing and an index into it fails.
    uint32_t m_Rows[kTableCount] = {};
    // Counted from the start of the table stream, not from the start of the file.
    uint32_t m_TableOffset[kTableCount] = {};
    int m_RowSize[kTableCount] = {};
    int m_ColumnOffset[kTableCount][9] = {};
};

// For a section at virtual address 0x2000 with 0x600 raw bytes at file offset 0x200, RVA 0x2050
// gives offset 0x250 and 0x5B0 available bytes. If sections overlap, the first in header order
// wins.
bool ModuleChecker::MapRva(uint32_t rva, uint32_t& offset, uint32_t& available) const
{
    for (const Section& section : m_Sections)
    {
        // The first test protects the unsigned subtraction. Comparing the difference avoids the
        // sum of address and size, which could overflow. A match means that at least one byte is
        // available.
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize)
        {
            offset = section.rawOffset + (rva - section.virtualAddress);
            available = section.rawSize - (rva - section.virtualAddress);
            return true;
        }
    }
    return false;
}

// Follows the file from the DOS header to the PE headers, the section table, the CLI header and
// the metadata. It leaves m_Sections and the metadata's place in the file for the later stages.
bool ModuleChecker::CheckHeaders()
{
    // 0x40 bytes include the four at 0x3C, which hold the offset read next.
    if (m_Size < 0x40 || m_Data[0] != 'M' || m_Data[1] != 'Z')
        return Fail("the file does not begin with a DOS header");
    const uint32_t peOffset = Read32(m_Data + 0x3C);
    // 24 bytes are the 4-byte signature and the 20-byte COFF header, so the reads through coff
    // below stay inside the file.
    if (!Within(peOffset, 24) || std::memcmp(m_Data + peOffset, "PE\0\0", 4) != 0)
        return Fail(FormatString("no PE signature at offset 0x%x", peOffset));
    const uint8_t* coff = m_Data + peOffset + 4;
    const uint16_t sectionCount = Read16(coff + 2);
    const uint16_t optionalSize = Read16(coff + 16);
    const uint64_t optionalOffset = static_cast<uint64_t>(peOffset) + 24;
    // Two bytes are enough to read the magic. The size the header really needs is known only after
    // that and is tested then.
    if (!Within(optionalOffset, optionalSize) || optionalSize < 2)
        return Fail(FormatString("the optional header (size %u) runs past the end of the file", optionalSize));
    const uint8_t* optional = m_Data + optionalOffset;
    const uint16_t magic = Read16(optional);
    // The runtime reads the whole fixed header with its 16 data directories.
    const uint32_t fixedSize = magic == 0x10B ? 224 : magic == 0x20B ? 240 : 0;
    if (fixedSize == 0)
        return Fail(FormatString("the optional header's magic 0x%x is neither PE32 nor PE32+", magic));
    if (optionalSize < fixedSize)
        return Fail(FormatString("the optional header's size %u is smaller than its %u bytes", optionalSize, fixedSize));
    // PE32+ has wider address fields, so its directory count and the directories behind it lie 16
    // bytes further on than in PE32.
    const uint32_t directoryCount = Read32(optional + (magic == 0x10B ? 92 : 108));
    if (directoryCount < 15)
        return Fail(FormatString("the optional header has %u data directories, no CLI header", directoryCount));
    // The CLI header is directory 14, counted from 0, which is why at least 15 are required. At 8
    // bytes each it starts at 96 + 112 = 208 in PE32, inside the 224 bytes already tested.
    const uint8_t* cliDirectory = optional + (magic == 0x10B ? 96 : 112) + 14 * 8;

    // The sections follow the size the header declares, not fixedSize, because a larger optional
    // header is accepted.
    const uint64_t sectionTable = optionalOffset + optionalSize;
    if (sectionCount == 0 || !Within(sectionTable, static_cast<uint64_t>(sectionCount) * 40))
        return Fail(FormatString("the section table (%u sections) runs past the end of the file", sectionCount));
    for (uint16_t i = 0; i < sectionCount; ++i)
    {
        const uint8_t* entry = m_Data + sectionTable + static_cast<uint64_t>(i) * 40;
        // The initializers follow the member order of Section: virtual address, raw size, raw
        // offset.
        Section section {Read32(entry + 12), Read32(entry + 16), Read32(entry + 20)};
        if (!Within(section.rawOffset, section.rawSize))
            return Fail(FormatString("section %u (raw data 0x%x, size 0x%x) runs past the end of the file", i,
                                     section.rawOffset, section.rawSize));
        m_Sections.push_back(section);
    }

    const uint32_t cliRva = Read32(cliDirectory);
    uint32_t cliOffset = 0;
    uint32_t available = 0;
    // The CLI header is 72 bytes long, so this also covers the reads of the metadata directory at
    // offsets 8 and 12.
    if (cliRva == 0 || !MapRva(cliRva, cliOffset, available) || available < 72)
        return Fail(FormatString("the CLI header (RVA 0x%x) is in no section of the file", cliRva));
    const uint8_t* cli = m_Data + cliOffset;
    const uint32_t metadataRva = Read32(cli + 8);
    m_MetadataSize = Read32(cli + 12);
    // 20 bytes are the least a metadata root can have: 16 fixed bytes, an empty version string,
    // and 4 bytes of flags and stream count. With that ensured, the next stage can read its first
    // fields freely.
    if (!MapRva(metadataRva, m_MetadataOffset, available) || m_MetadataSize > available || m_MetadataSize < 20)
        return Fail(FormatString("the metadata (RVA 0x%x, size 0x%x) is not inside a section of the file", metadataRva,
                                 m_MetadataSize));
    return true;
}

// Walks the list of stream headers and points each Heap at the stream of its name. A stream with
// another name is bounds-checked and then ignored.
bool ModuleChecker::CheckMetadataRoot()
{
    const uint8_t* root = m_Data + m_MetadataOffset;
    if (Read32(root) != 0x424A5342)
        return Fail("the metadata does not begin with its signature");
    const uint32_t versionLength = Read32(root + 12);
    if (versionLength > 255 || 16ull + versionLength + 4 > m_MetadataSize)
        return Fail(FormatString("the metadata's version string length %u is out of bounds", versionLength));
    uint64_t at = 16ull + versionLength;
    const uint16_t streamCount = Read16(root + at + 2);
    at += 4;
    for (uint16_t i = 0; i < streamCount; ++i)
    {
        if (at + 8 > m_MetadataSize)
            return Fail(FormatString("stream header %u runs past the end of the metadata", i));
        const uint32_t offset = Read32(root + at);
        const uint32_t size = Read32(root + at + 4);
        at += 8;
        const uint64_t nameStart = at;
        // The scan stops at a zero, at the end of the metadata or after 32 characters, so the test
        // behind it has to find out which of these happened.
        while (at < m_MetadataSize && root[at] != 0 && at - nameStart < 32)
            ++at;
        if (at >= m_MetadataSize || root[at] != 0)
            return Fail(FormatString("the name of stream header %u is not terminated", i));
        const std::string name(reinterpret_cast<const char*>(root + nameStart), at - nameStart);
        // Steps over the terminator and the padding to the next multiple of four, counted from the
        // metadata root. For a name starting at 40, #US ends at 43 and leads to 44, while #Blob
        // ends at 45 and leads to 48.
        at = (at + 4) & ~uint64_t(3);
        // Added in 64 bits, since two 32-bit values from the file could wrap to a small sum.
        if (static_cast<uint64_t>(offset) + size > m_MetadataSize)
            return Fail(FormatString("the stream %s (offset 0x%x, size 0x%x) runs past the end of the metadata (size 0x%x)",
                                     name.c_str(), offset, size, m_MetadataSize));
        // Both #~ and #- name the table stream, so a module that has both is reported as having it
        // twice.
        Heap* heap = name == "#~" || name == "#-" ? &m_Tables
                     : name == "#Strings"          ? &m_Strings
                     : name == "#Blob"             ? &m_Blob
                     : name == "#GUID"             ? &m_Guid
                     : name == "#US"               ? &m_UserStrings
                                                   : nullptr;
        if (heap == nullptr)
            continue;
        if (heap->present)
            return Fail(FormatString("the stream %s appears twice", name.c_str()));
        *heap = Heap {root + offset, size, true};
    }
    if (!m_Tables.present)
        return Fail("the metadata has no table stream");
    // With a zero as the heap's last byte, a string that starts at any index inside the heap also
    // ends inside it. CheckCell therefore only has to compare a string index with the heap's size.
    if (!m_Strings.present || m_Strings.size == 0 || m_Strings.data[m_Strings.size - 1] != 0)
        return Fail("the #Strings heap is missing or does not end with a terminated string");
    return true;
}

// The width of a column depends on m_HeapSizes and on the row counts of the tables it points into,
// so it is meaningful only once CheckTables has read all of them.
int ModuleChecker::ColumnSize(const Column& column) const
{
    switch (column.kind)
    {
    case kFixed2:
        return 2;
    case kFixed4:
    case kRva:
        return 4;
    case kString:
        return (m_HeapSizes & 0x01) != 0 ? 4 : 2;
    case kGuid:
        return (m_HeapSizes & 0x02) != 0 ? 4 : 2;
    case kBlob:
        return (m_HeapSizes & 0x04) != 0 ? 4 : 2;
    case kIndex:
    case kList:
        return Rows(column.target) < 0x10000 ? 2 : 4;
    case kCoded:
    {
        const CodedIndex& coded = kCodedIndices[column.target];
        uint32_t largest = 0;
        for (int i = 0; i < coded.targetCount; ++i)
            largest = std::max(largest, Rows(coded.targets[i]));
        // The tag takes bits away from the row number. With 2 tag bits, 14 remain, so the column
        // stays at 2 bytes while its largest table has fewer than 16384 rows; with the 5 bits of
        // HasCustomAttribute the limit is 2048.
        return largest < (1u << (16 - coded.tagBits)) ? 2 : 4;
    }
    }
    return 4;
}

// Works in two passes. All row counts are read first, because a column may point into a table with
// a higher number and its width depends on that table's size; only then can rows be measured and
// placed.
bool ModuleChecker::CheckTables()
{
    if (m_Tables.size < 24)
        return Fail("the table stream is shorter than its header");
    const uint8_t* tables = m_Tables.data;
    m_HeapSizes = tables[6];
    // Bit n says that table n is present. Only present tables have a row count in the list, so
    // 0x47 (tables 0, 1, 2 and 6) means four counts at offsets 24 to 39, and at advances only for
    // set bits.
    const uint64_t valid = Read64(tables + 8);
    uint64_t at = 24;
    for (int table = 0; table < 64; ++table)
    {
        if ((valid & (uint64_t(1) << table)) == 0)
            continue;
        // Has to come before the count is stored, because m_Rows ends at kTableCount.
        if (table >= kTableCount)
            return Fail(FormatString("the table stream names the unknown table 0x%x", table));
        if (at + 4 > m_Tables.size)
            return Fail("the table stream's row counts run past its end");
        m_Rows[table] = Read32(tables + at);
        at += 4;
        // Tokens hold 24-bit row numbers.
        if (m_Rows[table] >= 0x1000000)
            return Fail(FormatString("the %s table's row count %u is too large", kTables[table].name, m_Rows[table]));
    }
    // This bit announces four more bytes between the row counts and the first row. Without the
    // step, the tables would all be read four bytes too early.
    if ((m_HeapSizes & 0x40) != 0)
        at += 4;
    if (m_Rows[0] != 1)
        return Fail(FormatString("the Module table has %u rows (one is required)", m_Rows[0]));
    if (m_Rows[0x20] > 1)
        return Fail(FormatString("the Assembly table has %u rows (at most one)", m_Rows[0x20]));

    for (int table = 0; table < kTableCount; ++table)
    {
        int rowSize = 0;
        for (int column = 0; column < kTables[table].columnCount; ++column)
        {
            m_ColumnOffset[table][column] = rowSize;
            rowSize += ColumnSize(kTables[table].columns[column]);
        }
        m_RowSize[table] = rowSize;
        // An absent table has length 0 and takes no space, but its row size and offset are still
        // set.
        const uint64_t length = static_cast<uint64_t>(rowSize) * m_Rows[table];
        if (at + length > m_Tables.size)
            return Fail(FormatString("the %s table (%u rows of %d bytes at offset 0x%llx) runs past the end of the "
                                     "table stream (size 0x%x)",
                                     kTables[table].name, m_Rows[table], rowSize, static_cast<unsigned long long>(at),
                                     m_Tables.size));
        // The test above keeps at within the stream's 32-bit size, so the cast loses nothing.
        m_TableOffset[table] = static_cast<uint32_t>(at);
        at += length;
    }
    return true;
}

// The contents of a blob the index check accepted.
void BlobContents(const Heap& heap, uint32_t index, const uint8_t*& begin, const uint8_t*& end)
{
    // Decodes the same three length forms as CheckBlobIndex but without its tests, so the two must
    // be changed together. An index that has not passed there must not come here.
    const uint8_t* p = heap.data + index;
    uint32_t length = 0;
    if ((p[0] & 0x80) == 0)
    {
        length = p[0];
        begin = p + 1;
    }
    else if ((p[0] & 0xC0) == 0x80)
    {
        length = ((p[0] & 0x3Fu) << 8) | p[1];
        begin = p + 2;
    }
    else
    {
        length = ((p[0] & 0x1Fu) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
        begin = p + 4;
    }
    end = begin + length;
}

// Accepts an index only if the length prefix and the bytes it announces lie inside the heap. Index
// 0 gets no exception, so a module with a row that has a blob column needs a #Blob heap.
bool ModuleChecker::CheckBlobIndex(uint32_t index, const char* where)
{
    if (!m_Blob.present || index >= m_Blob.size)
        return Fail(FormatString("the #Blob heap index 0x%x of %s is outside the heap (size 0x%x)", index, where,
                                 m_Blob.size));
    const uint8_t* p = m_Blob.data + index;
    // Tested before the second or fourth byte of a longer length is read. A length that the heap's
    // end cuts off matches no form and is reported as malformed.
    const uint32_t left = m_Blob.size - index;
    uint32_t length = 0;
    uint32_t header = 0;
    if ((p[0] & 0x80) == 0)
    {
        length = p[0];
        header = 1;
    }
    else if ((p[0] & 0xC0) == 0x80 && left >= 2)
    {
        // The six low bits of the first byte are the high part: 81 02 gives 0x100 + 0x02 = 258,
        // with the contents starting two bytes on.
        length = ((p[0] & 0x3Fu) << 8) | p[1];
        header = 2;
    }
    else if ((p[0] & 0xE0) == 0xC0 && left >= 4)
    {
        length = ((p[0] & 0x1Fu) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
        header = 4;
    }
    else
    {
        return Fail(FormatString("the blob at #Blob index 0x%x of %s has a malformed length", index, where));
    }
    if (static_cast<uint64_t>(header) + length > left)
        return Fail(FormatString("the blob at #Blob index 0x%x of %s (length %u) runs past the end of the heap (size 0x%x)",
                                 index, where, length, m_Blob.size));
    return true;
}

// Judges one value by the kind of its column. previousList is the value of the same column in the
// row above, or 0 for the first row, and matters only to kList.
bool ModuleChecker::CheckCell(int table, uint32_t row, int column, uint32_t value, uint32_t previousList)
{
    const Column& schema = kTables[table].columns[column];
    switch (schema.kind)
    {
    case kFixed2:
    // Any number is allowed at this point; CheckMemberFlags looks at the field and method flags
    // once all rows have been read.
    case kFixed4:
        return true;
    case kString:
        if (value >= m_Strings.size)
            return Fail(FormatString("the #Strings heap index 0x%x of %s is outside the heap (size 0x%x)", value,
                                     RowName(table, row).c_str(), m_Strings.size));
        return true;
    case kGuid:
        // The index counts GUIDs of 16 bytes from 1, not bytes from 0, so a value equal to the
        // number of GUIDs is still good, and 0 means none.
        if (value > (m_Guid.present ? m_Guid.size / 16 : 0))
            return Fail(FormatString("the #GUID heap index %u of %s is outside the heap (%u GUIDs)", value,
                                     RowName(table, row).c_str(), m_Guid.present ? m_Guid.size / 16 : 0));
        return true;
    case kBlob:
        // The order matters: CheckSignature decodes the blob's length without bounds, so the index
        // has to pass first.
        return CheckBlobIndex(value, RowName(table, row).c_str()) && CheckSignature(table, row, value);
    case kIndex:
        if (value == 0)
            return Fail(FormatString("%s names row 0 of the %s table (rows start at 1)", RowName(table, row).c_str(),
                                     kTables[schema.target].name));
        if (value > Rows(schema.target))
            return Fail(FormatString("%s points at row %u of the %s table, which has %u rows", RowName(table, row).c_str(),
                                     value, kTables[schema.target].name, Rows(schema.target)));
        return true;
    // With 6 fields, TypeDef rows that start their lists at 1, 4 and 4 own fields 1 to 3, none,
    // and 4 to 6. A start of 7 is an empty list at the end.
    case kList:
        // A run starts at 1 to rows + 1 (an empty run at the end) and the runs follow each other.
        if (value == 0 || value > Rows(schema.target) + 1)
            return Fail(FormatString("%s starts its %s list at row %u of %u", RowName(table, row).c_str(),
                                     kTables[schema.target].name, value, Rows(schema.target)));
        if (value < previousList)
            return Fail(FormatString("%s starts its %s list at row %u, before the previous row's list (row %u)",
                                     RowName(table, row).c_str(), kTables[schema.target].name, value, previousList));
        return true;
    case kCoded:
    {
        const CodedIndex& coded = kCodedIndices[schema.target];
        const uint32_t tag = value & ((1u << coded.tagBits) - 1);
        const uint32_t target = value >> coded.tagBits;
        // Tested before the tag, because 0 would otherwise be read as row 0 of the first target
        // and be refused.
        if (value == 0 && schema.nullable)
            return true;
        // The count comes first in the condition: five tag bits can give up to 31, while targets
        // has 24 entries.
        if (static_cast<int>(tag) >= coded.targetCount || coded.targets[tag] == kNoTable)
            return Fail(FormatString("the %s index 0x%x of %s has the unknown tag %u", coded.name, value,
                                     RowName(table, row).c_str(), tag));
        if (target == 0)
            return Fail(FormatString("the %s index of %s names row 0 of the %s table (rows start at 1)", coded.name,
                                     RowName(table, row).c_str(), kTables[coded.targets[tag]].name));
        if (target > Rows(coded.targets[tag]))
            return Fail(FormatString("the %s index of %s points at row %u of the %s table, which has %u rows", coded.name,
                                     RowName(table, row).c_str(), target, kTables[coded.targets[tag]].name,
                                     Rows(coded.targets[tag])));
        return true;
    }
    case kRva:
        // An RVA of 0 is a method without a body in the file, such as an abstract one. For field
        // data there is no such exception.
        if (table == kMethodDefTable)
            return value == 0 || CheckMethodBody(row, value);
        {
            uint32_t offset = 0;
            uint32_t available = 0;
            if (!MapRva(value, offset, available))
                return Fail(FormatString("the RVA 0x%x of %s is in no section of the file", value, RowName(table, row).c_str()));
        }
        return true;
    }
    return true;
}

// Chooses the grammar by the table that owns the blob. The token rows inside a signature are
// compared with m_Rows, so CheckTables must have finished.
bool ModuleChecker::CheckSignature(int table, uint32_t row, uint32_t index)
{
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    BlobContents(m_Blob, index, begin, end);
    SignatureReader reader(begin, end, m_Rows);
    bool passed = true;
    switch (table)
    {
    case 0x04:
        passed = reader.Field();
        break;
    case 0x06:
        passed = reader.Method();
        break;
    case 0x0A:
        passed = reader.FieldOrMethod();
        break;
    case 0x11:
        passed = reader.LocalsOrMethod();
        break;
    case 0x17:
        passed = reader.Property();
        break;
    case 0x1B:
        passed = reader.TypeSpec();
        break;
    case 0x2B:
        passed = reader.MethodSpec();
        break;
    default:
        // Constants, attribute values, marshalling and security blobs, public keys and hashes are
        // read only when asked for, through readers that check their lengths.
        return true;
    }
    if (passed)
        return true;
    return Fail(FormatString("the signature of %s (#Blob index 0x%x) is malformed: %s", RowName(table, row).c_str(), index,
                             reader.Fault() != nullptr ? reader.Fault() : "unreadable"));
}

// Follows a body from its header through its code to the sections behind it. end counts bytes from
// the start of the body and is compared with what the section still holds.
bool ModuleChecker::CheckMethodBody(uint32_t row, uint32_t rva)
{
    uint32_t offset = 0;
    uint32_t available = 0;
    const std::string where = RowName(kMethodDefTable, row);
    if (!MapRva(rva, offset, available))
        return Fail(FormatString("the method body of %s (RVA 0x%x) is in no section of the file", where.c_str(), rva));
    // MapRva promises only one byte here, which is enough for the test of the two low bits; the
    // longer header form asks for its 12 bytes itself.
    const uint8_t* body = m_Data + offset;
    uint64_t end = 0;
    bool moreSections = false;
    if ((body[0] & 3) == 2)
    {
        // The short form keeps the code size in the upper six bits. A first byte of 0x2A has the
        // low bits 2 and the size 10, so the body ends after 11 bytes.
        end = 1 + (body[0] >> 2);
    }
    else if ((body[0] & 3) == 3 && available >= 12)
    {
        const uint16_t flags = Read16(body);
        // The top four bits give the header's size in units of 4 bytes, and only the value 3
        // passes.
        if ((flags >> 12) * 4 != 12)
            return Fail(FormatString("the method body of %s has a header size of %u bytes", where.c_str(), (flags >> 12) * 4));
        const uint32_t localsToken = Read32(body + 8);
        // Token 0 means the method has no locals. Otherwise the top byte must be the StandAloneSig
        // table and the rest an existing row, so 0x11000002 needs at least two rows there.
        if (localsToken != 0 &&
            ((localsToken >> 24) != kStandAloneSigTable || (localsToken & 0xFFFFFF) == 0 ||
             (localsToken & 0xFFFFFF) > Rows(kStandAloneSigTable)))
            return Fail(FormatString("the method body of %s names the local signature token 0x%08x, which does not exist",
                                     where.c_str(), localsToken));
        // Added in 64 bits, so a code size close to the 32-bit limit cannot wrap to a small end
        // and pass the next test.
        end = 12ull + Read32(body + 4);
        moreSections = (flags & 0x08) != 0;
    }
    else
    {
        return Fail(FormatString("the method body of %s has a malformed header", where.c_str()));
    }
    // Must come before CheckCode, which reads every byte up to the size it is given. It also keeps
    // end within 32 bits for the cast below.
    if (end > available)
        return Fail(FormatString("the code of %s (%llu bytes with its header) runs past the end of its section",
                                 where.c_str(), static_cast<unsigned long long>(end)));
    const uint32_t headerSize = (body[0] & 3) == 2 ? 1 : 12;
    if (!CheckCode(where, body + headerSize, static_cast<uint32_t>(end - headerSize)))
        return false;
    // The exception-clause sections follow the code, each 4-byte aligned.
    while (moreSections)
    {
        end = (end + 3) & ~uint64_t(3);
        if (end + 4 > available)
            return Fail(FormatString("the exception clauses of %s run past the end of its section", where.c_str()));
        const uint8_t kind = body[end];
        // Bit 0x40 selects the long form with a 3-byte size; the short form has a single size
        // byte.
        const uint64_t size = (kind & 0x40) != 0 ? (body[end + 1] | (body[end + 2] << 8) | (body[end + 3] << 16)) : body[end + 1];
        // The size includes the section's own 4-byte header. Refusing less than 4 also makes every
        // pass move forward, so a chain of sections cannot loop.
        if (size < 4 || end + size > available)
            return Fail(FormatString("the exception clauses of %s (%llu bytes) run past the end of its section",
                                     where.c_str(), static_cast<unsigned long long>(size)));
        end += size;
        moreSections = (kind & 0x80) != 0;
    }
    return true;
}

// What follows an opcode (ECMA-335 III.1.9): nothing, a value of 1, 2, 4 or 8 bytes, a token, or
// the switch's count and targets. kUnknown for the bytes no opcode has.
enum OperandKind : uint8_t
{
    kNone,
    kOperand1,
    kOperand2,
    kOperand4,
    kOperand8,
    // As long as kOperand4, but kept apart because CheckCode also looks up what the value names.
    kToken,
    kSwitch,
    kUnknown,
};

// Gives the operand that decides an instruction's length. A wrong entry here would make CheckCode
// read the middle of an operand as the next opcode, so a change needs care even for rare opcodes.
OperandKind OneByteOperand(uint8_t opcode)
{
    if (opcode <= 0x0D)
        return kNone;
    if (opcode <= 0x13)
        return kOperand1; // ldarg.s to stloc.s
    if (opcode <= 0x1E)
        return kNone; // ldnull, ldc.i4.m1 to ldc.i4.8
    switch (opcode)
    {
    case 0x1F: return kOperand1; // ldc.i4.s
    case 0x20: return kOperand4; // ldc.i4
    case 0x21: return kOperand8; // ldc.i8
    case 0x22: return kOperand4; // ldc.r4
    case 0x23: return kOperand8; // ldc.r8
    case 0x24: return kUnknown;
    case 0x25:
    case 0x26: return kNone; // dup, pop
    case 0x27:                // jmp
    case 0x28:                // call
    case 0x29: return kToken; // calli
    case 0x2A: return kNone;  // ret
    // The switch opcode sits between the long branches and the indirect loads; it is the only one
    // whose length depends on the code bytes behind it.
    case 0x45: return kSwitch;
    case 0x6F: // callvirt
    case 0x70: // cpobj
    case 0x71: // ldobj
    case 0x72: // ldstr
    case 0x73: // newobj
    case 0x74: // castclass
    case 0x75: // isinst
        return kToken;
    case 0x76: return kNone; // conv.r.un
    case 0x77:
    case 0x78: return kUnknown;
    case 0x79: return kToken; // unbox
    case 0x7A: return kNone;  // throw
    case 0x8C:                // box
    case 0x8D:                // newarr
        return kToken;
    case 0x8E: return kNone;  // ldlen
    case 0x8F: return kToken; // ldelema
    case 0xA3:                // ldelem
    case 0xA4:                // stelem
    case 0xA5:                // unbox.any
        return kToken;
    case 0xC2: return kToken; // refanyval
    case 0xC3: return kNone;  // ckfinite
    case 0xC6: return kToken; // mkrefany
    case 0xD0: return kToken; // ldtoken
    case 0xDD: return kOperand4; // leave
    case 0xDE: return kOperand1; // leave.s
    case 0xDF:
    case 0xE0: return kNone; // stind.i, conv.u
    default: break;
    }
    if (opcode >= 0x2B && opcode <= 0x37)
        return kOperand1; // the short branches
    if (opcode >= 0x38 && opcode <= 0x44)
        return kOperand4; // the long branches
    if (opcode >= 0x46 && opcode <= 0x6E)
        return kNone; // indirect loads and stores, arithmetic, conversions
    if (opcode >= 0x7B && opcode <= 0x81)
        return kToken; // field loads and stores, stobj
    if ((opcode >= 0x82 && opcode <= 0x8B) || (opcode >= 0x90 && opcode <= 0xA2) || (opcode >= 0xB3 && opcode <= 0xBA) ||
        (opcode >= 0xD1 && opcode <= 0xDC))
        return kNone; // overflow conversions, element loads and stores, endfinally
    return kUnknown;
}

// The opcodes behind the 0xFE prefix.
OperandKind TwoByteOperand(uint8_t opcode)
{
    switch (opcode)
    {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: // arglist, comparisons
    case 0x0F: case 0x11: case 0x13: case 0x14: case 0x17: case 0x18: case 0x1A: case 0x1D: case 0x1E:
        return kNone;
    case 0x06: case 0x07: case 0x15: case 0x16: case 0x1C: // ldftn, ldvirtftn, initobj, constrained., sizeof
        return kToken;
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: // the long argument and local forms
        return kOperand2;
    case 0x12: case 0x19: // unaligned., no.
        return kOperand1;
    default:
        return kUnknown;
    }
}

// Walks the code in a straight line, instruction by instruction. The bytes 72 01 00 00 70 2A are
// ldstr with token 0x70000001, which moves at from 0 to 5, and then ret, which ends the walk at 6.
bool ModuleChecker::CheckCode(const std::string& where, const uint8_t* code, uint32_t size)
{
    // Not a metadata table: this top byte marks a string token, whose lower 24 bits are a byte
    // offset into the #US heap rather than a row.
    constexpr uint8_t kUserStringTable = 0x70;
    uint32_t at = 0;
    while (at < size)
    {
        const uint32_t start = at;
        uint8_t opcode = code[at++];
        OperandKind operand = kUnknown;
        if (opcode == 0xFE)
        {
            if (at >= size)
                return Fail(FormatString("the code of %s ends inside the instruction at IL_%04x", where.c_str(), start));
            opcode = code[at++];
            operand = TwoByteOperand(opcode);
        }
        else
        {
            operand = OneByteOperand(opcode);
        }
        // Past an opcode it does not know, the instruction's length is unknown; the JIT refuses it
        // as invalid code, which is its own report.
        if (operand == kUnknown)
            return true;
        uint64_t length = 0;
        switch (operand)
        {
        case kOperand1: length = 1; break;
        case kOperand2: length = 2; break;
        case kOperand4:
        case kToken: length = 4; break;
        case kOperand8: length = 8; break;
        // A count and then that many 4-byte targets, so a count of 3 makes 16 bytes, computed in
        // 64 bits because the count is unchecked. If fewer than four bytes are left, the count
        // cannot be read, and the length of 4 makes the next test fail.
        case kSwitch: length = size - at >= 4 ? 4 + 4ull * Read32(code + at) : 4; break;
        default: break;
        }
        if (length > size - at)
            return Fail(FormatString("the instruction at IL_%04x of %s runs past the end of its code (%u bytes)", start,
                                     where.c_str(), size));
        if (operand == kToken)
        {
            const uint32_t token = Read32(code + at);
            const uint8_t table = static_cast<uint8_t>(token >> 24);
            const uint32_t index = token & 0xFFFFFF;
            if (table == kUserStringTable)
            {
                // An entry of the #US heap: its compressed length, then that many bytes.
                const uint8_t* entry = m_UserStrings.present && index < m_UserStrings.size ? m_UserStrings.data + index : nullptr;
                uint32_t entryLength = 0;
                const uint8_t* heapEnd = m_UserStrings.data + m_UserStrings.size;
                // The null test has to come first, since the length is read through entry. After
                // that read entry stands behind the length, so heapEnd - entry is the room left
                // for the string's bytes.
                if (entry == nullptr || ReadCompressedNumber(entry, heapEnd, entryLength) != CompressedNumberRead::kOK ||
                    entryLength > static_cast<uint64_t>(heapEnd - entry))
                    return Fail(FormatString("the string token 0x%08x at IL_%04x of %s names no entry of the #US heap (size 0x%x)",
                                             token, start, where.c_str(), m_UserStrings.present ? m_UserStrings.size : 0));
            }
            else if (table >= kTableCount || index == 0 || index > m_Rows[table])
            {
                return Fail(FormatString("the token 0x%08x at IL_%04x of %s names row %u of %s, which has %u rows", token,
                                         start, where.c_str(), index,
                                         table < kTableCount ? FormatString("the %s table", kTables[table].name).c_str()
                                                             : FormatString("the unknown table 0x%02x", table).c_str(),
                                         table < kTableCount ? m_Rows[table] : 0));
            }
        }
        // The length was found to fit into size - at, so neither the cast nor the sum can
        // overflow.
        at += static_cast<uint32_t>(length);
    }
    return true;
}

// Cells are judged by row counts and heap sizes, not by the contents of other rows, so the order
// of the tables does not matter here.
bool ModuleChecker::CheckRows()
{
    for (int table = 0; table < kTableCount; ++table)
    {
        const Table& schema = kTables[table];
        // Starts at 0, below any valid list start, so the first row cannot fail the order test.
        uint32_t previousList[9] = {};
        for (uint32_t row = 1; row <= m_Rows[table]; ++row)
        {
            // Rows are numbered from 1, while the first one lies directly at the table's offset.
            const uint8_t* cells = m_Tables.data + m_TableOffset[table] + static_cast<uint64_t>(row - 1) * m_RowSize[table];
            for (int column = 0; column < schema.columnCount; ++column)
            {
                const uint8_t* cell = cells + m_ColumnOffset[table][column];
                const uint32_t value = ColumnSize(schema.columns[column]) == 2 ? Read16(cell) : Read32(cell);
                if (!CheckCell(table, row, column, value, previousList[column]))
                    return false;
                // Kept for each column to spare a case distinction; CheckCell uses it for list
                // columns only.
                previousList[column] = value;
            }
        }
    }
    return true;
}

// Does no checks of its own: row must lie between 1 and the table's row count, and CheckTables
// must have placed the table.
uint32_t ModuleChecker::Cell(int table, uint32_t row, int column) const
{
    const uint8_t* cell = m_Tables.data + m_TableOffset[table] + static_cast<uint64_t>(row - 1) * m_RowSize[table] +
                          m_ColumnOffset[table][column];
    return ColumnSize(kTables[table].columns[column]) == 2 ? Read16(cell) : Read32(cell);
}

// First notes for each field and method which kinds of rows name it, then compares the notes with
// the flags. That takes one pass over each related table instead of a search for each member.
bool ModuleChecker::CheckMemberFlags()
{
    enum : uint8_t
    {
        kHasConstant = 1,
        kHasFieldRva = 2,
        kHasMarshal = 4,
        kHasImplMap = 8,
    };
    // One entry more than there are rows, so that a row number can be used as the index directly.
    std::vector<uint8_t> fields(Rows(kFieldTable) + 1, 0);
    std::vector<uint8_t> methods(Rows(kMethodDefTable) + 1, 0);
    // Marks the member a coded index names when its tag is the member's table.
    auto mark = [this](int table, int column, uint32_t memberTag, std::vector<uint8_t>& members, uint8_t bit) {
        const CodedIndex& coded = kCodedIndices[kTables[table].columns[column].target];
        for (uint32_t row = 1; row <= Rows(static_cast<uint8_t>(table)); ++row)
        {
            const uint32_t value = Cell(table, row, column);
            if ((value & ((1u << coded.tagBits) - 1)) == memberTag)
                members[value >> coded.tagBits] |= bit;
        }
    };
    // The third argument is the tag that selects the member's own table: 0 is Field in the first
    // two coded kinds, 1 is MethodDef in MemberForwarded. A Constant row with the parent 0x0C has
    // tag 0 and row 3, so it marks fields[3].
    mark(kConstantTable, 1, 0, fields, kHasConstant);
    mark(kFieldMarshalTable, 0, 0, fields, kHasMarshal);
    mark(kImplMapTable, 1, 1, methods, kHasImplMap);
    for (uint32_t row = 1; row <= Rows(kFieldRvaTable); ++row)
        fields[Cell(kFieldRvaTable, row, 1)] |= kHasFieldRva;

    auto fault = [this](int table, uint32_t row, uint32_t flags, const char* what) {
        return Fail(FormatString("%s has the flags 0x%04x: %s", RowName(table, row).c_str(), flags, what));
    };
    for (uint32_t row = 1; row <= Rows(kFieldTable); ++row)
    {
        const uint32_t flags = Cell(kFieldTable, row, 0);
        const uint8_t has = fields[row];
        if ((flags & kAccessMask) == kAccessMask)
            return fault(kFieldTable, row, flags, "field access 7 is not defined");
        if ((flags & kFieldLiteral) != 0 && (flags & (kFieldInitOnly | kFieldHasFieldRva)) != 0)
            return fault(kFieldTable, row, flags, "a literal that is also init-only or held in field data");
        if ((flags & kFieldLiteral) != 0 && (flags & kFieldStatic) == 0)
            return fault(kFieldTable, row, flags, "a literal that is not static");
        // Flags of 0x8056, a public static literal with a default value, get past this test, while
        // 0x0056 fails for want of the default bit.
        if ((flags & kFieldLiteral) != 0 && (flags & kFieldHasDefault) == 0)
            return fault(kFieldTable, row, flags, "a literal without a default value");
        if ((flags & kFieldHasDefault) != 0 && (flags & kFieldHasFieldRva) != 0)
            return fault(kFieldTable, row, flags, "a default value and field data at once");
        if ((flags & kFieldHasDefault) != 0 && (has & kHasConstant) == 0)
            return fault(kFieldTable, row, flags, "a default value, but no row of the Constant table names the field");
        if ((flags & kFieldHasFieldRva) != 0 && (has & kHasFieldRva) == 0)
            return fault(kFieldTable, row, flags, "field data, but no row of the FieldRVA table names the field");
        if ((flags & kFieldHasFieldMarshal) != 0 && (has & kHasMarshal) == 0)
            return fault(kFieldTable, row, flags, "a marshalling descriptor, but no row of the FieldMarshal table names the field");
    }
    for (uint32_t row = 1; row <= Rows(kMethodDefTable); ++row)
    {
        // Column 2, because the RVA and the implementation flags come first in a MethodDef row; a
        // field has its flags in column 0.
        const uint32_t flags = Cell(kMethodDefTable, row, 2);
        const uint8_t has = methods[row];
        if ((flags & kAccessMask) == kAccessMask)
            return fault(kMethodDefTable, row, flags, "member access 7 is not defined");
        // All four of these describe how a method takes part in virtual dispatch, and a static
        // method has no part in it.
        if ((flags & kMethodStatic) != 0 && (flags & (kMethodFinal | kMethodVirtual | kMethodNewSlot | kMethodAbstract)) != 0)
            return fault(kMethodDefTable, row, flags, "a static method marked final, virtual, new-slot or abstract");
        if ((flags & kMethodAbstract) != 0 && (flags & kMethodVirtual) == 0)
            return fault(kMethodDefTable, row, flags, "an abstract method that is not virtual");
        if ((flags & kMethodAbstract) != 0 && (flags & kMethodPInvokeImpl) != 0)
            return fault(kMethodDefTable, row, flags, "an abstract method with a P/Invoke mapping");
        if ((flags & kMethodPInvokeImpl) != 0 && (has & kHasImplMap) == 0)
            return fault(kMethodDefTable, row, flags, "a P/Invoke mapping, but no row of the ImplMap table names the method");
    }
    return true;
}

// Follows each class from base to base until the chain leaves the TypeDef table or meets a row
// already known to end. A row gets its final state once, so the work grows with the number of
// rows, not with the length of all chains.
bool ModuleChecker::CheckBaseTypes()
{
    const uint32_t rows = Rows(kTypeDefTable);
    const CodedIndex& coded = kCodedIndices[kTypeDefOrRef];
    // The row of the module's own base type, or 0 for none or a type of another table.
    auto baseRow = [&](uint32_t row) -> uint32_t {
        const uint32_t extends = Cell(kTypeDefTable, row, 3);
        // Tag 0 is the TypeDef table. A type without a base has the value 0, which also gives row
        // 0 here and ends the chain.
        return (extends & ((1u << coded.tagBits) - 1)) == 0 ? extends >> coded.tagBits : 0;
    };
    auto isInterface = [&](uint32_t row) { return (Cell(kTypeDefTable, row, 0) & kTypeInterface) != 0; };
    // 0: not looked at, 1: on the chain being walked, 2: its chain ends.
    std::vector<uint8_t> state(rows + 1, 0);
    std::vector<uint32_t> chain;
    for (uint32_t first = 1; first <= rows; ++first)
    {
        // The runtime gives an interface no base type, whatever its row says.
        if (isInterface(first))
            continue;
        chain.clear();
        for (uint32_t row = first; row != 0 && state[row] != 2;)
        {
            // If row 2 extends row 3 and row 3 extends row 2, the walk goes 2, 3, 2 and finds its
            // own mark.
            if (state[row] == 1)
                return Fail(FormatString("%s is its own base type through the TypeDef table", RowName(kTypeDefTable, row).c_str()));
            state[row] = 1;
            chain.push_back(row);
            const uint32_t base = baseRow(row);
            // Tested before the step is taken, so an interface never becomes part of a chain.
            if (base != 0 && isInterface(base))
                return Fail(FormatString("%s has the interface at row %u of the TypeDef table as its base type",
                                         RowName(kTypeDefTable, row).c_str(), base));
            row = base;
        }
        // The chain has ended, so its rows are known to be good. Left at 1, they would make a
        // later class with the same base look like a cycle.
        for (uint32_t row : chain)
            state[row] = 2;
    }
    return true;
}

// One pass over the GenericParam table tests its order and counts the rows of each method; a
// second pass over the methods compares those counts with the signatures.
bool ModuleChecker::CheckGenericParameters()
{
    const uint32_t rows = Rows(kGenericParamTable);
    std::vector<uint32_t> methodParameters(Rows(kMethodDefTable) + 1, 0);
    uint32_t previousOwner = 0;
    uint32_t expectedNumber = 0;
    for (uint32_t row = 1; row <= rows; ++row)
    {
        const uint32_t number = Cell(kGenericParamTable, row, 0);
        const uint32_t owner = Cell(kGenericParamTable, row, 2);
        // Compares the raw coded values, in which types and methods alternate: type row 2 is 4,
        // method row 2 is 5, type row 3 is 6. Equal owners are fine, since an owner has one row
        // for each parameter.
        if (row > 1 && owner < previousOwner)
            return Fail(FormatString("%s names its owner 0x%x after one of 0x%x: the table is not sorted by owner",
                                     RowName(kGenericParamTable, row).c_str(), owner, previousOwner));
        // A new owner starts again from 0, so the owners 4, 4, 5 need the numbers 0, 1, 0.
        if (row == 1 || owner != previousOwner)
            expectedNumber = 0;
        if (number != expectedNumber)
            return Fail(FormatString("%s is generic parameter %u of its owner, where %u comes next",
                                     RowName(kGenericParamTable, row).c_str(), number, expectedNumber));
        ++expectedNumber;
        previousOwner = owner;
        // The low bit is the tag, and 1 stands for MethodDef. Parameters of types are not counted,
        // as a type has no signature to compare them with.
        if ((owner & 1) != 0)
            ++methodParameters[owner >> 1];
    }
    for (uint32_t row = 1; row <= Rows(kMethodDefTable); ++row)
    {
        // The signature was read by its grammar already: the length and the counts are there.
        const uint32_t index = Cell(kMethodDefTable, row, 4);
        const uint8_t* at = m_Blob.data + index;
        const uint8_t* end = m_Blob.data + m_Blob.size;
        uint32_t length = 0;
        uint32_t generic = 0;
        if (ReadCompressedNumber(at, end, length) != CompressedNumberRead::kOK || length == 0)
            continue;
        const uint8_t convention = *at++;
        // Without bit 0x10 the count stays 0, so a method that owns GenericParam rows but has a
        // non-generic signature is refused by the comparison below as well.
        if ((convention & 0x10) != 0 && ReadCompressedNumber(at, end, generic) != CompressedNumberRead::kOK)
            continue;
        if (generic != methodParameters[row])
            return Fail(FormatString("%s has %u generic parameters in its signature and %u rows of the GenericParam table",
                                     RowName(kMethodDefTable, row).c_str(), generic, methodParameters[row]));
    }
    return true;
}

bool ModuleChecker::Check()
{
    return CheckHeaders() && CheckMetadataRoot() && CheckTables() && CheckRows() && CheckMemberFlags() && CheckBaseTypes() &&
           CheckGenericParameters();
}
} // namespace

// The entry point for the rest of the program. On success reason is left empty, without text from
// an earlier call. On failure it receives its own copy of the message, so data is needed only
// during the call.
bool CheckManagedModuleStructure(const void* data, size_t size, std::string& reason)
{
    reason.clear();
    if (data == nullptr || size == 0)
    {
        reason = "the file is empty";
        return false;
    }
    ModuleChecker checker(static_cast<const uint8_t*>(data), size);
    if (checker.Check())
        return true;
    reason = checker.Reason();
    return false;
}
