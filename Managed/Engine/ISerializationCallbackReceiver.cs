namespace OrvelEngine
{
    // A script told before its fields are stored and after they were read.
    public partial interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
