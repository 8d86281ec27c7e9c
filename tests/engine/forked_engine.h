// A test fixture with a real engine process, forked by control_create and
// driven through its control channel the way the front end drives it.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <vector>

#include "control.drv/control_pipe.h"
#include "engine_test_util.h"

class ForkedEngineTest : public ::testing::Test {
protected:
    // Forks the engine and takes its READY.
    void start_engine()
    {
        ASSERT_EQ(control_create(&channel), 0);
        reader = new NoteReader(channel);
        Note ready;
        ASSERT_TRUE(reader->next(&ready));
        ASSERT_EQ(ready.message.code, CV_MSG_NOTIFY_READY);
    }

    // An engine still running at the end of a test is killed.
    void TearDown() override
    {
        if (channel && channel->pid > 0) {
            kill(channel->pid, SIGKILL);
            waitpid(channel->pid, nullptr, 0);
        }
        delete reader;
        if (channel)
            control_destroy(channel);
    }

    // Sends a command (fields as for control_message_send) and returns its
    // notifications up to its ACK or NACK.
    template <typename... Args>
    std::vector<Note> command(int code, Args... args)
    {
        EXPECT_EQ(control_message_send(channel, code, args...), 0);
        return reader->until_reply(code);
    }

    ControlChannel* channel = nullptr;
    NoteReader* reader = nullptr;
};
