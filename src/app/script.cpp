// The headless script interpreter of `build/battle --script FILE`: one command a line.
#include "app/runner.h"

#include <chrono>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_battle.h"
#include "app/parse_number.h"
#include "battle/canvas_ui.h"
#include "platform/ui/ui.h"

namespace {

// Splits on any run of whitespace, so a blank line gives an empty list and no word is ever empty.
// The spacing between words is lost, which is why the type command goes back to the raw line.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream is(line);
    std::vector<std::string> words;
    for (std::string w; is >> w;) words.push_back(w);
    return words;
}

}  // namespace

// Commands take effect in order as they are read, and the first bad one ends the run with 2;
// whatever the earlier commands did to the game stays done. Dumps go to `out` and complaints to
// `err`.
int GameSession::RunScript(std::istream& in, std::ostream& out, std::ostream& err) {
    std::string line;
    int lineNo = 0;
    // Captures by reference, so the message names the line being read at the time. It returns the
    // exit status so that a command can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        err << "script line " << lineNo << ": " << why << "\n";
        return 2;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        auto words = Split(line);
        // The empty test must come first, as it guards words[0]. Skipped lines have already been
        // counted, so reported numbers match the file.
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& cmd = words[0];
        if (cmd == "frames") {
            long n = 0;
            if (words.size() != 2 || !ParseNumber(words[1], n) || n < 0)
                return fail("frames takes one whole number of frames (0 or more)");
            backend_->Frames(n);
        } else if (cmd == "seconds") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("seconds takes one number of seconds (0 or more)");
            backend_->Seconds(s);
        } else if (cmd == "dump") {
            if (words.size() != 1) return fail("dump takes no argument");
            out << Dump() << "\n";
        } else if (cmd == "demo") {
            ERace a, b;
            int n = 0;
            // The order matters: the word count guards the indexing, and a and b hold no value
            // until both races have parsed, so they are compared only after that.
            if (words.size() != 4 || !ParseRace(words[1], a) || !ParseRace(words[2], b) || a == b ||
                !ParseNumber(words[3], n) || n < 1 || n > 20)
                return fail("demo takes two different races (Human, WoodElf, Barbarian) and 1 to 20 soldiers a side");
            SetUpDemoBattle(scene_, a, b, n);
        } else if (cmd == "click") {
            if (words.size() != 2) return fail("click takes the name of a button");
            std::string why = Click(words[1]);
            if (!why.empty()) return fail(why);
        } else if (cmd == "tap-cell") {
            // Here x is the row and y the column: "tap-cell 2 7" gives x = 2 and y = 7.
            int x = 0, y = 0;
            if (words.size() != 3 || !ParseNumber(words[1], x) || !ParseNumber(words[2], y) || x < 0 || x > 3 || y < 0 ||
                y > 9)
                return fail("tap-cell takes a row 0 to 3 and a column 0 to 9");
            std::string why = TapCell(x, y);
            if (!why.empty()) return fail(why);
        } else if (cmd == "tap") {
            float px = 0, py = 0;
            if (words.size() != 3 || !ParseNumber(words[1], px) || !ParseNumber(words[2], py))
                return fail("tap takes a screen point in pixels (x from the left, y from the bottom)");
            // The point is not checked against the screen and Tap reports nothing, so a tap that
            // hits nothing does not stop the script.
            Tap({px, py});
        } else if (cmd == "key") {
            if (words.size() != 2 || words[1] != "escape") return fail("key takes: escape");
            // The key is only queued here; the frame after it lets the game see the press before
            // the next command runs.
            engine_->input().QueueKeyDown(platform::KeyCode::Escape);
            backend_->Frame();
        } else if (cmd == "type") {
            if (words.size() < 2) return fail("type takes the name of a text input and the text");
            platform::GameObject* go = FindByName(words[1]);
            auto* field = go ? go->GetComponent<platform::ui::InputField>() : nullptr;
            if (!field) return fail("no text input named '" + words[1] + "'");
            // The text is the rest of the line after the name, spaces kept.
            size_t at = line.find(words[1]) + words[1].size();
            // `at` is the index just past the name, and one separator is skipped. In "type Name
            // Bob" the name starts at 5, so `at` is 9 and the text starts at 10, "Bob"; "type
            // Name" ends at 9 and gives an empty text.
            std::string text = at < line.size() ? line.substr(at + 1) : "";
            field->SetText(text);
        } else if (cmd == "until-result") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-result takes the longest number of seconds to wait");
            // The limit is counted on the engine's clock. A result that is already there, or a
            // limit of 0, runs no frame, and running out of time is not a failure: the script
            // simply goes on.
            platform::DateTime start = engine_->Now();
            while (scene_.canvasUI->GameState() == EGameState::Default && engine_->Now().SecondsSince(start) < s)
                backend_->Frame();
        } else if (cmd == "until-decided") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-decided takes the longest number of seconds to wait");
            platform::DateTime start = engine_->Now();
            int p = 0, o = 0;
            for (;;) {
                // Counts before looking at the time, so a side that is already empty ends the wait
                // without a frame. A field with no soldiers at all counts as decided too.
                CountSides(scene_, p, o);
                if (p == 0 || o == 0 || engine_->Now().SecondsSince(start) >= s) break;
                backend_->Frame();
            }
        } else if (cmd == "until-leaderboard") {
            // Database calls finish in real time, not in the simulated clock's: wait in real time.
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-leaderboard takes the longest number of real seconds to wait");
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
            while (scene_.canvasUI->LeaderboardTasksRunning() > 0 && std::chrono::steady_clock::now() < until) {
                backend_->Frame();
                // Yields for a moment each turn, so that waiting on real time does not keep a
                // processor core busy with frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            return fail("unknown command '" + cmd + "'");
        }
    }
    // Says that every command was accepted, not that a wait reached what it waited for.
    return 0;
}
