using System;
using OrvelEngine;

namespace DanceFloor
{
    // A cubic spline through its control points, travelled at a constant speed of baseSpeed units
    // a second: the travelled length is integrated along the curve from where the last sampling
    // stopped, so t must not decrease between samplings without a restart.
    public class BezierPath : PathBase
    {
        public BezierPoint[] points;
        [NonSerialized] public int segmentCount;
        [NonSerialized] public Vector3[] a;
        [NonSerialized] public Vector3[] b;
        [NonSerialized] public Vector3[] c;
        [NonSerialized] public Vector3[] d;
        [NonSerialized] public float travelled;
        [NonSerialized] public float u;
        RungeKutta4 integrator;

        // The integration steps of one sampling are at most this many; at h = 1/4096 of the base
        // speed a whole path takes 4096 steps, so this only bounds a degenerate path's frame.
        const int StepsPerUnit = 4096;

        public BezierPath() { SetOfferedModes(new bool[] { true, false, false, false, false, false, false }); }

        void Awake() { Rebuild(); }

        public void ResetPoints()
        {
            points = new BezierPoint[] {
                new BezierPoint(new Vector3(-10f, 0f, 0f), new Vector3(-11f, 0f, 0f), new Vector3(-9f, 0f, 0f)),
                new BezierPoint(new Vector3(10f, 0f, 0f), new Vector3(9f, 0f, 0f), new Vector3(11f, 0f, 0f)),
            };
        }

        public void ClearPoints() { points = null; }

        // The polynomial coefficients of every segment, in world space (the object's position and
        // rotation, at scale 1).
        public void Rebuild()
        {
            int n = points != null ? points.Length - 1 : 0;
            segmentCount = Mathf.Max(n, 0);
            a = new Vector3[segmentCount];
            b = new Vector3[segmentCount];
            c = new Vector3[segmentCount];
            d = new Vector3[segmentCount];
            Matrix4x4 m = Matrix4x4.TRS(transform.position, transform.rotation, Vector3.One);
            for (int i = 0; i < segmentCount; ++i)
            {
                Vector3 p0 = m.ApplyToPoint(points[i].anchor);
                Vector3 p1 = m.ApplyToPoint(points[i].outHandle.position);
                Vector3 p2 = m.ApplyToPoint(points[i + 1].inHandle.position);
                Vector3 p3 = m.ApplyToPoint(points[i + 1].anchor);
                a[i] = -p0 + 3f * p1 - 3f * p2 + p3;
                b[i] = 3f * p0 - 6f * p1 + 3f * p2;
                c[i] = -3f * p0 + 3f * p1;
                d[i] = p0;
            }
        }

        void Segment(float at, out int i, out float tau)
        {
            float scaled = at * segmentCount;
            i = scaled < 0f ? 0 : (int)scaled;
            if (i > segmentCount - 1)
                i = segmentCount - 1;
            tau = scaled - i;
        }

        public Vector3 PointAt(float at)
        {
            int i;
            float tau;
            Segment(at, out i, out tau);
            return a[i] * (tau * tau * tau) + b[i] * (tau * tau) + c[i] * tau + d[i];
        }

        // The length of the derivative, in scalars: the integrator calls it four times a step, and
        // the runtime does not inline the vector operators.
        public float SpeedAt(float at)
        {
            int i;
            float tau;
            Segment(at, out i, out tau);
            float p = 3f * tau * tau, q = 2f * tau;
            Vector3 ai = a[i], bi = b[i], ci = c[i];
            float x = ai.x * p + bi.x * q + ci.x;
            float y = ai.y * p + bi.y * q + ci.y;
            float z = ai.z * p + bi.z * q + ci.z;
            return (float)Math.Sqrt(x * x + y * y + z * z);
        }

        public override bool Restart()
        {
            base.Restart();
            travelled = 0f;
            u = 0f;
            return true;
        }

        public override Vector3 GetPoint(float t)
        {
            if (a == null || a.Length != segmentCount || (points != null && segmentCount != points.Length - 1))
                Rebuild();
            if (segmentCount == 0)
            {
                // Fewer than two points: nothing to travel.
                ended = true;
                return points != null && points.Length == 1 ? Matrix4x4.TRS(transform.position, transform.rotation, Vector3.One).ApplyToPoint(points[0].anchor)
                                                              : transform.position;
            }
            float speed = baseSpeed;
            if (!(speed > 0f) || float.IsInfinity(speed))
            {
                // No speed to travel at: the path ends where it stands.
                ended = true;
                return PointAt(Mathf.Clamp(u, 0f, 1f));
            }
            float h = speed / StepsPerUnit;
            if (integrator == null)
                integrator = new RungeKutta4((x, y) => SpeedAt(x), h);
            else if (integrator.H != h)
                integrator.SetStep(h);
            float goal = t * speed;
            // The curve's end stops the travel too: past it there is nothing to integrate, and a
            // path of coincident points (no speed anywhere) would never reach the goal.
            while (travelled < goal && u < 1f)
            {
                travelled += integrator.Step(u, 0f);
                u += h;
            }
            u = Mathf.Clamp(u, 0f, 1f);
            if (u >= 1f)
                ended = true;
            return PointAt(u);
        }
    }
}
