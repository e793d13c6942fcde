using System;
using System.Collections;
using System.Globalization;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // What a behaviour on the dance manager's object answers when the manager announces its dancers.
    public interface IDancerListener
    {
        void SetDancers(GameObject[] dancers);
        void ForgetDancers(GameObject[] dancers);
    }

    // Leaves a print where a humanoid dancer's foot touches the floor: with requireStep, only once
    // the foot has moved away from its last print and is down near the floor.
    public class FootprintSpawner : MonoBehaviour
    {
        public GameObject footprintPrefab;
        Animator animator;
        public Vector3 lastLeft = Vector3.Zero;
        public Vector3 lastRight = Vector3.Zero;
        public bool requireStep;

        [NonSerialized] public int printed;

        void Start() { animator = GetComponent<Animator>(); }

        void Update()
        {
            if (animator == null)
                return;
            Transform left = animator.GetBoneTransform(HumanBodyBones.LeftFoot);
            Transform right = animator.GetBoneTransform(HumanBodyBones.RightFoot);
            if (left != null)
                Step(left.position, left.worldEulerAngles.y, ref lastLeft);
            if (right != null)
                Step(right.position, right.worldEulerAngles.y, ref lastRight);
        }

        // One foot: true when it left a print.
        public bool Step(Vector3 foot, float heading, ref Vector3 last)
        {
            if (requireStep && !((last - foot).squaredLength > 0.05f && foot.y < 0.1f))
                return false;
            last = new Vector3(foot.x, 0.01f, foot.z);
            ++printed;
            if (footprintPrefab != null)
                Object.Instantiate(footprintPrefab, last, Quaternion.Euler(90f, heading, 0f));
            return true;
        }
    }

    // Copies another object's position, rotation and scale every frame.
    public class TransformMirror : MonoBehaviour
    {
        public Transform source;

        void Update()
        {
            if (source == null)
                return;
            transform.position = source.position;
            transform.rotation = source.rotation;
            transform.localScale = source.localScale;
        }
    }

    // A prop that tumbles by (1, 5, 3) degrees about its own axes every frame.
    public class FrameSpinner : MonoBehaviour
    {
        void Update() { transform.TurnBy(1f, 5f, 3f); }
    }

    // A marker other scripts test for: a dancer model with it never comes along as a companion.
    public class EmptyMarker : MonoBehaviour
    {
    }

    // A handle of the look-weight curve: its angle (degrees) and length.
    [Serializable]
    public class EaseHandle
    {
        public float angle;
        public float length = 0.5f;

        // The curve's weight at progress t: a cubic Bezier from 0 to 1 whose inner control values
        // come from the two handles, halved (the full weight is 0.5).
        public static float Weight(EaseHandle start, EaseHandle end, float t)
        {
            float u = 1f - t;
            float a = start.length * Mathf.Sin(start.angle * 0.01745329f);
            float b = 1f - end.length * Mathf.Sin(end.angle * 0.01745329f);
            return 0.5f * (3f * a * t * u * u + 3f * b * t * t * u + t * t * t);
        }
    }

    // What a touched object hears: whether the touch is new, its ray and hit, and whether the
    // finger is held.
    public struct RaycastHitData
    {
        public bool touched;
        public Ray ray;
        public RaycastHit hit;
        public bool held;

        public RaycastHitData(bool touched, Ray ray, RaycastHit hit, bool held)
        {
            this.touched = touched;
            this.ray = ray;
            this.hit = hit;
            this.held = held;
        }
    }

    // Keeps the current dancers' animators when the dance manager announces them, and makes the
    // app's persistent object once. A tap or a long press (relayed by name to the manager's object)
    // touches the tapped part of the set, a child of this object, shows the marker where the finger
    // is, and a long press turns the dancers' heads toward it.
    public class TouchLookController : MonoBehaviour, IDancerListener
    {
        [NonSerialized] public Hashtable touched;
        [NonSerialized] public Animator[] animators;
        [NonSerialized] public SpectrumAnalyser analyser;
        public GameObject persistentPrefab;
        [NonSerialized] public ViewportMarker linkedComponent;
        public Vector3 touchPoint = Vector3.Zero;
        public EaseHandle easeStart = new EaseHandle();
        public EaseHandle easeEnd = new EaseHandle();
        [NonSerialized] public float lookProgress;
        [NonSerialized] public Vector3 lookTarget;
        [NonSerialized] public bool looking;
        [NonSerialized] public float lastWeight;
        // Long presses that turned the heads, for the player's summary.
        [NonSerialized] public int lookCount;
        // Frames on which the heads were turned (a look weight above 0 given to the dancers).
        [NonSerialized] public int turnedFrames;

        static GameObject persistentObject;
        public static GameObject PersistentObject { get { return persistentObject; } }

        public const string MarkerObjectName = "Touch Marker";

        void Awake()
        {
            touched = new Hashtable();
            analyser = Object.FindFirstObjectOfType<SpectrumAnalyser>();
            if (persistentObject == null && persistentPrefab != null)
            {
                persistentObject = Object.Instantiate(persistentPrefab, Vector3.Zero, Quaternion.identity) as GameObject;
                if (persistentObject != null)
                    Object.DontDestroyOnLoad(persistentObject);
            }
        }

        void Start() { FindMarker(); }

        // The marker of the scene, by its object's name; kept when the scene has none.
        public void FindMarker()
        {
            GameObject marker = GameObject.Find(MarkerObjectName);
            if (marker != null)
                linkedComponent = marker.GetComponent<ViewportMarker>();
        }

        void OnDestroy() { linkedComponent = null; }

        public void SetDancers(GameObject[] dancers)
        {
            if (dancers == null || dancers.Length == 0)
                return;
            animators = new Animator[dancers.Length];
            for (int i = 0; i < dancers.Length; ++i)
                animators[i] = dancers[i] != null ? dancers[i].GetComponent<Animator>() : null;
        }

        public void ForgetDancers(GameObject[] dancers) { animators = null; }

        void Update()
        {
            ReportTouches();
            StepLook();
        }

        // The touched parts hear their touch; with the music stopped every touch is let go.
        public void ReportTouches()
        {
            ArrayList reported = new ArrayList();
            foreach (DictionaryEntry entry in touched)
            {
                RaycastHitData data = (RaycastHitData)entry.Value;
                if (!data.touched)
                    continue;
                GameObject target = entry.Key as GameObject;
                if (target != null)
                    target.SendMessage("OnRaycastHit", data, SendMessageOptions.DontRequireReceiver);
                if (!data.held)
                    reported.Add(entry.Key);
            }
            // A short tap is reported once, a held touch every frame.
            foreach (object key in reported)
            {
                RaycastHitData data = (RaycastHitData)touched[key];
                data.touched = false;
                touched[key] = data;
            }
            if (analyser != null && !analyser.musicPlaying && touched.Count > 0)
                ReleaseAll();
        }

        // The heads' look weight along the curve; set only while it is or was above 0.
        public void StepLook()
        {
            float w = EaseHandle.Weight(easeStart, easeEnd, lookProgress);
            if ((lastWeight > 0f || w > 0f) && animators != null)
            {
                foreach (Animator animator in animators)
                    if (animator != null)
                    {
                        animator.SetLookAtPosition(lookTarget);
                        animator.SetLookAtWeight(w);
                    }
                if (w > 0f)
                    ++turnedFrames;
            }
            lastWeight = w;
            lookProgress = Mathf.Clamp(lookProgress + (looking ? 0.1f : -0.1f), 0f, 1f);
        }

        public void ReleaseAll()
        {
            foreach (object key in touched.Keys)
            {
                GameObject target = key as GameObject;
                if (target != null)
                    target.SendMessage("ClearHeld", SendMessageOptions.DontRequireReceiver);
            }
            touched.Clear();
        }

        // "x,y" in viewport units: exactly two numbers, else null.
        public static bool ParsePoint(string text, out Vector3 point)
        {
            point = Vector3.Zero;
            if (text == null)
                return false;
            string[] parts = text.Split(new char[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
            float x, y;
            if (parts.Length != 2 || !float.TryParse(parts[0], NumberStyles.Float, CultureInfo.InvariantCulture, out x) ||
                !float.TryParse(parts[1], NumberStyles.Float, CultureInfo.InvariantCulture, out y) || float.IsNaN(x) || float.IsNaN(y))
                return false;
            point = new Vector3(x, y, 0f);
            return true;
        }

        public void OnTap(string text)
        {
            Vector3 p;
            if (!ParsePoint(text, out p))
                return;
            TouchAt(p, false);
            if (linkedComponent != null)
                linkedComponent.Respond(true, true, p);
        }

        public IEnumerator OnLongPress(string text)
        {
            if (text == "End")
            {
                if (linkedComponent != null)
                    linkedComponent.Respond(false, false, Vector3.Zero);
                looking = false;
                yield return new WaitForSeconds(2.0f);
                ReleaseAll();
                yield break;
            }
            bool held = text != null && text.StartsWith("Start", StringComparison.Ordinal);
            if (held)
                text = text.Substring(5);
            Vector3 p;
            if (!ParsePoint(text, out p))
                yield break;
            if (held)
                TouchAt(p, true);
            if (linkedComponent != null)
                linkedComponent.Respond(true, false, p);
            AimLook(p);
            if (!looking)
                ++lookCount;
            looking = true;
        }

        public void AimLook(Vector3 p)
        {
            Camera camera = Camera.main;
            float z = 3.5f;
            if (camera == null)
                return;
            if (animators != null && animators.Length > 0 && animators[0] != null)
                z = Vector3.Distance(animators[0].transform.position, camera.transform.position) * 7f / 8f;
            lookTarget = camera.ViewportToWorldPoint(new Vector3(p.x, p.y, z));
        }

        public bool TouchAt(Vector3 p, bool held)
        {
            Camera camera = Camera.main;
            if (camera == null)
                return false;
            Ray ray = camera.ViewportPointToRay(p);
            RaycastHit hit;
            if (!Physics.Raycast(ray, out hit))
                return false;
            return Touch(hit.collider != null ? hit.collider.transform : null, ray, hit, held);
        }

        // The touch of a hit transform: only a part of this object's set counts, and the part is
        // the child of this object that holds the hit.
        public bool Touch(Transform t, Ray ray, RaycastHit hit, bool held)
        {
            if (t == null || t.root == t || t.root != transform)
                return false;
            while (t.parent != t.root)
                t = t.parent;
            GameObject g = t.gameObject;
            if (touched.ContainsKey(g))
            {
                if (held)
                    return true;
                RaycastHitData stored = (RaycastHitData)touched[g];
                if (stored.touched && stored.held)
                    return true;
                touched.Remove(g);
            }
            touched[g] = new RaycastHitData(true, ray, hit, held);
            SoundEffectPlayer player = SoundEffectPlayer.Instance;
            if (player != null)
                player.SendMessage("PlaySound", SoundEffect.Touched, SendMessageOptions.DontRequireReceiver);
            return true;
        }

        public void OnTouchMoved(Vector3 from, Vector3 to) { }
    }
}
