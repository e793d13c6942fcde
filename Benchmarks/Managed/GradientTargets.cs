using OrvelEngine;

namespace OrvelBenchmarks
{
    // A script's use of a gradient: its keys set once, then Evaluate called count times over the
    // given times (a power-of-two count of them), the colours summed so that none is dropped.
    public static class GradientTargets
    {
        public static Gradient Make()
        {
            Gradient gradient = new Gradient();
            gradient.SetKeys(
                new[] {
                    new GradientColorKey(new Color(1f, 0f, 0f), 0f), new GradientColorKey(new Color(1f, 1f, 0f), 0.2f),
                    new GradientColorKey(new Color(0f, 1f, 0f), 0.4f), new GradientColorKey(new Color(0f, 1f, 1f), 0.6f),
                    new GradientColorKey(new Color(0f, 0f, 1f), 0.8f), new GradientColorKey(new Color(1f, 0f, 1f), 1f)
                },
                new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0.2f, 0.3f), new GradientAlphaKey(0.9f, 0.7f),
                        new GradientAlphaKey(0f, 1f) });
            return gradient;
        }

        public static float EvaluateMany(Gradient gradient, float[] times, int count)
        {
            float sum = 0f;
            int mask = times.Length - 1;
            for (int i = 0; i < count; ++i)
            {
                Color c = gradient.Evaluate(times[i & mask]);
                sum += c.r + c.g + c.b + c.a;
            }
            return sum;
        }
    }
}
