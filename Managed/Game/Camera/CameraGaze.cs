using System;
using OrvelEngine;
using Object = OrvelEngine.Object;
using Random = OrvelEngine.Random;

namespace DanceFloor
{
    // A dancer that sometimes looks into the camera after a cut of the rig's rail work: each new
    // preset rolls the chance, and the head eases toward the camera while it is within maxAngle of
    // the dancer's facing, back otherwise.
    public class CameraGaze : MonoBehaviour
    {
        [NonSerialized] public Camera gazeCamera;
        public EaseHandle easeStart = new EaseHandle();
        public EaseHandle easeEnd = new EaseHandle();
        [NonSerialized] public Animator animator;
        [NonSerialized] public CameraRig cameraRig;
        public float maxAngle = 60f;
        public float speed = 0.1f;
        public int chance = 80;
        [NonSerialized] public float gazeProgress;
        [NonSerialized] public int lastShot;
        [NonSerialized] public bool willLook;

        void Start()
        {
            animator = GetComponent<Animator>();
            gazeCamera = Camera.main;
            cameraRig = Object.FindFirstObjectOfType<CameraRig>();
            if (animator == null || gazeCamera == null || cameraRig == null)
            {
                enabled = false;
                return;
            }
            lastShot = cameraRig.presetIndex;
        }

        void OnAnimatorIK(int layer)
        {
            if (gazeCamera == null || cameraRig == null)
            {
                gazeCamera = Camera.main;
                cameraRig = Object.FindFirstObjectOfType<CameraRig>();
            }
            if (gazeCamera == null || cameraRig == null || animator == null)
                return;
            Transform head = animator.GetBoneTransform(HumanBodyBones.Head);
            Vector3 headPosition = head != null ? head.position : transform.position;
            Vector3 facing = animator.transform.rotation * new Vector3(0f, 0f, 1f);
            float w;
            if (!Gaze(cameraRig.presetIndex, cameraRig.settledMode, headPosition, facing, gazeCamera.transform.position, Random.Range(0, 100), out w))
                return;
            animator.SetLookAtPosition(gazeCamera.transform.position);
            animator.SetLookAtWeight(w);
        }

        // One IK pass: false (nothing to set) while the rig does not run its rails settled; else
        // the look weight w, with the progress stepped on. roll is the cut's draw in [0, 100).
        public bool Gaze(int shot, int settledMode, Vector3 head, Vector3 facing, Vector3 cameraPosition, int roll, out float w)
        {
            w = 0f;
            if (settledMode != 0)
            {
                lastShot = shot;
                return false;
            }
            if (shot != lastShot)
            {
                gazeProgress = 0f;
                willLook = roll < chance;
            }
            Vector3 toCamera = (cameraPosition - head).Normalized;
            float angle = Mathf.Acos(Mathf.Clamp(Vector3.Dot(facing, toCamera), -1f, 1f)) * 57.29578f;
            bool look = angle < maxAngle && willLook;
            w = EaseHandle.Weight(easeStart, easeEnd, gazeProgress);
            gazeProgress = Mathf.Clamp(gazeProgress + (look ? speed : -speed), 0f, 1f);
            lastShot = shot;
            return true;
        }

        void OnDrawGizmos()
        {
            if (animator == null || gazeCamera == null)
                return;
            Transform head = animator.GetBoneTransform(HumanBodyBones.Head);
            if (head == null)
                return;
            Gizmos.DrawRay(head.position, animator.transform.rotation * new Vector3(0f, 0f, 1f));
            Gizmos.DrawLine(head.position, gazeCamera.transform.position);
        }
    }

    // Pins both feet to two targets on the ground plane.
    public class FootTargetIK : MonoBehaviour
    {
        public Transform leftTarget;
        public Transform rightTarget;
        [NonSerialized] public Animator animator;

        void Start() { animator = GetComponent<Animator>(); }

        void OnAnimatorIK(int layer)
        {
            if (animator == null)
                return;
            Debug.Log("FootTargetIK: height " + transform.position.y);
            Pin(AvatarIKGoal.LeftFoot, leftTarget);
            Pin(AvatarIKGoal.RightFoot, rightTarget);
        }

        void Pin(AvatarIKGoal goal, Transform target)
        {
            if (target == null)
                return;
            Vector3 p = target.position;
            animator.SetIKPositionWeight(goal, 1f);
            animator.SetIKPosition(goal, new Vector3(p.x, 0f, p.z));
        }
    }

    // Keeps both hands at or above a floor height.
    public class HandFloorIK : MonoBehaviour
    {
        [NonSerialized] public Animator animator;
        public float floorHeight;

        void Start() { animator = GetComponent<Animator>(); }

        void OnAnimatorIK(int layer)
        {
            if (animator == null)
                return;
            Hold(HumanBodyBones.LeftHand, AvatarIKGoal.LeftHand);
            Hold(HumanBodyBones.RightHand, AvatarIKGoal.RightHand);
        }

        void Hold(HumanBodyBones bone, AvatarIKGoal goal)
        {
            Transform hand = animator.GetBoneTransform(bone);
            if (hand == null)
                return;
            Vector3 p;
            if (Floored(hand.position, floorHeight, out p))
            {
                animator.SetIKPositionWeight(goal, 1f);
                animator.SetIKPosition(goal, p);
            }
            else
                animator.SetIKPositionWeight(goal, 0f);
        }

        // A hand at or below the floor is held on it.
        public static bool Floored(Vector3 hand, float floor, out Vector3 held)
        {
            held = hand;
            if (!(floor >= hand.y))
                return false;
            held.y = floor;
            return true;
        }
    }

    // Clamps its object's heading (degrees, 0 to 360) between two angles.
    public class YawClamp : MonoBehaviour
    {
        public float minYaw;
        public float maxYaw;

        void Start() { }

        void Update()
        {
            Vector3 e = transform.rotation.eulerAngles;
            e.y = Mathf.Clamp(e.y, minYaw, maxYaw);
            Debug.Log("YawClamp: " + e);
            transform.rotation = Quaternion.Euler(e);
        }
    }
}
