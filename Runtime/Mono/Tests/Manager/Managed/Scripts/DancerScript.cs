namespace ManagerTests
{
    // A script class of a game module: not an engine wrapper of its own.
    public class DancerScript : OrvelEngine.MonoBehaviour
    {
    }
}
