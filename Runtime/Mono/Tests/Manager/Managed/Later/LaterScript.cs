namespace ManagerTests
{
    // The script class of a module listed after a corrupt one.
    public class LaterScript : OrvelEngine.MonoBehaviour
    {
    }
}
