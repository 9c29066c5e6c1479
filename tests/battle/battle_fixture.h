// The whole game scene in a headless engine, started up as at a launch, with a data folder
// that outlives single engines so that a case can launch the game several times.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "battle/canvas_ui.h"
#include "content/game_scene.h"
#include "platform/scene/engine.h"
#include "backends/headless/headless.h"

class CanvasUITestAccess {
public:
    static void SetGold(CanvasUI& c, int gold, int otherGold) {
        c.gold = gold;
        c.otherGold = otherGold;
    }
    static void SetWinGoldVal(CanvasUI& c, float v) { c.winGoldVal = v; }
    static void SetOtherRace(CanvasUI& c, ERace r) { c.otherRace = r; }
    static void SetRace(CanvasUI& c, ERace r) { c.race = r; }
    static platform::TimeStamp& DtResult(CanvasUI& c) { return c.dtResult; }
};

class BattleFixture : public ::testing::Test {
protected:
    BattleFixture() {
        std::random_device rd;
        dataDir = std::filesystem::temp_directory_path() / ("battle-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dataDir);
        Launch();
    }
    ~BattleFixture() override {
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // Starts the game afresh on the same data folder (a new launch) and runs its first frame.
    void Launch(uint64_t seed = 99) {
        session.reset();
        session = std::make_unique<Session>(dataDir.string(), seed);
        Frames(1);
    }

    void Frames(long n) { session->backend.Frames(n); }
    void Seconds(double s) { session->backend.Seconds(s); }
    CanvasUI& canvas() { return *session->gs.canvasUI; }
    platform::Engine& engine() { return session->engine; }
    GameData& data() { return canvas().gameDataRecord(); }

    // The cell of the current grid at row x, column y.
    CubeS* Cell(int x, int y) {
        for (auto& c : canvas().Cubes())
            if (c && c->X == x && c->Y == y) return c.get();
        return nullptr;
    }
    int Listed(ERace race) {
        int n = 0;
        for (auto& u : canvas().Roster())
            if (u && u->Race() == race) ++n;
        return n;
    }

    struct Session {
        Session(const std::string& path, uint64_t seed)
            : engine(Config(path, seed)), backend(engine), gs(BuildGameScene(engine)) {}
        static platform::EngineConfig Config(const std::string& path, uint64_t seed) {
            platform::EngineConfig c;
            c.dataPath = path;
            c.seed = seed;
            return c;
        }
        platform::Engine engine;
        platform::HeadlessBackend backend;
        GameScene gs;
    };

    std::filesystem::path dataDir;
    std::unique_ptr<Session> session;
};
