namespace OrvelEngine
{
    public partial class Texture : Object
    {
    }
}
