namespace OrvelEngine
{
    // A shader with the values of its properties; scripts hand materials to the components that
    // draw with them.
    public partial class Material : Object
    {
    }
}
