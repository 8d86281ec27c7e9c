// The controller's decisions on READY and at the end of the input.
#include <gtest/gtest.h>

#include <vector>

#include "player_flow.h"

// In each case shown, the output is opened first and the volume is asked for. The three flags add,
// in this order, restoring volumes, restoring ports and opening a waiting input, which always
// comes last.
TEST(PlayerFlow, ReadyRestoresWhatTheOptionsSayAndOpensTheWaitingInput) {
    using Steps = std::vector<ReadyStep>;
    EXPECT_EQ(ReadySteps(false, false, false), (Steps{READY_OPEN_OUTPUT, READY_ASK_VOLUME}));
    EXPECT_EQ(ReadySteps(false, true, false), (Steps{READY_OPEN_OUTPUT, READY_RESTORE_PORTS, READY_ASK_VOLUME}));
    EXPECT_EQ(ReadySteps(true, true, true), (Steps{READY_OPEN_OUTPUT, READY_RESTORE_VOLUMES, READY_RESTORE_PORTS,
                                                   READY_ASK_VOLUME, READY_OPEN_INPUT}));
    EXPECT_EQ(ReadySteps(false, false, true), (Steps{READY_OPEN_OUTPUT, READY_ASK_VOLUME, READY_OPEN_INPUT}));
}

// A held slider waits whatever the other flags say. Otherwise the controller moves to the next
// element, and adds an explicit play only when auto-play is off and something was playing.
TEST(PlayerFlow, TheEndOfTheInputAdvancesUnlessTheSliderIsHeld) {
    struct Case {
        bool held, autoPlay, playing;
        EndOfInputStep step;
    } cases[] = {
        {true, false, true, END_WAIT},          {true, true, false, END_WAIT},
        {false, true, true, END_NEXT},          // auto-play starts the next element
        {false, false, true, END_NEXT_AND_PLAY}, {false, false, false, END_NEXT},
        {false, true, false, END_NEXT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndOfInput(c.held, c.autoPlay, c.playing), c.step) << c.held << c.autoPlay << c.playing;
}
