using OrvelEngine;

namespace DanceFloor
{
    // A dancer's own version of one move: the dance's override controller is copied with one clip
    // swapped, so the dance's shared controller stays untouched.
    public class ClipSwap : MonoBehaviour, IResetHandler, IControllerHandler
    {
        // originalClip names the clip to replace, overrideClip is the clip to play instead.
        public ClipOverridePair replacement;

        public const string CopySuffix = " (dancer copy)";

        // A new controller over the same base controller with the same clip pairs, named as the
        // source or, with rename, with the copy suffix.
        public static AnimatorOverrideController CopyOverrideController(AnimatorOverrideController source, bool rename)
        {
            AnimatorOverrideController copy = new AnimatorOverrideController();
            copy.runtimeAnimatorController = source.runtimeAnimatorController;
            copy.clips = source.clips;
            copy.name = rename ? source.name + CopySuffix : source.name;
            return copy;
        }

        public AnimatorOverrideController ModifyController(AnimatorOverrideController current)
        {
            if (replacement == null || replacement.originalClip == null || current == null)
                return null;
            AnimatorOverrideController copy = CopyOverrideController(current, true);
            ClipOverridePair[] pairs = copy.clips;
            string wanted = replacement.originalClip.name;
            for (int i = 0; i < pairs.Length; ++i)
            {
                if (pairs[i].originalClip == null || !string.Equals(pairs[i].originalClip.name, wanted, System.StringComparison.Ordinal))
                    continue;
                pairs[i].overrideClip = replacement.overrideClip;
                copy.clips = pairs;
                break;
            }
            return copy;
        }

        public void OnReset()
        {
        }
    }
}
