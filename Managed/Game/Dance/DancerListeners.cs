using System;
using System.Collections;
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

    // Keeps the current dancers' animators when the dance manager announces them (the touch half
    // turns their heads toward a touch), and makes the app's persistent object once.
    public class TouchLookController : MonoBehaviour, IDancerListener
    {
        [NonSerialized] public Hashtable touched;
        [NonSerialized] public Animator[] animators;
        [NonSerialized] public SpectrumAnalyser analyser;
        public GameObject persistentPrefab;
        [NonSerialized] public ViewportMarker linkedComponent;
        public Vector3 touchPoint = Vector3.Zero;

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

        void Start()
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
    }
}
