// CanvasUI's leaderboard side: the player's identity and entry in the leaderboard's database,
// and the cups panel with the five best entries and the player's place. Every database call
// runs as a resumable task that checks once per frame whether the call has completed.
#include <algorithm>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "leaderboard/user.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/services/network_signal.h"
#include "platform/services/uuid.h"

namespace {

// The error line of every leaderboard task: a warning, as a board that cannot be reached or
// refuses the player is worth an operator's eye.
void LogError(const std::string& exceptionText) {
    platform::Log::Warning(std::string(platform::db::Database::kName) + " Database Error -> " + exceptionText);
}

// Decodes one UTF-8 character at `i` (advancing it); a malformed byte decodes as U+FFFD.
char32_t NextChar(const std::string& s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += len;
    return c;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Another player's text, fit to be shown as plain text: control characters (C0, DEL, C1), the
// line and paragraph separators and the direction embeddings, overrides and isolates (which
// could turn the rest of a row around) are dropped, malformed bytes become U+FFFD.
std::vector<char32_t> ShownChars(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        char32_t c = NextChar(s, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) continue;
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        out.push_back(c);
    }
    return out;
}

std::string ShownText(const std::string& s) {
    std::string out;
    for (char32_t c : ShownChars(s)) Append(out, c);
    return out;
}

// The first nine characters followed by "..." when there are more, else the whole text.
std::string Cut(const std::string& s) {
    std::vector<char32_t> chars = ShownChars(s);
    std::string out;
    for (size_t i = 0; i < chars.size() && i < 9; ++i) Append(out, chars[i]);
    return chars.size() > 9 ? out + "..." : out;
}

// The first nine characters of the key, always followed by "...".
std::string KeyStub(const std::string& key) {
    std::vector<char32_t> chars = ShownChars(key);
    std::string out;
    for (size_t i = 0; i < chars.size() && i < 9; ++i) Append(out, chars[i]);
    return out + "...";
}

// Counts a leaderboard task as running while it lives.
struct Running {
    explicit Running(int& n) : n_(n) { ++n_; }
    ~Running() { --n_; }
    int& n_;
};

}  // namespace

CanvasUI::Text* CanvasUI::SaveLabel() const {
    return btSave ? btSave->gameObject()->GetComponentInChildren<Text>(true) : nullptr;
}

platform::Task CanvasUI::WriteNewUser() {
    Running running(leaderboardTasks);
    const std::string guid = platform::NewUuid();
    const std::string json = User("", guid, 0).ToJson();
    platform::db::WriteTask task = reference.Child("users").Child(guid).SetRawJsonValueAsync(json);
    // The condition captures a pointer into this frame: a closure holding the task itself as a
    // temporary of the co_await is mishandled by g++ 12.
    const auto* pending = &task;
    co_await platform::WaitUntil{[pending] { return pending->IsCompleted(); }};
    if (task.IsFaulted()) {
        LogError(task.ExceptionText());
        co_return;
    }
    gameData.guid = guid;
    Save(gameData);
}

platform::Task CanvasUI::WriteUser(std::string guid, std::string username, int32_t score, bool isSaveName) {
    Running running(leaderboardTasks);
    const std::string json = User(username, guid, score).ToJson();
    platform::db::WriteTask task = reference.Child("users").Child(guid).SetRawJsonValueAsync(json);
    // The condition captures a pointer into this frame: a closure holding the task itself as a
    // temporary of the co_await is mishandled by g++ 12.
    const auto* pending = &task;
    co_await platform::WaitUntil{[pending] { return pending->IsCompleted(); }};
    const bool ownEntry = gameData.guid && !gameData.guid->empty() && *gameData.guid == guid;
    if (task.IsFaulted() && task.IsForbidden() && ownEntry && !isRenewingIdentity) {
        // The server keeps the entry to a secret this installation no longer holds (a lost or
        // replaced key file): the player comes back on the board under a new identity, made
        // as at the first start, with the current name and score. The old entry stays as it is.
        // The renewal completes (new secret, then new identifier kept, then the write under
        // both) or nothing more is sent: a write under the old secret would leave an entry
        // that no installation holds, one more after every battle.
        LogError(task.ExceptionText());
        isRenewingIdentity = true;
        platform::Log::Warning("Leaderboard: the entry " + guid + " is refused to this installation; writing it under a new identity");
        platform::db::WriteTask renew = platform::db::Database::DefaultInstance(engine())->NewWriteSecretAsync();
        const auto* renewing = &renew;
        co_await platform::WaitUntil{[renewing] { return renewing->IsCompleted(); }};
        if (renew.IsFaulted()) {
            isRenewingIdentity = false;
            if (isSaveName)
                if (Text* label = SaveLabel()) label->text = "ERROR";
            LogError(renew.ExceptionText());
            co_return;
        }
        const std::string fresh = platform::NewUuid();
        gameData.guid = fresh;
        Save(gameData);
        task = reference.Child("users").Child(fresh).SetRawJsonValueAsync(User(username, fresh, score).ToJson());
        co_await platform::WaitUntil{[pending] { return pending->IsCompleted(); }};
        isRenewingIdentity = false;
    }
    if (task.IsFaulted()) {
        if (isSaveName)
            if (Text* label = SaveLabel()) label->text = "ERROR";
        LogError(task.ExceptionText());
        if (!isSaveName && !task.IsForbidden()) KeepEntryForLater(guid, username, score);
        co_return;
    }
    if (keptEntry && keptEntry->guid == guid && keptEntry->score <= score) keptEntry.reset();
    if (isSaveName) {
        if (Text* label = SaveLabel()) label->text = "OK";
        gameData.username = username;
        Save(gameData);
    }
}

platform::Task CanvasUI::GetScores() {
    Running running(leaderboardTasks);
    // Only what the panel shows is read: the five best and the player's own entry with its
    // place, a few hundred bytes however many play.
    const std::string me = gameData.guid.value_or("");
    platform::db::RankingTask task = reference.Child("users").OrderByChild("score").GetRankingAsync(5, me);
    // The condition captures a pointer into this frame: a closure holding the task itself as a
    // temporary of the co_await is mishandled by g++ 12.
    const auto* pending = &task;
    co_await platform::WaitUntil{[pending] { return pending->IsCompleted(); }};
    if (task.IsFaulted()) {
        // The rows read last stay, under the notice; with none read yet there is no entry to name.
        LogError(task.ExceptionText());
        ShowBoardNotice(true);
        bool listed = false;
        for (auto& row : pnlCupArray) listed = listed || (row && row->gameObject()->activeSelf());
        if (!listed && btSave) btSave->interactable = false;
        co_return;
    }
    ShowBoardNotice(false);
    if (btSave) btSave->interactable = false;
    for (auto& row : pnlCupArray) {
        if (!row) continue;
        row->gameObject()->SetActive(false);
        if (row->lbl) row->lbl->color = platform::Color::White();
    }

    // The entries in the order the rows take them (the highest score first), each with its
    // place on the whole board; the player's own follows the five best when it is not among
    // them. Anything that is not an entry stops the listing before a row is filled.
    std::vector<std::pair<std::int64_t, User>> list;
    std::vector<const platform::db::Placed*> placed;
    bool ownAmongBest = false;
    for (const platform::db::Placed& p : task.Result().top) {
        placed.push_back(&p);
        ownAmongBest = ownAmongBest || (!me.empty() && p.entry.Key() == me);
    }
    if (task.Result().own && !ownAmongBest) placed.push_back(&*task.Result().own);
    for (const platform::db::Placed* p : placed) {
        const platform::db::DataSnapshot& child = p->entry;
        const platform::db::Value::Map* members = child.GetValue().AsMap();
        const std::string key = ShownText(child.Key());
        if (!members) {
            platform::Log::Warning("Leaderboard listing stopped: the entry " + key + " is not a map of members");
            co_return;
        }
        auto score = members->find("score");
        auto name = members->find("username");
        if (score == members->end() || name == members->end()) {
            platform::Log::Warning("Leaderboard listing stopped: the entry " + key + " lacks \"score\" or \"username\"");
            co_return;
        }
        platform::Log::Info(score->second.TypeName());
        const std::int64_t* value = score->second.AsInt64();
        const std::string* text = name->second.AsString();
        if (!value || (!text && !name->second.IsNull())) {
            platform::Log::Warning("Leaderboard listing stopped: the entry " + key + " has a score that is not an "
                                   "integer or a name that is not text");
            co_return;
        }
        User user;
        user.username = text ? *text : "";
        user.score = *value;
        user.guid = child.Key();
        list.emplace_back(p->position, std::move(user));
    }

    // Row 5 is kept for the player's own entry further down; k is an entry's place.
    size_t r = 0;
    bool own = false;
    for (const auto& [k, user] : list) {
        const bool mine = gameData.guid && !gameData.guid->empty() && *gameData.guid == user.guid;
        if (r == 5 && !mine) continue;
        PnlCup* row = r < pnlCupArray.size() ? pnlCupArray[r].get() : nullptr;
        if (row) row->gameObject()->SetActive(true);
        if (r <= 4 && !mine) {
            const std::string shown = user.username.empty() ? KeyStub(user.guid) : Cut(user.username);
            if (row && row->lbl) row->lbl->text = std::to_string(k) + ". " + shown;
        } else {
            if (!user.username.empty() && inputField) inputField->text = ShownText(user.username);
            if (row && row->lbl) {
                row->lbl->text = std::to_string(k) + ". YOU";
                row->lbl->color = platform::Color::Blue();
            }
            own = true;
            if (btSave) btSave->interactable = true;
        }
        if (row && row->lblScore) row->lblScore->text = std::to_string(user.score);
        if ((r == 4 && own) || r == 5) break;
        ++r;
    }
}

void CanvasUI::OnClickCup() {
    if (pnlCup) pnlCup->SetActive(true);
    ++cupOpenings;
    StartCoroutine(GetScores());
}

void CanvasUI::OnClickCup2() {
    if (pnlCup) pnlCup->SetActive(true);
    ++cupOpenings;
    StartCoroutine(GetScores());
}

// ---- When the board cannot be reached ------------------------------------------------------

void CanvasUI::ShowBoardNotice(bool shown) {
    if (!lblBoardNotice) return;
    lblBoardNotice->text = shown ? "The leaderboard cannot be reached just now" : "";
    lblBoardNotice->gameObject()->SetActive(shown);
}

void CanvasUI::KeepEntryForLater(const std::string& guid, const std::string& username, int32_t score) {
    if (guid.empty()) return;
    keptEntry = KeptEntry{guid, username, score};  // only the latest counts: a write replaces the whole entry
    if (!isSendingKept) StartCoroutine(SendKeptEntry());
}

platform::Task CanvasUI::SendKeptEntry() {
    isSendingKept = true;
    double wait = 2;  // seconds, doubled after each failed try up to a minute
    while (keptEntry) {
        const platform::DateTime since = engine().Now();
        const unsigned online = platform::net::BackOnlineCount();
        const int openings = cupOpenings;
        co_await platform::WaitUntil{[this, since, online, openings, wait] {
            return !keptEntry || engine().Now().SecondsSince(since) >= wait ||
                   platform::net::BackOnlineCount() != online || cupOpenings != openings;
        }};
        if (!keptEntry) break;
        // Asked for (the network back, the panel opened) rather than waited out: a failure then
        // is likely the network still coming up, and the waiting starts short again.
        const bool asked = platform::net::BackOnlineCount() != online || cupOpenings != openings;
        const KeptEntry entry = *keptEntry;
        platform::db::WriteTask task =
            reference.Child("users").Child(entry.guid).SetRawJsonValueAsync(User(entry.username, entry.guid, entry.score).ToJson());
        const auto* pending = &task;
        co_await platform::WaitUntil{[pending] { return pending->IsCompleted(); }};
        if (!task.IsFaulted()) {
            if (keptEntry && keptEntry->guid == entry.guid && keptEntry->score <= entry.score) keptEntry.reset();
            platform::Log::Info("Leaderboard: the kept entry reached the server");
            break;
        }
        LogError(task.ExceptionText());
        if (task.IsForbidden()) {
            keptEntry.reset();  // the entry's identity is a matter for the next battle's write
            break;
        }
        wait = asked ? 2.0 : std::min(wait * 2, 60.0);
    }
    isSendingKept = false;
    if (keptEntry) StartCoroutine(SendKeptEntry());  // a newer entry came while the last try ran
}

void CanvasUI::OnClickSave() {
    if (Text* label = SaveLabel()) label->text = "WAIT";
    StartCoroutine(WriteUser(gameData.guid.value_or(""), inputField ? inputField->text : std::string(),
                             gameData.totalDiamondCount, true));
}

void CanvasUI::OnClickBack() {
    if (pnlCup && pnlCup->activeSelf()) pnlCup->SetActive(false);
}
