namespace OrvelEngine
{
    public partial class Material : Object
    {
    }
}
