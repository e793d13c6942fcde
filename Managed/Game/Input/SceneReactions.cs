using System;
using System.Collections;
using OrvelEngine;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // One frame of a texture-frame animation: the texture offset and how long it shows.
    [Serializable]
    public struct AnimateTextureData
    {
        public Vector2 offset;
        public float duration;
    }

    // A touched dancer's reaction: a push on its body from a set time, a ragdoll that ends at a set
    // time, and the touch itself, kept for its reader (a short touch until consumed, a held one
    // until three frames after its last report).
    public class HitReaction : MonoBehaviour
    {
        [NonSerialized] public Animator animator;
        [NonSerialized] public RagdollPoseBlend ragdollController;
        public Rigidbody body;
        public float pushTime;
        public Vector3 push = Vector3.Zero;
        [NonSerialized] public float ragdollOffTime = float.PositiveInfinity;
        [NonSerialized] public bool held;
        [NonSerialized] public int heldFrames;
        [NonSerialized] public bool touched;

        // The animator state in which a touch counts.
        public const string TouchableState = "Dance";

        void Start()
        {
            animator = GetComponent<Animator>();
            ragdollController = GetComponent<RagdollPoseBlend>();
        }

        void Update()
        {
            float now = Time.time;
            if (ragdollController != null && ragdollController.IsRagdoll() && now > ragdollOffTime)
            {
                ragdollController.SetRagdoll(false);
                ragdollOffTime = float.PositiveInfinity;
            }
            if (body != null && now > pushTime)
                body.AddForce(push, ForceMode.VelocityChange);
            CountHeld();
        }

        public void CountHeld()
        {
            if (heldFrames > 0 && --heldFrames == 0)
                held = false;
        }

        public void OnRaycastHit(RaycastHitData data)
        {
            if (animator != null && (animator.IsInTransition(0) || !animator.GetCurrentAnimatorStateInfo(0).IsName(TouchableState)))
                return;
            if (animator == null)
                return;
            Take(data);
        }

        public void Take(RaycastHitData data)
        {
            if (data.held)
            {
                held = true;
                heldFrames = 3;
            }
            else
                touched = true;
        }

        public bool ConsumeTouch()
        {
            bool was = touched;
            touched = false;
            return was;
        }

        public void ClearHeld()
        {
            held = false;
            heldFrames = 0;
        }

        public IEnumerator WaitWhileBusy()
        {
            if (ragdollController == null)
                yield break;
            BounceAppearance bounce = GetComponent<BounceAppearance>();
            if (bounce == null)
                yield break;
            while (bounce.enabled)
                yield return null;
        }
    }

    // An editing aid: marks the left toe and the left foot's goal.
    public class FootHeightGizmo : MonoBehaviour
    {
        [NonSerialized] public Animator animator;

        void Start() { animator = GetComponent<Animator>(); }

        void OnAnimatorIK(int layer) { }

        void OnDrawGizmos()
        {
            if (!Application.isPlaying)
                animator = GetComponent<Animator>();
            if (animator == null)
                return;
            Transform toe = animator.GetBoneTransform(HumanBodyBones.LeftToes);
            if (toe != null)
            {
                Gizmos.color = new Color(1f, 0f, 0f, 1f);
                Gizmos.DrawWireSphere(toe.position, 0.01f);
            }
            Gizmos.color = new Color(0f, 0f, 1f, 1f);
            Gizmos.DrawWireSphere(animator.GetIKPosition(AvatarIKGoal.LeftFoot) +
                                  animator.GetIKRotation(AvatarIKGoal.LeftFoot) * new Vector3(0f, -animator.leftFeetBottomHeight, 0f), 0.01f);
        }
    }

    // Scales the animator's horizontal root motion by a factor.
    public class RootMotionScaler : MonoBehaviour
    {
        [NonSerialized] public Animator animator;
        public float factor = 1.0f;

        void Start() { animator = GetComponent<Animator>(); }

        void LateUpdate()
        {
            if (animator == null)
                return;
            transform.position = Scaled(transform.position, animator.deltaPosition, factor);
        }

        public static Vector3 Scaled(Vector3 position, Vector3 d, float factor)
        {
            return new Vector3(position.x - d.x + d.x * factor, position.y, position.z - d.z + d.z * factor);
        }
    }

    // Stays in the scene with a chance in percent, facing the main camera.
    public class RandomPresence : MonoBehaviour
    {
        public float chance = 33f;

        void Start()
        {
            if (!Stays(chance, Random.Range(0f, 100f)))
                gameObject.SetActive(false);
        }

        public static bool Stays(float chance, float draw) { return !(chance < draw); }

        void Update()
        {
            Camera camera = Camera.main;
            if (camera != null)
                transform.rotation = Quaternion.LookRotation(camera.transform.position - transform.position);
        }
    }

    // Flips a material's texture offset through frames, then waits a random while before the next
    // run of the sequence.
    public class TextureFrameAnimator : MonoBehaviour
    {
        public Renderer frameRenderer;
        public AnimateTextureData[] frames;
        [NonSerialized] public Material material;
        public int materialIndex;
        public float minimumWait = 1.0f;
        public float maximumWait = 3.0f;
        [NonSerialized] public float wait;
        [NonSerialized] public float frameTime;
        [NonSerialized] public int frame = -1;

        public const string TextureProperty = "_MainTex";

        void Start()
        {
            if (frameRenderer == null)
            {
                enabled = false;
                return;
            }
            Material[] materials = frameRenderer.materials;
            material = materials != null && materialIndex >= 0 && materialIndex < materials.Length ? materials[materialIndex] : null;
            if (material == null || frames == null || frames.Length == 0)
            {
                enabled = false;
                return;
            }
            Begin();
        }

        public void Begin()
        {
            wait = Random.Range(minimumWait, maximumWait);
            frameTime = 0f;
            frame = -1;
        }

        void Update() { Advance(Time.deltaTime); }

        public void Advance(float deltaTime)
        {
            if (frame < 0)
            {
                wait -= deltaTime;
                if (wait <= 0f)
                {
                    frame = 0;
                    frameTime = ShowFrame(0);
                }
                return;
            }
            frameTime -= deltaTime;
            if (frameTime > 0f)
                return;
            ++frame;
            frameTime = ShowFrame(frame);
            if (frameTime <= 0f)
            {
                frame = -1;
                wait = Random.Range(minimumWait, maximumWait);
            }
        }

        public float ShowFrame(int i)
        {
            if (frames == null || i >= frames.Length)
                return 0f;
            if (material != null)
                material.SetTextureOffset(TextureProperty, frames[i].offset);
            return frames[i].duration;
        }
    }

    // Keeps its object turned towards a camera (the main one unless set); a locked axis keeps the
    // object's own coordinate in the point looked at, and flip mirrors that point through the origin.
    public class FaceCamera : MonoBehaviour
    {
        public Camera viewCamera;
        public bool lockX;
        public bool lockY;
        public bool lockZ;
        public bool flip;

        void Start()
        {
            if (viewCamera == null)
                viewCamera = Camera.main;
        }

        void Update()
        {
            if (viewCamera == null)
                viewCamera = Camera.main;
            if (viewCamera == null)
                return;
            transform.LookAt(Target(viewCamera.transform.position, transform.position));
        }

        public Vector3 Target(Vector3 c, Vector3 p)
        {
            Vector3 d = c - p;
            if (!lockX)
                d.x = 0f;
            if (!lockY)
                d.y = 0f;
            if (!lockZ)
                d.z = 0f;
            return (c - d) * (flip ? -1f : 1f);
        }
    }

    // Sets a material's float to a random value in a range every frame.
    public class RandomFlicker : MonoBehaviour
    {
        [NonSerialized] public Material material;
        public float minimum = 3.0f;
        public float maximum = 3.0f;

        public const string FloatProperty = "_Emission";

        void Start()
        {
            Renderer r = GetComponent<Renderer>();
            if (r == null)
            {
                enabled = false;
                return;
            }
            material = r.material;
        }

        void Update()
        {
            if (material != null && maximum >= minimum)
                material.SetFloat(FloatProperty, Random.Range(minimum, maximum));
        }
    }

    // Hides every renderer of its object and its children at start.
    public class HideRenderers : MonoBehaviour
    {
        void Start()
        {
            foreach (Renderer r in GetComponentsInSubtree<Renderer>(true))
                r.enabled = false;
        }
    }

    // A marker other code finds scene objects by.
    public class MarkerBehaviour : MonoBehaviour
    {
    }
}
