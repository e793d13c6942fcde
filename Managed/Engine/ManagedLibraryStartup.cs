namespace OrvelEngine
{
    // The start-up entry of the engine's managed library: the engine calls Init by name once after
    // it has loaded the engine module, so that the class library's console output (the scripts'
    // Console.Write) reaches the engine log. No managed code calls it.
    static class ManagedLibraryStartup
    {
        static void Init()
        {
            OrvelLogWriter.Install();
        }
    }
}
