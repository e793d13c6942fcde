using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // Turns its object about its own up direction; the speed is in degrees per second scaled down
    // to radians' worth, so the default 45 turns about 0.785 degrees a second.
    public class Spinner : MonoBehaviour
    {
        public float speed = 45f;

        void Update()
        {
            Transform t = transform;
            // The engine's local-space turn about an axis: the axis is taken as given in the
            // object's own frame (here its current up direction).
            t.localRotation = t.localRotation * Quaternion.AngleAxis(speed * 0.017453292f * Time.deltaTime, t.upAxis);
        }
    }

    // Flips a behaviour's enabled state once, after a delay.
    public class DelayedToggle : MonoBehaviour
    {
        public Behaviour behaviour;
        public float delay;

        IEnumerator Start()
        {
            yield return new WaitForSeconds(delay);
            if (behaviour != null)
                behaviour.enabled = !behaviour.enabled;
        }
    }

    // Destroys its object after a delay, optionally letting its children live on at the root.
    public class SelfDestruct : MonoBehaviour
    {
        public float delay = 1f;
        public bool detachChildren;

        void Start()
        {
            Invoke("DestroyNow", delay);
        }

        void DestroyNow()
        {
            if (detachChildren)
                transform.DetachChildren();
            Object.DestroyObject(gameObject);
        }
    }

    // After a delay puts a prefab's copy where this object stands and removes this object.
    public class DelayedReplace : MonoBehaviour
    {
        public GameObject replacement;
        public float delay;

        IEnumerator Start()
        {
            yield return new WaitForSeconds(delay);
            if (replacement != null)
                Object.Instantiate(replacement, transform.position, transform.rotation);
            Object.Destroy(gameObject);
        }
    }

    // A hand-held camera's wobble: the local position and a pitch and yaw follow five fractal-noise
    // tracks of the running time, each offset by 10 along the noise.
    public class NoiseShake : MonoBehaviour
    {
        public int octaves = 2;
        public float speed = 0.5f;
        public float positionAmount = 0.15f;
        public float rotationAmount = 1.5f;

        public void Shake() { Shake(Time.time); }

        public void Shake(float time)
        {
            float t = time * speed;
            float a = GradientNoise.Fractal(t, octaves);
            float b = GradientNoise.Fractal(t + 10f, octaves);
            float c = GradientNoise.Fractal(t + 20f, octaves);
            float d = GradientNoise.Fractal(t + 30f, octaves);
            float e = GradientNoise.Fractal(t + 40f, octaves);
            Transform self = transform;
            self.localPosition = new Vector3(a, b, c) * positionAmount;
            self.localRotation = Quaternion.AngleAxis(d * rotationAmount, Vector3.Right) * Quaternion.AngleAxis(e * rotationAmount, Vector3.Up);
        }

        protected virtual void Update()
        {
            Shake();
        }
    }

    // A shake that runs only while switched on.
    public class SwitchableNoiseShake : NoiseShake
    {
        public bool shaking;

        protected override void Update()
        {
            if (shaking)
                Shake();
        }
    }

    // A camera that keeps a distance and height behind its target as seen from where it stands,
    // closing in along an arc, and looks at a point raised above a second target.
    public class FollowCamera : NoiseShake
    {
        public Transform target;
        public Transform lookTarget;
        public float followSpeed = 0.1f;
        public float distance = 5f;
        public float height = 1f;

        protected override void Update()
        {
        }

        // After the targets have moved in this frame.
        void LateUpdate()
        {
            Follow(Time.deltaTime);
        }

        public void Follow(float deltaTime)
        {
            Transform self = transform;
            if (target != null)
            {
                Quaternion savedRotation = target.rotation;
                Vector3 savedPosition = target.position;
                Vector3 here = self.position;
                target.position = new Vector3(savedPosition.x, 0f, savedPosition.z);
                target.LookAt(new Vector3(here.x, 0f, here.z));
                Vector3 desired = target.TransformPoint(new Vector3(0f, height, distance));
                target.rotation = savedRotation;
                target.position = savedPosition;
                self.position = Vector3.Slerp(here, desired, deltaTime * followSpeed);
            }
            if (lookTarget != null)
                self.LookAt(lookTarget.position + new Vector3(0f, height, 0f));
        }
    }
}
