/*
 * Exercises the control channel over pipes, both as raw framed bytes and against a real engine
 * process. Each frame here is a code byte, a two-byte big-endian length counting every byte after
 * the code, and a body, so ping5 is 8 bytes with length 7 and play is 3 bytes with length 2.
 * Receiver tests feed bytes into a read-only channel: control_message_get returns 1 for a message,
 * 0 when no whole frame is buffered, and an error code for a bad frame while still consuming it.
 * Sender tests read back what a write-only channel puts on the pipe, and the EngineProcess tests
 * talk to the engine started by control_create until it exits.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "errors.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A receiving channel on one pipe, fed by the test through `feed`.
struct Receiver : ::testing::Test {
    int fds[2];
    ControlChannel* channel = nullptr;
    ControlMessage m;
    void SetUp() override
    {
        ASSERT_EQ(pipe(fds), 0);
        // Read end only; -1 leaves the channel with no write side.
        channel = control_channel_open(fds[0], -1, 0);
        ASSERT_NE(channel, nullptr);
    }
    void TearDown() override
    {
        // close_writer may already have closed the write end and marked it -1.
        if (fds[1] >= 0)
            close(fds[1]);
        control_destroy(channel);
    }
    void feed(const Bytes& bytes)
    {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_writer()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

// The last four bytes are the value, big-endian, here 5; replacing 'l' with 'x' makes decoding
// fail.
const Bytes ping5 = {0x02, 0x00, 0x07, 'l', 0, 0, 0, 5};
const Bytes play = {0x03, 0x00, 0x02};

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Receiver, NothingBufferedIsNoMessage)
{
    EXPECT_EQ(control_message_get(channel, &m), 0);
}

TEST_F(Receiver, TwoMessagesInOneRead)
{
    feed(ping5 + play);
    ASSERT_EQ(control_message_get(channel, &m), 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PING);
    EXPECT_EQ(m.ping.value, 5);
    // The second comes from the ring: the pipe is empty now.
    close_writer();
    ASSERT_EQ(control_message_get(channel, &m), 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
    // With the ring drained and the writer closed, end of file is reported.
    EXPECT_EQ(control_message_get(channel, &m), CV_ERROR_PIPE_CLOSED);
}

TEST_F(Receiver, MessageSplitOverReads)
{
    // Two bytes only: no length yet. Then the length and part of the body.
    feed({0x02, 0x00});
    EXPECT_EQ(control_message_get(channel, &m), 0);
    feed({0x07, 'l', 0});
    // Five of the eight bytes are in: the length 7 is known but the body is short.
    EXPECT_EQ(control_message_get(channel, &m), 0);
    feed({0, 0, 5});
    ASSERT_EQ(control_message_get(channel, &m), 1);
    EXPECT_EQ(m.ping.value, 5);
}

TEST_F(Receiver, ShortestMessageIsCompleteAfterThreeBytes)
{
    feed({0x03, 0x00});
    EXPECT_EQ(control_message_get(channel, &m), 0);
    feed({0x02});
    ASSERT_EQ(control_message_get(channel, &m), 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
}

TEST_F(Receiver, InvalidCodeIsConsumed)
{
    // Code 0 is rejected, yet its three bytes are consumed, so play comes next.
    feed(Bytes{0x00, 0x00, 0x02} + play);
    EXPECT_EQ(control_message_get(channel, &m), CV_ERROR_INVALID_MESSAGE);
    ASSERT_EQ(control_message_get(channel, &m), 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
}

TEST_F(Receiver, UndecodableBodyIsConsumed)
{
    feed(Bytes{0x02, 0x00, 0x07, 'x', 0, 0, 0, 5} + play);
    // wait reports the decode failure but still fills in the code, and the frame after it decodes
    // normally.
    EXPECT_EQ(control_message_wait(channel, &m), CV_ERROR_INTERNAL);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PING);
    ASSERT_EQ(control_message_wait(channel, &m), 0);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
}

TEST_F(Receiver, OverlongMessageIsSkippedWhole)
{
    // 3000 bytes announced: more than the decode area. It is refused, its
    // bytes are dropped as they arrive, and the next message is intact.
    Bytes big(3000, 'z');
    big[0] = CV_MSG_COMMAND_INPUT_OPEN;
    big[1] = (2999 >> 8) & 0xFF;
    big[2] = 2999 & 0xFF;
    feed(Bytes(big.begin(), big.begin() + 1000));
    EXPECT_EQ(control_message_get(channel, &m), CV_ERROR_INVALID_MESSAGE);
    // The other 2000 announced bytes have not arrived, so nothing is ready.
    EXPECT_EQ(control_message_get(channel, &m), 0);
    feed(Bytes(big.begin() + 1000, big.end()) + ping5);
    int got = 0;
    // Skipping the rest and reaching ping5 may take more than one call; five is a bound, not an
    // expected count.
    for (int i = 0; i < 5 && got == 0; i++)
        got = control_message_get(channel, &m);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PING);
}

TEST_F(Receiver, EndOfFileInterleavedWithMessages)
{
    feed(ping5 + Bytes{0x03, 0x00});
    close_writer();
    ASSERT_EQ(control_message_wait(channel, &m), 0);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PING);
    // The half message left behind never completes.
    EXPECT_EQ(control_message_wait(channel, &m), CV_ERROR_PIPE_CLOSED);
    EXPECT_EQ(control_message_get(channel, &m), CV_ERROR_PIPE_CLOSED);
}

TEST_F(Receiver, ManyMessagesAcrossTheRingsEnd)
{
    // Enough traffic to wrap the 16 KiB ring several times, arriving in
    // pieces that do not respect message boundaries.
    Bytes stream;
    // 3000 frames of 8 bytes make 24000 bytes; each ping carries i modulo 256.
    for (int i = 0; i < 3000; i++) {
        unsigned char v = static_cast<unsigned char>(i);
        stream = stream + Bytes{0x02, 0x00, 0x07, 'l', 0, 0, 0, v};
    }
    size_t sent = 0;
    int received = 0;
    while (received < 3000) {
        if (sent < stream.size()) {
            // 997 leaves 5 over a multiple of 8, so the cut points move through every offset
            // within a frame.
            size_t n = std::min<size_t>(stream.size() - sent, 997);
            feed(Bytes(stream.begin() + sent, stream.begin() + sent + n));
            sent += n;
        }
        int r;
        while ((r = control_message_get(channel, &m)) == 1) {
            ASSERT_EQ(m.ping.value, received % 256);
            received++;
        }
        // The drain must end on 0, which means only part of a frame remains, never on an error.
        ASSERT_EQ(r, 0);
    }
}

// A sending channel whose bytes the test reads back.
struct Sender : ::testing::Test {
    int fds[2];
    ControlChannel* channel = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(pipe(fds), 0);
        // Write end only; the test reads the bytes back from fds[0].
        channel = control_channel_open(-1, fds[1], 0);
    }
    void TearDown() override
    {
        close(fds[0]);
        control_destroy(channel);
    }
};

TEST_F(Sender, LongMessageGoesThroughWhole)
{
    std::string name(296, 'n');
    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, name.c_str()), 0);
    unsigned char bytes[400];
    // 296 name bytes, the terminator, three more body bytes, the code and the length make 303
    // bytes in one read, with length field 302.
    ASSERT_EQ(read(fds[0], bytes, sizeof bytes), 1 + 2 + 3 + 297);
    EXPECT_EQ(bytes[1] << 8 | bytes[2], 302);
}

TEST_F(Sender, InvalidCodeWritesNothing)
{
    // Codes 82 and 0 are refused before anything is written, so only play's three bytes reach the
    // pipe.
    EXPECT_EQ(control_message_send(channel, 82), CV_ERROR_INVALID_MESSAGE);
    EXPECT_EQ(control_message_send(channel, 0), CV_ERROR_INVALID_MESSAGE);
    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_PLAY), 0);
    unsigned char bytes[16];
    EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 3);
}

TEST_F(Sender, ClosedReaderIsAWriteFailure)
{
    // With SIGPIPE ignored, writing to a pipe with no reader fails with an error instead of ending
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    close(fds[0]);
    // A fresh descriptor takes fds[0]'s place so that TearDown has something to close.
    fds[0] = open("/dev/null", 0);
    EXPECT_EQ(control_message_send(channel, CV_MSG_COMMAND_PLAY), CV_ERROR_PIPE_WRITE_FAILED);
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(Sender, MessageTooLongForAnyReceiverIsNotSent)
{
    std::string fits(1024 - 7, 'f');  // 1 + 2 + 3 + 1018 = 1024 bytes
    std::string too_long(1024 - 6, 'x');
    EXPECT_EQ(control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, too_long.c_str()),
              CV_ERROR_INVALID_MESSAGE);
    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, fits.c_str()), 0);
    unsigned char bytes[2048];
    EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 1024);
}

TEST_F(Sender, WriteInterruptedBySignalsIsRetried)
{
    // The pipe is nearly full, so the writer blocks; signals arriving
    // meanwhile interrupt write(), which must start again.
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    // 3996 bytes leave 100 free, less than the 1007-byte frame for a 1000-byte name, so the send
    // blocks until the child reads.
    std::vector<char> filler(4096 - 100, 'z');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    struct sigaction act = {};
    // The empty handler exists only so that the signal interrupts write() with EINTR, since
    // SA_RESTART is not set.
    act.sa_handler = [](int) {};
    sigaction(SIGUSR1, &act, nullptr);  // no SA_RESTART
    std::string name(1000, 'q');
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 20; i++) {
            usleep(2000);
            kill(parent, SIGUSR1);
        }
        std::vector<unsigned char> all;
        unsigned char chunk[1000];
        ssize_t n;
        // The child reads until it has the filler plus one whole frame, which must start right
        // after the filler and end in the name's terminating zero.
        while (all.size() < filler.size() + 1007 && (n = read(fds[0], chunk, sizeof chunk)) > 0)
            all.insert(all.end(), chunk, chunk + n);
        bool whole = all.size() == filler.size() + 1007 && all[filler.size()] == CV_MSG_COMMAND_INPUT_OPEN &&
                     all.back() == 0;
        _exit(whole ? 0 : 1);
    }
    EXPECT_EQ(control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, name.c_str()), 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    signal(SIGUSR1, SIG_DFL);
}

TEST(EngineProcess, BufferedOutputIsNotWrittenTwice)
{
    // Text the front end has printed but not yet flushed must not come out a
    // second time when the engine process ends.
    char path[] = "/tmp/ostrel-fork-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    pid_t front = fork();
    if (front == 0) {
        FILE* out = fdopen(fd, "w");
        // Fully buffered, so "once\n" is still unflushed in the stream when the engine process is
        // created.
        setvbuf(out, nullptr, _IOFBF, 4096);
        fputs("once\n", out);
        stdout = out;  // the engine's exit flushes every stream it inherited
        ControlChannel* channel = nullptr;
        if (control_create(&channel) != 0)
            _exit(2);
        control_message_send(channel, CV_MSG_COMMAND_EXIT);
        ControlMessage m;
        // Drain until wait stops returning 0, then reap the engine, so its exit has happened
        // before this process flushes its own copy.
        while (control_message_wait(channel, &m) == 0) {
        }
        waitpid(channel->pid, nullptr, 0);
        fflush(out);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(front, &status, 0), front);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char text[64] = {};
    // Read from offset 0; the file must hold "once\n" exactly one time.
    ASSERT_GE(pread(fd, text, sizeof text - 1, 0), 0);
    close(fd);
    unlink(path);
    EXPECT_STREQ(text, "once\n");
}

TEST(EngineProcess, AnswersPingAndEndsOnExit)
{
    ControlChannel* channel = nullptr;
    ASSERT_EQ(control_create(&channel), 0);
    ASSERT_GT(channel->pid, 0);
    ControlMessage m;
    // The engine announces itself first.
    ASSERT_EQ(control_message_wait(channel, &m), 0);
    EXPECT_EQ(m.code, CV_MSG_NOTIFY_READY);

    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_PING, 42), 0);
    bool pong = false, ack = false;
    // Keep reading until PING's acknowledgement; a PONG carrying 42 has to arrive before it.
    while (!ack) {
        ASSERT_EQ(control_message_wait(channel, &m), 0);
        if (m.code == CV_MSG_NOTIFY_PONG) {
            EXPECT_EQ(m.ping.value, 42);
            pong = true;
        }
        if (m.code == CV_MSG_NOTIFY_ACK && m.ack.command == CV_MSG_COMMAND_PING) {
            EXPECT_TRUE(pong) << "the answer comes before the acknowledgement";
            ack = true;
        }
    }

    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_EXIT), 0);
    int r;
    // Messages may still arrive after EXIT; the loop ends when the engine closes its end of the
    // pipe.
    while ((r = control_message_wait(channel, &m)) == 0) {
    }
    EXPECT_EQ(r, CV_ERROR_PIPE_CLOSED);
    int status = 0;
    ASSERT_EQ(waitpid(channel->pid, &status, 0), channel->pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    control_destroy(channel);
}

TEST(EngineProcess, EndsWhenItsCommandPipeCloses)
{
    ControlChannel* channel = nullptr;
    ASSERT_EQ(control_create(&channel), 0);
    ControlMessage m;
    // Waiting for the first message shows the engine is running before its command pipe is closed.
    ASSERT_EQ(control_message_wait(channel, &m), 0);
    close(channel->write_fd);
    // Marked -1 so the channel no longer refers to the closed descriptor.
    channel->write_fd = -1;
    int r;
    while ((r = control_message_wait(channel, &m)) == 0) {
    }
    EXPECT_EQ(r, CV_ERROR_PIPE_CLOSED);
    int status = 0;
    ASSERT_EQ(waitpid(channel->pid, &status, 0), channel->pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    control_destroy(channel);
}

}  // namespace
