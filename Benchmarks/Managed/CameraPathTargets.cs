using DanceFloor;
using OrvelEngine;

namespace OrvelBenchmarks
{
    // 1,000 Bezier camera paths of three segments each, sampled once a frame at 60 frames a second,
    // each restarted when it ends (the rails' use of them).
    public static class CameraPathTargets
    {
        public const int Count = 1000;
        static BezierPath[] paths;
        static float[] times;

        // The control points of path i, the same as the C++ peer's.
        public static Vector3 Anchor(int i, int k) { return new Vector3(k * 4f, (i % 7) * 0.5f, (k & 1) * 3f); }

        public static void SetUp()
        {
            if (paths != null)
                return;
            paths = new BezierPath[Count];
            times = new float[Count];
            for (int i = 0; i < Count; ++i)
            {
                GameObject owner = new GameObject("BenchPath" + i);
                BezierPath path = owner.AddComponent<BezierPath>();
                path.baseSpeed = 2f + (i % 5) * 0.5f;
                BezierPoint[] points = new BezierPoint[4];
                for (int k = 0; k < 4; ++k)
                {
                    Vector3 a = Anchor(i, k);
                    points[k] = new BezierPoint(a, a - new Vector3(1f, 0f, 0.5f), a + new Vector3(1f, 0f, 0.5f));
                }
                path.points = points;
                path.Rebuild();
                path.Restart();
                paths[i] = path;
            }
        }

        public static float Frame()
        {
            float sum = 0f;
            for (int i = 0; i < Count; ++i)
            {
                BezierPath path = paths[i];
                times[i] += 1f / 60f;
                Vector3 p = path.GetPoint(times[i]);
                sum += p.x;
                if (path.ended)
                {
                    path.Restart();
                    times[i] = 0f;
                }
            }
            return sum;
        }
    }
}
