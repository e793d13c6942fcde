using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A script call that an animation clip makes at a given time. The values live in the engine's
    // event record: m_Ptr, the first field (the engine finds the record there), points at it. An
    // event a script makes owns its record (the constructor makes it, the finalizer frees it); the
    // event a handler receives points at the clip's own event while the handler runs, and at a
    // copy of its own afterwards.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
        internal IntPtr m_Ptr;
        // Non-zero while the event owns its record; 0 while the record is the clip's, lent for a
        // handler call.
        internal int m_OwnsData;

        public AnimationEvent()
        {
            m_Ptr = Create();
            m_OwnsData = 1;
        }

        ~AnimationEvent()
        {
            if (m_OwnsData != 0)
                Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();

        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern string functionName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern string stringParameter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float floatParameter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int intParameter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Object objectReferenceParameter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Stored with the event; the engine does not read it when it calls the handlers.
        public extern int messageOptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Whether the engine is calling a handler with this event right now.
        public bool isFiredByAnimation { get { return m_OwnsData == 0; } }
    }
}
