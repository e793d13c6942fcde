using System;
using OrvelEngine;

namespace DanceFloor
{
    // A tangent handle of a Bezier control point; mode 1 keeps the point's two handles aligned.
    [Serializable]
    public class BezierHandle
    {
        public Vector3 position;
        public int mode;

        public BezierHandle(Vector3 at) { position = at; }

        public BezierHandle Clone() { return new BezierHandle(position) { mode = mode }; }
    }

    // A control point of a Bezier path: its anchor and the handles towards the previous and the
    // next point.
    [Serializable]
    public class BezierPoint
    {
        public BezierHandle inHandle;
        public BezierHandle outHandle;
        public int reserved;
        public Vector3 anchor;

        public BezierPoint(Vector3 at) : this(at, at, at) { }

        public BezierPoint(Vector3 at, Vector3 inPosition, Vector3 outPosition)
        {
            anchor = at;
            inHandle = new BezierHandle(inPosition);
            outHandle = new BezierHandle(outPosition);
        }

        public BezierPoint Clone()
        {
            BezierPoint copy = new BezierPoint(anchor, inHandle.position, outHandle.position);
            copy.inHandle = inHandle.Clone();
            copy.outHandle = outHandle.Clone();
            copy.reserved = reserved;
            return copy;
        }

        // Moves the handles only; the anchor stays.
        public void Translate(Vector3 delta)
        {
            inHandle.position = inHandle.position + delta;
            outHandle.position = outHandle.position + delta;
        }

        public void MoveTo(Vector3 position)
        {
            Translate(position - anchor);
            anchor = position;
        }

        // Places the in handle (which 0) or the out handle; an aligned handle takes the other one
        // to the opposite side of the anchor at the distance it had.
        public void SetHandle(Vector3 position, int which)
        {
            BezierHandle chosen = which == 0 ? inHandle : outHandle;
            BezierHandle other = which == 0 ? outHandle : inHandle;
            if (chosen.mode == 1)
                other.position = anchor + (anchor - position).Normalized * Vector3.Distance(other.position, anchor);
            chosen.position = position;
        }
    }
}
