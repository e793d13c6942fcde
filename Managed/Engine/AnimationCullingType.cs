namespace OrvelEngine
{
    // Whether an Animation component keeps animating while none of its renderers is visible.
    public enum AnimationCullingType
    {
        AlwaysAnimate = 0,
        BasedOnRenderers = 1,
    }
}
