namespace System
{
    // A script class with the namespace and name of a core library class: class look-ups by name
    // must find the core library's one first.
    public class Random
    {
    }
}
