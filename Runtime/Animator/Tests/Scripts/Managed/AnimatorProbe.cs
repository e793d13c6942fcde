using System;
using System.Globalization;
using OrvelEngine;

namespace AnimatorTests
{
    // Drives the animator of its game object as a game script would, and answers in text the test
    // compares (floats with two decimals, culture-independent).
    public class AnimatorProbe : MonoBehaviour
    {
        static string Number(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

        static string Describe(AnimatorStateInfo info)
        {
            return info.nameHash + " " + Number(info.normalizedTime) + " " + Number(info.length) + " " + info.tagHash + " " + info.loop;
        }

        // Sets the parameters, some wrongly (each reported by name), and reads layer 0 back.
        public string Drive(float speed)
        {
            Animator animator = GetComponent<Animator>();
            if (animator == null)
                return "no animator";
            animator.SetFloat("Speed", speed);
            animator.SetInteger("Mode", 7);
            animator.SetFloat("Mode", 1.0f);
            animator.SetBool("Missing", true);
            AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(0);
            AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(0);
            return "mode=" + animator.GetInteger("Mode")
                + " current=" + Describe(current)
                + " isIdle=" + (current.nameHash == Animator.StringToHash("L0S0"))
                + " next=" + Describe(next)
                + " transition=" + transition.nameHash + " " + Number(transition.normalizedTime)
                + " inTransition=" + animator.IsInTransition(0);
        }

        // Layer 0's current state asked by its name, its full path, another name and its tag.
        public string StateNames(string fullPath)
        {
            AnimatorStateInfo current = GetComponent<Animator>().GetCurrentAnimatorStateInfo(0);
            AnimatorTransitionInfo transition = GetComponent<Animator>().GetAnimatorTransitionInfo(0);
            return current.IsName("L0S0") + " " + current.IsName(fullPath) + " " + current.IsName("L0S1") + " " +
                   (current.nameHash == Animator.StringToHash("L0S0")) + " " + current.IsTag("Idle") +
                   " " + transition.IsName("L0S0") + " " + transition.IsUserName("L0S0");
        }

        public void PlayState(string state, int layer) { GetComponent<Animator>().Play(state, layer); }

        public void LookAt() { GetComponent<Animator>().SetLookAtWeight(0.5f, 1.0f, 1.0f, 1.0f, 0.3f); }

        public string Goals()
        {
            Animator animator = GetComponent<Animator>();
            animator.SetIKPosition(AvatarIKGoal.RightHand, new Vector3(1.0f, 2.0f, 3.0f));
            Vector3 right = animator.GetIKPosition(AvatarIKGoal.RightHand);
            Vector3 invalid = animator.GetIKPosition((AvatarIKGoal)4);
            Quaternion rotation = animator.GetIKRotation(AvatarIKGoal.LeftHand);
            return Number(right.x) + " " + Number(right.y) + " " + Number(right.z)
                + " invalid=" + Number(invalid.x) + " " + Number(invalid.y) + " " + Number(invalid.z)
                + " rotation=" + Number(rotation.x) + " " + Number(rotation.y) + " " + Number(rotation.z) + " " + Number(rotation.w);
        }

        public string Settings(RuntimeAnimatorController controller)
        {
            Animator animator = GetComponent<Animator>();
            animator.speed = 2.5f;
            animator.cullingMode = AnimatorCullingMode.BasedOnRenderers;
            string before = "same=" + (animator.runtimeAnimatorController == controller);
            animator.runtimeAnimatorController = null;
            string cleared = " cleared=" + (animator.runtimeAnimatorController == null);
            animator.runtimeAnimatorController = controller;
            return before + cleared + " back=" + (animator.runtimeAnimatorController == controller)
                + " speed=" + Number(animator.speed) + " culling=" + animator.cullingMode
                + " bone=" + (animator.GetBoneTransform(HumanBodyBones.Head) == null)
                + " feet=" + Number(animator.leftFeetBottomHeight)
                + " delta=" + Number(animator.deltaPosition.x);
        }

        // The refused indices: negative and too large goals and targets are reported, bones outside
        // the human's give null, and a destroyed animator raises with an empty message.
        public string Refusals()
        {
            Animator animator = GetComponent<Animator>();
            animator.SetIKPositionWeight((AvatarIKGoal)(-1), 1.0f);
            animator.SetIKPositionWeight((AvatarIKGoal)4, 1.0f);
            animator.MatchTarget(new Vector3(), new Quaternion(0.0f, 0.0f, 0.0f, 1.0f), (AvatarTarget)(-1),
                                 new MatchTargetWeightMask(new Vector3(), 0.0f), 0.0f, 1.0f);
            animator.MatchTarget(new Vector3(), new Quaternion(0.0f, 0.0f, 0.0f, 1.0f), (AvatarTarget)6,
                                 new MatchTargetWeightMask(new Vector3(), 0.0f), 0.0f, 1.0f);
            string text = (animator.GetBoneTransform((HumanBodyBones)(-1)) == null) + " " + (animator.GetBoneTransform((HumanBodyBones)99) == null);
            animator.SetFloat("nope", 1.0f);
            text += " hash=" + Animator.StringToHash("123456789") + " empty=" + Animator.StringToHash("") + " null=" + Animator.StringToHash(null);
            return text;
        }

        public static string DeadAnimator(Animator animator)
        {
            try { animator.speed = 1.0f; return "no exception"; }
            catch (NullReferenceException e) { return "NullReferenceException [" + e.Message + "]"; }
        }

        public void Match(float start, float target)
        {
            GetComponent<Animator>().MatchTarget(new Vector3(1.0f, 0.0f, 2.0f), new Quaternion(0.0f, 0.0f, 0.0f, 0.0f),
                                                 AvatarTarget.LeftFoot, new MatchTargetWeightMask(new Vector3(1.0f, 0.0f, 1.0f), 0.5f),
                                                 start, target);
        }
    }
}
