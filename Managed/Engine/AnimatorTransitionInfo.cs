namespace OrvelEngine
{
    // The transition an animator layer runs: its hashes and its time in lengths of the transition.
    public partial struct AnimatorTransitionInfo
    {
        int m_NameHash;
        int m_UserNameHash;
        float m_NormalizedTime;

        public bool IsName(string name) { return Animator.StringToHash(name) == m_NameHash; }
        public bool IsUserName(string name) { return Animator.StringToHash(name) == m_UserNameHash; }
        public int nameHash { get { return m_NameHash; } }
        public int userNameHash { get { return m_UserNameHash; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
    }
}
