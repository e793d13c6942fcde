using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A curve of keyframes, kept and evaluated by the engine: m_Ptr, the first field (the engine
    // finds the curve there), points at the engine's curve, the constructors make it and the
    // finalizer frees it. The keys stay in time order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        // The value at time, with the wrap modes outside the keys (0 without keys).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);

        // A copy of the keys in time order; setting replaces them all and sorts them by time.
        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        public Keyframe this[int index] { get { return GetKey_Internal(index); } }

        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Adds the key as it is; its index, or -1 when a key with that time exists.
        public int AddKey(Keyframe key) { return AddKey_Internal(key); }
        int AddKey_Internal(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveKey(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetKeys(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Keyframe GetKey_Internal(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Keyframe[] GetKeys();

        // Before the first key and after the last: 2 repeat, 4 ping-pong, 8 clamp (any other
        // value set is clamp).
        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A straight line from (time0, value0) to (time1, value1): the outer tangents are flat, the
        // inner ones the line's slope (infinite or NaN when the two times are equal).
        public static AnimationCurve MakeLinear(float time0, float value0, float time1, float value1)
        {
            float tangent = (float)(((double)value1 - (double)value0) / ((double)time1 - (double)time0));
            return new AnimationCurve(new Keyframe[] { new Keyframe(time0, value0, 0f, tangent), new Keyframe(time1, value1, tangent, 0f) });
        }

        // An S-shaped ease between the two points (every tangent flat).
        public static AnimationCurve MakeEaseInOut(float time0, float value0, float time1, float value1)
        {
            return new AnimationCurve(new Keyframe[] { new Keyframe(time0, value0, 0f, 0f), new Keyframe(time1, value1, 0f, 0f) });
        }
    }
}
