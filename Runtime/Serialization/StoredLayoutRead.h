#pragma once
// Reading an object that was stored under an older layout of its class, given the type tree that
// describes the stored bytes. The stored stream is rewritten into the class's current layout and
// then read with the ordinary read pass, so the class's own transfer (and its checks) runs as for
// any other read:
// - a current field takes the stored field of the same name, or of an old name registered for it
//   with RegisterFieldNameConversion (class name = the type name of the enclosing record, the
//   object's class for its top-level fields);
// - the stored field must be of the same type, or of a type registered as readable as it with
//   RegisterTypeNameConversion, and of the same shape (array or not, the same size for a plain
//   value); records are matched field by field, arrays element by element;
// - a current field that is not stored, or not readable as it, keeps the value the object holds
//   (its current state is written first and stands in for it); stored fields the class no longer
//   has are dropped.
// Alignment follows each layout's own flags (after every field marked to align, counted from the
// start of the stream).
//
// Main thread, like the memory copies beside it. Nothing is read (reported, false) when the stored
// tree's root is not the object's class nor a conversion of it, or the stored bytes do not hold
// what their tree describes.

#include <cstdint>

class Object;
class TypeTree;
template <class T> class dynamic_array;

bool ReadObjectWithStoredLayout(Object& object, const TypeTree& storedTree, const dynamic_array<uint8_t>& storedBytes,
                                uint32_t transferFlags);
