using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class GameObject
    {
        // Poses the game object and its children with the clip at the time (wrapped by the clip's
        // wrap mode), outside any playing animation. An Animator on the game object gets the clip
        // first; otherwise the clip's curves are written into the hierarchy directly.
        public void SampleAnimation(AnimationClip clip, float time)
        {
            if (clip == null)
                throw new ArgumentNullException("clip");
            SampleAnimation(clip, time, clip.wrapMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SampleAnimation(AnimationClip clip, float time, int wrapMode);
    }
}
