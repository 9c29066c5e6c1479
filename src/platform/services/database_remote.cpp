// The remote store: a server that speaks the REST form of JSON databases, over HTTP(S) with
// libcurl. A write is `PUT {base}/{path}.json` with the JSON as body; a read is
// `GET {base}/{path}.json` (with `?orderBy="member"` for a query) answering the node's JSON.
// A ranking is `GET {base}/{path}/ranking.json?top=N&orderBy="member"&player={key}`, a few
// entries whatever the node's size; a server without that route (404, 405, 501) is read whole
// instead, from then on.
// Every write carries the installation's secret in the X-Leaderboard-Secret header, which lets
// the server keep an entry to the player who created it; the secret is never put in a message.
#include <curl/curl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "platform/services/database_store.h"
#include "platform/storage/data_folder.h"
#include "platform/core/log.h"

namespace platform::db {

using platform::Log;

namespace {

constexpr long kConnectTimeoutMs = 3000;
constexpr long kTimeoutMs = 10000;
// 67,108,864 bytes, counted after any decompression, since libcurl hands Collect the decoded body.
constexpr size_t kMaxAnswer = 64u << 20;  // a listing of a very large board still fits

// libcurl treats a return value other than the number of bytes offered as a write error, so Call
// fails instead of returning a cut-off answer. An answer of exactly the limit is still accepted.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * count > kMaxAnswer) return 0;  // aborts the transfer
    out->append(data, size * count);
    return size * count;
}

// Handles one call at a time: the libcurl handles, the secret and the last status are members used
// without a lock, so calls must not overlap.
class RemoteStore final : public Store {
public:
    RemoteStore(std::string base, std::string folderPath, std::string secret, const std::atomic<bool>& cancelled)
        : base_(std::move(base)), folderPath_(std::move(folderPath)), secret_(std::move(secret)), cancelled_(cancelled) {
        static std::once_flag once;
        // libcurl's global setup has to come before the first handle and is done once per process,
        // however many stores are opened.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        while (!base_.empty() && base_.back() == '/') base_.pop_back();
        curl_ = curl_easy_init();
        multi_ = curl_multi_init();
        // A constructor that throws does not run its destructor, so whichever handle was created
        // is released here.
        if (!curl_ || !multi_) {
            if (curl_) curl_easy_cleanup(curl_);
            if (multi_) curl_multi_cleanup(multi_);
            throw DatabaseException("cannot start the network client");
        }
    }
    ~RemoteStore() override {
        curl_multi_cleanup(multi_);
        curl_easy_cleanup(curl_);
    }

    void Write(const Path& path, const std::string& json) override {
        // Parsed only as a check, with the result dropped: text that is malformed or nested too
        // deeply throws before anything is sent.
        ParseJson(json);
        Call("PUT", Url(path, ""), &json);
    }

    void NewSecret() override {
        std::string error;
        std::string s = RenewSecret(folderPath_, error);
        if (s.empty()) throw DatabaseException(error);
        // Reached only once RenewSecret has delivered a new secret. After a failure the store goes
        // on using the old one.
        secret_ = std::move(s);
    }

    Value Read(const Path& path, const std::string& orderBy) override {
        std::string query;
        // The quotes belong to the parameter's value and are escaped with it: ordering by score
        // gives ?orderBy=%22score%22.
        if (!orderBy.empty()) query = "?orderBy=" + Escape("\"" + orderBy + "\"");
        std::string body = Call("GET", Url(path, query), nullptr);
        return ParseJson(body);
    }

    Ranking Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key) override {
        if (!wholeOnly_) {
            std::string query = "?top=" + std::to_string(count);
            if (!orderBy.empty()) query += "&orderBy=" + Escape("\"" + orderBy + "\"");
            if (!key.empty()) query += "&player=" + Escape(key);
            Path at = path;
            at.push_back("ranking");
            try {
                return ParseRanking(ParseJson(Call("GET", Url(at, query), nullptr)));
            } catch (const DatabaseException&) {
                // Only these statuses mean that the route is missing. Anything else, including a
                // 2xx answer that ParseRanking refuses, goes to the caller and leaves wholeOnly_
                // unset, so one bad moment does not switch the store to whole reads for good.
                if (lastStatus_ != 404 && lastStatus_ != 405 && lastStatus_ != 501) throw;
            }
            wholeOnly_ = true;
            Log::Info("The leaderboard server offers no ranking: the whole board is read instead");
        }
        return RankNode(Read(path, orderBy), orderBy, count, key);
    }

private:
    std::string Escape(const std::string& s) {
        // A '/' or '?' inside a segment is escaped as well, so it cannot alter the address's
        // structure. The text is allocated by libcurl and must go back through curl_free.
        char* e = curl_easy_escape(curl_, s.data(), static_cast<int>(s.size()));
        std::string r = e ? e : "";
        curl_free(e);
        return r;
    }

    // The path {"users", "a b"} gives {base}/users/a%20b.json. The root has no segments to bring a
    // slash, so one is added: {base}/.json.
    std::string Url(const Path& path, const std::string& query) {
        std::string url = base_;
        for (const auto& seg : path) url += "/" + Escape(seg);
        if (path.empty()) url += "/";
        return url + ".json" + query;
    }

    std::string Call(const char* method, const std::string& url, const std::string* body) {
        // Clears the previous call's options, so a GET after a PUT does not inherit its method,
        // body or headers. Open connections survive the reset and can be reused.
        curl_easy_reset(curl_);
        std::string answer;
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, kTimeoutMs);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
        curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
        // The body decides the kind of call: without one, `method` is not used and libcurl's
        // default GET goes out, carrying no secret.
        if (body) {
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
            // libcurl keeps this pointer rather than a copy, so the body must stay unchanged until
            // Perform returns. POSTFIELDS alone would send a POST; the custom request above turns
            // it into `method`.
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
            headers = curl_slist_append(headers, "Content-Type: application/json");
            const std::string auth = "X-Leaderboard-Secret: " + secret_;
            headers = curl_slist_append(headers, auth.c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        CURLcode rc = Perform();
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        // Stored before anything below can throw, because Rank reads it in its handler.
        lastStatus_ = status;
        // The handle uses the list without owning it, so the list is detached before it is freed,
        // and freed only after the transfer.
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (rc == CURLE_ABORTED_BY_CALLBACK && cancelled_.load())
            throw DatabaseException("the call was abandoned: the game is closing");
        if (rc != CURLE_OK)
            throw DatabaseException(std::string("cannot reach the server: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
        // Redirects are not followed by default, so a 3xx answer also ends up here as a failure.
        if (status < 200 || status > 299) {
            std::string why = "server answered " + std::to_string(status);
            bool notOwner = false;
            // An error body need not be JSON, it may be a proxy's HTML page. ParseOrNull then
            // gives Null and the message holds just the status.
            if (Value v = ParseOrNull(answer); const auto* m = v.AsMap()) {
                auto it = m->find("error");
                if (it != m->end() && it->second.AsString()) {
                    why += ": " + it->second.AsString()->substr(0, 200);
                    // Compares the full text, not the 200 bytes kept for the message.
                    notOwner = *it->second.AsString() == kNotOwnerAnswer;
                }
            }
            // Both signs are needed: a 403 for another reason stays a plain DatabaseException, so
            // IsForbidden does not report a lost secret.
            if (status == 403 && notOwner) throw ForbiddenException(why);
            throw DatabaseException(why);
        }
        return answer;
    }

    // The transfer, looking every tenth of a second whether the game is closing.
    CURLcode Perform() {
        curl_multi_add_handle(multi_, curl_);
        CURLcode rc = CURLE_OK;
        // `running` starts at 1 so that the transfer is driven at least once. Both breaks lead to
        // the clean-up below, which detaches the handle for the next call.
        for (int running = 1; running > 0;) {
            if (cancelled_.load()) {
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_perform(multi_, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            // Returns early when the connection has activity; the 100 ms limit bounds how long a
            // closing game waits for the next look at cancelled_.
            if (running > 0) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
        }
        int left = 0;
        // The multi interface reports a transfer's own outcome only through these messages. An rc
        // already set by a break above is kept, so an abandoned call is not reported as something
        // else.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
            if (rc == CURLE_OK && msg->msg == CURLMSG_DONE && msg->easy_handle == curl_) rc = msg->data.result;
        curl_multi_remove_handle(multi_, curl_);
        return rc;
    }

    static Value ParseOrNull(const std::string& s) {
        try {
            return ParseJson(s);
        } catch (const DatabaseException&) {
            return Value();
        }
    }

    std::string base_;
    std::string folderPath_;
    std::string secret_;
    // A reference, not a copy: the flag belongs to the caller of OpenRemoteStore and must outlive
    // the store.
    const std::atomic<bool>& cancelled_;
    long lastStatus_ = 0;     // of the last answer (0: none)
    bool wholeOnly_ = false;  // the server has no ranking route
    CURL* curl_ = nullptr;
    CURLM* multi_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> OpenRemoteStore(const std::string& baseUrl, const std::string& folderPath,
                                       const std::string& secret, const std::atomic<bool>& cancelled) {
    return std::make_unique<RemoteStore>(baseUrl, folderPath, secret, cancelled);
}

}  // namespace platform::db
