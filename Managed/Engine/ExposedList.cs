using System;
using System.Collections;
using System.Collections.Generic;

namespace OrvelEngine
{
    // A list over a backing array that native code fills directly: buffer is the storage (its
    // length the capacity) and Count how many of its elements are in use. Through the collection
    // interface it is read-only: adding or removing is not supported.
    public sealed class ExposedList<T> : IList<T>
    {
        T[] m_Buffer;
        int m_Count;

        public ExposedList(int capacity)
        {
            m_Buffer = new T[capacity];
            m_Count = 0;
        }

        public T[] buffer { get { return m_Buffer; } }
        public int Count { get { return m_Count; } }
        public bool IsReadOnly { get { return true; } }

        void Check()
        {
            if (m_Buffer.Length < m_Count)
                throw new InvalidOperationException("ExposedList holds more elements than its buffer");
        }

        public void SetCapacity(int capacity, bool keep)
        {
            if (capacity == m_Buffer.Length)
                return;
            T[] grown = new T[capacity];
            if (keep)
                Array.Copy(m_Buffer, grown, Math.Min(m_Buffer.Length, capacity));
            m_Buffer = grown;
            m_Count = Math.Min(capacity, m_Count);
            Check();
        }

        // Doubles the capacity until it holds n. Growth starts at max(n, 4) when the buffer is
        // empty, since doubling 0 never reaches n.
        public void EnsureCapacity(int n, bool keep)
        {
            if (n < m_Buffer.Length)
                return;
            int capacity = m_Buffer.Length > 0 ? m_Buffer.Length : Math.Max(n, 4);
            while (capacity < n)
                capacity *= 2;
            SetCapacity(capacity, keep);
        }

        public void Resize(int n, bool keep)
        {
            EnsureCapacity(n, keep);
            m_Count = n;
        }

        public void Resize(int n) { Resize(n, false); }

        public T this[int index]
        {
            get
            {
                CheckIndex(index);
                return m_Buffer[index];
            }
            set
            {
                CheckIndex(index);
                m_Buffer[index] = value;
            }
        }

        void CheckIndex(int index)
        {
            if (index < 0 || index >= m_Count)
                throw new IndexOutOfRangeException(string.Format("ExposedList index {0} is out of range", index));
        }

        public int IndexOf(T item)
        {
            EqualityComparer<T> equality = EqualityComparer<T>.Default;
            for (int i = 0; i < m_Count; i++)
                if (equality.Equals(m_Buffer[i], item))
                    return i;
            return -1;
        }

        public bool Contains(T item) { return IndexOf(item) != -1; }

        // Elements keep their positions: element i goes to array[i], from start on.
        public void CopyTo(T[] array, int start)
        {
            for (int i = start; i < m_Count; i++)
                array[i] = m_Buffer[i];
        }

        public void Add(T item) { throw new NotSupportedException(); }
        public void Clear() { throw new NotSupportedException(); }
        public void Insert(int index, T item) { throw new NotSupportedException(); }
        public bool Remove(T item) { throw new NotSupportedException(); }
        public void RemoveAt(int index) { throw new NotSupportedException(); }

        public ListWalker GetEnumerator() { return new ListWalker(this); }
        IEnumerator<T> IEnumerable<T>.GetEnumerator() { return GetEnumerator(); }
        IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }

        public sealed class ListWalker : IEnumerator<T>
        {
            T m_Current;
            readonly ExposedList<T> m_List;
            int m_Position;
            int m_State; // -1 finished, 0 not started, 1 running

            internal ListWalker(ExposedList<T> list) { m_List = list; }

            public T Current { get { return m_Current; } }
            object IEnumerator.Current { get { return m_Current; } }

            public bool MoveNext()
            {
                if (m_State == 0)
                    m_Position = 0;
                else if (m_State == 1)
                    m_Position++;
                if (m_Position < m_List.m_Count)
                {
                    m_Current = m_List.m_Buffer[m_Position];
                    m_State = 1;
                    return true;
                }
                m_State = -1;
                return false;
            }

            public void Dispose() { m_State = -1; }
            public void Reset() { throw new NotSupportedException(); }
        }
    }
}
