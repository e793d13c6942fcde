#pragma once
// A structural check of a managed module's bytes (a PE file with CLI metadata) before the runtime
// opens it. The runtime trusts the metadata's row counts, heap indices and list columns and reads
// through them unchecked (its own metadata verifier has no entry in the embedding interface), so a
// damaged module can make it abort or read outside the file. The check walks what the runtime
// reads first: the PE and CLI headers, the section that holds each RVA, the metadata root and its
// streams, the tables' row counts and sizes, and every column of every row (string, blob and GUID
// indices inside their heaps, table and coded indices naming a row of the table they point at,
// never row 0 save where the column may be null, list columns in order, method bodies and their
// exception clauses inside their section), the grammar of every signature the runtime parses on
// its own (fields, methods, member references, local variables, properties, type specifications,
// generic method instances), and the flags of every field and method against the rows they imply
// (a default value, field data, a marshalling descriptor, a P/Invoke mapping) and the
// combinations that have no meaning (access 7, a literal that is not a static constant, a static
// virtual method, an abstract one that is not virtual), and the base types of the module's own
// classes (no interface of the module, no chain that leads back to where it began). The security
// flag of a method implies no row: the class library sets it for attributes that leave none.
//
// It decides nothing about the code itself (IL the JIT refuses is the runtime's to report) nor
// about names (a type reference whose name no module holds is well formed), and accepts every
// module the managed compiler writes and the runtime's class library.

#include <cstddef>
#include <string>

// True when the module is well formed; otherwise false with the first fault found in reason
// ("the #Strings heap index 0x1234 of row 3 of the TypeDef table is outside the heap (size 0x200)").
bool CheckManagedModuleStructure(const void* data, size_t size, std::string& reason);
