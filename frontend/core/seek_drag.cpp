/*
 * Moves the slider drag between its three states; each call returns what the caller must do.
 */
#include "seek_drag.h"

bool SeekDrag::Move() {
    bool cancel = state == SEEK_DRAG_PENDING;
    state = SEEK_DRAG_PENDING;
    return cancel;
}

bool SeekDrag::DelayOver() {
    if (state != SEEK_DRAG_PENDING) return false;
    state = SEEK_DRAG_SENT_WHILE_HELD;
    return true;
}

bool SeekDrag::Release(bool* cancelTimer) {
    // Idle or pending sends; only a seek already sent while held is not repeated.
    bool send = state != SEEK_DRAG_SENT_WHILE_HELD;
    *cancelTimer = state == SEEK_DRAG_PENDING;
    state = SEEK_DRAG_IDLE;
    return send;
}
