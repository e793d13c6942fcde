using OrvelEngine;

namespace DanceFloor
{
    // Remembers its object's world position and rotation and local scale at start and puts the
    // chosen ones back when the object is enabled again.
    public class TransformSnapshot : MonoBehaviour
    {
        public bool restorePosition = true;
        public bool restoreRotation;
        public bool restoreScale;
        public Vector3 savedPosition;
        public Quaternion savedRotation = Quaternion.Identity;
        public Vector3 savedScale = Vector3.One;
        bool saved;

        void Start() { SaveTransform(); }

        void OnEnable()
        {
            if (saved)
                RestoreTransform();
        }

        public void SaveTransform()
        {
            Transform t = transform;
            savedPosition = t.position;
            savedRotation = t.rotation;
            savedScale = t.localScale;
            saved = true;
        }

        public void RestoreTransform()
        {
            Transform t = transform;
            if (restorePosition)
                t.position = savedPosition;
            if (restoreRotation)
                t.rotation = savedRotation;
            if (restoreScale)
                t.localScale = savedScale;
        }
    }

    // Shared by the look-at behaviours: face the target at once, or turn towards it smoothly.
    static class LookTurn
    {
        public static void Face(Transform self, Transform target, bool smooth, float damping, float deltaTime)
        {
            if (!smooth)
            {
                self.LookAt(target);
                return;
            }
            Vector3 towards = target.position - self.position;
            if (Vector3.SquaredLength(towards) <= 0f)
                return;
            self.rotation = Quaternion.Slerp(self.rotation, Quaternion.LookRotation(towards), deltaTime * damping);
        }
    }

    // Circles a centre about the world's vertical axis and keeps facing a target.
    public class OrbitLookAt : MonoBehaviour
    {
        public Transform center;
        public Transform target;
        public float orbitSpeed = 0.1f;
        public bool smooth;
        public float damping = 3f;

        void Start()
        {
        }

        void LateUpdate() { Step(Time.deltaTime); }

        public void Step(float deltaTime)
        {
            if (center != null)
                transform.RotateAround(center.position, Vector3.Up, orbitSpeed * deltaTime);
            if (target != null)
                LookTurn.Face(transform, target, smooth, damping, deltaTime);
        }
    }

    // Stays behind and above a target at a distance, following its heading and height with
    // damping (the heading along the shorter arc), and looks at it.
    public class ChaseCamera : MonoBehaviour
    {
        public Transform target;
        public float distance = 10f;
        public float height = 5f;
        public float heightDamping = 2f;
        public float rotationDamping = 3f;

        void LateUpdate() { Step(Time.deltaTime); }

        public void Step(float deltaTime)
        {
            if (target == null)
                return;
            Transform self = transform;
            float wantedAngle = target.worldEulerAngles.y;
            float wantedHeight = target.position.y + height;
            float angle = Mathf.LerpDegrees(self.worldEulerAngles.y, wantedAngle, rotationDamping * deltaTime);
            float h = self.position.y;
            h = h + (wantedHeight - h) * Mathf.Min(1f, heightDamping * deltaTime);
            Quaternion q = Quaternion.Euler(0f, angle, 0f);
            Vector3 p = target.position - (q * Vector3.Forward) * distance;
            self.position = new Vector3(p.x, h, p.z);
            self.LookAt(target);
        }
    }

    // Keeps facing a target; a rigid body on the object is kept from turning by physics.
    public class DampedLookAt : MonoBehaviour
    {
        public Transform target;
        public float damping = 6f;
        public bool smooth = true;

        void Start()
        {
            Rigidbody body = rigidbody as Rigidbody;
            if (body != null)
                body.freezeRotation = true;
        }

        void LateUpdate() { Step(Time.deltaTime); }

        public void Step(float deltaTime)
        {
            if (target != null)
                LookTurn.Face(transform, target, smooth, damping, deltaTime);
        }
    }
}
