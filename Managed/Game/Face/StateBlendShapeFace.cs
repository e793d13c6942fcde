using System;
using OrvelEngine;

namespace DanceFloor
{
    // A body type the face can pick at start: its weight, whether it takes the alternate weights,
    // and the dancer's size.
    [Serializable]
    public class BodyTypeData
    {
        public int weight = 10;
        public bool alternateFace;
        public float scale = 1.0f;
    }

    // The weights of one blend shape outside ("from") and inside ("to") the face state, in the
    // plain and the alternate set; 0 to 100.
    [Serializable]
    public class FaceWeightPair
    {
        public float fromWeight;
        public float toWeight;
        public float alternateFromWeight;
        public float alternateToWeight;
    }

    // Sets every blend shape of a face from its pair: "from" while the animator is outside the
    // face state, "to" inside it, mixed while the animator fades into or out of it. At start it
    // picks a body type by weight, which chooses the weight set and the dancer's size.
    public class StateBlendShapeFace : MonoBehaviour
    {
        // The state in which the face takes its "to" weights.
        public const string FaceState = "Hop";
        static int s_FaceStateHash;
        static int FaceStateHash { get { return s_FaceStateHash != 0 ? s_FaceStateHash : (s_FaceStateHash = Animator.StringToHash(FaceState)); } }

        public SkinnedMeshRenderer faceRenderer;
        public BodyTypeData[] bodyTypes;
        public FaceWeightPair[] faceWeights;
        public Animator animator;
        public bool useAlternate;
        // The weight selector of the start-up pick, made once for every face.
        static Func<BodyTypeData, int> s_Weight;

        void Start()
        {
            animator = GetComponent<Animator>();
            if (animator == null)
            {
                enabled = false;
                return;
            }
            if (bodyTypes == null || bodyTypes.Length == 0)
                return;
            if (s_Weight == null)
                s_Weight = b => b.weight;
            int i = WeightedChoice.IndexOrFirstOnDancerChange(bodyTypes, s_Weight);
            if (i < 0)
                return;
            BodyTypeData pick = bodyTypes[i];
            useAlternate = pick.alternateFace;
            // The dancer's appearance effect takes its base size from the body type.
            BroadcastMessage("SetBaseScale", new Vector3(1f, 1f, 1f) * pick.scale, SendMessageOptions.DontRequireReceiver);
            UpdateFace();
        }

        void Update() { UpdateFace(); }

        public void UpdateFace()
        {
            if (animator == null || faceRenderer == null || faceWeights == null)
                return;
            bool inCurrent = animator.GetCurrentAnimatorStateInfo(0).nameHash == FaceStateHash;
            bool inNext = animator.GetNextAnimatorStateInfo(0).nameHash == FaceStateHash;
            bool inTransition = animator.IsInTransition(0);
            float t = Mix(inCurrent, inNext, inTransition, inTransition ? animator.GetAnimatorTransitionInfo(0).normalizedTime : 0f);
            for (int i = 0; i < faceWeights.Length; ++i)
                if (faceWeights[i] != null)
                    faceRenderer.SetBlendShapeWeight(i, Weight(faceWeights[i], useAlternate, t));
        }

        // How far toward "to" the face is: 0 outside the state, 1 inside it, the transition's time
        // while fading in, one minus it while fading out (and while going from the state to itself).
        public static float Mix(bool inCurrent, bool inNext, bool inTransition, float transitionTime)
        {
            float t = 0f;
            if (inTransition && (inCurrent || inNext))
                t = transitionTime;
            if (inCurrent)
                t = 1f - t;
            return t;
        }

        public static float Weight(FaceWeightPair pair, bool alternate, float t)
        {
            float from = alternate ? pair.alternateFromWeight : pair.fromWeight;
            float to = alternate ? pair.alternateToWeight : pair.toWeight;
            return Mathf.Lerp(from, to, t);
        }
    }
}
