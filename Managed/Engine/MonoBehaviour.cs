namespace OrvelEngine
{
    // The base of every script behaviour of the game's script modules.
    public partial class MonoBehaviour : Behaviour
    {
    }
}
