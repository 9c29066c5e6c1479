// Entry point of build/battle: the headless runner (scripted), the save inspector, or the game.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/print_save.h"
#include "app/runner.h"

namespace {

// Where a player's saved game lives when no --data-dir is given.
std::string PlayerDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/battle";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/battle";
    return "battle-data";
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "battle: " << error << "\n";
        return 2;
    }
    if (!options.printSave.empty()) return PrintSave(options.printSave, std::cout, std::cerr);
    if (options.headless) {
        if (options.script.empty()) {
            std::cerr << "battle: --headless needs --script FILE (or - for standard input)\n";
            return 2;
        }
        GameSession game(options);
        if (options.script == "-") return game.RunScript(std::cin, std::cout, std::cerr);
        std::ifstream in(options.script);
        if (!in) {
            std::cerr << "battle: cannot open script '" << options.script << "'\n";
            return 2;
        }
        return game.RunScript(in, std::cout, std::cerr);
    }
    if (options.dataDir.empty()) options.dataDir = PlayerDataFolder();
    return RunDemo(options, std::cout);
}
