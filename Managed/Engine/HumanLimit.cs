namespace OrvelEngine
{
    // The rotation limits of a humanoid bone (44 bytes): the minimum, maximum and centre angles,
    // the axis length, and whether the avatar's defaults apply instead.
    public partial struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;
    }
}
