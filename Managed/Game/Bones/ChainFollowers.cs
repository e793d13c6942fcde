using System;
using OrvelEngine;

namespace DanceFloor
{
    // One link of a retargeted chain: how the source's turn maps onto it and both rest poses.
    [Serializable]
    public class ChainLink
    {
        public int axisMode;
        public int flipFlags;
        public Vector3 restSelf;
        public Vector3 restSource;
    }

    static class Chains
    {
        // The first child, or none.
        public static Transform Next(Transform link)
        {
            return link != null && link.childCount > 0 ? link.GetChild(0) : null;
        }
    }

    // Copies how a source chain turns away from its rest pose onto this object's chain, each link
    // with its axes swapped and signs flipped as set, smoothed per frame.
    public class ChainRotationRetarget : MonoBehaviour
    {
        public Transform source;
        public ChainLink[] links;
        public float smoothing = 0.2f;
        public int linkCount = 3;

        void Start()
        {
            links = new ChainLink[Math.Max(0, linkCount)];
            Transform own = transform;
            Transform other = source;
            for (int i = 0; i < links.Length; ++i)
            {
                links[i] = new ChainLink();
                if (own == null || other == null)
                    continue;
                links[i].restSelf = own.localEulerAngles;
                links[i].restSource = other.localEulerAngles;
                own = Chains.Next(own);
                other = Chains.Next(other);
            }
        }

        void LateUpdate()
        {
            if (links == null)
                return;
            Transform own = transform;
            Transform other = source;
            for (int i = 0; i < linkCount && i < links.Length && own != null && other != null; ++i)
            {
                ChainLink link = links[i];
                Vector3 d = Remap(other.localEulerAngles - link.restSource, link.axisMode, link.flipFlags);
                own.localRotation = Quaternion.Slerp(own.localRotation, Quaternion.Euler(link.restSelf + d), smoothing);
                own = Chains.Next(own);
                other = Chains.Next(other);
            }
        }

        public static void Swap(ref float a, ref float b)
        {
            float t = a;
            a = b;
            b = t;
        }

        public static Vector3 Remap(Vector3 d, int axisMode, int flipFlags)
        {
            switch (axisMode)
            {
                case 1: Swap(ref d.x, ref d.y); break;
                case 2: Swap(ref d.y, ref d.z); break;
                case 3: Swap(ref d.z, ref d.x); break;
                case 4: Swap(ref d.x, ref d.y); Swap(ref d.x, ref d.z); break;
                case 5: Swap(ref d.z, ref d.y); Swap(ref d.z, ref d.x); break;
            }
            if ((flipFlags & 1) != 0)
                d.x = -d.x;
            if ((flipFlags & 2) != 0)
                d.y = -d.y;
            if ((flipFlags & 4) != 0)
                d.z = -d.z;
            return d;
        }
    }

    // A chain that trails a source chain's rotations while being pulled back to its own rest.
    public class LaggingChain : MonoBehaviour
    {
        public Quaternion[] restRotations;
        public Component source;
        public float follow = 0.2f;
        public float restore = 0.5f;
        public int linkCount = 3;

        void Start()
        {
            restRotations = new Quaternion[Math.Max(0, linkCount)];
            Transform own = transform;
            for (int i = 0; i < restRotations.Length && own != null; ++i)
            {
                restRotations[i] = own.localRotation;
                own = Chains.Next(own);
            }
        }

        void LateUpdate()
        {
            if (source == null || restRotations == null)
                return;
            Transform own = transform;
            Transform other = source.transform;
            for (int i = 0; i < linkCount && i < restRotations.Length && own != null && other != null; ++i)
            {
                Quaternion rotation = Quaternion.Slerp(own.localRotation, other.localRotation, follow);
                own.localRotation = Quaternion.Slerp(rotation, restRotations[i], restore);
                own = Chains.Next(own);
                other = Chains.Next(other);
            }
        }
    }

    // Trails behind its rest place and spins about an axis, faster the more it is moved; it never
    // stops completely (its speed decays to minSpeed).
    public class LaggingSpinner : MonoBehaviour
    {
        public float minSpeed = 0.01f;
        public float maxSpeed = 1.0f;
        public float impulseFactor = 1.0f;
        public float decay = 0.1f;
        public Vector3 axis = new Vector3(1f, 0f, 0f);
        public float lag = 0.9f;
        public float spinSpeed;
        public Vector3 lastPosition;
        public Vector3 restLocalPosition;

        void Start()
        {
            lastPosition = transform.position;
            restLocalPosition = transform.localPosition;
        }

        void LateUpdate()
        {
            Transform own = transform;
            own.localPosition = restLocalPosition;
            Vector3 smoothed = Vector3.Lerp(lastPosition, own.position, lag);
            spinSpeed = NextSpeed(spinSpeed, Vector3.Distance(lastPosition, smoothed), Time.deltaTime);
            own.TurnBy(axis, spinSpeed);
            own.position = smoothed;
            lastPosition = smoothed;
        }

        public float NextSpeed(float speed, float moved, float dt)
        {
            return Mathf.Clamp(speed + moved * dt * dt * impulseFactor - decay, minSpeed, maxSpeed);
        }
    }
}
