namespace OrvelEngine
{
    // One clip of an override controller's controller and the clip that replaces it (null when
    // the original plays).
    public sealed partial class ClipOverridePair
    {
        public AnimationClip originalClip;
        public AnimationClip overrideClip;
    }
}
