using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A curve of keyframes; the engine evaluates it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        internal Keyframe[] m_Keys;

        public AnimationCurve(params Keyframe[] keys)
        {
            m_Keys = keys != null ? (Keyframe[])keys.Clone() : new Keyframe[0];
        }

        public AnimationCurve()
        {
            m_Keys = new Keyframe[0];
        }

        public Keyframe[] keys
        {
            get { return (Keyframe[])m_Keys.Clone(); }
            set { m_Keys = value != null ? (Keyframe[])value.Clone() : new Keyframe[0]; }
        }

        public int length { get { return m_Keys.Length; } }
    }
}
