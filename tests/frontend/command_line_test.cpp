// The player's own command line: which words are inputs, which end the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller.h"
#include "globals.h"
#include "startup.h"

namespace {

std::vector<std::string> Inputs() {
    std::vector<std::string> words;
    // Walks the global commandLineInputs list from its first link; each item holds a char* word.
    for (MyListLink* l = commandLineInputs.first; l; l = l->next) words.push_back(*MyList<char*>::Item(l));
    return words;
}

// Words that are not recognised options, even "-bogus" or a lone "-", become inputs in order.
// "-DEBUG" takes no value, so the "50" after it is an input too.
TEST(CommandLine, WordsBecomeInputsInOrderAndDebugIsAnOption) {
    char* argv[] = {(char*)"ostrel", (char*)"-bogus", (char*)"a.mp3", (char*)"-DEBUG", (char*)"50",
                    (char*)"-", (char*)"http://h/x.mp3", nullptr};
    // The list and the flag are globals that persist across tests, so they are reset before and
    // after the test.
    commandLineInputs.Clear();
    debugMessages = false;
    ParseCommandLine(7, argv);
    EXPECT_EQ(Inputs(), (std::vector<std::string>{"-bogus", "a.mp3", "50", "-", "http://h/x.mp3"}));
    EXPECT_TRUE(debugMessages);
    commandLineInputs.Clear();
}

// Each case runs in a child process via EXPECT_EXIT. Mixed-case spellings such as -Next, -CLEAR,
// -H and --Version are recognised, and the first word that ends the process decides the exit
// status and the output, so "-Next" wins over a later "-h".
TEST(CommandLine, TheFirstWordThatEndsTheProcessWins) {
    struct Case {
        std::vector<const char*> words;
        int status;
        const char* pattern;  // of what goes to standard error
    } cases[] = {
        {{"x.mp3", "-Next", "-h"}, 1, "^Sorry, no other Ostrel was found on this display\\.\n$"},
        {{"--Version", "-play"}, 0, "^Ostrel MPEG layer I,II,III Motif Player Version 1\\.0b\n$"},
        {{"-add"}, 1, "^Sorry, no other Ostrel was found on this display\\.\n$"},
        {{"a.mp3", "-CLEAR"}, 1, "^Sorry, no other Ostrel was found on this display\\.\n$"},
        {{"-seek", "50"}, 1, "^Sorry, no other Ostrel was found on this display\\.\n$"},
        {{"-quit", "-h"}, 1, "^Sorry, no other Ostrel was found on this display\\.\n$"},
        {{"-H"}, 0, "^Usage: ostrel \\[-h\\] \\[-v\\] \\[-debug\\] dir.file.url"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {(char*)"ostrel"};
        for (const char* w : c.words) argv.push_back((char*)w);
        EXPECT_EXIT(ParseCommandLine((int)argv.size(), argv.data()), ::testing::ExitedWithCode(c.status), c.pattern)
            << c.words[0];
    }
}

}  // namespace
