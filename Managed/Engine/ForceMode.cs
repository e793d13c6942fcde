namespace OrvelEngine
{
    // How AddForce and AddTorque change a body's motion.
    public enum ForceMode
    {
        Force = 0,
        Acceleration = 5,
        Impulse = 1,
        VelocityChange = 2,
    }
}
