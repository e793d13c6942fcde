using OrvelEngine;

namespace DanceFloor
{
    // Pulls every rigid body of the scene towards a point like a spring of stiffness 3 x strength:
    // mode 0 adds the pull as a force, mode 1 blends it into the velocity (halving the body's own
    // velocity every step, a strong damping); other modes leave the bodies alone.
    public class RigidbodyAttractor : MonoBehaviour
    {
        public int mode;
        public float strength = 9.81f;

        // The point the body at p is pulled towards.
        protected virtual Vector3 Centre(Vector3 p) { return transform.position; }

        // The force mode 0 adds for a body at p (zero at the centre itself).
        public Vector3 Pull(Vector3 p)
        {
            Vector3 c = Centre(p);
            float d = Vector3.Distance(c, p);
            Vector3 dir = d > 0f ? (c - p) / d : Vector3.Zero;
            return dir * (strength * Mathf.Max(0f, 3f * d));
        }

        // Mode 1's new velocity: the old one and a tenth of the pull, averaged.
        public static Vector3 BlendedVelocity(Vector3 velocity, Vector3 pull) { return (velocity + pull * 0.1f) / 2f; }

        public void Attract(Rigidbody body)
        {
            if (body == null)
                return;
            Vector3 pull = Pull(body.transform.position);
            if (mode == 0)
                body.AddForce(pull);
            else if (mode == 1)
                body.velocity = BlendedVelocity(body.velocity, pull);
        }

        // In the physics step, so that the force acts once per simulation step.
        void FixedUpdate()
        {
            Rigidbody[] bodies = Object.FindObjectsOfType<Rigidbody>();
            if (bodies == null)
                return;
            for (int i = 0; i < bodies.Length; ++i)
                Attract(bodies[i]);
        }
    }

    public class PointAttractor : RigidbodyAttractor
    {
        void OnDrawGizmos()
        {
            Gizmos.DrawWireSphere(transform.position, 0.1f);
        }
    }

    // Pulls vertically towards the attractor's height, leaving horizontal motion alone.
    public class PlaneAttractor : RigidbodyAttractor
    {
        protected override Vector3 Centre(Vector3 p) { return new Vector3(p.x, transform.position.y, p.z); }

        void OnDrawGizmos()
        {
            Gizmos.DrawWireCube(transform.position, new Vector3(10f, 0.01f, 10f));
        }
    }
}
