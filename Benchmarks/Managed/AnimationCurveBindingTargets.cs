using OrvelEngine;

namespace OrvelBenchmarks
{
    // AnimationCurve.Evaluate count times from one managed loop, as a script that drives a value by
    // a curve each frame does: times moving forward by step, back to 0 at end.
    public static class AnimationCurveBindingTargets
    {
        public static float EvaluateForward(AnimationCurve curve, float end, float step, int count)
        {
            float sum = 0f;
            float t = 0f;
            for (int i = 0; i < count; ++i)
            {
                sum += curve.Evaluate(t);
                t += step;
                if (t >= end)
                    t = 0f;
            }
            return sum;
        }
    }
}
