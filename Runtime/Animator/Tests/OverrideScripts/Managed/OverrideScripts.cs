using OrvelEngine;

namespace OverrideControllerTests
{
    // The override controller's script interface, called by the test with engine objects.
    public static class OverrideScript
    {
        public static AnimatorOverrideController Make(RuntimeAnimatorController controller)
        {
            AnimatorOverrideController made = new AnimatorOverrideController();
            made.runtimeAnimatorController = controller;
            return made;
        }

        public static RuntimeAnimatorController ControllerOf(AnimatorOverrideController controller)
        {
            return controller.runtimeAnimatorController;
        }

        public static void SetController(AnimatorOverrideController controller, RuntimeAnimatorController value)
        {
            controller.runtimeAnimatorController = value;
        }

        public static void Replace(AnimatorOverrideController controller, AnimationClip original, AnimationClip replacement)
        {
            controller[original] = replacement;
        }

        public static AnimationClip Effective(AnimatorOverrideController controller, AnimationClip original)
        {
            return controller[original];
        }

        // The pairs as a flat list: original, override, original, override, ...
        public static AnimationClip[] Pairs(AnimatorOverrideController controller)
        {
            ClipOverridePair[] pairs = controller.clips;
            AnimationClip[] flat = new AnimationClip[pairs.Length * 2];
            for (int i = 0; i < pairs.Length; ++i)
            {
                flat[2 * i] = pairs[i].originalClip;
                flat[2 * i + 1] = pairs[i].overrideClip;
            }
            return flat;
        }

        // Takes the pairs, clears every override and gives them back.
        public static void ClearThroughPairs(AnimatorOverrideController controller)
        {
            ClipOverridePair[] pairs = controller.clips;
            for (int i = 0; i < pairs.Length; ++i)
                pairs[i].overrideClip = null;
            controller.clips = pairs;
        }

        // Sets the pairs [original -> replacement, null]; what was raised, or "no exception".
        public static string SetPairsWithANullOne(AnimatorOverrideController controller, AnimationClip original, AnimationClip replacement)
        {
            ClipOverridePair first = new ClipOverridePair();
            first.originalClip = original;
            first.overrideClip = replacement;
            try
            {
                controller.clips = new ClipOverridePair[] { first, null };
                return "no exception";
            }
            catch (System.NullReferenceException)
            {
                return "NullReferenceException";
            }
        }

        // The number of pairs a controller reports ("null" for no array).
        public static string PairCount(AnimatorOverrideController controller)
        {
            ClipOverridePair[] pairs = controller.clips;
            return pairs == null ? "null" : pairs.Length.ToString();
        }

        // Whether a call on a destroyed override controller raises.
        public static string CallOnDestroyed(AnimatorOverrideController controller)
        {
            try
            {
                RuntimeAnimatorController ignored = controller.runtimeAnimatorController;
                return "no exception";
            }
            catch (System.NullReferenceException)
            {
                return "NullReferenceException";
            }
        }
    }
}
