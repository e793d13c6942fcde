/*
 * Guards both ends of the stack by the depth alone; a pop leaves the slot's contents in place and
 * a push does not initialise the new top.
 */
#include "Runtime/Textures/MatrixStack.h"

#include "Runtime/Core/ErrorReporting.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Slots[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kSlotCount)
    {
        ORVEL_ERROR("Matrix stack full depth reached");
        return;
    }
    m_Slots[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ORVEL_ERROR("Matrix stack empty");
        return;
    }
    --m_Depth;
}
