namespace OrvelEngine
{
    // The kinds of light, as the engine stores them.
    public enum LightType
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Area = 3
    }
}
