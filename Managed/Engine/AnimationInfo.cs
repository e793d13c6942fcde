using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A clip an animator layer plays, with its blend weight: the engine fills arrays of it with the
    // clip's native instance (0 for none) and the weight.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimationInfo
    {
        IntPtr m_ClipInstance;
        float m_Weight;

        public AnimationClip clip
        {
            get { return m_ClipInstance != IntPtr.Zero ? ClipInstanceToScriptingObject(m_ClipInstance) : null; }
        }

        public float weight { get { return m_Weight; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimationClip ClipInstanceToScriptingObject(IntPtr clipInstance);
    }
}
