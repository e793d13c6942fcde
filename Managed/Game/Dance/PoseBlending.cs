using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // One transform of a dancer with its world pose at the last driver switch.
    [Serializable]
    public struct PartPose
    {
        public Transform transform;
        public Vector3 position;
        public Quaternion rotation;
    }

    // What both pose blends share: the captured pose, the settle step that keeps the hips, the
    // ground and the heading, and the fade from the captured pose to the new driver's.
    public abstract class PoseBlendBase : MonoBehaviour
    {
        public PartPose[] parts;
        public Animator animator;
        public int mode;
        public float blendTime = 0.5f;
        public float settleTime = 0.05f;
        public float switchTime = -100f;
        public Vector3 hipsAtSwitch;
        public Vector3 headAtSwitch;
        public Vector3 toesAtSwitch;

        protected void BuildParts()
        {
            Transform[] all = gameObject.GetComponentsInSubtree<Transform>();
            parts = new PartPose[all != null ? all.Length : 0];
            for (int i = 0; i < parts.Length; ++i)
                parts[i].transform = all[i];
            animator = GetComponent<Animator>();
        }

        Vector3 Bone(HumanBodyBones bone)
        {
            Transform t = animator != null ? animator.GetBoneTransform(bone) : null;
            return t != null ? t.position : transform.position;
        }

        protected void Capture()
        {
            if (parts != null)
                for (int i = 0; i < parts.Length; ++i)
                    if (parts[i].transform != null)
                    {
                        parts[i].rotation = parts[i].transform.rotation;
                        parts[i].position = parts[i].transform.position;
                    }
            toesAtSwitch = 0.5f * (Bone(HumanBodyBones.LeftToes) + Bone(HumanBodyBones.RightToes));
            headAtSwitch = Bone(HumanBodyBones.Head);
            hipsAtSwitch = Bone(HumanBodyBones.Hips);
        }

        // The fade weight of the captured pose at a time: 1 during the settle time, then falling to
        // 0 over the blend time. A blend time of 0 or less finishes at once.
        public static float BlendWeight(float now, float switchTime, float settleTime, float blendTime)
        {
            if (blendTime <= 0f)
                return 0f;
            return Mathf.Clamp(1f - (now - switchTime - settleTime) / blendTime, 0f, 1f);
        }

        // One frame of a blend toward the new driver; true when it ended this frame.
        protected bool BlendStep()
        {
            float now = Time.time;
            if (now <= switchTime + settleTime)
                Settle();
            float w = BlendWeight(now, switchTime, settleTime, blendTime);
            Transform hips = animator != null ? animator.GetBoneTransform(HumanBodyBones.Hips) : null;
            if (parts != null)
                for (int i = 0; i < parts.Length; ++i)
                {
                    Transform t = parts[i].transform;
                    if (t == null || t == transform)
                        continue;
                    if (t == hips)
                        t.position = Vector3.Lerp(t.position, parts[i].position, w);
                    t.rotation = Quaternion.Slerp(t.rotation, parts[i].rotation, w);
                }
            return w == 0f;
        }

        void Settle()
        {
            Vector3 p = transform.position + (hipsAtSwitch - Bone(HumanBodyBones.Hips));
            RaycastHit[] hits = Physics.RaycastAll(p, Vector3.Down);
            p.y = GroundHeight(p.y, hits);
            transform.position = p;
            Vector3 a = headAtSwitch - toesAtSwitch;
            Vector3 b = Bone(HumanBodyBones.Head) - 0.5f * (Bone(HumanBodyBones.LeftFoot) + Bone(HumanBodyBones.RightFoot));
            a.y = 0f;
            b.y = 0f;
            if (a.squaredLength > 0f && b.squaredLength > 0f)
                transform.rotation = Quaternion.FromToRotation(b.Normalized, a.Normalized) * transform.rotation;
        }

        // The highest hit below the dancer that is not part of it, or 0.
        float GroundHeight(float from, RaycastHit[] hits)
        {
            float y = 0f;
            if (hits == null)
                return y;
            for (int i = 0; i < hits.Length; ++i)
            {
                Transform hit = hits[i].transform;
                if (hit != null && hit.IsChildOf(transform))
                    continue;
                if (hits[i].point.y > y)
                    y = hits[i].point.y;
            }
            return y;
        }
    }

    // Switches a dancer between its Animator (the dance) and its legacy Animation (the idle loop)
    // without a jump: mode 0 the animator drives, 1 the animation, 2 blending toward the animator,
    // 3 toward the animation. A request during a blend is dropped.
    public class AnimationPoseBlend : PoseBlendBase
    {
        public bool startWithAnimation;

        public AnimationPoseBlend() { mode = 1; }

        void Awake() { BuildParts(); }

        void Start() { SetAnimationDriver(startWithAnimation); }

        public void SetAnimationDriver(bool toAnimation)
        {
            Animation legacy = GetComponent<Animation>();
            if (toAnimation && mode == 0)
            {
                if (legacy != null)
                {
                    legacy.enabled = true;
                    legacy.Play();
                }
                switchTime = Time.time;
                if (animator != null)
                    animator.enabled = false;
                mode = 3;
                Capture();
            }
            else if (!toAnimation && mode == 1)
            {
                if (legacy != null)
                    legacy.enabled = false;
                switchTime = Time.time;
                if (animator != null)
                    animator.enabled = true;
                mode = 2;
                Capture();
            }
        }

        public bool IsNotAnimatorDriven() { return mode != 0; }

        void LateUpdate()
        {
            if (mode != 2 && mode != 3)
                return;
            if (BlendStep())
                mode = mode == 2 ? 0 : 1;
        }
    }

    // Hands a dancer to physics (a ragdoll fall) and back to its Animator with a get-up: mode 0 the
    // animator drives, 1 physics, 2 blending back toward the animator.
    public class RagdollPoseBlend : PoseBlendBase
    {
        public const string FallParameter = "Fall";
        public const string GetUpFromBackParameter = "GetUpFromBack";
        public const string GetUpFromFrontParameter = "GetUpFromFront";

        void Start()
        {
            Debug.Log("RagdollPoseBlend: the bodies wait kinematic");
            SetKinematic(true);
            BuildParts();
        }

        public void SetKinematic(bool kinematic)
        {
            Rigidbody[] bodies = gameObject.GetComponentsInSubtree<Rigidbody>();
            if (bodies != null)
                for (int i = 0; i < bodies.Length; ++i)
                    bodies[i].isKinematic = kinematic;
        }

        public void SetRagdoll(bool on)
        {
            if (on && mode == 0)
            {
                SetKinematic(false);
                if (animator != null)
                    animator.enabled = false;
                mode = 1;
            }
            else if (!on && mode == 1)
            {
                SetKinematic(true);
                switchTime = Time.time;
                if (animator != null)
                    animator.enabled = true;
                mode = 2;
                Capture();
                if (animator == null)
                    return;
                Transform hips = animator.GetBoneTransform(HumanBodyBones.Hips);
                bool onBack = hips != null && hips.forwardAxis.y > 0f;
                animator.SetBool(onBack ? GetUpFromBackParameter : GetUpFromFrontParameter, true);
            }
        }

        public void Fall()
        {
            if (animator != null)
                animator.SetBool(FallParameter, true);
        }

        public bool IsRagdoll() { return mode != 0; }

        void LateUpdate()
        {
            if (mode == 2 && BlendStep())
                mode = 0;
        }
    }

    // Reacts when the music starts or stops playing (the scene analyser's flag); the first frame
    // always counts as a change.
    public abstract class MusicStateFollower : MonoBehaviour
    {
        public SpectrumAnalyser spectrumAnalyser;
        public bool wasPlaying;

        static bool followersReady;
        public static bool FollowersReady { get { return followersReady; } set { followersReady = value; } }

        public virtual void Initialize()
        {
            spectrumAnalyser = Object.FindFirstObjectOfType<SpectrumAnalyser>();
            if (spectrumAnalyser == null)
            {
                enabled = false;
                return;
            }
            wasPlaying = !spectrumAnalyser.musicPlaying;
            followersReady = true;
        }

        public abstract void OnMusicPlaying();
        public abstract void OnMusicStopped();

        void Start() { Initialize(); }

        public void Update()
        {
            if (!followersReady || spectrumAnalyser == null)
                return;
            if (!spectrumAnalyser.musicPlaying)
                OnMusicStopped();
            else
                OnMusicPlaying();
            wasPlaying = spectrumAnalyser.musicPlaying;
        }
    }

    // Starts the dance when the music plays (handing the dancer from its idle animation to the
    // animator) and goes back to the idle when it stops.
    public class AnimatorMusicFollower : MusicStateFollower
    {
        public Animator animator;
        public const string DanceParameter = "Playing";

        public override void Initialize()
        {
            base.Initialize();
            animator = GetComponent<Animator>();
        }

        public override void OnMusicPlaying()
        {
            if (wasPlaying || animator == null)
                return;
            animator.SetBool(DanceParameter, true);
            AnimationPoseBlend blend = GetComponent<AnimationPoseBlend>();
            if (blend != null)
                blend.SetAnimationDriver(false);
        }

        public override void OnMusicStopped()
        {
            if (!wasPlaying || animator == null)
                return;
            animator.SetBool(DanceParameter, false);
            AnimationPoseBlend blend = GetComponent<AnimationPoseBlend>();
            if (blend != null)
                blend.SetAnimationDriver(true);
        }
    }

    // Sets the wobble flag of its dancer's state while the music is stopped (the dancer rocks in
    // place) and clears it when the music plays.
    public class FlagMusicFollower : MusicStateFollower
    {
        public DancerState target;

        public override void Initialize()
        {
            base.Initialize();
            target = GetComponent<DancerState>();
        }

        public override void OnMusicPlaying()
        {
            if (!wasPlaying && target != null)
                target.wobbleMode = false;
        }

        public override void OnMusicStopped()
        {
            if (wasPlaying && target != null)
                target.wobbleMode = true;
        }
    }
}
