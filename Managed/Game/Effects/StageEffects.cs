using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Shoots stars from a ring round its object into a cone along its local z axis, one every so
    // often, faster while a burst lasts; a burst may start once a minute of quiet time.
    public class TrailStarSpawner : MonoBehaviour
    {
        public GameObject starPrefab;
        public float minInterval = 1f;
        public float maxInterval = 2f;
        public float minLifetime = 1f;
        public float maxLifetime = 3f;
        public float minSpeed = 1f;
        public float maxSpeed = 1.4f;
        public float minWidth = 0.316f;
        public float maxWidth = 0.447f;
        public float burstMinInterval = 1f;
        public float burstMaxInterval = 2f;
        public float burstChance = 2f;
        public float burstDuration = 2f;
        public float coneRadius = 20f;
        public float ringRadius = 10f;
        public bool bursting;
        public float burstRemaining;
        public float burstClock;
        [System.NonSerialized] public int spawned;

        const float BurstRollEvery = 60f;
        const float TwoPi = 6.28318531f;

        void Update() { Tick(Time.deltaTime); }

        public void Tick(float frameTime)
        {
            if (bursting)
            {
                burstRemaining -= frameTime;
                if (burstRemaining < 0f)
                    bursting = false;
                return;
            }
            burstClock += frameTime;
            if (burstClock < BurstRollEvery)
                return;
            burstClock = 0f;
            if (Random.Range(0f, 100f) < burstChance)
            {
                bursting = true;
                burstRemaining = burstDuration;
            }
        }

        // The half-angle of the cone the stars fly in: the cone's radius seen from the spawner's
        // distance, which is kept at least that radius so that the sine stays within 1.
        public float ConeAngle()
        {
            Vector3 p = transform.localPosition;
            if (Mathf.Abs(p.z) < coneRadius)
            {
                p.z = p.z < 0f ? -coneRadius : coneRadius;
                transform.localPosition = p;
            }
            return p.z != 0f ? Mathf.Asin(coneRadius / Mathf.Abs(p.z)) : 0f;
        }

        IEnumerator Start() { return Spawning(); }

        // Stars until the intervals stop making sense (a bound that is not positive, or reversed).
        public IEnumerator Spawning()
        {
            float cone = ConeAngle();
            while (minInterval > 0f && maxInterval > 0f && maxInterval >= minInterval)
            {
                yield return new WaitForSeconds(bursting ? Random.Range(burstMinInterval, burstMaxInterval) : Random.Range(minInterval, maxInterval));
                Spawn(cone);
            }
        }

        public GameObject Spawn(float cone)
        {
            if (starPrefab == null)
                return null;
            GameObject star = (GameObject)Object.Instantiate(starPrefab);
            star.transform.parent = transform;
            star.transform.localEulerAngles = Vector3.Zero;
            ++spawned;
            LinearMover mover = star.GetComponent<LinearMover>();
            if (mover != null)
                mover.lifetime = Random.Range(minLifetime, maxLifetime);
            float w = Random.Range(minWidth, maxWidth);
            w *= w;
            TrailRenderer trail = star.GetComponent<TrailRenderer>();
            if (trail != null)
            {
                trail.startWidth = w;
                trail.endWidth = w / 2f;
            }
            float phi = Random.Range(0f, TwoPi);
            float s = Random.Range(minSpeed, maxSpeed);
            float sinCone = Mathf.Sin(cone);
            if (mover != null)
                mover.velocity = new Vector3(s * sinCone * Mathf.Sin(phi), s * sinCone * Mathf.Cos(phi), s * Mathf.Cos(cone));
            star.transform.localPosition = new Vector3(ringRadius * Mathf.Sin(phi), ringRadius * Mathf.Cos(phi), 0f);
            return star;
        }
    }

    // Moves its object by a fixed local step each frame and destroys it when its lifetime is out.
    public class LinearMover : MonoBehaviour
    {
        public float lifetime = 0.5f;
        public Vector3 velocity;

        void Update() { Step(Time.deltaTime); }

        public void Step(float frameTime)
        {
            transform.localPosition = transform.localPosition + velocity;
            lifetime -= frameTime;
            if (lifetime < 0f)
                Object.Destroy(gameObject);
        }
    }

    // Waits, then fades its renderer's colour out over fadeTime seconds and destroys its object. A
    // fade time that is not positive has nothing to fade over: the object goes at once.
    public class DelayedFadeOut : MonoBehaviour
    {
        public float delay = 3f;
        public float fadeTime = 0.5f;
        public bool fading;

        const string ColourProperty = "_Color";

        void Start() { fading = false; }

        void Update() { Tick(Time.deltaTime); }

        public void Tick(float frameTime)
        {
            if (fading)
                return;
            delay -= frameTime;
            if (delay <= 0f)
                SendMessage("FadeOut", fadeTime);
        }

        public IEnumerator FadeOut(float duration)
        {
            fading = true;
            if (!(duration > 0f))
            {
                Object.Destroy(gameObject);
                yield break;
            }
            Renderer r = renderer;
            Material m = r != null ? r.material : null;
            Color c = m != null ? m.GetColor(ColourProperty) : Color.White;
            float remaining = duration;
            while (true)
            {
                remaining = Mathf.Max(remaining - Time.deltaTime, 0f);
                c.a = FadeAlpha(remaining, duration);
                if (m != null)
                    m.SetColor(ColourProperty, c);
                if (!(remaining > 0f))
                    break;
                yield return null;
            }
            Object.Destroy(gameObject);
        }

        // The alpha with remaining of duration seconds left; a duration that is not positive has
        // faded already.
        public static float FadeAlpha(float remaining, float duration) { return duration > 0f ? remaining / duration : 0f; }
    }

    // Adds a sine of its own clock to its height each frame (so the height drifts as it bobs),
    // never above maxHeight; the clock runs at a random rate between minRate and maxRate.
    public class Bobber : MonoBehaviour
    {
        public float frequency = 1f;
        public float amplitude = 1f;
        public float offset;
        public float minRate = 1f;
        public float maxRate = 1f;
        public float maxHeight = 2f;
        public float bobTime;

        const float TwoPi = 6.28318531f;

        void Update() { Step(Time.deltaTime); }

        public void Step(float frameTime)
        {
            Vector3 p = transform.localPosition;
            p.y = Mathf.Min(p.y + amplitude * Mathf.Sin(bobTime * frequency * TwoPi) + offset, maxHeight);
            transform.localPosition = p;
            bobTime += frameTime * Random.Range(minRate, maxRate);
        }
    }

    // Holds a rigid body at its starting local position and damps its motion, so that it only
    // turns and settles.
    public class PinnedRigidbody : MonoBehaviour
    {
        public Vector3 restLocalPosition;
        public float speedThreshold = 0.5f;

        const float Damping = -0.1f;

        void Start()
        {
            restLocalPosition = transform.localPosition;
            Rigidbody body = GetComponent<Rigidbody>();
            if (body == null)
                return;
            body.maxAngularVelocity = 3f;
            body.sleepVelocity = 1f;
            body.sleepAngularVelocity = 1f;
        }

        void Update()
        {
            transform.localPosition = restLocalPosition;
            Rigidbody body = GetComponent<Rigidbody>();
            if (body == null || body.isKinematic)
                return;
            Vector3 v = body.velocity;
            if (Vector3.Length(v) > speedThreshold)
                body.AddForce(v * Damping);
            body.AddTorque(body.angularVelocity * Damping);
        }
    }

    // Throws a copy of its prefab from the tapped point into the scene, a little upward, each copy
    // in the next colour of its list; only while the option is on.
    public class TapThrower : MonoBehaviour
    {
        public GameObject throwPrefab;
        public Color[] colors;
        public int colorIndex;
        public bool throwEnabled;

        const float ThrowForce = 100f;
        const float Upward = -25f;

        void Start() { RefreshOption(); }

        public void RefreshOption() { throwEnabled = SaveData.GetSettingFlag(); }

        public GameObject Throw(Vector3 point)
        {
            Camera view = Camera.main;
            if (!throwEnabled || throwPrefab == null || view == null)
                return null;
            Vector3 p = view.ViewportToWorldPoint(new Vector3(point.x, point.y, 0.5f));
            GameObject thrown = (GameObject)Object.Instantiate(throwPrefab, p, Quaternion.identity);
            if (colors != null && colors.Length > 0)
            {
                colorIndex = NextColor(colorIndex, colors.Length);
                Renderer r = thrown.renderer;
                if (r != null && r.material != null)
                    r.material.SetColor("_Color", colors[colorIndex]);
            }
            Quaternion turn = view.transform.rotation;
            Vector3 d = Quaternion.Inverse(turn) * (p - view.transform.position);
            d.y = 0f;
            d = Vector3.Normalize(turn * (Quaternion.Euler(Upward, 0f, 0f) * d));
            Rigidbody body = thrown.GetComponent<Rigidbody>();
            if (body != null)
                body.AddForce(d * ThrowForce);
            return thrown;
        }

        // The colour after index in a list of count colours.
        public static int NextColor(int index, int count) { return count > 0 ? (index + 1) % count : index; }
    }

    // Starts its material's main texture at a random horizontal offset.
    public class RandomTextureOffset : MonoBehaviour
    {
        public Material material;

        void Start()
        {
            if (material != null)
                material.SetTextureOffset("_MainTex", new Vector2(Random.Range(0f, 1f), 0f));
        }
    }

    // Scrolls its material's main texture and wobbles it on two sines of random rates.
    public class WobblingTextureOffset : MonoBehaviour
    {
        public Material material;
        public Vector2 minRate = new Vector2(0.25f, 0.25f);
        public Vector2 maxRate = new Vector2(0.25f, 0.25f);
        public Vector2 amplitude = new Vector2(0.25f, 0.25f);
        public Vector2 scroll;
        public Vector2 wobblePhase;
        public Vector2 baseOffset;

        void Update()
        {
            if (material == null)
                return;
            wobblePhase.x += Random.Range(minRate.x, maxRate.x);
            wobblePhase.y += Random.Range(minRate.y, maxRate.y);
            baseOffset.x += scroll.x;
            baseOffset.y += scroll.y;
            material.SetTextureOffset("_MainTex", new Vector2(Mathf.Sin(wobblePhase.x) * amplitude.x + baseOffset.x,
                                                              Mathf.Sin(wobblePhase.y) * amplitude.y + baseOffset.y));
        }
    }

    // Shows its mark by chance at start and tells the main screen that a special mark shows.
    public class RandomSpecialMark : MonoBehaviour
    {
        public GameObject markObject;
        public int percent;

        void Start()
        {
            if (markObject == null || !(Random.Range(0f, 100f) < percent))
                return;
            markObject.SetActive(true);
            MediaPicker.setSpecailMark(1);
        }
    }

    // Draws the dance manager's capsule collider with its own capsule renderer while visible.
    public class CapsuleColliderView : MonoBehaviour
    {
        public bool visible;

        void Update()
        {
            Renderer r = renderer;
            if (!visible)
            {
                if (r != null)
                    r.enabled = false;
                return;
            }
            DanceManager manager = DanceManager.Instance;
            if (manager == null)
                return;
            CapsuleCollider capsule = manager.GetComponent<CapsuleCollider>();
            if (capsule == null)
            {
                visible = false;
                return;
            }
            Quaternion q = capsule.direction == 0 ? Quaternion.Euler(0f, 0f, 90f)
                         : capsule.direction == 2 ? Quaternion.Euler(90f, 0f, 0f) : Quaternion.identity;
            Transform own = capsule.transform;
            transform.rotation = own.rotation * q;
            transform.position = own.position + own.rotation * capsule.center;
            transform.localScale = new Vector3(2f * capsule.radius, 0.5f * capsule.height, 2f * capsule.radius);
            if (r != null && !r.enabled)
                r.enabled = true;
        }
    }
}
