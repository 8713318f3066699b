// The program itself in a real window: it is started as a child process under
// the X server that the test runner provides, its window is found and driven
// with xdotool (real XTEST key, button and motion events to the focused
// window), and its exit status and output are checked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"

namespace {

using child::Clock;
using child::CommandResult;
using child::COMMAND_LIMIT_S;
using child::describeStatus;
using child::EXIT_LIMIT;
using child::milliseconds;
using child::xdotool;

// How long the window may take to go once the program has ended.
constexpr milliseconds WINDOW_GONE_LIMIT{5000};

// The ids of all windows whose name is exactly "varnet"; with `sync`, waits
// (up to the command limit) until at least one is visible.
std::vector<std::string> varnetWindows(bool sync) {
    CommandResult r = sync ? xdotool({"search", "--sync", "--onlyvisible", "--name", "^varnet$"})
                           : xdotool({"search", "--name", "^varnet$"});
    std::vector<std::string> ids;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
    }
    return ids;
}

// Waits until no window named "varnet" is left; the server destroys a
// client's windows when it notices the client's connection closing, which may
// be a moment after the process has been reaped.
bool waitNoVarnetWindow(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (varnetWindows(false).empty()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

// One run of the program on the given display (nullopt: no DISPLAY at all);
// see child::Program.
class Program : public child::Program {
public:
    Program(const std::vector<std::string>& args, std::optional<std::string> display)
        : child::Program(child::ownProgram(VARNET_BIN, args), display) {}
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && *display != '\0')
            << "DISPLAY is not set: run this program through tests/support/with-xvfb.sh";
        CommandResult version = xdotool({"version"});
        ASSERT_TRUE(version.ok()) << "xdotool is not usable: " << version.describe();
        // A window left over from an earlier case would be taken for this one.
        ASSERT_TRUE(waitNoVarnetWindow(WINDOW_GONE_LIMIT))
            << "a window named \"varnet\" exists before the program is started";
    }

    // Starts the program on the test's display and returns the id of its one
    // visible window, or an empty string after a failed assertion.
    std::string startAndFindWindow(Program& program) {
        EXPECT_TRUE(program.started()) << "cannot start " << VARNET_BIN << ": " << program.spawnError();
        if (!program.started()) return "";
        std::vector<std::string> ids = varnetWindows(true);
        EXPECT_EQ(ids.size(), 1u) << "expected exactly one visible window named \"varnet\" within "
                                  << COMMAND_LIMIT_S << " s; program "
                                  << (program.running() ? "still running" : program.statusText())
                                  << ", its stderr: \"" << program.err() << "\"";
        if (ids.size() != 1) return "";
        return ids.front();
    }

    // Puts the pointer inside the window and gives it the input focus, so that
    // keys and buttons sent through XTEST (as a person's would be) reach it.
    // No window manager runs on the test server, so focus is set directly.
    // The server keeps the pointer from one case to the next, and a synced
    // move waits for a motion that does not come where the pointer is at the
    // spot already, so it first goes to another spot without waiting.
    void aimAt(const std::string& id) {
        CommandResult away = xdotool({"mousemove", "--window", id, "0", "0"});
        ASSERT_TRUE(away.ok()) << "moving the pointer to the corner of window " << id << ": " << away.describe();
        CommandResult move = xdotool({"mousemove", "--window", id, "--sync", "50", "50"});
        ASSERT_TRUE(move.ok()) << "moving the pointer into window " << id << ": " << move.describe();
        CommandResult focus = xdotool({"windowfocus", "--sync", id});
        ASSERT_TRUE(focus.ok()) << "focusing window " << id << ": " << focus.describe();
    }

    // Sends one xdotool action (key, click, motion) to the focused window.
    void send(const std::vector<std::string>& action, const std::string& what) {
        CommandResult r = xdotool(action);
        ASSERT_TRUE(r.ok()) << "sending " << what << ": " << r.describe();
    }

    // Waits for the end of the program and checks its exit status.
    void expectExit(Program& program, int expected, const std::string& what) {
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << what << ": the program did not end within "
                                        << EXIT_LIMIT.count() << " ms (killed)";
        ASSERT_TRUE(WIFEXITED(*status)) << what << ": expected exit status " << expected << ", got "
                                        << describeStatus(*status) << "; stderr \"" << program.err() << "\"";
        EXPECT_EQ(WEXITSTATUS(*status), expected) << what << ": expected exit status " << expected
                                                  << ", got " << describeStatus(*status);
    }
};

// The window is titled exactly "varnet", is the only such window while the
// program runs, and goes away with the process: it is the program's own.
TEST_F(WindowTest, OneWindowTitledVarnetThatEndsWithTheProcess) {
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());

    CommandResult name = xdotool({"getwindowname", id});
    ASSERT_TRUE(name.ok()) << name.describe();
    EXPECT_EQ(name.out, "varnet\n") << "title of window " << id;
    EXPECT_EQ(varnetWindows(false).size(), 1u) << "windows named \"varnet\", mapped or not";
    ASSERT_TRUE(program.running()) << "the program ended on its own: " << program.statusText();

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q"));
    EXPECT_TRUE(waitNoVarnetWindow(WINDOW_GONE_LIMIT))
        << "window " << id << " is still there after the process ended";
    EXPECT_EQ(program.out(), "") << "stdout of the program";
}

// Any key that the toolkit reports as a character ends the process with that
// character's code; the character, not the key, counts (shift+a gives 'A').
struct CharacterKey {
    const char* key;  // xdotool key name
    int status;       // the character code
};

void PrintTo(const CharacterKey& c, std::ostream* os) { *os << "key " << c.key << " -> " << c.status; }

const CharacterKey kCharacterKeys[] = {
    {"q", 113}, {"Escape", 27}, {"space", 32}, {"Return", 13}, {"shift+a", 65},
};

class CharacterKeyTest : public WindowTest, public ::testing::WithParamInterface<CharacterKey> {};

TEST_P(CharacterKeyTest, EndsTheProcessWithTheCharacterCode) {
    const CharacterKey& c = GetParam();
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", c.key}, c.key));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, c.status, std::string("key ") + c.key));
    EXPECT_EQ(program.out(), "") << "stdout of the program, key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Keys, CharacterKeyTest, ::testing::ValuesIn(kCharacterKeys),
                         [](const ::testing::TestParamInfo<CharacterKey>& info) {
                             std::string name;
                             for (const char* p = info.param.key; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Keys without a character, mouse buttons and pointer motion do nothing. They
// travel on the same connection, in order, before the final q: an exit status
// of 113 shows both that they reached the window and that none of them ended
// the process.
TEST_F(WindowTest, NonCharacterKeysButtonsAndMotionDoNotEndIt) {
    struct Action {
        std::vector<std::string> args;
        const char* what;
    };
    const Action actions[] = {
        {{"key", "Left"}, "key Left"},
        {{"key", "Up"}, "key Up"},
        {{"key", "F1"}, "key F1"},
        {{"key", "F5"}, "key F5"},
        {{"key", "Shift_L"}, "key Shift_L alone"},
        {{"click", "1"}, "click of button 1"},
        {{"click", "3"}, "click of button 3"},
        {{"click", "4"}, "wheel up (button 4)"},
        {{"mousemove_relative", "--sync", "30", "20"}, "pointer motion inside the window"},
    };

    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(aimAt(id));

    std::string sent;
    for (const Action& a : actions) {
        ASSERT_NO_FATAL_FAILURE(send(a.args, a.what));
        sent += sent.empty() ? a.what : std::string(", ") + a.what;
        ASSERT_TRUE(program.running()) << "the program ended (" << program.statusText()
                                       << ") while sending: " << sent;
    }
    EXPECT_TRUE(program.staysAlive(milliseconds(500)))
        << "the program ended (" << program.statusText() << ") within 0.5 s after: " << sent;

    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q after " + sent));
    EXPECT_EQ(program.out(), "") << "stdout of the program";
}

// Left alone, it keeps running: ten seconds span more than one phase of the
// choreography. A key still ends it afterwards.
TEST_F(WindowTest, KeepsRunningUntilAKey) {
    Program program({}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(program.staysAlive(milliseconds(10000)))
        << "the program ended on its own within 10 s: " << program.statusText()
        << "; stderr \"" << program.err() << "\"";
    EXPECT_EQ(varnetWindows(false), std::vector<std::string>{id}) << "its window after 10 s";
    EXPECT_EQ(program.out(), "") << "stdout of the program while it runs";

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "Escape"}, "Escape"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 27, "Escape after 10 s"));
}

// The command line goes to the toolkit unchanged: its own -geometry option
// sets the window's size.
TEST_F(WindowTest, ToolkitGeometryOptionIsHonoured) {
    Program program({"-geometry", "200x150+10+20"}, std::getenv("DISPLAY"));
    std::string id = startAndFindWindow(program);
    ASSERT_FALSE(id.empty());
    CommandResult geometry = xdotool({"getwindowgeometry", "--shell", id});
    ASSERT_TRUE(geometry.ok()) << geometry.describe();
    EXPECT_NE(geometry.out.find("WIDTH=200\n"), std::string::npos) << "-geometry 200x150: " << geometry.out;
    EXPECT_NE(geometry.out.find("HEIGHT=150\n"), std::string::npos) << "-geometry 200x150: " << geometry.out;

    ASSERT_NO_FATAL_FAILURE(aimAt(id));
    ASSERT_NO_FATAL_FAILURE(send({"key", "q"}, "q"));
    ASSERT_NO_FATAL_FAILURE(expectExit(program, 'q', "q"));
}

// Without a display the toolkit reports that it cannot open one and ends the
// process with a failure status; the program adds nothing and does not crash.
TEST_F(WindowTest, NoDisplayFailsWithTheToolkitsMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> display;
    };
    const char* good = std::getenv("DISPLAY");
    const Case cases[] = {
        {"DISPLAY=:999999", {}, std::string(":999999")},
        {"DISPLAY unset", {}, std::nullopt},
        {"-display :999999 with a working DISPLAY", {"-display", ":999999"}, std::string(good)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(c.args, c.display);
        ASSERT_TRUE(program.started()) << program.spawnError();
        std::optional<int> status = program.waitExit(EXIT_LIMIT);
        ASSERT_TRUE(status.has_value()) << c.what << ": still running after " << EXIT_LIMIT.count()
                                        << " ms (killed)";
        ASSERT_TRUE(WIFEXITED(*status)) << c.what << ": " << describeStatus(*status);
        EXPECT_NE(WEXITSTATUS(*status), 0) << c.what << ": " << describeStatus(*status);
        std::string err = program.err();
        EXPECT_NE(err.find("failed to open display"), std::string::npos) << c.what << ": stderr \"" << err << "\"";
        EXPECT_EQ(program.out(), "") << c.what << ": stdout";
    }
    EXPECT_TRUE(varnetWindows(false).empty()) << "a window appeared on the working display";
}

}  // namespace
