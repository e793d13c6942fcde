#pragma once
// VBO: the base of the devices' vertex buffer objects, as far as the device-wide list needs it.
// Every buffer made by CreateVBO sits in the device's intrusive circular list (RegisterVBO), so
// that a lost context can re-create or mark all of them. The buffer kinds themselves (their data,
// layout and draw calls) are the vertex-buffer code's; this base gives them the list links and
// the two lost-context operations.

class VBO
{
public:
    VBO() : m_Prev(this), m_Next(this) {}
    virtual ~VBO() { Unlink(); }
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    // Re-creates the API buffers from the kept data (ES 3.0 after a lost context).
    virtual void Recreate() {}
    // Forgets the API buffers without deleting them (ES 2.0 after a lost context).
    virtual void MarkBuffersLost() {}

    bool IsInList() const { return m_Next != this; }
    VBO* GetNext() const { return m_Next; }
    VBO* GetPrev() const { return m_Prev; }

    // Inserts this element before position (at the end of a list when position is the head).
    void InsertBefore(VBO& position)
    {
        Unlink();
        m_Next = &position;
        m_Prev = position.m_Prev;
        position.m_Prev->m_Next = this;
        position.m_Prev = this;
    }
    void Unlink()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = this;
    }

private:
    VBO* m_Prev;
    VBO* m_Next;
};
