// CanvasUI: the one scene controller. It owns the roster of soldiers of both armies and the
// state of the current battle; soldiers and arrows ask it for targets. This header grows with
// the game: the battle side lives in battle/, the roster operations in combat/roster.cpp and
// its searches in combat/search_index.cpp.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "ads/ads_script.h"
#include "battle/battle_code.h"
#include "battle/grid.h"
#include "combat/combat_unit.h"
#include "combat/energy_bar.h"
#include "combat/game_types.h"
#include "combat/search_index.h"
#include "combat/select_warrior.h"
#include "leaderboard/pnl_cup.h"
#include "menus/bt_update.h"
#include "menus/store_links.h"
#include "platform/media/camera.h"
#include "platform/scene/component.h"
#include "platform/services/database.h"
#include "platform/core/system_services.h"
#include "platform/ui/ui.h"
#include "save/game_data.h"

struct BattleCode;
class BattleObserver;

// The roster's list: a vector whose every change is counted, so that the searches can keep
// their arrays of each army until the list changes. Reading it never counts as a change.
class RosterList {
public:
    using Item = platform::Ref<CombatUnit>;
    std::vector<Item>::const_iterator begin() const { return items_.begin(); }
    std::vector<Item>::const_iterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Item& operator[](size_t i) const { return items_[i]; }
    void emplace_back(CombatUnit* u) {
        items_.emplace_back(u);
        ++version_;
    }
    void erase(std::vector<Item>::const_iterator it) {
        items_.erase(it);
        ++version_;
    }
    void clear() {
        items_.clear();
        ++version_;
    }
    const std::vector<Item>& items() const { return items_; }
    // The list to change in place (remapping references): counted as a change.
    std::vector<Item>& Change() {
        ++version_;
        return items_;
    }
    uint64_t version() const { return version_; }

private:
    std::vector<Item> items_;
    uint64_t version_ = 1;
};

class CanvasUI final : public platform::Cloneable<CanvasUI>, public platform::ui::PointerHandler {
public:
    template <class T>
    using Ref = platform::Ref<T>;
    using GameObject = platform::GameObject;
    using Button = platform::ui::Button;
    using Text = platform::ui::Text;
    using Image = platform::ui::Image;

    // ---- Scene-set references (the scene assigns them; the code never does) --------------
    Ref<CubeS> cube1, cube2;
    Ref<CombatUnit> humanSpearman, humanArcher, humanSword, humanCalavary, humanMage;
    Ref<CombatUnit> woodElfSpearman, woodElfArcher, woodElfSword, woodElfCalavary, woodElfMage;
    Ref<CombatUnit> barbarianSpearman, barbarianArcher, barbarianSword, barbarianCalavary, barbarianMage;
    Ref<SelectWarrior> humanSpearSW, humanArcherSW, humanSwordSW, humanCalavarySW;
    Ref<SelectWarrior> woodElfSpearSW, woodElfArcherSW, woodElfSwordSW, woodElfCalavarySW;
    Ref<SelectWarrior> barbarianSpearSW, barbarianArcherSW, barbarianSwordSW, barbarianCalavarySW;
    Ref<GameObject> effectHuman, effectWoodElf, effectBarbarian;
    Ref<GameObject> pnlMain, pnlGame, pnlCup, pnlCups, pnlMessage, pnlVideo, pnlLoading, pnlResult, pnlLevel, pnlGold,
        pnlRateUs, selectUnit, redCube;
    Ref<platform::Camera> mainCamera, selectCamera, slowCamera;
    Ref<Button> btStartBattle, btNext, btPrevious, btStart, btMagic, btMoreGames, btMessageNo, btMessageYes, btBackHome,
        btClearCombatUnit, btShare, btVideoPanel, btVideo, btVideoOK, btVideoClose, btNextType, btPreviousType,
        btPlusPower, btPlusDefense, btCup, btCup2, btSave, btLaterRate, btRateUs, btRateUsPanel;
    std::vector<Ref<ButtonS>> listButtonS;
    Ref<BTUpdate> btPower, btDefense;
    Ref<Text> lblMagic, lblEnergy, lblMessage, lblResult, lblLevel, lblGold, lblDiamond, lblDiamondDefense,
        lblDiamondPower, lblEarnDiamond;
    Ref<Image> imgRedDiamond, imgStore;
    std::string spriteGoogle = "storeGoogle", spriteAmazon = "storeAmazon";
    Ref<platform::ui::InputField> inputField;
    Ref<EnergyBar> energyBar, energyBarRed;
    Ref<AdsScript> adsScript;  // the scene's ad controller
    // On the result banner: shares the fight's code as a link that the browser build plays.
    Ref<Button> btShareReplay;

    // Soldiers and arrows step every frame while this is false (it always is); were it true
    // they would step on the fixed physics clock instead.
    static inline bool isFixed = false;

    // ---- Battle state read by the soldiers ----------------------------------------------
    ERace Race() const { return race; }
    bool IsBattleStarted() const { return isBattleStarted; }

    // ---- Roster --------------------------------------------------------------------------
    // The nearest living soldier not of `currentRace` to `currentObject`; ties go to the one
    // listed first.
    std::optional<TargetCombatUnit> FindTargetEnemy(const platform::GameObject* currentObject, ERace currentRace) const;
    // The same answer as the soldier itself and its distance (null for none), for a searcher
    // that keeps what it found.
    CombatUnit* NearestEnemy(const platform::GameObject* currentObject, ERace currentRace, float& distance) const;
    // FindTargetEnemy's answer when its distance is at most `radius`, else none: the search
    // looks no further than that.
    std::optional<TargetCombatUnit> FindTargetEnemyWithin(const platform::GameObject* currentObject, ERace currentRace,
                                                          float radius) const;
    // The nearest living, wounded soldier of `currentRace` (the asker included).
    std::optional<TargetCombatUnit> FindTarget(const platform::GameObject* currentObject, ERace currentRace) const;
    // Told by a soldier whose energy has just changed, outside its step or by a blow in it:
    // the wounded search then looks at it again. Costs no allocation.
    void NoteEnergyChange(const CombatUnit* combatUnit) const;
    // Takes a fallen soldier off the roster and books its value toward magic gold.
    void RemoveWarrior(CombatUnit* combatUnit);
    // Appends a placed soldier to the roster (placement and the video reward use this).
    void AddToRoster(CombatUnit* combatUnit) { listCombatUnit.emplace_back(combatUnit); }
    const std::vector<platform::Ref<CombatUnit>>& Roster() const { return listCombatUnit.items(); }
    // The searches' arrays of one army (combat/search_index.h).
    using SearchEntry = ::SearchEntry;
    using SearchArmy = ::SearchArmy;

    float WinGoldVal() const { return winGoldVal; }

    // ---- Battle --------------------------------------------------------------------------
    // The soldier template of a race and unit type; null for races that are not played.
    CombatUnit* GetSelectedWarrior(ERace race, ECombatUnitType combatUnitType) const;
    // Copies a template onto the field at `position`, turned by `angle` degrees, and enters it
    // in the roster (the placement part of buying a soldier).
    CombatUnit* PlaceSoldier(ERace race, ECombatUnitType type, platform::Vec3 position, float angle);
    // Sets who fights whom in the coming battle (the set-up does this before buying).
    void BeginSetUp(ERace playerRace, ERace opponentRace);
    // Starts the fight: every listed soldier gets its small random shift and is activated.
    void StartFight();
    // Sets up the battle screen for `code`'s armies and starts their fight from exactly the state
    // the code recorded (no new shift): the replay of a recorded fight.
    void StartReplay(const BattleCode& code);
    // The code of the fight now running (or last run): empty before the first fight. While the
    // fight runs it is the start-state code ("B1-"); once it is decided, or left, the code of
    // the fight as played ("B2-": its frame lengths and the player's actions too).
    const std::string& BattleCodeText() const { return battleCodeText; }
    // The replay's next frame: the clock (which must be simulated) moves by the recorded
    // frame's length, or by `fallbackLength` for a start-state code, and the engine runs the
    // frame; the recorded actions come in it where they came in the fight. False when no
    // replay runs or its recorded frames are over.
    bool StepReplay(double fallbackLength);
    bool Replaying() const { return replay_.on; }
    // The browser build's address that plays `code`: "…/index.html#replay=CODE", on the game's
    // server where the build knows one, else relative.
    static std::string ReplayLink(const std::string& code);
    void OnClickShareReplay();
    // A played code's frames are all run (a start-state code's never are).
    bool ReplayFramesOver() const;
    // The length of the replay's next frame (`fallbackLength` for a start-state code).
    double NextReplayFrameLength(double fallbackLength) const;
    long ReplayFramesRun() const { return replay_.framesRun; }
    // The recorded actions the replay has made so far, in order.
    const std::vector<BattleEvent>& ReplayedEvents() const { return replay_.applied; }
    // Told of every blow, heal and death while set (the battle lab, explained replays); the
    // fight is the same with or without it.
    BattleObserver* observer = nullptr;
    // The content version battle codes of this scene carry (set up with the scene).
    uint32_t contentVersion = 0;
    ERace OtherRace() const { return otherRace; }
    const std::map<ECombatUnitType, int>& Prices() const { return dicCombatUnitPrize; }
    // The lookup tables made from the scene's references and the prices (done at start-up; the
    // battle lab, whose controller never starts, makes them itself).
    void FillTables();

    // ---- Set-up, buying and the opponent --------------------------------------------------
    void SetGold();
    void CreateCubes();
    void ClearCubes();
    void ClearCubeWaarrior();
    void ButtonS_OnClick(ButtonS* buttonS);
    // Places one soldier on `cube`; false when the gold, the half or the cell forbids it.
    // `levels`: the upgrade levels to give the soldier in place of the player's saved ones.
    bool AddWarrior(CubeS* cube, ERace race, ECombatUnitType combatUnitType, bool isForce,
                    const CombatUnitData* levels = nullptr);
    void ControlForBattle();
    void ClearAllCombatUnit();
    ERace GetRandomRace();
    void FindOtherRace();
    void AddEnemyCombatUnit();

    // ---- Battle flow -----------------------------------------------------------------------
    void OnClickStart();
    void InitilazieBattle(ERace race);
    void OnClickStartBattle();
    void GoHome();
    void SetLevelText(ERace race);
    // Spends a magic charge on a strike of the player's race against every living enemy.
    void OnClickMagic();

    // ---- Main menu: race and unit browser, upgrades -----------------------------------------
    void SetSelectedWarrior();
    void Plus(bool isDefense);
    void OnClickNextRace();
    void OnClickPreviousRace();
    void OnClickNextType();
    void OnClickPreviousType();
    void OnClickPlusDefense() { Plus(true); }
    void OnClickPlusPower() { Plus(false); }

    // ---- Confirmation panel, rating, sharing, store links ---------------------------------
    void ShowMessagePanel(const std::string& message, EMessageType messageType);
    void OnClickMessageNo();
    void OnClickMessageYes();
    void OnClickBackHome();
    void OnClickClearCombatUnit();
    void OnClickRateUsPanel();
    void OnClickLater();
    void OnClickRateUsOK();
    // Opens the share sheet with the game's addresses; needs no controller state.
    static void OnClickShare(platform::Services& services);
    // The eight-line share text, lines joined by "\n".
    static std::string ShareText();
    void MoreGames();
    // The store badge: where the game runs as a web page that can be installed, the page's
    // install prompt; otherwise the store page of the build's variant.
    void OnClickStoreBadge();
    std::string packageName = store::kPackageName;  // the app's store package identifier

    // ---- Rewarded video: the offer's buttons and the ad controller's events ---------------
    // Opens the offer in slow motion, the fly-by camera heading for a random soldier.
    void OnClickVideoPanel();
    // Closes the offer: normal speed, the battle camera.
    void OnClickVideoClose();
    void OnClickVideo() { ShowVideo(); }
    void OnClickVideoOK() { ShowVideo(); }
    // Closes the offer, spends the battle's one video and asks the ad controller for it.
    void ShowVideo();
    void AdsScript_OnRewardedVideo(platform::Object* sender);
    void AdsScript_OnRewardedVideoOther(platform::Object* sender);
    // Normal speed, the battle camera, and while the battle is undecided a free Spear soldier.
    void Reward();

    // ---- Pointer over the battle screen ----------------------------------------------------
    void OnPointerDown(platform::Vec2 position) override;
    void OnDrag(platform::Vec2 position) override;
    void OnPointerUp(platform::Vec2 position) override;

    // ---- Saved game (the records live here for the life of the scene) ----------------------
    void Save(GameData& data);
    void Load();
    void SaveAds(AdsData& data);
    void LoadAds();
    // The stored upgrade record of `key` (changing it changes the saved game), or a fresh one.
    std::shared_ptr<CombatUnitData> GetCombatData(const std::string& key);
    void SetCombatData(const std::string& key, std::shared_ptr<CombatUnitData> data);
    void GameDataSelectedDicControl();
    int GetSelectedCombatUnitIndex();
    int GetLevel(ERace race);
    void SetLevelData(GameData& data, ERace race);
    // Adds one to the named launch counter, saves the counters and returns the new value.
    int GetIntersitialCountByKey(const std::string& key);
    GameData& gameDataRecord() { return gameData; }
    AdsData& adsDataRecord() { return adsData; }

    // ---- Leaderboard (leaderboard/leaderboard.cpp) ------------------------------------------
    // Each task issues one database call, waits for it frame by frame and acts on the outcome.
    // Creates the player's identity and first entry (empty name, score 0); the saved game
    // keeps the identity only once the write succeeded.
    platform::Task WriteNewUser();
    // Writes the player's entry whole. With isSaveName, btSave's label tells the outcome and a
    // success stores the name in the saved game.
    platform::Task WriteUser(std::string guid, std::string username, int32_t score, bool isSaveName);
    // Reads every entry and fills the cups panel's rows: the five best, and the player's own.
    platform::Task GetScores();
    void OnClickCup();
    void OnClickCup2();
    // "WAIT" on btSave, then writes the typed name with the current score.
    void OnClickSave();
    void OnClickBack();
    // The database's root, taken at start-up.
    platform::db::DatabaseReference reference;
    const std::vector<Ref<PnlCup>>& CupRows() const { return pnlCupArray; }
    // The label of btSave: the first text on it or below it.
    Text* SaveLabel() const;
    // Leaderboard tasks still waiting for their database call (tests, dump).
    int LeaderboardTasksRunning() const { return leaderboardTasks; }
    int leaderboardTasks = 0;

    // When the board cannot be reached (offline, no answer in time, a server error) the cups
    // panel says so over the last listing read, and the player's latest entry is kept and sent
    // again: after a wait that doubles from try to try, at the next opening of the panel, and
    // as soon as the backend reports the network back. Nothing decides for good that there is
    // no server.
    Ref<Text> lblBoardNotice;
    void ShowBoardNotice(bool shown);
    void KeepEntryForLater(const std::string& guid, const std::string& username, int32_t score);
    platform::Task SendKeptEntry();
    struct KeptEntry {
        std::string guid, username;
        int32_t score = 0;
    };
    std::optional<KeptEntry> keptEntry;
    bool isSendingKept = false;
    int cupOpenings = 0;  // counts the panel's openings, for the kept entry's next try

    // ---- Read-outs (dump, tests) ------------------------------------------------------------
    EGameState GameState() const { return gameState; }
    EMessageType MessageType() const { return messageType; }
    int Gold() const { return gold; }
    int OtherGold() const { return otherGold; }
    ECombatUnitType SelectedType() const { return combatUnitType; }
    int SelectedIndex() const { return selectedIndex; }
    const std::vector<Ref<CubeS>>& Cubes() const { return cubes; }
    const std::vector<Ref<CubeS>>& CubesForOther() const { return cubesForOther; }

    void Start() override;
    void Update() override;
    void VisitRefs(platform::RefVisitor& v) override;

private:
    friend class CanvasUITestAccess;

    void WireButtons();
    // Copies a soldier template: scaled to 0.8, typed, turned by `angle`, placed; not yet shown.
    CombatUnit* CopyTemplate(ERace race, ECombatUnitType type, platform::Vec3 position, float angle);
    void ShiftAndActivate();
    // Records the fight's starting state as its battle code and writes the code to the log.
    void RecordBattleCode();
    // The fight as played: its frame lengths and the player's actions, kept while it runs.
    void NoteFightFrame();
    void NoteFightEvent(const BattleEvent& e);
    void NoteFightEvent(BattleEventKind kind) { NoteFightEvent(BattleEvent{0, kind}); }
    void FinishFightRecord();
    // The replay's recorded actions of this frame: those of the buttons before the controller's
    // own update (where the event system put them), those of the ad networks after it.
    void ApplyReplayEvents(bool networks);
    // The strike on the enemy army, without its charge and cool-down; false when no enemy lives.
    bool MagicStrike();
    void ResultStep();
    void PayoutStep();
    void ShowOutcome();
    void FUpdate();
    double SecondsSince(const platform::TimeStamp& stamp) const;

    // Scene state.
    std::vector<Ref<CubeS>> cubes;
    std::vector<Ref<CubeS>> cubesForOther;
    ECombatUnitType combatUnitType = ECombatUnitType::Spear;
    ERace race = ERace::Human;
    ERace otherRace = ERace::Human;
    EGamePlayType gamePlayType = EGamePlayType::Single;
    bool isBattleStarted = false;
    bool isRenewingIdentity = false;  // a write under a new leaderboard identity is under way
    int selectedIndex = 0;
    int maxSelectedIndex = 3;
    EMessageType messageType = EMessageType::BackHome;
    EGameState gameState = EGameState::Default;
    platform::TimeStamp dtResult;
    platform::TimeStamp dtLevel;
    platform::TimeStamp dtRedDiamond;
    platform::TimeStamp dtClickMagic;
    float timeLoagding = 0;
    std::optional<platform::Vec3> targetVector3;
    platform::Vec3 t{};
    int gold = 0;
    int otherGold = 0;
    float winGoldVal = 0;
    std::string battleCodeText;
    struct FightRecord {
        bool on = false;
        long frame0 = 0;     // the engine's frame count of the fight's first frame
        long lastFrame = -1;  // the last frame whose length is kept
        BattleCode code;
    } record_;
    struct ReplayRun {
        bool on = false;
        long frame0 = 0;
        long framesRun = 0;
        BattleCode code;
        size_t nextEvent = 0;
        size_t run = 0;        // the frame run of the next frame, and frames of it already run
        uint32_t inRun = 0;
        std::vector<BattleEvent> applied;
    } replay_;
    RosterList listCombatUnit;
    // The searches' arrays: for each race, the listed soldiers of the other races (enemies)
    // and of that race (allies), in roster order, as of the list's version they were made at.
    // A listed soldier's race does not change.
    static constexpr int kRaces = 7;
    const SearchArmy& SearchArray(ERace race, bool enemies) const;
    // SearchArray's array made again (and its wounded list) from the roster as it is now.
    [[gnu::noinline]] const SearchArmy& RemakeSearchArray(SearchArmy& army, ERace race, bool enemies) const;
    mutable SearchArmy enemiesOf[kRaces], alliesOf[kRaces];
    std::map<ERace, platform::Ref<platform::GameObject>> dicEffect;
    std::map<ECombatUnitType, int> dicCombatUnitPrize;
    std::vector<std::pair<std::string, Ref<SelectWarrior>>> dicSelectedWarrior;  // in the order added
    std::vector<Ref<PnlCup>> pnlCupArray;
    GameData gameData;
    AdsData adsData;

public:
    // The gold per unit type (Spear, Sword, Archer, Cavalry, Wizard), from the unit table (set
    // up with the scene); what is charged and weighed is read from here. Kept last, so that the
    // fight's members keep their places.
    int unitPrices[5] = {};
};
