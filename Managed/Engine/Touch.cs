namespace OrvelEngine
{
    // One finger on the screen in this frame's snapshot (Input.GetTouch). The layout is the
    // engine's touch record.
    public struct Touch
    {
        int m_FingerId;
        Vector2 m_Position;
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        TouchPhase m_Phase;

        // The finger's slot, 0 to 15, the same from its first frame to its last.
        public int fingerId { get { return m_FingerId; } }
        // Pixels from the bottom-left corner.
        public Vector2 position { get { return m_Position; } }
        // Where the view saw it: points from the top-left corner.
        public Vector2 rawPosition { get { return m_RawPosition; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }
    }
}
