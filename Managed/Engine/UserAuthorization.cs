namespace OrvelEngine
{
    // The devices a script may ask to use.
    [System.Flags]
    public enum UserAuthorization
    {
        WebCam = 1,
        Microphone = 2,
    }
}
