namespace OrvelEngine
{
    // What happens to text that does not fit its rectangle.
    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }
}
