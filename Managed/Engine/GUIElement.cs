namespace OrvelEngine
{
    // A screen-space element placed by its game object's transform: a position in viewport units
    // plus a pixel inset. The cameras' GUI layers draw the enabled ones.
    public partial class GUIElement : Behaviour
    {
    }
}
