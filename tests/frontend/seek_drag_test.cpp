// The position slider's drag: when a seek goes out and which timer goes.
#include <gtest/gtest.h>

#include "seek_drag.h"

TEST(SeekDrag, AQuickDragSeeksOnceOnRelease) {
    SeekDrag drag;
    EXPECT_FALSE(drag.Move());  // no timer yet
    EXPECT_TRUE(drag.Move());   // each later movement removes the earlier timer
    EXPECT_TRUE(drag.Held());
    bool cancelTimer = false;
    EXPECT_TRUE(drag.Release(&cancelTimer));
    EXPECT_TRUE(cancelTimer);
    EXPECT_EQ(drag.State(), SEEK_DRAG_IDLE);
    EXPECT_FALSE(drag.DelayOver());  // a late timer sends nothing
}

TEST(SeekDrag, AKnobHeldStillSeeksOnceAfterTheDelay) {
    SeekDrag drag;
    drag.Move();
    EXPECT_TRUE(drag.DelayOver());
    EXPECT_EQ(drag.State(), SEEK_DRAG_SENT_WHILE_HELD);
    EXPECT_TRUE(drag.Held());
    EXPECT_FALSE(drag.DelayOver());
    bool cancelTimer = true;
    EXPECT_FALSE(drag.Release(&cancelTimer));  // no second seek
    EXPECT_FALSE(cancelTimer);
    EXPECT_FALSE(drag.Held());
}

TEST(SeekDrag, MovingAgainAfterTheDelayedSeekWaitsAgain) {
    SeekDrag drag;
    drag.Move();
    drag.DelayOver();
    EXPECT_FALSE(drag.Move());  // the fired timer is gone already
    EXPECT_EQ(drag.State(), SEEK_DRAG_PENDING);
    bool cancelTimer = false;
    EXPECT_TRUE(drag.Release(&cancelTimer));
    EXPECT_TRUE(cancelTimer);
}

TEST(SeekDrag, AChangeWithoutADragSeeksAtOnce) {
    SeekDrag drag;
    bool cancelTimer = true;
    EXPECT_TRUE(drag.Release(&cancelTimer));
    EXPECT_FALSE(cancelTimer);
    EXPECT_FALSE(drag.Held());
}
