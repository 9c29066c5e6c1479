// The command line of build/battle: one table of options, read by CLI11.
#include "app/runner.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "app/parse_number.h"

namespace {

// One command-line option: its name, the kind of value it takes (empty for a switch), its line
// of `--help`, and what it does with the value: an error text for a bad one, empty when taken.
struct OptionRow {
    // Serves as the name registered with CLI11 and as the prefix looked for in its error messages,
    // so it must be the full long name with its dashes.
    const char* name;
    // Shown in the help as the value's placeholder; whether it is empty also decides if
    // ParseOptions registers an option or a flag.
    const char* value;
    const char* help;
    // Writes straight into the options, in several rows before the value is checked. After an
    // error the options may therefore hold the refused value and should not be used.
    std::function<std::string(RunOptions&, const std::string&)> apply;
};

std::string NeedsValue(const char* name) { return std::string(name) + " needs a value"; }

// Every option of build/battle, one row each, in the order --help lists them.
const std::vector<OptionRow>& OptionTable() {
    // Static, so the rows are built once and stay at the same address for the rest of the run; the
    // callbacks in ParseOptions keep references to them. Rows of the form "return o.x = value,
    // std::string()" assign first and then return the empty text that means "taken".
    static const std::vector<OptionRow> rows = {
        {"--headless", "", "run without a window (needs --script)",
         [](RunOptions& o, const std::string&) { return o.headless = true, std::string(); }},
        {"--script", "FILE", "play the commands of FILE (- for standard input); headless unless --window or --screenshot",
         [](RunOptions& o, const std::string& v) { return o.script = v, std::string(); }},
        {"--seed", "N", "seed of the random source (a whole number; default 1)",
         [](RunOptions& o, const std::string& v) {
             // ParseNumber wants the whole word to be a number: "12" is taken, "12x" and "" are
             // not.
             return ParseNumber(v, o.seed) ? std::string() : std::string("--seed needs a whole number");
         }},
        {"--data-dir", "DIR", "the data folder (saved game, leaderboard, log); scripts and --demo use a throwaway one",
         [](RunOptions& o, const std::string& v) {
             o.dataDir = v;
             return v.empty() ? std::string("--data-dir needs a folder") : std::string();
         }},
        {"--frame-length", "S", "seconds per frame of a scripted run (default 1/60)",
         [](RunOptions& o, const std::string& v) {
             // Zero is refused and 1 is allowed: 0.02 passes, 0 and 1.5 do not. Infinity and NaN
             // already fail in ParseNumber.
             return ParseNumber(v, o.frameLength) && o.frameLength > 0 && o.frameLength <= 1
                        ? std::string()
                        : std::string("--frame-length needs seconds between 0 and 1");
         }},
        {"--fps", "N", "most frames a second the window draws when played (default 60; 0: no limit)",
         [](RunOptions& o, const std::string& v) {
             // Both ends count as valid, 0 being the value for no limit.
             return ParseNumber(v, o.maxFps) && o.maxFps >= 0 && o.maxFps <= 1000
                        ? std::string()
                        : std::string("--fps needs a whole number of frames a second from 0 to 1000");
         }},
        {"--print-save", "FILE", "show what a saved-game or counters file holds, as one JSON line",
         [](RunOptions& o, const std::string& v) { return o.printSave = v, std::string(); }},
        {"--screenshot", "OUT.png", "play --script in the window and save its last frame as PNG",
         [](RunOptions& o, const std::string& v) {
             o.screenshot = v;
             return v.empty() ? std::string("--screenshot needs a PNG file") : std::string();
         }},
        {"--size", "WxH", "the window's size in pixels (default 1280x720)",
         [](RunOptions& o, const std::string& v) {
             // "1280x720" splits at position 4 into 1280 and 720. The checks run left to right, so
             // the text is cut only when an x was found. "1280x720x2" fails because "720x2" is not
             // a number as a whole. Each side may be from 64 to 8192, both included.
             const size_t x = v.find('x');
             return x != std::string::npos && ParseNumber(v.substr(0, x), o.windowWidth) &&
                            ParseNumber(v.substr(x + 1), o.windowHeight) && o.windowWidth >= 64 &&
                            o.windowHeight >= 64 && o.windowWidth <= 8192 && o.windowHeight <= 8192
                        ? std::string()
                        : std::string("--size needs the window's width and height in pixels, as 1280x720");
         }},
        {"--window", "", "play --script in the window without a picture",
         [](RunOptions& o, const std::string&) { return o.window = true, std::string(); }},
        {"--demo", "", "play the headless demo battle and print its outcome",
         [](RunOptions& o, const std::string&) { return o.demo = true, std::string(); }},
        {"--ads", "SETTINGS", "what the simulated ad networks do: primary=VALUE,second=VALUE with fill, nofill or fail:MESSAGE",
         [](RunOptions& o, const std::string& v) {
             // The parser's own reason, when it gives one, is added in brackets after the general
             // message.
             std::string why;
             if (platform::ParseAdSimulationSettings(v, o.ads, why)) return std::string();
             return "--ads needs primary=VALUE,second=VALUE with fill, nofill or fail:MESSAGE" +
                    (why.empty() ? std::string() : " (" + why + ")");
         }},
        {"--leaderboard", "URL", "the leaderboard server's http:// or https:// address, or embedded for the store in the data folder",
         [](RunOptions& o, const std::string& v) {
             o.leaderboard = v;
             return v == "embedded" || v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0
                        ? std::string()
                        : std::string("--leaderboard needs a server's http:// or https:// address, or embedded");
         }},
        {"--replay", "CODE", "play the fight a battle code (a link to one, or a file holding one) recorded, at real speed with controls (with --headless: print its result as JSON)",
         [](RunOptions& o, const std::string& v) {
             // Only an empty value is refused here; the code is decoded later, by ReadReplayCode.
             o.replay = v;
             return v.empty() ? std::string("--replay needs a battle code") : std::string();
         }},
        {"--real-clock", "", "with --script in the window: frames at the real time's pace, as played",
         [](RunOptions& o, const std::string&) { return o.realClock = true, std::string(); }},
        {"--timeline", "", "with --replay --headless: also explain the fight blow by blow",
         [](RunOptions& o, const std::string&) { return o.timeline = true, std::string(); }},
        {"--verbose", "", "print the information lines of the log on the terminal too",
         [](RunOptions& o, const std::string&) { return o.verbose = true, std::string(); }},
    };
    return rows;
}

// Thrown out of an option's callback to stop the parse with that option's own message.
struct BadValue {
    // The type is not derived from CLI11's exceptions or from std::exception, so the handlers for
    // the library's errors cannot take it for one of theirs.
    std::string text;
};

}  // namespace

// Registers each table row with CLI11, lets the parse fill the options through the rows'
// callbacks, then checks the combinations. False means the error text is set. True also covers a
// request for help, in which case the help text is set and the caller has to look at it first.
bool ParseOptions(int argc, char** argv, RunOptions& o, std::string& error) {
    CLI::App app("The battle simulator: the game in its window, scripted and headless runs.", "battle");
    app.allow_extras();  // reported below in the game's own words
    app.set_help_flag("-h,--help", "show this list of options and end");
    app.get_formatter()->column_width(28);
    for (const OptionRow& row : OptionTable()) {
        // Turns a row's error text into an exception, since the callback has no result to return.
        // It refers to the row and the options, which both outlive the local parser.
        auto take = [&o, &row](const std::string& v) {
            if (std::string why = row.apply(o, v); !why.empty()) throw BadValue{why};
        };
        // The first character of the value name decides: an empty name gives a flag, whose
        // callback passes an empty text to the row.
        CLI::Option* opt = *row.value ? app.add_option_function<std::string>(row.name, take, row.help)
                                      : app.add_flag_callback(row.name, [take] { take(""); }, row.help);
        if (*row.value) opt->type_name(row.value);
        // A repeated option takes its last value, so "--seed 1 --seed 2" runs with seed 2 and is
        // not an error.
        opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // The handlers go from special to general. The help request and the argument mismatch are
    // themselves parse errors, so the general handler would catch them if it stood first.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        o.help = app.help();
        return true;
    } catch (const BadValue& bad) {
        error = bad.text;
        return false;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--seed: 1 required N missing": say which option lacks its value, as before.
        const std::string what = e.what();
        // Takes the text up to the colon, "--seed" in the example. The loop then looks for a row
        // whose name is directly followed by a colon, so "--script" cannot match a longer name
        // that merely begins the same way.
        error = NeedsValue(what.substr(0, what.find(':')).c_str());
        for (const OptionRow& row : OptionTable())
            if (what.rfind(std::string(row.name) + ":", 0) == 0) error = NeedsValue(row.name);
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    // Only the first unknown word is named, even when there are several.
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        error = "unknown option '" + extra.front() + "'";
        return false;
    }
    // These checks wait until the parse is over, so the order of the options on the command line
    // makes no difference. The comma sets the error and returns false.
    if (!o.screenshot.empty() && o.script.empty()) return error = "--screenshot needs --script FILE", false;
    if (!o.screenshot.empty() && o.headless) return error = "--screenshot needs the window, not --headless", false;
    // A script alone runs headless. Any of --window, --screenshot or --real-clock keeps the
    // window: "--script f" sets headless, "--script f --window" does not.
    if (!o.script.empty() && !o.headless && o.screenshot.empty() && !o.window && !o.realClock) o.headless = true;
    return true;
}
