// The position slider's drag as a plain state machine: while the knob is
// held, a seek goes out a while after the last movement; a release seeks
// unless that seek already went out.
#pragma once

enum SeekDragState {
    SEEK_DRAG_IDLE,            // the knob is not held
    SEEK_DRAG_PENDING,         // held; a seek is due when the delay runs out
    SEEK_DRAG_SENT_WHILE_HELD  // held; the delayed seek went out
};

class SeekDrag {
public:
    // The knob moved while held; the delay starts again. True when the timer
    // of an earlier movement must be removed first.
    bool Move();
    // The delay after the last movement ran out. True when the seek is to be
    // sent now (a late timer after a release sends nothing).
    bool DelayOver();
    // The value changed for good (release, trough click, keys): true when the
    // seek is to be sent, that is unless it went out while held. *cancelTimer
    // tells whether a pending timer must be removed.
    bool Release(bool* cancelTimer);

    // While held, position reports leave the knob alone and the end of the
    // input waits.
    bool Held() const { return state != SEEK_DRAG_IDLE; }
    SeekDragState State() const { return state; }

private:
    SeekDragState state = SEEK_DRAG_IDLE;
};
