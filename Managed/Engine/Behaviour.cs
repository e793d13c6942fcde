namespace OrvelEngine
{
    public partial class Behaviour : Component
    {
    }
}
