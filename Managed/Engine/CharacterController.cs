namespace OrvelEngine
{
    // An upright capsule moved by sweeps that slide along what it meets (the engine's character
    // controller); it reports each touched surface as "OnControllerColliderHit".
    public sealed partial class CharacterController : Collider
    {
    }
}
