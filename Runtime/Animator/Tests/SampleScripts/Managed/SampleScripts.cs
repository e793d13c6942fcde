using System;
using OrvelEngine;

namespace SampleAnimationTests
{
    // Posing a game object from a script with a clip it builds.
    public static class SampleScript
    {
        // A looping clip whose "Hips" child moves x from 0 to 2 over [0, 2], sampled at time.
        public static void Pose(GameObject dancer, float time)
        {
            AnimationClip clip = new AnimationClip();
            AnimationCurve curve = new AnimationCurve();
            curve.AddKey(0f, 0f);
            curve.AddKey(2f, 2f);
            clip.SetCurve("Hips", typeof(Transform), "localPosition.x", curve);
            clip.wrapMode = 2;
            dancer.SampleAnimation(clip, time);
            OrvelEngine.Object.DestroyImmediate(clip);
        }

        public static string NullClip(GameObject dancer)
        {
            try
            {
                dancer.SampleAnimation(null, 0f);
                return "sampled";
            }
            catch (ArgumentNullException)
            {
                return "refused";
            }
        }
    }
}
