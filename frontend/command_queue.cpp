/*
 * Implements the bounded, replacing queue of encoded engine commands. Push first removes any
 * unstarted message that the new code replaces, then checks the byte bound, appends a copy and
 * adds its size. Front and Consume let the writer send the oldest message in pieces. A partly
 * written message is never removed by a replacement, and `bytes` stays the sum of all queued
 * sizes.
 */
#include "command_queue.h"

#include <algorithm>

#include "control_message.h"

CommandQueue::CommandQueue(size_t limit) : bytes(0), limit(limit) {}

bool CommandQueue::Replaceable(int code) {
    return code == CV_MSG_SET_OUTPUT_VOLUME || code == CV_MSG_COMMAND_SEEK || ChoosesInput(code);
}

bool CommandQueue::ChoosesInput(int code) {
    return code == CV_MSG_COMMAND_INPUT_OPEN || code == CV_MSG_SET_INPUT_NAME;
}

bool CommandQueue::RemoveReplaced(int code) {
    auto same = [code](const Message& m) {
        // Only messages with nothing written count; the two input-choosing codes match each other.
        return m.written == 0 && (ChoosesInput(code) ? ChoosesInput(m.code) : m.code == code);
    };
    auto m = std::find_if(messages.begin(), messages.end(), same);
    if (m == messages.end()) return false;
    bytes -= m->bytes.size();
    m = messages.erase(m);
    if (ChoosesInput(code)) {
        // The search starts after the erased input, so only a seek queued behind it is dropped.
        auto seek = std::find_if(m, messages.end(), [](const Message& s) { return s.code == CV_MSG_COMMAND_SEEK; });
        if (seek != messages.end()) {
            bytes -= seek->bytes.size();
            messages.erase(seek);
        }
    }
    return true;
}

CommandQueue::PushResult CommandQueue::Push(int code, const unsigned char* data, size_t size) {
    bool replaced = Replaceable(code) && RemoveReplaced(code);
    // A replacement skips the bound; e.g. with limit 100 and 90 bytes queued, a new 20-byte PLAY
    // returns FULL.
    if (!replaced && !ChoosesInput(code) && bytes + size > limit) return FULL;
    messages.push_back(Message{code, std::vector<unsigned char>(data, data + size), 0});
    bytes += size;
    return replaced ? REPLACED : QUEUED;
}

const unsigned char* CommandQueue::Front(size_t* size) const {
    if (messages.empty()) {
        *size = 0;
        return nullptr;
    }
    const Message& m = messages.front();
    *size = m.bytes.size() - m.written;
    return m.bytes.data() + m.written;
}

void CommandQueue::Consume(size_t n) {
    if (messages.empty()) return;
    Message& m = messages.front();
    m.written += n;
    if (m.written >= m.bytes.size()) {
        bytes -= m.bytes.size();
        messages.pop_front();
    }
}

void CommandQueue::Clear() {
    messages.clear();
    bytes = 0;
}
