#pragma once
// MatrixStack: saves and restores 4x4 matrices (the script API keeps one for each of the device's
// world, view and projection matrices). Sixteen slots and a depth of 1 to 16; slot depth - 1 is the
// top. A push stores its matrix in the current top slot and then deepens the stack, so a pop
// followed by GetTop answers the matrix pushed last: at most 15 matrices are saved at a time, and
// the top right after a push is the slot above the saved one.

#include "Runtime/Core/Matrix4x4f.h"

class MatrixStack
{
public:
    static constexpr int kSlotCount = 16;

    MatrixStack() { Reset(); }

    // Depth 1, slot 0 the identity.
    void Reset();
    // "Matrix stack full depth reached" (nothing changed) when 15 matrices are already saved.
    void Push(const Matrix4x4f& matrix);
    // "Matrix stack empty" (nothing changed) when nothing is saved.
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Slots[m_Depth - 1]; }
    Matrix4x4f& GetTop() { return m_Slots[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Slots[kSlotCount];
    int m_Depth = 1;
};
