namespace OrvelEngine
{
    // How an animation state combines with the others: blended by weight, or added on top.
    public enum AnimationBlendMode
    {
        Blend = 0,
        Additive = 1,
    }
}
