// The browser's database connection, with no thread: each call is one fetch to the server the
// page came from (the same requests and write secret as the desktop's remote store), and its
// completion arrives on the main thread with the browser's event loop. When the page's host
// answers that it has no leaderboard (a plain static host), the board is kept in this browser
// instead: a JSON file in the IndexedDB-backed data folder, as the desktop keeps its embedded
// store. No answer at all (offline, a server that does not answer in time) decides nothing: the
// call fails, and the next one asks the server again.
#include <emscripten.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/services/database_store.h"
#include "platform/storage/data_folder.h"
#include "platform/core/log.h"

EM_JS(void, web_fetch, (int timeoutMs, int id, const char* method, const char* url, const char* secret, const char* body), {
    var init = { method : UTF8ToString(method), headers : { "Accept" : "application/json" }, cache : "no-store" };
    if (body) {
        init.body = UTF8ToString(body);
        init.headers["Content-Type"] = "application/json";
        init.headers["X-Leaderboard-Secret"] = UTF8ToString(secret);
    }
    var done = function(status, text) {
        var n = lengthBytesUTF8(text) + 1;
        var p = _malloc(n);
        stringToUTF8(text, p, n);
        _web_fetch_done(id, status, p);
        _free(p);
    };
    // As long as the desktop's client waits for a whole answer; then the call fails as unanswered.
    var timer = null;
    if (typeof AbortController !== "undefined") {
        var ctl = new AbortController();
        init.signal = ctl.signal;
        timer = setTimeout(function() { ctl.abort(); }, timeoutMs > 0 ? timeoutMs : 10000);
    }
    var settled = false;
    var finish = function(status, text) {
        if (settled) return;
        settled = true;
        if (timer) clearTimeout(timer);
        done(status, text);
    };
    fetch(UTF8ToString(url), init)
        .then(function(r) { return r.text().then(function(t) { finish(r.status, t); }); })
        .catch(function() { finish(0, ""); });
});

namespace platform::db {

namespace {

constexpr const char* kBrowserBoard = "/leaderboard.json";
// How long a call waits for the server's whole answer (the desktop client's own limit).
constexpr int kAnswerTimeoutMs = 10000;

// Percent-encodes the bytes outside the unreserved URL set: "a b" becomes "a%20b", and a slash
// inside a segment becomes "%2F", so it cannot split the path. The bytes are unsigned so that c >>
// 4 stays within 0 to 15 for UTF-8 bytes above 127.
std::string Escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The board in the browser: the whole tree as one JSON file of the data folder.
class BrowserStore final : public Store {
public:
    explicit BrowserStore(std::string folder) : folder_(std::move(folder)) {
        if (auto bytes = folder_.Read(kBrowserBoard)) {
            // Parsing without exceptions marks bad text as discarded. Valid JSON that is neither
            // an object nor null, such as an array, counts as damaged too. When there is no file,
            // tree_ stays null, which is an empty board.
            tree_ = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
            if (tree_.is_discarded() || !(tree_.is_object() || tree_.is_null())) {
                Log::Warning("the leaderboard kept in this browser is damaged: it is kept aside and a new one started");
                folder_.MoveAside(kBrowserBoard);
                tree_ = nullptr;
            }
        }
    }
    // Changes a copy of the tree and takes it over once the file is written, so a refused value or
    // a failed save leaves tree_ as it was.
    void Write(const Path& path, const std::string& json) override {
        nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
        if (value.is_discarded()) throw DatabaseException("the value is not JSON");
        nlohmann::json copy = tree_;
        nlohmann::json* node = &copy;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            // A plain value in the way gives place to an object: writing 1 at a/b over {"a":5}
            // leaves {"a":{"b":1}}.
            if (!node->is_object()) *node = nlohmann::json::object();
            node = &(*node)[path[i]];
        }
        if (path.empty()) {
            copy = value;
        } else {
            if (!node->is_object()) *node = nlohmann::json::object();
            // Writing null deletes the key. The parents stay, even when that leaves them empty.
            if (value.is_null()) node->erase(path.back());
            else (*node)[path.back()] = value;
        }
        const std::string text = copy.dump();
        std::string why;
        if (!folder_.Write(kBrowserBoard, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &why))
            throw DatabaseException("cannot keep the leaderboard: " + why);
        tree_ = std::move(copy);
    }
    Value Read(const Path& path, const std::string&) override {
        const nlohmann::json* node = &tree_;
        for (const auto& seg : path) {
            if (!node->is_object() || !node->contains(seg)) return Value();
            node = &(*node)[seg];
        }
        // Goes through JSON text so that a local read is turned into a Value by the same ParseJson
        // as a server's answer.
        return ParseJson(node->dump());
    }

private:
    DataFolder folder_;
    nlohmann::json tree_;
};

class FetchConnection;
// Pointers here do not own the connection. A connection removes its entries when destroyed, and
// web_fetch_done ignores ids it cannot find, so a late answer does not reach a dead object.
std::map<int, FetchConnection*> gWaiting;  // calls in flight, by id
// Shared by the connections, so that an id names one call across them.
int gNextId = 1;

class FetchConnection final : public Connection {
public:
    FetchConnection(std::string base, std::string secret, std::string secretError, std::string folder)
        : base_(std::move(base)), secret_(std::move(secret)), secretError_(std::move(secretError)),
          folder_(std::move(folder)) {
        while (!base_.empty() && base_.back() == '/') base_.pop_back();
    }
    ~FetchConnection() override {
        for (auto it = gWaiting.begin(); it != gWaiting.end();)
            it = it->second == this ? gWaiting.erase(it) : std::next(it);
        auto closed = std::make_exception_ptr(DatabaseException("database closed"));
        for (auto& [id, call] : calls_) call.Fail(closed);
    }

    void Write(const Path& path, const std::string& json, WriteDone done) override {
        Call c;
        c.path = path;
        c.body = json;
        c.write = std::move(done);
        Start(std::move(c));
    }
    // The server refused this installation's secret: keep the key file aside and make another.
    void NewSecret(WriteDone done) override {
        std::string error;
        std::string s = RenewSecret(folder_, error);
        if (s.empty()) return done(std::make_exception_ptr(DatabaseException(error)));
        secret_ = std::move(s);
        secretError_.clear();
        done(nullptr);
    }
    void Read(const Path& path, const std::string& orderBy, ReadDone done) override {
        Call c;
        c.path = path;
        c.orderBy = orderBy;
        c.read = std::move(done);
        Start(std::move(c));
    }
    void Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key,
              RankDone done) override {
        Call c;
        c.path = path;
        c.orderBy = orderBy;
        c.count = count;
        c.key = key;
        c.whole = rankWhole_;
        c.ranked = std::move(done);
        Start(std::move(c));
    }

    void Finished(int id, int status, const std::string& text) {
        auto it = calls_.find(id);
        if (it == calls_.end()) return;
        Call call = std::move(it->second);
        calls_.erase(it);
        if (call.ranked && !call.whole && (status == 404 || status == 405 || status == 501)) {
            // No ranking here (an older server, or a static host): the whole node is read and
            // ranked in the browser, and that answer tells, as any listing does, whether a
            // server is there at all.
            if (!rankWhole_) Log::Info("The leaderboard server offers no ranking: the whole board is read instead");
            rankWhole_ = true;
            call.whole = true;
            return Start(std::move(call));
        }
        // Calls run side by side, also while the first answer is awaited: a call kept waiting
        // behind one that is never answered would wait out two timeouts.
        if (status == 0) {
            // Not reached (offline, or no answer in time): this decides nothing; the next call
            // asks the server again.
            Complete(std::move(call), status, text);
        } else if (mode_ != Mode::Server && NoServer(status, text, call)) {
            if (mode_ == Mode::Probing) {
                Log::Info("No leaderboard server answers here: the leaderboard is kept in this browser");
                mode_ = Mode::Browser;
                store_ = std::make_unique<BrowserStore>(folder_);
            }
            RunLocally(std::move(call));
        } else {
            if (mode_ == Mode::Probing) mode_ = Mode::Server;
            Complete(std::move(call), status, text);
        }
    }

private:
    enum class Mode { Probing, Server, Browser };
    struct Call {
        Path path;
        std::string orderBy, body;
        WriteDone write;
        ReadDone read;
        RankDone ranked;       // a ranking: `count` best and the place of `key`
        std::size_t count = 0;
        std::string key;
        bool whole = false;    // asked of the whole node, ranked here
        void Fail(std::exception_ptr e) {
            if (write) write(e);
            if (read) read(Value(), e);
            if (ranked) ranked(Ranking(), e);
        }
    };

    // A static host answers the leaderboard's addresses with "not found" or "not allowed",
    // or with a page that is not JSON. (No answer at all is no such word: see Finished.)
    static bool NoServer(int status, const std::string& text, const Call& call) {
        if (status == 404 || status == 405 || status == 501) return true;
        if ((call.read || call.ranked) && status >= 200 && status < 300) {
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
            return j.is_discarded();
        }
        return false;
    }

    void Start(Call call) {
        if (mode_ == Mode::Browser) return RunLocally(std::move(call));
        if (call.write && secret_.empty()) return call.Fail(std::make_exception_ptr(DatabaseException(secretError_)));
        if (call.write) {
            try {
                ParseJson(call.body);
            } catch (...) {
                return call.Fail(std::current_exception());
            }
        }
        std::string url = base_;
        for (const auto& seg : call.path) url += "/" + Escape(seg);
        if (call.ranked && !call.whole) {
            url += "/ranking.json?top=" + std::to_string(call.count);
            if (!call.orderBy.empty()) url += "&orderBy=" + Escape("\"" + call.orderBy + "\"");
            if (!call.key.empty()) url += "&player=" + Escape(call.key);
        } else {
            if (call.path.empty()) url += "/";
            url += ".json";
            if (!call.orderBy.empty()) url += "?orderBy=" + Escape("\"" + call.orderBy + "\"");
        }
        const int id = gNextId++;
        const bool write = static_cast<bool>(call.write);
        const std::string body = call.body;
        calls_.emplace(id, std::move(call));
        gWaiting[id] = this;
        web_fetch(kAnswerTimeoutMs, id, write ? "PUT" : "GET", url.c_str(), secret_.c_str(), write ? body.c_str() : nullptr);
    }

    void RunLocally(Call call) {
        try {
            if (call.write) {
                store_->Write(call.path, call.body);
                call.write(nullptr);
            } else if (call.ranked) {
                call.ranked(store_->Rank(call.path, call.orderBy, call.count, call.key), nullptr);
            } else {
                call.read(store_->Read(call.path, call.orderBy), nullptr);
            }
        } catch (...) {
            call.Fail(std::current_exception());
        }
    }

    static void Complete(Call call, int status, const std::string& text) {
        if (status == 0) return call.Fail(std::make_exception_ptr(DatabaseException("cannot reach the server")));
        if (status < 200 || status > 299) {
            std::string why = "server answered " + std::to_string(status);
            bool notOwner = false;
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
            if (j.is_object() && j.contains("error") && j["error"].is_string()) {
                why += ": " + j["error"].get<std::string>().substr(0, 200);
                notOwner = j["error"].get<std::string>() == kNotOwnerAnswer;
            }
            // Only the server's own ownership answer renews the identity, as on the desktop.
            if (status == 403 && notOwner) return call.Fail(std::make_exception_ptr(ForbiddenException(why)));
            return call.Fail(std::make_exception_ptr(DatabaseException(why)));
        }
        if (call.write) return call.write(nullptr);
        Value v;
        Ranking ranking;
        try {
            v = ParseJson(text);
            if (call.ranked)
                ranking = call.whole ? RankNode(v, call.orderBy, call.count, call.key) : ParseRanking(v);
        } catch (...) {
            return call.Fail(std::current_exception());
        }
        if (call.ranked) return call.ranked(std::move(ranking), nullptr);
        call.read(std::move(v), nullptr);
    }

    std::string base_, secret_, secretError_, folder_;
    Mode mode_ = Mode::Probing;
    bool rankWhole_ = false;  // the server has no ranking route
    std::map<int, Call> calls_;
    std::unique_ptr<BrowserStore> store_;
};

// The embedded board when the game is told to use no server at all.
class LocalConnection final : public Connection {
public:
    explicit LocalConnection(std::string folder) : store_(std::move(folder)) {}
    void Write(const Path& path, const std::string& json, WriteDone done) override {
        try {
            store_.Write(path, json);
        } catch (...) {
            return done(std::current_exception());
        }
        done(nullptr);
    }
    void Read(const Path& path, const std::string& orderBy, ReadDone done) override {
        Value v;
        try {
            v = store_.Read(path, orderBy);
        } catch (...) {
            return done(Value(), std::current_exception());
        }
        done(std::move(v), nullptr);
    }
    void Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key,
              RankDone done) override {
        Ranking r;
        try {
            r = store_.Rank(path, orderBy, count, key);
        } catch (...) {
            return done(Ranking(), std::current_exception());
        }
        done(std::move(r), nullptr);
    }
    // The board in the browser keeps no secret.
    void NewSecret(WriteDone done) override { done(nullptr); }

private:
    BrowserStore store_;
};

}  // namespace

std::shared_ptr<Connection> Connect(const DatabaseOptions& options) {
    if (options.url.empty()) return std::make_shared<LocalConnection>(options.dataFolderPath);
    std::string error;
    // Failing to get a secret does not stop the connection: the error is passed along and reported
    // by writes, while reads still work.
    std::string secret = LoadOrCreateSecret(options.dataFolderPath, error);
    return std::make_shared<FetchConnection>(options.url, secret, error, options.dataFolderPath);
}

// Browser calls complete from the page's own event loop, never behind a frame's back.
void WaitForCallsInFlight() {}

}  // namespace platform::db

// Called from web_fetch with its answer. The entry is erased before Finished runs, and the text is
// copied into a string, as the page's buffer is freed afterwards.
extern "C" EMSCRIPTEN_KEEPALIVE void web_fetch_done(int id, int status, const char* text) {
    auto it = platform::db::gWaiting.find(id);
    if (it == platform::db::gWaiting.end()) return;
    platform::db::FetchConnection* conn = it->second;
    platform::db::gWaiting.erase(it);
    conn->Finished(id, status, text ? text : "");
}
