// The queue of commands that wait for the engine's pipe: order, partial
// writes, the bound and the replacement of volume and seek commands.
#include "command_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_message.h"

namespace {

// A message of `code` whose bytes spell `text` (the queue does not look inside).
void Push(CommandQueue& q, int code, const std::string& text, CommandQueue::PushResult expected) {
    EXPECT_EQ(q.Push(code, reinterpret_cast<const unsigned char*>(text.data()), text.size()), expected) << text;
}

// Everything queued, front to back, one string per message; empties the queue.
std::vector<std::string> TakeAll(CommandQueue& q) {
    std::vector<std::string> out;
    size_t size;
    const unsigned char* data;
    while ((data = q.Front(&size)) != nullptr) {
        out.emplace_back(reinterpret_cast<const char*>(data), size);
        q.Consume(size);
    }
    return out;
}

TEST(CommandQueue, KeepsTheSendingOrderAcrossPartialWrites) {
    CommandQueue q(100);
    Push(q, CV_MSG_COMMAND_PLAY, "play", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_STOP, "stop", CommandQueue::QUEUED);
    EXPECT_EQ(q.Bytes(), 8u);
    size_t size;
    q.Consume(1);  // the pipe took one byte of the first
    const unsigned char* rest = q.Front(&size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest), size), "lay");
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"lay", "stop"}));
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Bytes(), 0u);
    EXPECT_EQ(q.Front(&size), nullptr);
}

TEST(CommandQueue, ACommandBeyondTheBoundIsRefusedWhole) {
    CommandQueue q(10);
    Push(q, CV_MSG_COMMAND_PLAY, "12345", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_PAUSE, "6789", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_STOP, "ab", CommandQueue::FULL);
    Push(q, CV_MSG_COMMAND_STOP, "a", CommandQueue::QUEUED);  // fits exactly
    EXPECT_EQ(q.Bytes(), 10u);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"12345", "6789", "a"}));
}

// A newer volume or seek drops the waiting one of its code and goes to the
// end; other codes, and a message the pipe has begun to take, stay.
TEST(CommandQueue, ANewerVolumeOrSeekReplacesTheWaitingOne) {
    CommandQueue q(1000);
    Push(q, CV_MSG_SET_OUTPUT_VOLUME, "volume 1", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_SEEK, "seek 1", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open b", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_SEEK, "seek 2", CommandQueue::REPLACED);
    Push(q, CV_MSG_SET_OUTPUT_VOLUME, "volume 2", CommandQueue::REPLACED);
    Push(q, CV_MSG_COMMAND_PLAY, "play", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_PLAY, "play", CommandQueue::QUEUED);
    EXPECT_EQ(q.Count(), 5u);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"open b", "seek 2", "volume 2", "play", "play"}));

    Push(q, CV_MSG_COMMAND_SEEK, "seek 3", CommandQueue::QUEUED);
    q.Consume(2);  // begun: its rest must follow its first bytes
    Push(q, CV_MSG_COMMAND_SEEK, "seek 4", CommandQueue::QUEUED);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"ek 3", "seek 4"}));
}

// At the bound a replacing command still gets in: it frees its forerunner's place.
TEST(CommandQueue, ReplacementWorksAtTheBound) {
    CommandQueue q(12);
    Push(q, CV_MSG_COMMAND_SEEK, "seek 1", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_PLAY, "play 1", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_PLAY, "play 2", CommandQueue::FULL);
    Push(q, CV_MSG_COMMAND_SEEK, "seek 2", CommandQueue::REPLACED);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"play 1", "seek 2"}));
}

// A newer input to open (or to name for a later open) replaces the waiting
// one and the seek queued for it, and goes to the end; the player's state
// commands and a seek meant for an earlier input stay.
TEST(CommandQueue, ANewerInputReplacesTheWaitingOneWithItsSeek) {
    CommandQueue q(1000);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open a", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_SEEK, "seek a", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_PLAY, "play", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_STOP, "stop", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_INPUT_CLOSE, "close", CommandQueue::QUEUED);
    Push(q, CV_MSG_SET_INPUT_NAME, "name b", CommandQueue::REPLACED);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open c", CommandQueue::REPLACED);
    Push(q, CV_MSG_COMMAND_SEEK, "seek c", CommandQueue::QUEUED);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"play", "stop", "close", "open c", "seek c"}));

    Push(q, CV_MSG_COMMAND_SEEK, "seek 1", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open d", CommandQueue::QUEUED);
    q.Consume(2);  // the seek has begun; the open is still whole
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open e", CommandQueue::REPLACED);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"ek 1", "open e"}));
}

// At the bound an input to open still gets in, the only one waiting, while
// other commands are refused.
TEST(CommandQueue, AnInputToOpenIsNeverRefused) {
    CommandQueue q(10);
    Push(q, CV_MSG_COMMAND_PLAY, "play 1234", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open a", CommandQueue::QUEUED);
    Push(q, CV_MSG_COMMAND_STOP, "s", CommandQueue::FULL);
    Push(q, CV_MSG_COMMAND_INPUT_OPEN, "open b", CommandQueue::REPLACED);
    Push(q, CV_MSG_SET_INPUT_NAME, "name c", CommandQueue::REPLACED);
    EXPECT_EQ(q.Count(), 2u);
    EXPECT_EQ(TakeAll(q), (std::vector<std::string>{"play 1234", "name c"}));
}

}  // namespace
