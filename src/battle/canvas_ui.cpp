// CanvasUI start-up tables, template lookup, placement and the start of the fight.
#include "battle/canvas_ui.h"

#include "ads/store_variant.h"
#include "platform/scene/engine.h"
#include "platform/core/log.h"
#include "save/save_game.h"

using platform::Vec3;

// ---- Start-up ------------------------------------------------------------------------------

void CanvasUI::Start() {
    // The order of the steps below counts: the saved data is loaded before anything reads gameData
    // or adsData, and the race selection is checked before SetSelectedWarrior uses it.
    reference = platform::db::Database::DefaultInstance(engine())->RootReference();
    pnlCupArray.clear();
    if (pnlCups) {
        std::vector<PnlCup*> rows;
        pnlCups->GetComponentsInChildren(rows, true);
        for (PnlCup* r : rows) pnlCupArray.emplace_back(r);
    }
    if (kIsAmazon) {
        if (btMoreGames) btMoreGames->gameObject()->SetActive(false);
        if (imgStore) imgStore->sprite = spriteAmazon;
    } else if (imgStore) {
        imgStore->sprite = spriteGoogle;
    }
    FillTables();
    Load();
    LoadAds();
    // A save without an id marks a new player. The coroutine registers them while the rest of the
    // start-up goes on.
    if (!gameData.guid || gameData.guid->empty()) StartCoroutine(WriteNewUser());  // not waited for
    if (adsScript) {
        adsScript->OnRewardedVideo.Add([this](platform::Object* sender) { AdsScript_OnRewardedVideo(sender); });
        adsScript->OnRewardedVideoOther.Add([this](platform::Object* sender) { AdsScript_OnRewardedVideoOther(sender); });
        // A skipped or failed video of the second network pays nothing and raises neither event:
        // the battle comes back to normal speed and its camera as when no video can be shown.
        adsScript->OnSecondVideoUnpaid.Add([this](platform::Object* sender) { AdsScript_OnRewardedVideoOther(sender); });
    }

    // The count is set to 20, not raised by it, and is saved together with the flag, so the next
    // start finds the gift already given.
    if (!gameData.givedGold) {  // the first-start gift
        gameData.magicCount = 20;
        gameData.givedGold = true;
        Save(gameData);
    }
    if (lblMagic) lblMagic->text = std::to_string(gameData.magicCount);
    selectedIndex = gameData.selectedIndex;
    // A saved index outside 0 to maxSelectedIndex - 1 falls back to 0. The correction is made in
    // memory here and reaches the disk with the next save of gameData.
    if (selectedIndex < 0 || selectedIndex >= maxSelectedIndex) {  // only the three played races
        platform::Log::Warning("The saved race selection " + std::to_string(selectedIndex) +
                               " is not a played race; Human is selected");
        selectedIndex = 0;
        gameData.selectedIndex = 0;
    }
    if (lblDiamond) lblDiamond->text = std::to_string(gameData.diamondCount);

    if (mainCamera) mainCamera->enabled = false;
    if (slowCamera) slowCamera->enabled = false;
    if (pnlMain) pnlMain->SetActive(true);
    if (pnlGame) pnlGame->SetActive(false);
    if (pnlMessage) pnlMessage->SetActive(false);
    if (btStartBattle) btStartBattle->gameObject()->SetActive(false);

    WireButtons();
    SetSelectedWarrior();
    if (btMagic) btMagic->onClick.Add([this] { OnClickMagic(); });

    // Asking for the count also raises and saves it. From a stored 0, the first launch gets 1 and
    // shows no cover, the second gets 2 and shows it; Update then turns 2 + 1 = 3 into 0 and the
    // cycle starts over.
    const int launches = GetIntersitialCountByKey("first");
    if (pnlLoading) pnlLoading->SetActive(launches == 2);
}

// A button the scene leaves unset is skipped. The handlers capture the bare this pointer, so the
// buttons must not fire once the controller is gone.
void CanvasUI::WireButtons() {
    auto wire = [](const Ref<Button>& b, std::function<void()> handler) {
        if (b) b->onClick.Add(std::move(handler));
    };
    wire(btRateUsPanel, [this] { OnClickRateUsPanel(); });
    wire(btLaterRate, [this] { OnClickLater(); });
    wire(btRateUs, [this] { OnClickRateUsOK(); });
    wire(btStartBattle, [this] { OnClickStartBattle(); });
    // These buttons pass themselves to the handler, so one handler serves the whole list and tells
    // them apart by its argument.
    for (auto& b : listButtonS)
        if (b) b->OnClick.Add([this](ButtonS* clicked) { ButtonS_OnClick(clicked); });
    wire(btNext, [this] { OnClickNextRace(); });
    wire(btPrevious, [this] { OnClickPreviousRace(); });
    wire(btNextType, [this] { OnClickNextType(); });
    wire(btPreviousType, [this] { OnClickPreviousType(); });
    wire(btPlusDefense, [this] { OnClickPlusDefense(); });
    wire(btPlusPower, [this] { OnClickPlusPower(); });
    wire(btStart, [this] { OnClickStart(); });
    wire(btMessageNo, [this] { OnClickMessageNo(); });
    wire(btMessageYes, [this] { OnClickMessageYes(); });
    wire(btBackHome, [this] { OnClickBackHome(); });
    wire(btClearCombatUnit, [this] { OnClickClearCombatUnit(); });
    wire(btShare, [this] { OnClickShare(engine().services()); });
    wire(btShareReplay, [this] { OnClickShareReplay(); });
    wire(btVideoPanel, [this] { OnClickVideoPanel(); });
    wire(btVideoClose, [this] { OnClickVideoClose(); });
    wire(btVideo, [this] { OnClickVideo(); });
    wire(btVideoOK, [this] { OnClickVideoOK(); });
    wire(btCup, [this] { OnClickCup(); });
    wire(btCup2, [this] { OnClickCup2(); });
    wire(btSave, [this] { OnClickSave(); });
}

// ---- Frame loop ------------------------------------------------------------------------------

double CanvasUI::SecondsSince(const platform::TimeStamp& stamp) const {
    // Dereferences the stamp without a test: the caller has to check that it is set, as Update
    // does before each call.
    return engine().Now().SecondsSince(*stamp);
}

// One frame of the controller. The order is part of the replay: button actions are applied before
// the fight is judged and the networks' answers after everything else, so that a recorded fight
// meets them at the same point of the frame.
void CanvasUI::Update() {
    const float dt = engine().time().deltaTime();

    // Loading cover: ten seconds of game time, then the launch counter moves on.
    if (pnlLoading && pnlLoading->activeSelf()) {
        timeLoagding += dt;
        if (timeLoagding >= 10) {
            pnlLoading->SetActive(false);
            if (adsData.dicAds) {
                int32_t* first = adsData.dicAds->Find("first");
                // A missing counter counts as 0. Reaching 3 wraps to 0, which lets the cover come
                // up again two launches later.
                int32_t next = (first ? *first : 0) + 1;
                adsData.dicAds->Set("first", next >= 3 ? 0 : next);
            }
            SaveAds(adsData);
        }
    }

    // A replay's actions of the buttons, as the event system had made them before this update.
    ApplyReplayEvents(false);
    if (isBattleStarted) {
        if (gameState == EGameState::Default) {
            // The frame is noted before its result is judged, so the deciding frame is still in
            // the record. When ResultStep leaves the Default state, the record is closed in that
            // same frame, and the payout branch can run from the next frame on.
            NoteFightFrame();
            ResultStep();
            if (gameState != EGameState::Default) FinishFightRecord();
        } else if (dtResult && SecondsSince(dtResult) >= 3.0)
            PayoutStep();
    }

    // The level panel stays for three seconds; clearing the stamp ends the check until a new one
    // is set.
    if (dtLevel && SecondsSince(dtLevel) >= 3.0) {
        if (pnlLevel) pnlLevel->SetActive(false);
        dtLevel.reset();
    }

    if (dtRedDiamond) {
        if (SecondsSince(dtRedDiamond) >= 3.0) {
            if (imgRedDiamond) imgRedDiamond->color.a = 0;
            dtRedDiamond.reset();
        } else if (imgRedDiamond) {
            // The alpha drops by the frame's seconds, so a full 1 fades out in one second of game
            // time and is held at 0 until the stamp runs out after three.
            imgRedDiamond->color.a = std::max(0.0f, imgRedDiamond->color.a - dt);
        }
    }

    FUpdate();

    // The same key asks to leave the battle while the game panel is up and to quit the game
    // otherwise; the message type tells the answer's handler which was meant.
    if (engine().input().GetKeyDown(platform::KeyCode::Escape)) {
        if (pnlGame && pnlGame->activeSelf())
            ShowMessagePanel("Do you want to get out of the battle?", EMessageType::BackHome);
        else
            ShowMessagePanel("Are you sure you want to quit?", EMessageType::Quit);
    }
    // The ad networks' answers came after this update, from their own.
    ApplyReplayEvents(true);
}

// Drives the slow camera in two phases, and only while it is enabled: it flies toward
// targetVector3 until it is within 10 units, then circles the point it reached.
void CanvasUI::FUpdate() {
    if (!slowCamera || !slowCamera->enabled) return;
    platform::Transform& cam = slowCamera->transform();
    const float dt = engine().time().deltaTime();
    // The point is kept in t before the target is cleared, because the circling below needs it in
    // every later frame. The test comes before the move, so the frame that finds the camera close
    // enough already circles.
    if (targetVector3 && platform::Distance(cam.position(), *targetVector3) <= 10) {
        t = *targetVector3;
        targetVector3.reset();
    }
    if (targetVector3) {
        // The camera is turned first, since its forward direction is what carries it to the
        // target. At 30 units a second, a frame of 1/60 s moves it 0.5.
        cam.LookAt(*targetVector3);
        cam.Translate(cam.forward() * (30 * dt), platform::Space::World);
    } else {
        cam.LookAt(t);
        // 240 degrees a second is a full turn in 1.5 seconds.
        cam.RotateAround(t, Vec3::Up(), 240 * dt);
    }
}

// ---- Saved game ------------------------------------------------------------------------------

void CanvasUI::Save(GameData& data) { save::Save(engine().dataFolder(), data); }
// Replaces gameData as a whole: changes not yet saved are lost.
void CanvasUI::Load() { gameData = save::Load(engine().dataFolder()); }
void CanvasUI::SaveAds(AdsData& data) { save::SaveAds(engine().dataFolder(), data); }
void CanvasUI::LoadAds() { adsData = save::LoadAds(engine().dataFolder()); }

std::shared_ptr<CombatUnitData> CanvasUI::GetCombatData(const std::string& key) {
    return save::GetCombatData(gameData, key);
}

void CanvasUI::SetCombatData(const std::string& key, std::shared_ptr<CombatUnitData> data) {
    save::SetCombatData(engine().dataFolder(), gameData, key, std::move(data));
}

void CanvasUI::GameDataSelectedDicControl() { save::GameDataSelectedDicControl(gameData); }
int CanvasUI::GetSelectedCombatUnitIndex() { return save::GetSelectedCombatUnitIndex(gameData, selectedIndex); }
// The save functions take the race as a plain int32_t, hence the cast here and in SetLevelData.
int CanvasUI::GetLevel(ERace r) { return save::GetLevel(gameData, static_cast<int32_t>(r)); }
void CanvasUI::SetLevelData(GameData& data, ERace r) {
    save::SetLevelData(engine().dataFolder(), data, static_cast<int32_t>(r));
}

// Not a plain read: each call raises the key's count by one, writes it to disk and returns the new
// value, so call it once per event to be counted.
int CanvasUI::GetIntersitialCountByKey(const std::string& key) {
    // The dictionary is optional in the saved data; it is created here so that the key can be
    // entered.
    if (!adsData.dicAds) adsData.dicAds = save::Dictionary<std::string, int32_t>{};
    adsData.dicAds->Add(key, 0);
    int32_t* count = adsData.dicAds->Find(key);
    *count += 1;
    // Copied out before saving, so the result does not depend on the pointer into the dictionary.
    const int value = *count;
    SaveAds(adsData);
    return value;
}

// Rebuilds the lookup tables from the references set in the scene. They hold what the members held
// at this moment, so a member changed later does not show up until this runs again.
void CanvasUI::FillTables() {
    dicEffect.clear();
    dicEffect[ERace::Human] = effectHuman.get();
    dicEffect[ERace::WoodElf] = effectWoodElf.get();
    dicEffect[ERace::Barbarian] = effectBarbarian.get();
    dicCombatUnitPrize.clear();
    // unitPrices is indexed by the unit type's number, 0 to 4, and has to keep that order.
    for (int t = 0; t < 5; ++t) dicCombatUnitPrize[static_cast<ECombatUnitType>(t)] = unitPrices[t];
    // The key is the race's number, an underscore and the type's number: "1_2" is the wood elf
    // archer. Mages, type 4, have no entry, so a lookup for one has to cope with finding nothing.
    dicSelectedWarrior = {
        {"0_0", humanSpearSW},   {"0_2", humanArcherSW},   {"0_1", humanSwordSW},   {"0_3", humanCalavarySW},
        {"1_1", woodElfSwordSW}, {"1_2", woodElfArcherSW}, {"1_0", woodElfSpearSW}, {"1_3", woodElfCalavarySW},
        {"2_0", barbarianSpearSW}, {"2_2", barbarianArcherSW}, {"2_1", barbarianSwordSW}, {"2_3", barbarianCalavarySW},
    };
}

// Rows follow the numbers of ERace and columns those of ECombatUnitType; reordering either enum
// means reordering this table. It holds pointers to the members, so each call sees their current
// values.
CombatUnit* CanvasUI::GetSelectedWarrior(ERace r, ECombatUnitType type) const {
    const platform::Ref<CombatUnit>* table[3][5] = {
        {&humanSpearman, &humanSword, &humanArcher, &humanCalavary, &humanMage},
        {&woodElfSpearman, &woodElfSword, &woodElfArcher, &woodElfCalavary, &woodElfMage},
        {&barbarianSpearman, &barbarianSword, &barbarianArcher, &barbarianCalavary, &barbarianMage},
    };
    int ri = static_cast<int>(r), ti = static_cast<int>(type);
    // Races beyond the three with templates end here as well, and callers take the null as "no
    // such soldier".
    if (ri < 0 || ri > 2 || ti < 0 || ti > 4) return nullptr;
    return table[ri][ti]->get();
}

// Makes a soldier from its template but neither activates it nor enters it in the roster:
// PlaceSoldier and StartReplay do both themselves. Returns null when there is no template.
CombatUnit* CanvasUI::CopyTemplate(ERace r, ECombatUnitType type, Vec3 position, float angle) {
    CombatUnit* tmpl = GetSelectedWarrior(r, type);
    if (!tmpl) return nullptr;
    CombatUnit* unit = scene().Instantiate(*tmpl);
    unit->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
    unit->SetCombatUnitType(r, type);
    // The turn is about the copy's own up axis and adds to the rotation it has from the template.
    unit->transform().Rotate(Vec3::Up(), angle, platform::Space::Self);
    unit->transform().SetPosition(position);
    return unit;
}

// The soldier is activated before it joins the roster, the same order StartReplay keeps.
CombatUnit* CanvasUI::PlaceSoldier(ERace r, ECombatUnitType type, Vec3 position, float angle) {
    CombatUnit* unit = CopyTemplate(r, type, position, angle);
    if (!unit) return nullptr;
    unit->gameObject()->SetActive(true);
    AddToRoster(unit);
    return unit;
}

// Puts the fight's state back to before the start: with isBattleStarted false, Update neither
// judges nor pays out, and NoteFightEvent ignores actions. The roster and a running replay are
// left as they are.
void CanvasUI::BeginSetUp(ERace playerRace, ERace opponentRace) {
    race = playerRace;
    otherRace = opponentRace;
    isBattleStarted = false;
    gameState = EGameState::Default;
    winGoldVal = 0;
}

void CanvasUI::VisitRefs(platform::RefVisitor& v) {
    // Every reference the controller holds, scene-set or its own.
    for (platform::RefBase* r : std::initializer_list<platform::RefBase*>{
             &cube1, &cube2, &humanSpearman, &humanArcher, &humanSword, &humanCalavary, &humanMage, &woodElfSpearman,
             &woodElfArcher, &woodElfSword, &woodElfCalavary, &woodElfMage, &barbarianSpearman, &barbarianArcher,
             &barbarianSword, &barbarianCalavary, &barbarianMage, &humanSpearSW, &humanArcherSW, &humanSwordSW,
             &humanCalavarySW, &woodElfSpearSW, &woodElfArcherSW, &woodElfSwordSW, &woodElfCalavarySW,
             &barbarianSpearSW, &barbarianArcherSW, &barbarianSwordSW, &barbarianCalavarySW, &effectHuman,
             &effectWoodElf, &effectBarbarian, &pnlMain, &pnlGame, &pnlCup, &pnlCups, &pnlMessage, &pnlVideo,
             &pnlLoading, &pnlResult, &pnlLevel, &pnlGold, &pnlRateUs, &selectUnit, &redCube, &mainCamera,
             &selectCamera, &slowCamera, &btStartBattle, &btNext, &btPrevious, &btStart, &btMagic, &btMoreGames,
             &btMessageNo, &btMessageYes, &btBackHome, &btClearCombatUnit, &btShare, &btVideoPanel, &btVideo,
             &btVideoOK, &btVideoClose, &btNextType, &btPreviousType, &btPlusPower, &btPlusDefense, &btCup, &btCup2,
             &btSave, &btLaterRate, &btRateUs, &btRateUsPanel, &btPower, &btDefense, &lblMagic, &lblEnergy,
             &lblMessage, &lblResult, &lblLevel, &lblGold, &lblDiamond, &lblDiamondDefense, &lblDiamondPower,
             &lblEarnDiamond, &lblBoardNotice, &imgRedDiamond, &imgStore, &inputField, &energyBar, &energyBarRed, &adsScript, &btShareReplay})
        v(*r);
    // The lists go to the visitor whole. A new reference or list member has to be added to this
    // function by hand, or visitors will pass it by.
    v(listButtonS);
    v(cubes);
    v(cubesForOther);
    // Change() gives the visitor access to the roster's own list rather than a read-only view.
    v(listCombatUnit.Change());
    v(pnlCupArray);
    // The tables hold entries of their own beside the members they were filled from, so they are
    // visited too. The name race here is the map's key and hides the member.
    for (auto& [race, effect] : dicEffect) v(effect);
    for (auto& [key, model] : dicSelectedWarrior) v(model);
}
