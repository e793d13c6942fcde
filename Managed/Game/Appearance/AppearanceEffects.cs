using System;
using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // The base of the effects that bring a dancer or a prop on stage. It counts the appearances
    // running in the whole scene; the effect whose finishing brings the count to 0 tells the main
    // screen that the appearance is complete. SetDancers (the message the dance manager sends each
    // placed dancer) runs one appearance; while hold is set it waits for ReleaseAppearance.
    public abstract class AppearanceEffect : MonoBehaviour
    {
        public Vector3 baseScale = Vector3.One;
        [NonSerialized] public Bounds bounds;
        public bool hold;
        [NonSerialized] public bool finished;
        [NonSerialized] public bool release;

        static int pending;
        public static int Pending { get { return pending; } }

        // How many times this scene told the main screen that its appearances were complete.
        public static int CompletedCount;

        public abstract void Step();
        public abstract void Begin();

        public void Release() { release = true; }
        public void ReleaseAppearance() { Release(); }

        public bool ConsumeRelease()
        {
            bool was = release;
            release = false;
            return was;
        }

        public void SetRelease(bool value) { release = value; }
        public bool IsFinished() { return finished; }

        public void SetFinished(bool value)
        {
            if (!finished && value)
                --pending;
            finished = value;
        }

        public static void ResetPending() { pending = 0; }
        public static bool AllFinished() { return pending == 0; }

        // At rest from the moment the object exists, so that an appearance asked for in the frame it
        // was made (before its first Start) is not undone.
        public virtual void Awake()
        {
            transform.localScale = baseScale;
            RecordBounds();
            finished = true;
        }

        void RecordBounds()
        {
            Collider collider = GetComponent<Collider>();
            bounds = collider != null ? collider.bounds : new Bounds(Vector3.Zero, Vector3.Zero);
        }

        // Runs one appearance as a coroutine of this behaviour.
        public void SetDancers() { StartCoroutine(Appear()); }

        public IEnumerator Appear()
        {
            transform.localScale = baseScale;
            RecordBounds();
            Begin();
            finished = false;
            int before = pending;
            ++pending;
            if (hold)
                while (!ConsumeRelease())
                    yield return null;
            ParticleSystem[] systems = gameObject.GetComponentsInSubtree<ParticleSystem>();
            if (systems != null)
                for (int i = 0; i < systems.Length; ++i)
                    systems[i].Play(true);
            DanceSyncEffect sync = GetComponent<DanceSyncEffect>();
            if (sync != null)
                sync.SetHidden(false);
            hold = false;
            if (before == 0)
                SendMessageUpwards("OnAppearanceStarted", SendMessageOptions.DontRequireReceiver);
        }

        public void Update()
        {
            if (hold || finished)
                return;
            Step();
            if (finished && pending == 0)
            {
                ++CompletedCount;
                MediaPicker.CompleteAppearance();
            }
        }
    }

    // Grows the object out of a tenth of its size with a springy bounce: the factor climbs past
    // 1 + amplitude, turns back at half the speed, overshoots below 1 by half the amplitude, and so
    // on until the amplitude falls under 0.001; then the rigid bodies are freed.
    public class BounceAppearance : AppearanceEffect
    {
        public Rigidbody[] bodies;
        public float speed = 0.01f;
        public float amplitude = 0.5f;
        public float factor = 0.1f;
        public bool recursive;

        // The number of turns of the bounce so far, for tests and the run's report.
        [NonSerialized] public int turns;

        public override void Begin()
        {
            factor = 0.1f;
            transform.localScale = baseScale * 0.1f;
        }

        public override void Step()
        {
            factor += speed;
            if (amplitude < 0.001f)
            {
                factor = 1.0f;
                enabled = false;
                SetFinished(true);
                FreeBodies();
            }
            if (speed > 0f && factor >= 1f + amplitude)
            {
                speed *= -0.5f;
                amplitude *= 0.5f;
                ++turns;
            }
            else if (speed < 0f && factor <= 1f - amplitude)
            {
                speed *= -0.5f;
                amplitude *= 0.5f;
                ++turns;
            }
            transform.localScale = baseScale * factor;
        }

        public void FreeBodies()
        {
            if (bodies == null)
                return;
            for (int i = 0; i < bodies.Length; ++i)
                Free(bodies[i]);
        }

        void Free(Rigidbody body)
        {
            if (body == null)
                return;
            body.isKinematic = false;
            if (!recursive)
                return;
            Transform t = body.transform;
            for (int i = 0; i < t.childCount; ++i)
            {
                Rigidbody child = t.GetChild(i).GetComponent<Rigidbody>();
                if (child != null)
                    Free(child);
            }
        }
    }

    // Places the object where a ray straight up from it leaves the main camera's view and drops it
    // as a ragdoll. It stays appearing: its step never finishes it.
    public class EdgeDropAppearance : AppearanceEffect
    {
        public RagdollPoseBlend ragdoll;

        public override void Begin()
        {
            transform.localScale = baseScale;
            ragdoll = GetComponent<RagdollPoseBlend>();
            Camera camera = Camera.main;
            if (camera == null)
                return;
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(camera.projectionMatrix * camera.worldToCameraMatrix);
            Ray ray = new Ray(transform.position, Vector3.Up);
            for (int i = 0; i < planes.Length; ++i)
            {
                float distance;
                if (!planes[i].Raycast(ray, out distance))
                    continue;
                transform.position = ray.GetPoint(distance);
                if (ragdoll != null)
                    ragdoll.SetRagdoll(true);
                return;
            }
        }

        public override void Step()
        {
        }
    }
}
