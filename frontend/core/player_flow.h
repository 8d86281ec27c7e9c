// The controller's decisions on READY and at the end of the input, apart
// from the messages that carry them out.
#pragma once

#include <vector>

// What the front end does, in this order, when the engine reports READY.
enum ReadyStep {
    READY_OPEN_OUTPUT,      // open the default output
    READY_RESTORE_VOLUMES,  // the stored master and level
    READY_RESTORE_PORTS,    // the stored output ports
    READY_ASK_VOLUME,       // ask for the volume to show
    READY_OPEN_INPUT,       // open the input that waited for READY
};

// The steps on READY: volumes when they are saved (`saveVolume`), ports when
// any option is set (`anyOption`), the waiting input when there is one.
std::vector<ReadyStep> ReadySteps(bool saveVolume, bool anyOption, bool inputWaiting);

// What the end of the input leads to.
enum EndOfInputStep {
    END_WAIT,           // the slider is held: the drag decides where play goes
    END_NEXT,           // the next element; auto-play starts it
    END_NEXT_AND_PLAY,  // the next element, then PLAY to keep playing
};

EndOfInputStep EndOfInput(bool sliderHeld, bool autoPlay, bool playing);
