// Entry point of build/battle: the headless runner (scripted), or the demo battle until the
// window exists.
#include <fstream>
#include <iostream>

#include "app/runner.h"

int main(int argc, char** argv) {
    RunOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "battle: " << error << "\n";
        return 2;
    }
    if (options.headless) {
        if (options.script.empty()) {
            std::cerr << "battle: --headless needs --script FILE (or - for standard input)\n";
            return 2;
        }
        HeadlessGame game(options);
        if (options.script == "-") return game.RunScript(std::cin, std::cout, std::cerr);
        std::ifstream in(options.script);
        if (!in) {
            std::cerr << "battle: cannot open script '" << options.script << "'\n";
            return 2;
        }
        return game.RunScript(in, std::cout, std::cerr);
    }
    return RunDemo(options, std::cout);
}
