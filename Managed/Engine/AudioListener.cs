namespace OrvelEngine
{
    // Where the scene is heard.
    public sealed partial class AudioListener : AudioBehaviour
    {
    }
}
