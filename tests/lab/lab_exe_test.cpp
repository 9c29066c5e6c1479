// build/battle-lab as a designer runs it: the progress bar on a terminal only, result files
// written by split runs merged into the whole run, explained fights, refused input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs the battle-lab program as a child process and checks its exit status, its two output
// streams and the result files it writes. Each test gets a fresh temporary directory that is
// deleted afterwards. Lab runs a shell command inside that directory with both streams sent to
// files, while LabOnTerminal forks by hand to put stderr on a pseudo-terminal. The tests mostly
// compare related runs with each other, and expect status 0 for success and 2 for refused input.
struct Outcome {
    // Stays -1 when the program never started or was ended by a signal, so it can't be mistaken
    // for an exit code.
    int status = -1;
    std::string out, err;
};

// A file that can't be opened gives an empty string and no failure, so a missing file reads the
// same as an empty one.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class LabExe : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest names the game's executable; the lab's is built beside it.
        const char* game = std::getenv("BATTLE_EXE");
        // Skipping here also skips the test body, but TearDown still runs, with dir_ empty.
        if (!game) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
        exe_ = (fs::path(game).parent_path() / "battle-lab").string();
        ASSERT_TRUE(fs::exists(exe_)) << exe_;
        char pattern[] = "/tmp/battle-lab-test-XXXXXX";
        // mkdtemp writes the final name over the X's, so pattern has to be a writable array and
        // not a pointer to a literal.
        ASSERT_TRUE(mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // dir_ is empty when SetUp stopped early. The error_code overload keeps a failed clean-up
        // from throwing.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path File(const std::string& name) const { return dir_ / name; }

    // Runs battle-lab with `args` (already quoted for the shell), stdout and stderr to files.
    Outcome Lab(const std::string& args) const {
        // The cd comes first, so relative file names in args resolve in dir_. The redirections at
        // the end bind to the last command in args, which matters when a caller passes more than
        // one.
        const std::string cmd = "cd '" + dir_.string() + "' && '" + exe_ + "' " + args + " > out.txt 2> err.txt";
        const int raw = std::system(cmd.c_str());
        Outcome r;
        // std::system returns a wait status, not the exit code, so it has to be unpacked.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(File("out.txt"));
        r.err = ReadAll(File("err.txt"));
        return r;
    }

    // Runs battle-lab with its stderr on a terminal (stdout to a file): what a designer sees.
    Outcome LabOnTerminal(const std::vector<std::string>& args) const {
        int master = -1, slave = -1;
        Outcome r;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return r;
        }
        const std::string outPath = File("out.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            close(master);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Only stderr goes to the terminal; stdout goes to the file, so the two can be checked
            // apart.
            dup2(out, 1);
            dup2(slave, 2);
            // execv needs an array of mutable pointers ending in a null. The pointers borrow from
            // exe_ and args, which live until the exec replaces the process.
            std::vector<char*> argv{const_cast<char*>(exe_.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // Unlike Lab, this does not change directory, so a relative file argument would
            // resolve in the test's own working directory and not in dir_.
            execv(exe_.c_str(), argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffer flushes
            // copied from the test process, and 127 reaches the parent as the status.
            _exit(127);
        }
        // The parent must drop its copy of this end. While it stayed open, read would not report
        // the end after the child exits, and the loop below would hang.
        close(slave);
        char buf[4096];
        // Drains the terminal before waiting for the child. With waitpid first, a child that
        // filled the terminal's buffer would block on writing and neither side would move.
        for (;;) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                r.err.append(buf, static_cast<size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;  // EIO: the child closed the terminal
        }
        close(master);
        int raw = 0;
        waitpid(pid, &raw, 0);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(outPath);
        return r;
    }

    std::string exe_;
    fs::path dir_;
};

const char* kA = "Human:Spear*2,Archer";
const char* kB = "Barbarian:Sword*2";

TEST_F(LabExe, TheProgressBarShowsOnATerminalOnly) {
    // Seed ranges include both ends, so this is 200 seeds and the finished bar reads 200/200.
    const std::string seeds = "0..199";
    const Outcome tty = LabOnTerminal({"match", kA, kB, "--seeds", seeds, "--threads", "2"});
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_NE(tty.err.find("200/200"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("fights/s"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("s left"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("[##############################]"), std::string::npos) << "a full bar at the end: " << tty.err;
    EXPECT_EQ(tty.out.find("fights/s"), std::string::npos) << "the bar stays off standard output";

    const Outcome file = Lab(std::string("match ") + kA + " " + kB + " --seeds " + seeds + " --threads 2");
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err.find("fights/s"), std::string::npos) << file.err;
    // Not even a carriage return, the usual way to redraw a line in place, may reach a plain file.
    EXPECT_EQ(file.err.find('\r'), std::string::npos) << file.err;
    EXPECT_EQ(file.out, tty.out) << "the same table either way";
}

TEST_F(LabExe, MergedSplitRunsEqualTheWholeRunAndOverlapsAreRefused) {
    const std::string experiment = "matrix --by race --army Spear,Archer --placement random --max-seconds 120";
    // The runs use 3, 1, 2 and 3 threads, so the comparisons below also fail if results depend on
    // the thread count.
    ASSERT_EQ(Lab(experiment + " --seeds 0..9 --json whole.json --threads 3").status, 0);
    const Outcome whole = Lab(experiment + " --seeds 0..9 --threads 1");
    ASSERT_EQ(Lab(experiment + " --seeds 0..3 --json first.json --threads 2").status, 0);
    ASSERT_EQ(Lab(experiment + " --seeds 4..9 --json second.json --threads 3").status, 0);

    // The later seeds are given first, yet the merged file must list the ranges in ascending
    // order.
    const Outcome merged = Lab("merge second.json first.json --json merged.json --csv merged.csv");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out) << "the same table as the whole run";
    auto a = nlohmann::json::parse(ReadAll(File("whole.json")));
    auto b = nlohmann::json::parse(ReadAll(File("merged.json")));
    // Touching ranges are kept as two and not joined into 0 to 9. That is why the seeds are erased
    // from both documents before the rest is compared.
    EXPECT_EQ(b["seeds"], nlohmann::json::parse("[[0, 3], [4, 9]]"));
    a.erase("seeds");
    b.erase("seeds");
    EXPECT_EQ(a, b);
    EXPECT_NE(a["cells"][1]["tally"]["fights"], 0) << "the fixture must hold fights";

    // Valid JSON without the contents of a result file, so the refusal has to come from checking
    // its shape and not from the parser.
    std::ofstream(File("junk.json")) << R"({"cells": []})";
    struct Refused {
        const char* files;
        const char* reason;
    };
    // Seeds 0 to 3 of the first file are also in the whole run, and the merged file already holds
    // the second file's 4 to 9.
    for (const Refused& c : {Refused{"first.json whole.json", "were already played"},
                             Refused{"merged.json second.json", "were already played"},
                             Refused{"first.json junk.json", "not a lab result file"}}) {
        const Outcome r = Lab(std::string("merge ") + c.files + " --json bad.json");
        EXPECT_EQ(r.status, 2) << c.files;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.files << ": " << r.err;
        EXPECT_FALSE(fs::exists(File("bad.json"))) << c.files << ": nothing is written";
    }
}

TEST_F(LabExe, ExplainTellsTheSameFightAsTheTimelineOfTheMatch) {
    const Outcome match = Lab("match Human:Archer*2,Wizard WoodElf:Sword*2 --seeds 7 --timeline");
    ASSERT_EQ(match.status, 0) << match.err;
    const std::string first = match.out.substr(0, match.out.find('\n'));
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with".
    ASSERT_EQ(first.rfind("battle code B1-", 0), 0u) << match.out;
    const std::string code = first.substr(std::string("battle code ").size());

    const Outcome explained = Lab("explain " + code);
    ASSERT_EQ(explained.status, 0) << explained.err;
    EXPECT_EQ(match.out.rfind(explained.out, 0), 0u) << "the match's output starts with the same explanation:\n"
                                                     << explained.out;
    for (const char* piece : {" hits ", " heals ", "falls, killed by", " wins after ", "was killed by"})
        EXPECT_NE(explained.out.find(piece), std::string::npos) << piece << " in\n" << explained.out;

    // The game replays the lab's code (energy bars, database waits and all) to the same end.
    const std::string game = (fs::path(exe_).parent_path() / "battle").string();
    // The semicolon makes this two commands. Lab's redirections and the returned status then
    // belong to the game's replay, and the explanation is thrown away.
    const Outcome replay = Lab("explain " + code + " > /dev/null; '" + game + "' --replay " + code + " --headless");
    ASSERT_EQ(replay.status, 0) << replay.err;
    const auto result = nlohmann::json::parse(replay.out);
    const size_t after = explained.out.find("army b wins after ");
    ASSERT_NE(after, std::string::npos) << "the fixture's fight is won by army b:\n" << explained.out;
    // The game reports from army a's side, so a win for army b is a loss here.
    EXPECT_EQ(result["result"], "LOST");
    // The searched phrase is 18 characters long, so the number starts right after it, and stod
    // stops at the first character that can't belong to it.
    const double seconds = std::stod(explained.out.substr(after + 18));
    // Both count the fight to the frame its last soldier left the field.
    EXPECT_NEAR(result["seconds"].get<double>(), seconds, 1e-3);
    const size_t with = explained.out.find(" with ", after);
    // Skips the 6 characters of " with " to read the number of survivors from the text.
    EXPECT_EQ(result["survivors"].size(), std::stoul(explained.out.substr(with + 6)));

    std::string damaged = code;
    // Swaps in a different letter whatever stood there, so the code keeps its length and differs
    // in exactly one character.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    const Outcome bad = Lab("explain " + damaged);
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(bad.err.empty());
    EXPECT_TRUE(bad.out.empty()) << bad.out;
}

TEST_F(LabExe, AUnitTableFileChangesTheFightsOrIsRefused) {
    std::ofstream(File("strong.json")) << R"({"Human": {"Sword": {"power": 20, "energy": 180}}})";
    std::ofstream(File("typo.json")) << R"({"Human": {"Sword": {"pwoer": 20}}})";
    const std::string match = "match Human:Sword*3 Barbarian:Sword*3 --seeds 0..9";
    const Outcome stock = Lab(match + " --json stock.json");
    // The results need a name other than strong.json, which is the unit table being read.
    const Outcome strong = Lab(match + " --units strong.json --json strong.json.out --timeline");
    ASSERT_EQ(stock.status, 0) << stock.err;
    ASSERT_EQ(strong.status, 0) << strong.err;
    const auto s = nlohmann::json::parse(ReadAll(File("stock.json")))["cells"][0]["tally"];
    const auto t = nlohmann::json::parse(ReadAll(File("strong.json.out")))["cells"][0]["tally"];
    // Both runs play the same ten seeds with the same armies, so the table is the only difference
    // that can add wins.
    EXPECT_GT(t["winsA"].get<int>(), s["winsA"].get<int>());
    EXPECT_NE(strong.out.find("Human Sword power 12 -> 20"), std::string::npos) << strong.out;

    // Its fights' codes replay with the table and are refused without it.
    const std::string code = strong.out.substr(12, strong.out.find('\n') - 12);
    EXPECT_EQ(Lab("explain " + code + " --units strong.json").status, 0);
    const Outcome without = Lab("explain " + code);
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("unit table"), std::string::npos) << without.err;
    EXPECT_EQ(Lab("merge stock.json strong.json.out").status, 2) << "other numbers are another experiment";

    for (const char* file : {"typo.json", "missing.json"}) {
        const Outcome r = Lab(match + " --units " + file);
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "no fight is played: " << r.out;
    }
    EXPECT_NE(Lab(match + " --units typo.json").err.find("unknown field 'pwoer'"), std::string::npos);
}

// No input ends the lab any other way than a message and exit 2.
TEST_F(LabExe, EveryBadNumberGetsAMessageAndExitTwo) {
    // 1e400 is beyond the largest double, about 1.8e308.
    std::ofstream(File("huge.json")) << R"({"Human": {"Sword": {"power": 1e400}}})";
    // A repeated key is something JSON parsers commonly accept by keeping one of the values; here
    // it has to be refused.
    std::ofstream(File("twice.json")) << R"({"Human": {"Sword": {"power": 20, "power": 21}}})";
    const std::string match = "match Human:Sword Barbarian:Sword ";
    // The long numbers overflow at different widths: 99999999999 no longer fits 32 bits, and the
    // longer seed bound doesn't fit 64. Others are not numbers, are negative, or name level 3
    // where levels end at 2. Human@1/1 fixes a level that --by level is meant to sweep.
    for (const std::string& args : {
             match + "--units huge.json", match + "--units twice.json", match + "--seeds 0..99999999999",
             match + "--seeds 0..99999999999999999999999", match + "--threads 99999999999999", match + "--threads x",
             match + "--max-seconds 1e400", match + "--max-seconds nan", match + "--max-seconds -1",
             std::string("matrix --gold 1e400"), std::string("matrix --race-a Human@3/0"),
             std::string("matrix --by level --race-a Human@1/1"), std::string("match Human:Sword*99999999999 Barbarian:Sword"),
         }) {
        const Outcome r = Lab(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

TEST_F(LabExe, MatricesTakeLevelsAndSweepThem) {
    const Outcome typed = Lab("matrix --race-a Human@2/2 --race-b WoodElf --gold 300 --seeds 0..0 --max-seconds 30 --json t.json");
    ASSERT_EQ(typed.status, 0) << typed.err;
    const auto t = nlohmann::json::parse(ReadAll(File("t.json")));
    // 300 gold buys three Spears, and the levels asked for are carried into the army's name.
    EXPECT_EQ(t["cells"][0]["a"], "Human:Spear*3@2/2");
    const Outcome sweep = Lab("matrix --by level --race-a Human --race-b Barbarian --army Sword --seeds 0..0 --max-seconds 30 --json l.json");
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto l = nlohmann::json::parse(ReadAll(File("l.json")));
    // Each side has two levels from 0 to 2, so 3 * 3 = 9 combinations a side and 9 * 9 = 81 cells.
    ASSERT_EQ(l["cells"].size(), 81u);
    // Army a changes slowest and the second level fastest. Cell 80 = 8 * 9 + 8 is therefore a's
    // last combination, 2/2, while cell 1 has moved only b's second level, to 0/1.
    EXPECT_EQ(l["cells"][80]["a"], "Human:Sword*1@2/2");
    EXPECT_EQ(l["cells"][1]["b"], "Barbarian:Sword*1@0/1");
}

}  // namespace
