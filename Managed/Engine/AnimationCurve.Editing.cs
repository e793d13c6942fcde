using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // The editing operations, run by the engine on the curve's keys.
    public sealed partial class AnimationCurve
    {
        // Adds a key with smooth tangents; its index, or -1 when a key with that time exists.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int AddKey(float time, float value);

        // Moves the key at index; the key's new index.
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);

        // Smooths the tangents of the key at index (weight 0 averages both sides).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothTangents(int index, float weight);
    }
}
