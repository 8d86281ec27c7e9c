// MPEG streams served over HTTP, FTP and UDP on 127.0.0.1 and played by a
// forked engine to WAV files: the sound must be that of the same stream
// played from its file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control.drv/control_pipe.h"
#include "engine_test_util.h"
#include "errors.h"
#include "loopback.h"
#include "player.h"
#include "socket.h"

namespace {

// Plays an input to a WAV file in a fresh engine. `start` runs once the
// engine exists (so that no server thread is running when it forks) and gives
// the input's name. With untilEnd the engine plays until it reports the end of
// the input or that it stopped (the notifications up to then go to *ending);
// otherwise `feed` runs after PLAY and the engine is stopped once feed returns
// and no notification came for a while. The WAV file's bytes.
std::vector<unsigned char> play_to_wav(const TempDir& dir, const std::function<std::string()>& start,
                                       const std::string& wavName, bool untilEnd,
                                       const std::function<void()>& feed = nullptr,
                                       std::vector<Note>* ending = nullptr)
{
    ControlChannel* channel = nullptr;
    EXPECT_EQ(control_create(&channel), 0);
    if (channel == nullptr)
        return {};
    std::string name = start();
    NoteReader reader(channel);
    Note note;
    EXPECT_TRUE(reader.next(&note));
    std::string wav = "wav:" + dir.path(wavName);
    control_message_send(channel, CV_MSG_COMMAND_OUTPUT_OPEN, wav.c_str());
    std::vector<Note> notes = reader.until_reply(CV_MSG_COMMAND_OUTPUT_OPEN);
    control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, name.c_str());
    notes = reader.until_reply(CV_MSG_COMMAND_INPUT_OPEN, 30000);
    EXPECT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_ACK) << name;
    control_message_send(channel, CV_MSG_COMMAND_PLAY);
    reader.until_reply(CV_MSG_COMMAND_PLAY);
    if (untilEnd) {
        for (;;) {
            notes = reader.until(CV_MSG_NOTIFY_PLAYER_STATE, 30000);
            if (ending)
                ending->insert(ending->end(), notes.begin(), notes.end());
            if (notes.empty()) {
                ADD_FAILURE() << "the engine did not reach the end of " << name;
                break;
            }
            int state = notes.back().message.state.state;
            if (state == PLAYER_STATE_EOF || state == PLAYER_STATE_STOPPED)
                break;
        }
    } else {
        if (feed)
            feed();
        reader.drain(1500);
    }
    control_message_send(channel, CV_MSG_COMMAND_EXIT);
    std::vector<Note> last = reader.until(CV_MSG_NOTIFY_EXITED);
    if (last.empty() || last.back().message.code != CV_MSG_NOTIFY_EXITED) {
        ADD_FAILURE() << "the engine did not exit";
        kill(channel->pid, SIGKILL);
    }
    int status = 0;
    waitpid(channel->pid, &status, 0);
    channel->pid = 0;
    control_destroy(channel);
    return read_file(dir.path(wavName));
}

struct StreamPlay : ::testing::Test {
    TempDir dir;
    std::vector<unsigned char> mp3;
    std::vector<unsigned char> fromFile;
    void SetUp() override
    {
        mkdir(dir.path("root").c_str(), 0755);
        std::string why;
        if (!make_mp3(dir.path("root/tone.mp3"), 3.0, 44100, 2, 128, &why))
            GTEST_SKIP() << why;
        mp3 = read_file(dir.path("root/tone.mp3"));
        fromFile = play_to_wav(dir, [this] { return dir.path("root/tone.mp3"); }, "file.wav", true);
        ASSERT_GT(fromFile.size(), 44u + 4608 * 100);
    }
    // The PCM bytes after the 44-byte header.
    static std::vector<unsigned char> pcm(const std::vector<unsigned char>& wav)
    {
        return wav.size() > 44 ? std::vector<unsigned char>(wav.begin() + 44, wav.end())
                               : std::vector<unsigned char>();
    }
};

TEST_F(StreamPlay, HttpStreamSoundsLikeItsFile)
{
    std::string head = http_head("HTTP/1.0 200 OK", {"Content-Length: " + std::to_string(mp3.size())});
    std::unique_ptr<ScriptedServer> server;
    auto start = [&] {
        server.reset(new ScriptedServer({{{head + std::string(mp3.begin(), mp3.end())}}}));
        return "http://127.0.0.1:" + std::to_string(server->port()) + "/tone.mp3";
    };
    std::vector<unsigned char> wav = play_to_wav(dir, start, "http.wav", true);
    EXPECT_EQ(pcm(wav).size(), pcm(fromFile).size());
    EXPECT_TRUE(pcm(wav) == pcm(fromFile)) << "the HTTP stream decodes differently from its file";
}

// A connection that ends before the announced size: the frames that arrived
// are played, then the engine reports the error and stops.
TEST_F(StreamPlay, HttpStreamCutShortPlaysWhatArrivedThenStops)
{
    std::string head = http_head("HTTP/1.0 200 OK", {"Content-Length: " + std::to_string(mp3.size())});
    size_t sent = mp3.size() * 6 / 10;
    std::unique_ptr<ScriptedServer> server;
    auto start = [&] {
        server.reset(new ScriptedServer({{{head + std::string(mp3.begin(), mp3.begin() + sent)}}}));
        return "http://127.0.0.1:" + std::to_string(server->port()) + "/tone.mp3";
    };
    std::vector<Note> ending;
    std::vector<unsigned char> got = pcm(play_to_wav(dir, start, "cut.wav", true, nullptr, &ending));
    std::vector<unsigned char> want = pcm(fromFile);
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(ending.back().message.state.state, PLAYER_STATE_STOPPED);
    std::vector<Note> errors;
    for (const Note& n : ending)
        if (n.message.code == CV_MSG_NOTIFY_ERROR)
            errors.push_back(n);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.error.code, CV_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(errors[0].text1, "stream ended early (" + std::to_string(sent) + " of " + std::to_string(mp3.size()) +
                                   " bytes)");
    // Every whole frame that arrived (417 or 418 bytes, 4608 PCM bytes each) was played.
    EXPECT_GE(got.size(), (sent / 418 - 1) * 4608);
    ASSERT_LE(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "what arrived decodes differently";
}

TEST_F(StreamPlay, FtpStreamSoundsLikeItsFile)
{
    FtpServer server(dir.path("root"), "listener", "secret");
    if (server.port() == 0)
        GTEST_SKIP() << server.why();
    std::string url = "ftp://listener:secret@127.0.0.1:" + std::to_string(server.port()) + "/tone.mp3";
    std::vector<unsigned char> wav = play_to_wav(dir, [&] { return url; }, "ftp.wav", true);
    EXPECT_TRUE(pcm(wav) == pcm(fromFile)) << "the FTP stream decodes differently from its file";
}

TEST_F(StreamPlay, UdpDatagramsSoundLikeTheirFile)
{
    NetSocket* probe = nullptr;
    int port = 0;
    ASSERT_EQ(socket_bind_udp(&probe, &port, nullptr), 0);
    socket_close(probe);
    int sender = loopback_udp_sender();
    ASSERT_GE(sender, 0);
    auto feed = [&] {
        for (size_t at = 0; at < mp3.size(); at += 1024) {
            size_t n = std::min<size_t>(1024, mp3.size() - at);
            loopback_udp_send(sender, port, std::string(mp3.begin() + at, mp3.begin() + at + n));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    std::string url = "udp://127.0.0.1:" + std::to_string(port);
    std::vector<unsigned char> wav = play_to_wav(dir, [&] { return url; }, "udp.wav", false, feed);
    close(sender);
    // A datagram stream has no end: once it falls silent, the reads wait for
    // 16384 more bytes, so the frames of the last 16384 bytes stay unplayed
    // (at 128 kbit/s, 417 or 418 bytes and 4608 PCM bytes per frame).
    std::vector<unsigned char> got = pcm(wav), want = pcm(fromFile);
    EXPECT_GE(got.size() + (16384 / 417 + 1) * 4608, want.size());
    ASSERT_LE(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "the UDP stream decodes differently";
}

// A host whose name begins with a digit is looked up like any other name (here
// in a hosts file of the test's own) and plays; digits and dots that make no
// dotted quad name no host and are refused, not taken for another address.
TEST_F(StreamPlay, HostNamesBeginningWithADigitAreLookedUp)
{
    PrivateHosts hosts("127.0.0.1 4test.example 163.test");
    if (!hosts.ok()) {
        const char* ci = getenv("CI");
        if (ci != nullptr && *ci != '\0')
            FAIL() << hosts.why();
        GTEST_SKIP() << hosts.why();
    }
    std::string head = http_head("HTTP/1.0 200 OK", {"Content-Length: " + std::to_string(mp3.size())});
    for (const char* host : {"4test.example", "163.test"}) {
        SCOPED_TRACE(host);
        std::unique_ptr<ScriptedServer> server;
        auto start = [&] {
            server.reset(new ScriptedServer({{{head + std::string(mp3.begin(), mp3.end())}}}));
            return "http://" + std::string(host) + ":" + std::to_string(server->port()) + "/tone.mp3";
        };
        std::vector<unsigned char> wav = play_to_wav(dir, start, std::string(host) + ".wav", true);
        EXPECT_TRUE(pcm(wav) == pcm(fromFile)) << "the stream from " << host << " decodes differently from its file";
    }

    ControlChannel* channel = nullptr;
    ASSERT_EQ(control_create(&channel), 0);
    NoteReader reader(channel);
    Note note;
    EXPECT_TRUE(reader.next(&note));
    control_message_send(channel, CV_MSG_COMMAND_INPUT_OPEN, "http://300.1.1.1:8000/tone.mp3");
    std::vector<Note> notes = reader.until_reply(CV_MSG_COMMAND_INPUT_OPEN, 30000);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_NACK);
    EXPECT_EQ(notes.back().message.nack.code, CV_ERROR_HOST_UNKNOWN);
    control_message_send(channel, CV_MSG_COMMAND_EXIT);
    reader.until(CV_MSG_NOTIFY_EXITED);
    waitpid(channel->pid, nullptr, 0);
    channel->pid = 0;
    control_destroy(channel);
}

}  // namespace
