// Battle codes in the battle flow: recording every fight as it is played (its starting state,
// the length of each of its frames and what the player did during it), and playing a recorded
// fight again, frame for frame.
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"
#include "combat/upgrade_levels.h"
#include "platform/core/clock.h"
#include "platform/scene/engine.h"
#include "platform/core/log.h"
#include "platform/core/system_services.h"
#include "platform/services/database.h"

namespace {

// The highest upgrade level whose bonus the soldier has.
int LevelOf(float bonus, float upgrades::Level::*which) {
    for (int level = upgrades::kTopLevel; level > 0; --level)
        if (bonus >= upgrades::kLevels[level].*which) return level;
    return 0;
}
int PowerLevelOf(float ekPower) { return LevelOf(ekPower, &upgrades::Level::power); }
int DefenseLevelOf(float ekDefense) { return LevelOf(ekDefense, &upgrades::Level::defense); }

// Room kept ahead for a fight's record, so that its frames do not allocate: a steady fight needs
// one run of frame lengths, a fight on the real clock about one a frame (ten minutes at 60 a
// second would be 36,000; beyond what is kept the record grows as a vector does).
constexpr size_t kRunsAhead = 4096;
constexpr size_t kEventsAhead = 64;

}  // namespace

void CanvasUI::RecordBattleCode() {
    BattleCode code;
    code.contentVersion = contentVersion;
    code.playerRace = race;
    code.otherRace = otherRace;
    code.random = engine().random().State();
    for (auto& ref : listCombatUnit) {
        const CombatUnit* u = ref.get();
        if (!u) continue;
        code.soldiers.push_back({u->Race(), u->CombatUnitType(), PowerLevelOf(u->EkPower()),
                                 DefenseLevelOf(u->EkDefense()), u->transform().position()});
    }
    battleCodeText = EncodeBattleCode(code);
    platform::Log::Info("Battle code " + battleCodeText);

    // The fight as played begins here: in the frame of the start's click, or for a replay in
    // the frame after this call.
    // The record keeps its room from fight to fight (the lab plays millions).
    record_.on = true;
    std::vector<FrameRun> frames = std::move(record_.code.frames);
    std::vector<BattleEvent> events = std::move(record_.code.events);
    record_.code = std::move(code);
    record_.code.played = true;
    record_.code.frames = std::move(frames);
    record_.code.frames.clear();
    record_.code.frames.reserve(kRunsAhead);
    record_.code.events = std::move(events);
    record_.code.events.clear();
    record_.code.events.reserve(kEventsAhead);
    const long now = engine().time().frameCount();
    auto* clock = dynamic_cast<platform::SimulatedClock*>(&engine().clock());
    if (replay_.on) {
        record_.frame0 = now + 1;
        record_.lastFrame = now;
        record_.code.clockStart = replay_.code.played ? replay_.code.clockStart : 0;
    } else {
        record_.frame0 = now;
        record_.lastFrame = now - 1;
        record_.code.clockStart = clock ? clock->elapsed() : 0;
        NoteFightFrame();
    }
}

void CanvasUI::NoteFightFrame() {
    if (!record_.on) return;
    const long now = engine().time().frameCount();
    if (now <= record_.lastFrame) return;
    record_.lastFrame = now;
    // The clock's own step where it is simulated (every clock the game plays on); the frame's
    // unscaled time otherwise, which a replay can only come close to.
    const auto* clock = dynamic_cast<const platform::SimulatedClock*>(&engine().clock());
    const double seconds = clock ? clock->lastAdvance() : static_cast<double>(engine().time().unscaledDeltaTime());
    std::vector<FrameRun>& runs = record_.code.frames;
    if (!runs.empty() && runs.back().seconds == seconds)
        ++runs.back().count;
    else
        runs.push_back({1, seconds});
}

void CanvasUI::NoteFightEvent(const BattleEvent& e) {
    if (!record_.on || !isBattleStarted || gameState != EGameState::Default) return;
    NoteFightFrame();
    BattleEvent noted = e;
    noted.frame = static_cast<uint32_t>(engine().time().frameCount() - record_.frame0);
    record_.code.events.push_back(noted);
}

void CanvasUI::FinishFightRecord() {
    if (!record_.on) return;
    record_.on = false;
    if (record_.code.frames.empty()) return;
    battleCodeText = EncodeBattleCode(record_.code);
    platform::Log::Info("Battle code " + battleCodeText);
}

void CanvasUI::StartReplay(const BattleCode& code) {
    InitilazieBattle(code.playerRace);  // the battle screen, cameras and purchase bar of a set-up
    otherRace = code.otherRace;
    for (const BattleCodeSoldier& s : code.soldiers) {
        const bool player = s.race == code.playerRace;
        CombatUnit* u = CopyTemplate(s.race, s.type, s.position, player ? -90.0f : 90.0f);
        if (!u) continue;
        u->gameObject()->SetActive(true);
        AddToRoster(u);
        CombatUnitData levels;
        levels.powerLevel = s.powerLevel;
        levels.defenseLevel = s.defenseLevel;
        u->SetLevel(levels);
    }
    // What starting the fight does, without a new shift: the positions already carry it.
    if (btStartBattle) btStartBattle->gameObject()->SetActive(false);
    for (auto& b : listButtonS) {
        if (!b || !b->bt) continue;
        b->bt->colors.normalColor = platform::Color::Grey();
        b->bt->interactable = false;
    }
    if (btClearCombatUnit) btClearCombatUnit->interactable = false;
    if (pnlGold) pnlGold->SetActive(false);
    for (auto& ref : listCombatUnit)
        if (ref) ref->ActivetedController();
    ClearCubes();
    if (redCube) redCube->SetActive(false);
    isBattleStarted = true;
    if (btVideoPanel) btVideoPanel->interactable = true;
    if (btMagic) btMagic->gameObject()->SetActive(true);
    engine().random().SetState(code.random);
    replay_ = ReplayRun{};
    replay_.on = true;
    replay_.code = code;
    replay_.frame0 = engine().time().frameCount() + 1;
    replay_.applied.reserve(code.events.size());
    RecordBattleCode();
}

bool CanvasUI::ReplayFramesOver() const {
    return replay_.on && replay_.code.played && replay_.run >= replay_.code.frames.size();
}

double CanvasUI::NextReplayFrameLength(double fallbackLength) const {
    if (!replay_.code.played) return fallbackLength;
    return ReplayFramesOver() ? 0 : replay_.code.frames[replay_.run].seconds;
}

bool CanvasUI::StepReplay(double fallbackLength) {
    if (!replay_.on) return false;
    auto* clock = dynamic_cast<platform::SimulatedClock*>(&engine().clock());
    if (!clock) return false;
    double seconds = fallbackLength;
    if (replay_.code.played) {
        if (ReplayFramesOver()) return false;
        const FrameRun& run = replay_.code.frames[replay_.run];
        seconds = run.seconds;
        if (++replay_.inRun == run.count) {
            ++replay_.run;
            replay_.inRun = 0;
        }
    }
    // The fight's first frame had moved the clock before the fight began in it: the clock
    // starts where it was then.
    if (replay_.code.played && replay_.framesRun == 0)
        clock->SetElapsed(replay_.code.clockStart, seconds);
    else
        clock->Advance(seconds);
    ++replay_.framesRun;
    engine().Frame(static_cast<float>(seconds));
    return true;
}

void CanvasUI::ApplyReplayEvents(bool networks) {
    if (!replay_.on) return;
    const long frame = engine().time().frameCount() - replay_.frame0;
    const std::vector<BattleEvent>& events = replay_.code.events;
    for (size_t i = replay_.nextEvent; i < events.size() && static_cast<long>(events[i].frame) == frame; ++i) {
        const BattleEvent& e = events[i];
        const bool fromNetworks = e.kind == BattleEventKind::NormalSpeed || e.kind == BattleEventKind::RewardSoldier;
        if (fromNetworks != networks) continue;
        replay_.applied.push_back(e);
        switch (e.kind) {
            case BattleEventKind::MagicStrike:
                MagicStrike();
                NoteFightEvent(e);
                break;
            case BattleEventKind::OfferOpened: OnClickVideoPanel(); break;
            case BattleEventKind::OfferClosed: OnClickVideoClose(); break;
            case BattleEventKind::VideoAsked:
                // What asking does to the game; no network is asked in a replay.
                if (pnlVideo) pnlVideo->SetActive(false);
                if (btVideoPanel) btVideoPanel->interactable = false;
                NoteFightEvent(e);
                break;
            case BattleEventKind::NormalSpeed: AdsScript_OnRewardedVideoOther(nullptr); break;
            case BattleEventKind::RewardSoldier: {
                engine().time().SetTimeScale(1);
                if (mainCamera) mainCamera->enabled = true;
                if (slowCamera) slowCamera->enabled = false;
                CubeS* cell = cube1 && cube1->X == e.cellX && cube1->Y == e.cellY   ? cube1.get()
                              : cube2 && cube2->X == e.cellX && cube2->Y == e.cellY ? cube2.get()
                                                                                    : cube1.get();
                CombatUnitData levels;
                levels.powerLevel = e.powerLevel;
                levels.defenseLevel = e.defenseLevel;
                if (gameState == EGameState::Default && AddWarrior(cell, race, e.type, true, &levels))
                    NoteFightEvent(e);
                break;
            }
            case BattleEventKind::Left: GoHome(); break;
        }
    }
    // Both passes have looked at this frame's events once the networks' pass is done.
    if (networks)
        while (replay_.nextEvent < events.size() && static_cast<long>(events[replay_.nextEvent].frame) <= frame) ++replay_.nextEvent;
}

std::string CanvasUI::ReplayLink(const std::string& code) {
    // The game's server serves the browser build beside the leaderboard.
    std::string base = platform::db::Database::DefaultUrl();
    if (!platform::IsWebAddress(base)) base.clear();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return (base.empty() ? std::string() : base + "/") + "index.html#replay=" + code;
}

void CanvasUI::OnClickShareReplay() {
    if (battleCodeText.empty()) return;
    engine().services().Share(ReplayLink(battleCodeText));
}
