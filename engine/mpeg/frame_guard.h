// The frame guard: where decoding jumps back to when the frame reader or a
// layer decoder meets corrupt data, so that the frame is skipped (the
// decoder's play step arms it around each frame).
#pragma once

#include <csetjmp>

struct FrameGuard {
    jmp_buf target;  // set by the caller with setjmp before a frame decodes
    int armed;       // 1 while target is valid
};

// Abandons the frame being decoded: longjmp to guard->target. A guard that is
// not armed means a broken invariant: the process aborts.
[[noreturn]] void frame_guard_abort(FrameGuard* guard);
