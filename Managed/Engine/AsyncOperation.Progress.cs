using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // What a script can ask of a background operation; an operation without an engine record
    // counts as done.
    public partial class AsyncOperation
    {
        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // 0 to 1.
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Drops the engine record's reference that this object holds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        // A handle that was never given an engine record has nothing to drop (the call would
        // raise, and a finalizer must not).
        ~AsyncOperation()
        {
            if (m_Ptr != System.IntPtr.Zero)
                InternalDestroy();
        }
    }
}
