// Commands for the engine that its command pipe could not take yet, in
// sending order, as encoded bytes. A plain class (no toolkit) that the engine
// link writes out from the event loop whenever the pipe is writable.
//
// Replacement: a command that sets a state the engine keeps (the output
// volume and balance, a seek) makes a queued one of the same code, not yet
// started, obsolete; the older one is dropped and the newer one goes to the
// end, so that it still follows everything sent before it (an INPUT_OPEN the
// seek is meant for). However long the engine stalls, a slider dragged or a
// seek repeated thousands of times holds one message each.
//
// The input to play (INPUT_OPEN, or SET_INPUT_NAME for one opened later) is
// such a state too: a newer choice replaces a waiting one together with the
// seek queued after it, which was meant for the replaced input. Commands of
// the player's state (PLAY, PAUSE, STOP, INPUT_CLOSE) stay where they are: a
// new input carries the player's state on. A choice is never refused, so the
// engine always opens the input that the window shows.
//
// Bound: at most `limit` bytes wait, plus the one waiting input choice. Any
// other command that does not fit is refused whole (the caller reports it);
// the queued ones keep their order, so the engine never sees a sequence with
// a hole in its middle.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

class CommandQueue {
public:
    enum PushResult { QUEUED, REPLACED, FULL };

    explicit CommandQueue(size_t limit);

    // Appends the encoded message `bytes` of `code` (see Replacement and Bound).
    PushResult Push(int code, const unsigned char* bytes, size_t size);

    bool Empty() const { return messages.empty(); }
    size_t Bytes() const { return bytes; }  // size of the queued messages
    size_t Count() const { return messages.size(); }
    size_t Limit() const { return limit; }

    // The bytes of the oldest message that are not written yet; NULL when empty.
    const unsigned char* Front(size_t* size) const;
    // `n` bytes of Front were written (n no more than its size).
    void Consume(size_t n);

    void Clear();

    // Codes whose newer command replaces a queued one of the same code.
    static bool Replaceable(int code);
    // Codes that choose the input (each replaces the other).
    static bool ChoosesInput(int code);

private:
    struct Message {
        int code;
        std::vector<unsigned char> bytes;
        size_t written;  // of bytes, already in the pipe
    };
    // Removes the waiting message that `code` replaces (and the seek queued
    // for a replaced input); false when none waits.
    bool RemoveReplaced(int code);

    std::deque<Message> messages;
    size_t bytes;
    size_t limit;
};
