#include "command_queue.h"

#include "control_message.h"

CommandQueue::CommandQueue(size_t limit) : bytes(0), limit(limit) {}

bool CommandQueue::Replaceable(int code) {
    return code == CV_MSG_SET_OUTPUT_VOLUME || code == CV_MSG_COMMAND_SEEK;
}

CommandQueue::PushResult CommandQueue::Push(int code, const unsigned char* data, size_t size) {
    bool replaced = false;
    if (Replaceable(code)) {
        for (auto m = messages.begin(); m != messages.end(); ++m) {
            if (m->code == code && m->written == 0) {
                bytes -= m->bytes.size();
                messages.erase(m);
                replaced = true;
                break;
            }
        }
    }
    if (!replaced && bytes + size > limit) return FULL;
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
