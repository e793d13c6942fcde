using System;
using System.Collections;
using OrvelEngine;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // Arms an animator when the dance manager's special appearance is this prop's slot (appearance
    // number modulo 6) with this many dancers; the trigger message then sets its trigger.
    public class SlotTriggeredAnimator : MonoBehaviour
    {
        public Animator animator;
        public int slot;
        public int count;
        public bool armed;

        public const string TriggerName = "PropTrigger";

        public virtual void Start()
        {
            DanceManager manager = DanceManager.Instance;
            if (manager == null || manager.Dancers == null)
                return;
            if (manager.AppearanceNumber % 6 != slot || manager.Dancers.Length != count)
                return;
            animator = GetComponent<Animator>();
            if (animator != null)
                armed = true;
        }

        public void OnSlotTrigger()
        {
            if (armed)
                animator.SetTrigger(TriggerName);
        }
    }

    // A prop that drops from the sky in front of the camera: on the message Drop it waits showDelay,
    // swaps the hidden object for the prop, holds, falls under gravity to the floor, waits, bursts
    // the effect where this object stands, waits again and swaps back.
    public class DropInProp : SlotTriggeredAnimator
    {
        public GameObject hiddenWhileShown;
        public GameObject prop;
        public GameObject effect;
        public Transform anchor;
        public bool dropArmed;
        public float gravity = -4.9f;
        public float showDelay = 1f;
        public float holdTime = 1f;
        public float landWait = 1f;
        public float endWait = 1f;
        public float fallSpeed;
        public Vector3 propPosition;
        public Quaternion propRotation;
        public bool running;
        public float showTimer;
        public float holdTimer;
        public float landTimer;
        public float endTimer;

        public override void Start()
        {
            DanceManager manager = DanceManager.Instance;
            dropArmed = hiddenWhileShown != null && prop != null && anchor != null && manager != null && manager.Dancers != null;
        }

        public void Drop()
        {
            if (!dropArmed || running)
                return;
            propPosition = anchor.position;
            Camera view = Camera.main;
            Vector3 camera = view != null ? view.transform.position : propPosition;
            Vector3 toward = new Vector3(camera.x, propPosition.y, camera.z) - propPosition;
            propRotation = toward.squaredLength > 0f ? Quaternion.LookRotation(toward) : Quaternion.Identity;
            fallSpeed = 0f;
            showTimer = showDelay;
            holdTimer = holdTime;
            landTimer = landWait;
            endTimer = endWait;
            running = true;
            if (effect != null)
                Instantiate(effect, propPosition, Quaternion.Euler(-90f, 0f, 0f));
        }

        public void Update()
        {
            if (!running)
                return;
            float dt = Time.deltaTime;
            if (showTimer > 0f)
            {
                showTimer -= dt;
                if (showTimer <= 0f)
                {
                    hiddenWhileShown.SetActive(false);
                    prop.SetActive(true);
                }
            }
            else if (holdTimer > 0f)
                holdTimer -= dt;
            else if (propPosition.y > 0f)
            {
                fallSpeed -= gravity * dt * dt;
                propPosition.y -= fallSpeed;
                if (propPosition.y < 0f)
                    propPosition.y = 0f;
            }
            else if (landTimer > 0f)
            {
                landTimer -= dt;
                if (landTimer <= 0f && effect != null)
                    Instantiate(effect, transform.position, Quaternion.Euler(-90f, 0f, 0f));
            }
            else if (endTimer > 0f)
                endTimer -= dt;
            else
            {
                hiddenWhileShown.SetActive(true);
                prop.SetActive(false);
                running = false;
            }
            prop.transform.position = propPosition;
            prop.transform.rotation = propRotation;
        }
    }

    [Serializable]
    public class VisibilitySegment
    {
        public float duration;
        public bool visible;
    }

    // Tells a visibility timeline that its dancer is ready to be shown.
    public class DancerReady : MonoBehaviour
    {
        public bool ready;
    }

    // Shows and hides a renderer along a timeline of segments, from the moment its animator enters
    // a state tagged "Timeline" (while the dancer is ready); past the end it stays on the last segment.
    public class VisibilityTimeline : MonoBehaviour
    {
        public VisibilitySegment[] segments;
        public Renderer targetRenderer;
        public DancerReady companion;
        public Animator animator;
        public float timer;
        public bool wasInTag;

        public const string TimelineTag = "Timeline";

        void Start()
        {
            targetRenderer = GetComponent<Renderer>();
            companion = GetComponent<DancerReady>();
            animator = GetComponent<Animator>();
        }

        public void Update()
        {
            if (segments == null || segments.Length == 0)
                return;
            bool inTag = companion != null && companion.ready && animator != null &&
                         animator.GetCurrentAnimatorStateInfo(0).IsTag(TimelineTag);
            if (inTag && !wasInTag)
                timer = 0f;
            Step(inTag, Time.deltaTime);
        }

        // The segment the timer lies in (past the end the last one), -1 when there is none.
        public int CurrentSegment()
        {
            float total = 0f;
            for (int i = 0; i < segments.Length; ++i)
                total += segments[i].duration;
            float t = Mathf.Min(timer, total - 0.01f);
            for (int i = 0; i < segments.Length; ++i)
            {
                t -= segments[i].duration;
                if (t <= 0f)
                    return i;
            }
            return -1;
        }

        // One frame of the timeline: the segment at the timer decides the renderer.
        public void Step(bool inTag, float deltaTime)
        {
            int current = CurrentSegment();
            if (current >= 0 && targetRenderer != null)
                targetRenderer.enabled = segments[current].visible;
            if (inTag)
                timer += deltaTime;
            wasInTag = inTag;
        }
    }

    // Shows its target by chance (a percent roll), or hides it when the dancer was just changed.
    public class RandomActivation : MonoBehaviour
    {
        public GameObject target;
        public int chance;

        void Start()
        {
            if (target == null)
                return;
            DanceManager manager = DanceManager.Instance;
            if (manager != null && manager.DancerChanged)
                target.SetActive(false);
            else if (Random.Range(0, 100) < chance)
                target.SetActive(true);
        }
    }

    // Now and then appears high on a sphere around the stage, wanders a little and goes again.
    public class SkyWanderer : MonoBehaviour
    {
        public float distance = 17.5f;
        public float appearChance = 0.01f;
        public float lifetime = 10f;
        public bool active;
        public float timeLeft;
        public float elevation;
        public float azimuth;

        const float Pi = 3.14159265f;
        public const float LowestElevation = 0.3926991f;
        public const float HighestElevation = 1.1780972f;

        Renderer shape;

        void Start()
        {
            shape = GetComponent<Renderer>();
            Show(false);
        }

        void Show(bool shown)
        {
            if (shape != null)
                shape.enabled = shown;
        }

        public void Update()
        {
            if (!active)
            {
                if (Random.value < appearChance)
                {
                    active = true;
                    Show(true);
                    elevation = Random.Range(0.125f, 0.25f) * Pi;
                    azimuth = Random.value * 2f * Pi;
                    Place();
                    timeLeft = lifetime;
                }
                return;
            }
            timeLeft -= Time.deltaTime;
            if (timeLeft < 0f)
            {
                active = false;
                Show(false);
            }
            elevation = Mathf.Clamp(elevation + Random.value * 0.002f - 0.001f, LowestElevation, HighestElevation);
            azimuth += Random.value * 0.002f - 0.001f;
            Place();
        }

        void Place()
        {
            float e = elevation, a = azimuth;
            Vector3 p = new Vector3(distance * Mathf.Cos(e) * Mathf.Cos(a), distance * Mathf.Sin(e), distance * Mathf.Cos(e) * Mathf.Sin(a));
            transform.position = p;
            if (p.squaredLength > 0f)
                transform.rotation = Quaternion.LookRotation(p);
        }
    }

    // A grey overlay that waits two seconds, fades out over sixteen frames and goes.
    public class FadeOutOverlay : MonoBehaviour
    {
        IEnumerator Start()
        {
            yield return new WaitForSeconds(2f);
            GUITexture overlay = GetComponent<GUITexture>();
            for (int n = 15; n >= 0; --n)
            {
                if (overlay != null)
                    overlay.color = new Color(0.5f, 0.5f, 0.5f, n / 30f);
                yield return null;
            }
            Destroy(gameObject);
        }
    }

    // A marker shown where the touch controller points, in the view camera's viewport; a pulse
    // shows it for two frames.
    public class ViewportMarker : MonoBehaviour
    {
        public Animator animator;
        public Camera viewCamera;
        public bool pulse;
        public int pulseFrames;
        // Times the marker was shown, for the player's summary.
        [NonSerialized] public int shownCount;

        // The stage's overlay camera: orthographic, so that a viewport point at depth 0 lies on
        // its view plane; the marker's animator grows and shrinks the marker's picture in front
        // of it.
        public const string CameraName = "Marker Camera";
        public const string ShownBool = "Marker";

        void Start()
        {
            animator = GetComponent<Animator>();
            GameObject found = GameObject.Find(CameraName);
            if (found != null)
                viewCamera = found.GetComponent<Camera>();
        }

        public void Respond(bool on, bool pulse, Vector3 point)
        {
            if (animator != null)
                animator.SetBool(ShownBool, on);
            this.pulse = pulse;
            pulseFrames = pulse ? 2 : 0;
            if (on)
                ++shownCount;
            if (on && viewCamera != null)
                transform.position = viewCamera.ViewportToWorldPoint(point);
        }

        // The count goes down after the frame's animators have run, so that a pulse shows on its
        // two frames whether it began before the frame's updates (a tap relayed from the shell) or
        // during them: counted in the update, a pulse begun before it lost its first frame.
        void LateUpdate()
        {
            if (pulseFrames <= 0)
                return;
            --pulseFrames;
            if (pulseFrames == 0 && animator != null)
                animator.SetBool(ShownBool, false);
        }
    }

    // A piece of a stage scene's set that a tap can touch. The touch controller touches only the
    // children of its own object, the dance manager's, which outlives the stage scenes: at start
    // the piece joins that set where it stands, and has the controller look for the marker again,
    // since the scene brought it in after the controller's own start. It counts the touches it
    // hears: a short tap once, a held finger once until it is let go.
    public class TouchableProp : MonoBehaviour
    {
        [NonSerialized] public int touches;
        [NonSerialized] public bool held;

        void Start()
        {
            TouchLookController controller = OrvelEngine.Object.FindFirstObjectOfType<TouchLookController>();
            if (controller == null)
                return;
            transform.parent = controller.transform;
            controller.FindMarker();
        }

        public void OnRaycastHit(RaycastHitData data)
        {
            if (!held)
                ++touches;
            held = data.held;
        }

        public void ClearHeld() { held = false; }
    }

    // The collider's bounds at start and its size before the object's scale.
    public class ColliderSizeProbe : MonoBehaviour
    {
        public Bounds bounds;
        public Vector3 unscaledSize;

        void Start()
        {
            Collider shape = GetComponent<Collider>();
            if (shape == null)
                return;
            bounds = shape.bounds;
            Vector3 size = bounds.size, scale = transform.localScale;
            unscaledSize = new Vector3(size.x / scale.x, size.y / scale.y, size.z / scale.z);
        }
    }

    // Marks a place on the stage for other scripts.
    public class StageMarker : MonoBehaviour
    {
        public StageMarker() { }
    }

    // Marks an object that idles; its frame message does nothing.
    public class IdleMarker : MonoBehaviour
    {
        void Update() { }
    }

    // A stage point's data for other scripts.
    public class StagePoint : MonoBehaviour
    {
        public Transform owner;
        public Vector3 position;
        public Vector3 facing;
        public int order = -1;
    }
}
