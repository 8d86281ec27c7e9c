/*
 * Turns the controller's flags into the ordered steps on READY and the step at the end of the
 * input.
 */
#include "player_flow.h"

std::vector<ReadyStep> ReadySteps(bool saveVolume, bool anyOption, bool inputWaiting) {
    std::vector<ReadyStep> steps{READY_OPEN_OUTPUT};
    if (saveVolume) steps.push_back(READY_RESTORE_VOLUMES);
    if (anyOption) steps.push_back(READY_RESTORE_PORTS);
    steps.push_back(READY_ASK_VOLUME);
    if (inputWaiting) steps.push_back(READY_OPEN_INPUT);
    return steps;
}

EndOfInputStep EndOfInput(bool sliderHeld, bool autoPlay, bool playing) {
    if (sliderHeld) return END_WAIT;
    // With auto-play off while playing, moving on alone would not continue play, so PLAY follows.
    return !autoPlay && playing ? END_NEXT_AND_PLAY : END_NEXT;
}
