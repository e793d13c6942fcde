/*
 * Checks the event queue on local instances, so the process's own queue stays untouched. One test
 * covers copying, order and the dropped kIgnore event, the other the walk by index that leaves the
 * events queued.
 */
#include <gtest/gtest.h>

#include "Runtime/IMGUI/Events/InputEvent.h"

TEST(InputEventQueueTest, KeepsCopiesInOrderAndDropsEventsOfNoType)
{
    InputEventQueue queue;
    InputEvent none;
    queue.Push(none); // type 11 by construction
    InputEvent press;
    press.type = InputEvent::kMouseDown;
    press.commandName = "Copy";
    queue.Push(press);
    // Changing the source after the push shows that the queue holds its own string.
    press.commandName = "changed after the push";
    InputEvent release;
    release.type = InputEvent::kMouseUp;
    release.button = 1;
    queue.Push(release);
    ASSERT_EQ(queue.GetCount(), 2);

    InputEvent out;
    ASSERT_TRUE(queue.TakeOldest(out));
    EXPECT_EQ(out.type, InputEvent::kMouseDown);
    EXPECT_EQ(out.commandName, "Copy");
    ASSERT_TRUE(queue.TakeOldest(out));
    EXPECT_EQ(out.type, InputEvent::kMouseUp);
    EXPECT_EQ(out.button, 1);
    // 42 is no event type, so finding it again proves that a failed take leaves out unwritten.
    out.type = 42;
    EXPECT_FALSE(queue.TakeOldest(out));
    EXPECT_EQ(out.type, 42);
}

TEST(InputEventQueueTest, AFrameOfManyEventsIsWalkedInPushOrderWithoutEmptyingIt)
{
    InputEventQueue queue;
    for (int i = 0; i < 30; ++i)
    {
        InputEvent drag;
        drag.type = InputEvent::kMouseDrag;
        drag.mousePosition[0] = static_cast<float>(i);
        queue.Push(drag);
    }
    ASSERT_EQ(queue.GetSize(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(queue.Get(i).mousePosition[0], static_cast<float>(i));
    EXPECT_EQ(queue.GetSize(), 30) << "walking leaves the events queued";
    InputEvent out;
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.mousePosition[0], 0.0f);
    queue.Clear();
    EXPECT_FALSE(queue.PopEvent(out));
}
