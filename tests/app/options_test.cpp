// build/battle's command line: --help lists every option on a line of its own, values land in
// the options, and a bad command line is refused in the game's own words.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"

namespace {

// Checks the command line twice over: by calling ParseOptions in the test's own process, then by
// starting the built program through a shell. Parse gathers the return value, the filled options
// and the error text into one Parsed, so a case can look at any of the three after a single call.
// The last case needs BATTLE_EXE and judges the program by its exit status, the sizes of its two
// output files and what it leaves under a temporary HOME.
struct Parsed {
    bool ok;
    RunOptions options;
    std::string error;
};

// The arguments are taken by value because the program name is put in front of them and argv
// points straight into the strings' own buffers. All insertions must come before the pointers are
// collected, since a later one could move the strings.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "battle");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(CommandLine, HelpListsEveryOptionWithALineOfItsOwn) {
    Parsed p = Parse({"--help"});
    ASSERT_TRUE(p.ok) << p.error;
    for (const char* name : {"--help", "--headless", "--script", "--seed", "--data-dir", "--frame-length", "--fps",
                             "--print-save", "--screenshot", "--size", "--window", "--demo", "--ads", "--leaderboard",
                             "--verbose"}) {
        SCOPED_TRACE(name);
        bool described = false;
        std::istringstream lines(p.options.help);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(name);
            // The name must be followed by a space or the end of the line, so a longer option that
            // merely begins with the same letters does not count as this one.
            if (at == std::string::npos || (at + std::string(name).size() < line.size() &&
                                            line[at + std::string(name).size()] != ' '))
                continue;
            // The name, maybe its value's kind, then at least a few words saying what it does.
            std::istringstream words(line.substr(at));
            // The option's own name is counted too: a name, a value's kind and two words of
            // description make 4, which is just enough.
            int n = 0;
            for (std::string w; words >> w;) ++n;
            described = n >= 4;
        }
        EXPECT_TRUE(described) << p.options.help;
    }
    // The short form must both succeed and fill the help text, as the long one does.
    EXPECT_TRUE(Parse({"-h"}).ok);
    EXPECT_FALSE(Parse({"-h"}).options.help.empty());
}

TEST(CommandLine, ValuesLandInTheOptions) {
    RunOptions defaults;
    EXPECT_EQ(defaults.maxFps, 60) << "the window is capped at 60 frames a second unless told";
    EXPECT_FALSE(defaults.verbose);

    // The seed is given in both spellings, "--seed=7" and "--seed 9", so this covers the two forms
    // as well as which one wins.
    Parsed p = Parse({"--fps", "30", "--verbose", "--seed=7", "--size", "720x1280", "--seed", "9"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.maxFps, 30);
    EXPECT_TRUE(p.options.verbose);
    EXPECT_EQ(p.options.seed, 9u) << "the last of a repeated option counts";
    EXPECT_EQ(p.options.windowWidth, 720);
    EXPECT_EQ(p.options.windowHeight, 1280);
    // Help text stays empty unless it was asked for, so a filled one can serve as the sign that it
    // was.
    EXPECT_TRUE(p.options.help.empty());

    // Zero is a legal value at the low end of the range, not a missing one, and must arrive as 0
    // instead of the default 60.
    Parsed uncapped = Parse({"--fps", "0"});
    ASSERT_TRUE(uncapped.ok) << uncapped.error;
    EXPECT_EQ(uncapped.options.maxFps, 0);

    Parsed script = Parse({"--script", "-"});
    ASSERT_TRUE(script.ok) << script.error;
    EXPECT_EQ(script.options.script, "-");
    EXPECT_TRUE(script.options.headless) << "a script without a window runs headless";
}

TEST(CommandLine, ABadCommandLineIsRefusedInTheGamesWords) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The messages are compared whole, so a change of wording in the parser has to be made here
    // too. A missing value ("--seed" at the end) and an empty one ("--data-dir" with "") are
    // separate cases.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unknown option 'stray'"},
        {{"--seed", "x"}, "--seed needs a whole number"},
        {{"--seed"}, "--seed needs a value"},
        {{"--fps", "-3"}, "--fps needs a whole number of frames a second from 0 to 1000"},
        {{"--fps", "sixty"}, "--fps needs a whole number of frames a second from 0 to 1000"},
        {{"--frame-length", "2"}, "--frame-length needs seconds between 0 and 1"},
        {{"--size", "100"}, "--size needs the window's width and height in pixels, as 1280x720"},
        {{"--screenshot", "a.png"}, "--screenshot needs --script FILE"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, c.error);
    }
}

// The executable: --help ends with status 0, a wrong option with status 2 and one line on
// stderr, and the demo battle never touches the player's data folder.
TEST(CommandLine, TheExecutableHelpsRefusesAndKeepsTheDemoOutOfThePlayersFolder) {
    const char* exe = std::getenv("BATTLE_EXE");
    if (!exe) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folders.
    const fs::path home = fs::temp_directory_path() / ("battle-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // HOME and the empty XDG_DATA_HOME are set for the child alone. By the XDG rules an empty
    // value means $HOME/.local/share, which is why the check after the demo looks there.
    auto run = [&](const std::string& args) {
        const std::string cmd = "HOME='" + home.string() + "' XDG_DATA_HOME= '" + exe + "' " + args + " > '" +
                                (home / "out").string() + "' 2> '" + (home / "err").string() + "'";
        int status = std::system(cmd.c_str());
        // The exit code can be read only after a normal exit. A run ended by a signal gives -1,
        // which matches neither 0 nor 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto size = [&](const char* f) { return fs::file_size(home / f); };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_GT(size("out"), 200u);
    EXPECT_EQ(run("--no-such-option"), 2);
    // Each run truncates both files, so zero bytes here speaks of the refused run and not of the
    // help printed before it.
    EXPECT_EQ(size("out"), 0u);
    EXPECT_GT(size("err"), 0u);
    EXPECT_EQ(run("--demo"), 0);
    EXPECT_FALSE(fs::exists(home / ".local/share/battle")) << "the demo plays in a throwaway data folder";
    fs::remove_all(home);
}

}  // namespace
