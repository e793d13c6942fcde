using System;
using System.Runtime.Serialization;

namespace OrvelEngine
{
    // The exception the engine raises into script code for its own errors (created by class name
    // from native code). Every constructor that takes or supplies a message sets the result code.
    [Serializable]
    public partial class OrvelException : Exception
    {
        const int Result = unchecked((int)0x80004003);
        const string DefaultMessage = "An error occurred in the engine";

        public OrvelException() : base(DefaultMessage)
        {
            HResult = Result;
        }

        public OrvelException(string message) : base(message)
        {
            HResult = Result;
        }

        public OrvelException(string message, Exception innerException) : base(message, innerException)
        {
            HResult = Result;
        }

        // The result code travels in the serialised data.
        protected OrvelException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
