// Runs lab fights on several threads at once and checks that the sums equal a one-thread run.
// Built with ThreadSanitizer by scripts/test-lab.sh: any state the engines share shows there.
#include <cstdio>

#include "lab/lab.h"

int main() {
    std::vector<lab::Matchup> ms(2);
    std::string why;
    if (!lab::ParseArmy("Human:Spear*2,Archer,Wizard", ms[0].a, why) || !lab::ParseArmy("Barbarian:Sword*2,Archer", ms[0].b, why) ||
        !lab::ParseArmy("WoodElf:Cavalry,Archer", ms[1].a, why) || !lab::ParseArmy("Human:Spear*3", ms[1].b, why)) {
        std::fprintf(stderr, "lab check: %s\n", why.c_str());
        return 1;
    }
    for (auto& m : ms) m.maxSeconds = 120;
    // One match-up fights with changed numbers: every engine reads the one shared table.
    lab::UnitTable table;
    if (!lab::ParseUnitTable(R"({"WoodElf": {"Cavalry": {"power": 20, "attackLength": 0.8}}})", table, why)) {
        std::fprintf(stderr, "lab check: %s\n", why.c_str());
        return 1;
    }
    ms[1].units = std::make_shared<const lab::UnitTable>(table);
    const lab::SeedRange seeds{0, 7};
    auto text = [&](int threads) {
        lab::Report r;
        r.mode = "matrix";
        r.matchups = ms;
        r.tallies = lab::Run(ms, seeds, threads);
        return lab::ReportJson(r);
    };
    const std::string one = text(1), many = text(4);
    if (one != many) {
        std::fprintf(stderr, "lab check: four threads gave other results than one\n");
        return 1;
    }
    std::printf("lab check: %d fights on 4 threads match one thread\n", static_cast<int>(2 * seeds.Count()));
    return 0;
}
