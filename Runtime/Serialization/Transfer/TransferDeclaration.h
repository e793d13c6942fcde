#pragma once
// The four transfer passes, declared only, and the macro that declares a class's field transfer in
// its header. Headers of serializable classes need nothing more; the class's .cpp includes
// SerializeUtility.h for the passes themselves and IMPLEMENT_OBJECT_SERIALIZE.
//
// In the class:
//     DECLARE_OBJECT_SERIALIZE()
// declares the member template Transfer and the four RunTransfer overrides of the object root.

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;

#define DECLARE_OBJECT_SERIALIZE()                                                                                     \
    template <class TransferFunction>                                                                                  \
    void Transfer(TransferFunction& transfer);                                                                         \
    void RunTransfer(BinaryWriteTransfer& transfer) override;                                                          \
    void RunTransfer(BinaryReadTransfer& transfer) override;                                                           \
    void RunTransfer(PPtrRemapTransfer& transfer) override;                                                            \
    void RunTransfer(TypeTreeBuildTransfer& transfer) override;
