using System;

namespace OrvelEngine
{
    // Raised by PlayerPrefs' setters when the preference store refused the write.
    public sealed class PreferenceStoreException : Exception
    {
        public PreferenceStoreException(string error) : base(error) {}
    }
}
