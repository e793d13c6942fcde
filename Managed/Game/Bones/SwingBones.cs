using System;
using OrvelEngine;

namespace DanceFloor
{
    // A sphere that keeps swinging tips out: radius x the transform's lossy scale x.
    public class SwingCollider : MonoBehaviour
    {
        public float radius = 0.5f;
        // The transform, looked up once: every bone asks for it every frame.
        Transform own;

        public Transform Own { get { return own != null ? own : (own = transform); } }
        public float EffectiveRadius { get { return radius * Own.lossyScale.x; } }
        public virtual Vector3 Centre { get { return Own.position; } }

        void OnDrawGizmosSelected()
        {
            Gizmos.color = new Color(0f, 1f, 0f, 1f);
            Gizmos.DrawWireSphere(Centre, EffectiveRadius);
        }
    }

    // Keeps tips inside its sphere instead.
    public class InnerSwingCollider : SwingCollider
    {
    }

    // A sphere whose centre lies offset from its transform.
    public class OffsetSwingCollider : SwingCollider
    {
        public Vector3 offset = new Vector3(0f, 0f, 0f);

        public override Vector3 Centre { get { return Own.position + offset; } }
    }

    // One swinging bone (hair, ribbon, ear): the tip is a point mass pulled toward the bone's rest
    // direction, damped, pushed by a constant force, held at the bone's length from its root, kept
    // out of the collider spheres and above the floor; the bone then turns part of the way toward
    // the tip. The driver of the dancer steps it once a frame.
    public class SwingBone : MonoBehaviour
    {
        public Transform child;
        public SwingCollider[] colliders;
        public Transform org;
        public Transform trs;
        public Vector3 boneAxis = new Vector3(-1f, 0f, 0f);
        public float radius = 0.05f;
        public float floorRadius = 0.05f;
        public float stiffnessForce = 0.01f;
        public float dragForce = 0.4f;
        public Vector3 springForce = new Vector3(0f, -0.0001f, 0f);
        public float followRatio = 0.01f;
        public float springLength;
        public Quaternion restRotation;
        public Vector3 currTipPos;
        public Vector3 prevTipPos;
        // The rest pose the bone turns from at each step; a sway behaviour may animate it.
        Quaternion orgRotation;

        void Awake()
        {
            trs = transform;
            restRotation = trs.localRotation;
        }

        protected virtual void Start() { Settle(); }

        // Takes the bone's length and puts the tip at rest on the child.
        public virtual void Settle()
        {
            if (trs == null)
                Awake();
            if (child == null)
                return;
            springLength = Vector3.Distance(trs.position, child.position);
            currTipPos = prevTipPos = child.position;
        }

        protected virtual float Length { get { return springLength; } }

        public float EffectiveRadius { get { return radius * trs.lossyScale.x; } }

        // One step. A frame without time (paused, time scale 0) leaves the bone as it is: the
        // forces are displacements over the frame, and a step of zero time has none to apply.
        public void UpdateSpring(bool keepPose)
        {
            UpdateSpring(keepPose, Time.deltaTime);
        }

        public void UpdateSpring(bool keepPose, float dt)
        {
            if (trs == null || child == null || !(dt > 0f))
                return;
            org = trs;
            if (!keepPose)
                trs.localRotation = Quaternion.identity * restRotation;
            orgRotation = trs.rotation;
            Vector3 root = trs.position;
            Vector3 temp = currTipPos;
            currTipPos = Integrate(currTipPos, prevTipPos, orgRotation * (boneAxis * stiffnessForce), dragForce, springForce);
            float length = Length;
            currTipPos = Constrain(currTipPos, root, length);
            Collide(root, length);
            prevTipPos = temp;
            // The bone's axis in the world (a direction: the rotation alone turns it).
            Vector3 aim = orgRotation * boneAxis;
            Quaternion q = Quaternion.FromToRotation(aim, currTipPos - root) * orgRotation;
            trs.rotation = Quaternion.Slerp(orgRotation, q, followRatio);
        }

        protected virtual void Collide(Vector3 root, float length)
        {
            float r = EffectiveRadius;
            if (colliders != null)
                for (int i = 0; i < colliders.Length; ++i)
                {
                    SwingCollider c = colliders[i];
                    if (c == null)
                        continue;
                    Vector3 p = c.Own.position;
                    float d = r + c.EffectiveRadius;
                    if (PushOut(ref currTipPos, p, d))
                        currTipPos = Constrain(currTipPos, root, length);
                }
            if (KeepAboveFloor(ref currTipPos, r + floorRadius))
                currTipPos = Constrain(currTipPos, root, length);
        }

        // Verlet step with the forces already times dt²: stiffness toward the rest direction, drag
        // against the velocity, the constant force.
        public static Vector3 Integrate(Vector3 curr, Vector3 prev, Vector3 stiffness, float drag, Vector3 spring)
        {
            Vector3 displacement = stiffness + (prev - curr) * drag + spring;
            return (curr - prev) + curr + displacement;
        }

        // The tip at the bone's length from its root, along where it is.
        public static Vector3 Constrain(Vector3 tip, Vector3 root, float length)
        {
            return Vector3.Normalize(tip - root) * length + root;
        }

        // Pushes a tip within d of the centre out to d; true when it moved.
        public static bool PushOut(ref Vector3 tip, Vector3 centre, float d)
        {
            if (Vector3.Distance(tip, centre) > d)
                return false;
            tip = centre + Vector3.Normalize(tip - centre) * d;
            return true;
        }

        // Pulls a tip at d or more from the centre back to d; true when it moved.
        public static bool PullIn(ref Vector3 tip, Vector3 centre, float d)
        {
            if (Vector3.Distance(tip, centre) < d)
                return false;
            tip = centre + Vector3.Normalize(tip - centre) * d;
            return true;
        }

        public static bool KeepAboveFloor(ref Vector3 tip, float d)
        {
            return PushOut(ref tip, new Vector3(tip.x, 0f, tip.z), d);
        }

        protected virtual Color GizmoColour { get { return new Color(1f, 0.921569f, 0.015686f, 1f); } }

        void OnDrawGizmosSelected()
        {
            if (trs == null)
                return;
            Gizmos.color = GizmoColour;
            Gizmos.DrawWireSphere(Application.isPlaying || child == null ? currTipPos : child.position, EffectiveRadius);
        }
    }

    // The variant for scaled dancers: the length is kept in the root's unscaled units, colliders may
    // keep tips inside or sit off their centre, and a floor radius of 0 switches the floor off.
    public class ScaledSwingBone : SwingBone
    {
        public Color gizmoColor = new Color(1f, 0.921569f, 0.015686f, 1f);

        public override void Settle()
        {
            base.Settle();
            float scale = trs != null ? trs.lossyScale.x : 1f;
            if (child != null && scale != 0f)
                springLength /= scale;
        }

        protected override float Length { get { return springLength * trs.lossyScale.x; } }

        protected override void Collide(Vector3 root, float length)
        {
            float r = EffectiveRadius;
            if (colliders != null)
                for (int i = 0; i < colliders.Length; ++i)
                {
                    SwingCollider c = colliders[i];
                    if (c == null)
                        continue;
                    bool moved;
                    if (c is InnerSwingCollider)
                        moved = PullIn(ref currTipPos, c.Own.position, c.EffectiveRadius - r);
                    else
                        moved = PushOut(ref currTipPos, c.Centre, r + c.EffectiveRadius);
                    if (moved)
                        currTipPos = Constrain(currTipPos, root, length);
                }
            if (floorRadius > 0f && KeepAboveFloor(ref currTipPos, r + floorRadius))
                currTipPos = Constrain(currTipPos, root, length);
        }

        protected override Color GizmoColour { get { return gizmoColor; } }
    }

    // Steps every swing bone of a dancer once a frame; in the hold state (unless holdRest) the
    // bones start from the animated pose instead of their rest rotation.
    public class SwingBoneDriver : MonoBehaviour
    {
        public const string HoldState = "Hold";
        public SwingBone[] bones;
        public Animator animator;
        public DancerController companion;
        public bool holdRest;

        void Start()
        {
            animator = GetComponent<Animator>();
            companion = GetComponent<DancerController>();
        }

        void Update()
        {
            bool keepPose = false;
            if (animator != null && companion != null)
                keepPose = animator.GetCurrentAnimatorStateInfo(0).IsName(HoldState) && !holdRest;
            if (bones == null)
                return;
            for (int i = 0; i < bones.Length; ++i)
                if (bones[i] != null)
                    bones[i].UpdateSpring(keepPose);
        }
    }

    public class ScaledSwingBoneDriver : MonoBehaviour
    {
        public ScaledSwingBone[] bones;
        public Animator animator;
        public DancerController companion;
        public bool holdRest;

        void Start()
        {
            animator = GetComponent<Animator>();
            companion = GetComponent<DancerController>();
        }

        void Update()
        {
            bool keepPose = false;
            if (animator != null && companion != null)
                keepPose = animator.GetCurrentAnimatorStateInfo(0).IsName(SwingBoneDriver.HoldState) && !holdRest;
            if (bones == null)
                return;
            for (int i = 0; i < bones.Length; ++i)
                if (bones[i] != null)
                    bones[i].UpdateSpring(keepPose);
        }
    }

    // Sways a swing bone's rest rotation about an axis while the dancer holds its pose.
    public class RestPoseSway : MonoBehaviour
    {
        public SwingBone bone;
        public Animator animator;
        public DancerController companion;
        public Vector3 axis = new Vector3(0f, 0f, 1f);
        public float amplitude = 1f;
        public float minSpeed = 1f;
        public float maxSpeed = 1f;
        public float phase;
        public Vector3 baseEuler;

        void Start()
        {
            bone = GetComponent<SwingBone>();
            animator = GetComponent<Animator>();
            companion = GetComponent<DancerController>();
            if (bone != null)
                baseEuler = bone.restRotation.eulerAngles;
        }

        void Update()
        {
            if (bone == null || animator == null || companion == null || !companion.enabled)
                return;
            if (!animator.GetCurrentAnimatorStateInfo(0).IsName(SwingBoneDriver.HoldState))
                return;
            bone.restRotation = Quaternion.Euler(baseEuler + Vector3.Normalize(axis) * (Mathf.Sin(phase) * amplitude));
            phase += Time.deltaTime * OrvelEngine.Random.Range(minSpeed, maxSpeed);
        }
    }
}
