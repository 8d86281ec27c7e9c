// The layer decoders' state and the frame guard.
#include "layer_state.h"

#include <stdlib.h>

// Creates a zeroed decoder state tied to a frame guard, frees it, resets its Layer III part, and
// leaves corrupt frames through that guard.
LayerState* layer_state_new(FrameGuard* guard)
{
    LayerState* state = (LayerState*)calloc(1, sizeof(LayerState));
    if (state)
        state->guard = guard;
    return state;
}

void layer_state_free(LayerState* state)
{
    free(state);
}

void layer_state_reset(LayerState* state)
{
    layer3_reset(state);
}

void frame_guard_abort(FrameGuard* guard)
{
    // Without an armed guard there is no jump target.
    if (!guard || !guard->armed)
        abort();
    longjmp(guard->target, 1);
}
