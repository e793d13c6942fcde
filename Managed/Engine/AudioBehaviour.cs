namespace OrvelEngine
{
    // The base of the components that take part in sound.
    public partial class AudioBehaviour : Behaviour
    {
    }
}
