// Load test of the leaderboard at scale: fills PostgreSQL with N entries in one COPY, starts
// several build/battle-leaderboard processes on it (with Redis keeping the places, or without),
// then drives them with many concurrent clients, phase by phase:
//
//   full      the whole listing, as the game read it before (only with --full-listing)
//   listings  ranked listings of random players
//   writes    rewrites of random entries by their owner
//   mixed     listings, rewrites and new players at once
//   kills     mixed traffic while servers are killed (SIGKILL) and started again; then every
//             answered write is looked up in the record and the ranking, the whole ranking is
//             compared with the record's order, and sampled listings with places counted in
//             the record
//   panel     the game's own client opening the cups panel (GetRankingAsync), one at a time
//
// For each phase: requests, throughput, latency percentiles at the client (loopback) and at the
// servers (their own timings, read from each one's metrics address before and after the phase),
// errors, the largest answer, every server's resident memory (now and at its peak) and the
// machine's load average.
//
//   build/leaderboard_load --postgres URI [--redis HOST:PORT] --server build/battle-leaderboard
//                          [--entries N] [--servers 2] [--clients 200] [--seconds 10] [--kills 3]
//                          [--threads 128] [--database-connections N] [--database-writers N]
//                          [--keep] [--full-listing]
//                          [--quiet]
//
// scripts/load-leaderboard.sh starts a throwaway PostgreSQL and Redis and runs it; the test
// script runs a short version of it.
#include <CLI/CLI.hpp>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "leaderboard_server/secret.h"
#include "leaderboard_server/server.h"
#include "leaderboard_server/store.h"
#include "platform/services/database.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// One secret owns the whole board: Fill stores the salt and hash made from it in each row, and
// Client sends it in the header of each write. Because both sides use the same string, a client
// can rewrite an entry it did not create itself.
const std::string kSecret(64, 's');

// The identifier of the i-th entry, spread over the key space.
std::string Key(std::uint64_t i) {
    // The last twelve hex digits are i itself, so two numbers cannot give the same key, whatever
    // the mixed digits before them are. The multiplication starts from i + 1, so that entry 0 is
    // mixed too instead of staying zero. Key(0) is "9e3779b8-4324-4f67-8432-000000000000".
    std::uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    // 36 characters and the terminating zero. The length holds while i fits in twelve hex digits
    // (below 2^48), and Client relies on it when it cuts the key out of a path.
    char k[37];
    std::snprintf(k, sizeof k, "%08x-%04x-4%03x-8%03x-%012llx", static_cast<unsigned>(h >> 32),
                  static_cast<unsigned>((h >> 16) & 0xffff), static_cast<unsigned>(h & 0xfff),
                  static_cast<unsigned>((h >> 20) & 0xfff), static_cast<unsigned long long>(i));
    return k;
}

// The JSON of one write. The guid repeats the key that stands in the request's path, so a caller
// has to pass the same key in both places.
std::string Body(const std::string& guid, long long score, const std::string& name) {
    return json{{"username", name}, {"score", score}, {"guid", guid}, {"platform", "Google"}}.dump();
}

// The servers started so far, ended when the test fails half-way.
std::vector<pid_t> gStarted;
// Taken by Servers::Start while it adds a process and by Fail while it walks the list.
std::mutex gStartedMutex;

// Ends the test with exit code 1 from wherever it is called. std::exit runs no destructors of
// local objects and main's clean-up is not reached, so the servers are killed here, and the folder
// with their logs stays for reading.
[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "leaderboard_load: " << why << "\n";
    {
        // The inner block gives the lock back before std::exit, which destroys the globals, this
        // mutex among them.
        std::lock_guard<std::mutex> lock(gStartedMutex);
        for (pid_t p : gStarted) ::kill(p, SIGKILL);
    }
    std::exit(1);
}

// ---- PostgreSQL and Redis, for filling and checking --------------------------------------------

struct Pg {
    explicit Pg(const std::string& conninfo) : c(PQconnectdb(conninfo.c_str())) {
        // A refused connection still yields an object that carries the reason, so the status has
        // to be asked for before the first statement.
        if (PQstatus(c) != CONNECTION_OK) Fail(std::string("PostgreSQL: ") + PQerrorMessage(c));
    }
    ~Pg() { PQfinish(c); }
    // Rows of a statement with parameters, as text.
    std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> v;
        // These pointers lead into the strings of params, which outlive the call below.
        for (const auto& p : params) v.push_back(p.c_str());
        // Exactly one statement for each call, since the parameter form of libpq accepts no list
        // of them. With no parameter types given the server infers them, hence the explicit
        // ::text[] cast in the check of the written keys. The last 0 asks for results as text.
        PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            // Copied before PQclear, which frees the message together with the result.
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            Fail("PostgreSQL: " + why + " in " + sql);
        }
        // A statement that returns no rows gives an empty vector. Callers that read [0][0] at once
        // do so on a count(*), which yields one row even for an empty table. An SQL NULL arrives
        // as an empty string.
        std::vector<std::vector<std::string>> out(static_cast<size_t>(PQntuples(r)));
        for (int i = 0; i < PQntuples(r); ++i)
            for (int j = 0; j < PQnfields(r); ++j) out[static_cast<size_t>(i)].push_back(PQgetvalue(r, i, j));
        PQclear(r);
        return out;
    }
    void Exec(const std::string& sql) { Rows(sql); }
    PGconn* c;
};

// A blocking connection for commands sent one at a time. Text gives the short answers as strings
// and frees the reply; Command hands out the raw reply for arrays such as a slice of the ranking.
struct Redis {
    explicit Redis(const std::string& address) {
        const size_t colon = address.rfind(':');
        c = redisConnect(address.substr(0, colon).c_str(), std::stoi(address.substr(colon + 1)));
        // A null context means it could not even be allocated; err is set when the connection
        // itself failed.
        if (!c || c->err) Fail("Redis: cannot connect to " + address);
    }
    ~Redis() { redisFree(c); }
    std::string Text(const std::vector<std::string>& args) {
        redisReply* r = Command(args);
        // Strings, status lines and integers come back as text. A missing key, an error or an
        // array becomes "", so the comparisons below treat an absent score as a different one.
        std::string s = r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ? std::string(r->str, r->len)
                        : r->type == REDIS_REPLY_INTEGER                                ? std::to_string(r->integer)
                                                                                        : "";
        freeReplyObject(r);
        return s;
    }
    // The caller owns the reply and has to free it with freeReplyObject. Arguments travel with
    // their lengths and not through a format string, so spaces or percent signs in them need no
    // care.
    redisReply* Command(const std::vector<std::string>& args) {
        std::vector<const char*> v;
        std::vector<size_t> n;
        for (const auto& a : args) {
            v.push_back(a.data());
            n.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(v.size()), v.data(), n.data()));
        // No reply at all means the connection broke, and hiredis cannot use such a context again.
        // An error answered by Redis is a reply and passes through.
        if (!r) Fail("Redis: no reply");
        return r;
    }
    std::string RunId() {
        const std::string info = Text({"INFO", "server"});
        const size_t at = info.find("run_id:");
        // "run_id:" is 7 characters long, so the value starts at at + 7 and ends before the line
        // break. With the label at 100 and the break at 147, 147 - 100 - 7 = 40 characters are
        // taken.
        return info.substr(at + 7, info.find_first_of("\r\n", at) - at - 7);
    }
    // True when the mark names the Redis process that is running now. A restarted Redis has
    // another run id, so a mark that it loaded back from disk does not count, and neither does a
    // missing one.
    bool Ready() { return Text({"GET", "battle-board:ready"}) == RunId(); }
    redisContext* c;
};

// Fills the table with `n` entries in one COPY (the indexes made again afterwards), owned by
// kSecret, scores from 0 to 999,999.
void Fill(const std::string& conninfo, std::uint64_t n, Redis* redis) {
    const auto start = Clock::now();
    leaderboard_server::OpenPostgresStore(conninfo);  // the tables and indexes, as a server makes them
    Pg pg(conninfo);
    // For this session alone: commits do not wait for the log to reach the disk, which a board
    // that can be filled again does not need.
    pg.Exec("SET synchronous_commit = off");
    // Both tables together, so that no pending mark is left for an entry that is gone.
    pg.Exec("TRUNCATE users, rank_pending");
    // Index and primary key go before the COPY, so that they are built once over the finished
    // table and not kept up row by row. IF EXISTS lets the fill go on when an earlier one stopped
    // between dropping and making them.
    pg.Exec("DROP INDEX IF EXISTS users_rank");
    pg.Exec("ALTER TABLE users DROP CONSTRAINT IF EXISTS users_pkey");
    // Made once for all n rows: the hash is not worked out again for each entry.
    const leaderboard_server::Owner owner = leaderboard_server::MakeOwner(kSecret);
    // Sent with PQexec and not with Exec, because Rows accepts finished statements only and would
    // take the COPY_IN state for a failure.
    PGresult* r = PQexec(pg.c, "COPY users(guid, username, score, platform, salt, secret_hash) FROM STDIN");
    if (PQresultStatus(r) != PGRES_COPY_IN) Fail(std::string("COPY: ") + PQerrorMessage(pg.c));
    PQclear(r);
    // The fixed seed gives the same scores for the same n on each fill, so runs can be compared.
    std::mt19937_64 random(7);
    std::string chunk;
    for (std::uint64_t i = 0; i < n; ++i) {
        // One line of COPY's text format: columns parted by tabs in the order of the column list,
        // ended by a line break. Nothing is escaped, so no value may hold a tab, a line break or a
        // backslash.
        chunk += Key(i) + "\tplayer" + std::to_string(i) + "\t" + std::to_string(random() % 1000000) + "\tGoogle\t" +
                 owner.salt + "\t" + owner.hash + "\n";
        // Sent in pieces of a little over 1 MiB, so memory stays flat whatever n is. The second
        // condition sends the remainder with the last row; without it up to 1 MiB of rows would be
        // lost.
        if (chunk.size() > (1 << 20) || i + 1 == n) {
            if (PQputCopyData(pg.c, chunk.data(), static_cast<int>(chunk.size())) != 1) Fail("COPY: sending failed");
            chunk.clear();
        }
    }
    // The null message ends the COPY as a success on this side. Whether the server accepted the
    // rows shows only in the result fetched next.
    if (PQputCopyEnd(pg.c, nullptr) != 1) Fail("COPY: ending failed");
    r = PQgetResult(pg.c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(std::string("COPY: ") + PQerrorMessage(pg.c));
    PQclear(r);
    const double copied = std::chrono::duration<double>(Clock::now() - start).count();
    pg.Exec("SET maintenance_work_mem = '512MB'");
    // Also proves the keys distinct, since it fails on a duplicate guid.
    pg.Exec("ALTER TABLE users ADD PRIMARY KEY (guid)");
    // Byte order ("C") for the guid, because Redis orders members of equal score by their bytes.
    // Read backwards, this index gives the order score DESC, guid DESC that the checks compare
    // with the ranking.
    pg.Exec("CREATE INDEX users_rank ON users(score, guid COLLATE \"C\")");
    // PostgreSQL refuses VACUUM inside a transaction block, so this has to stay a statement on its
    // own. ANALYZE gives the planner figures for the new rows.
    pg.Exec("VACUUM ANALYZE users");
    if (redis) redis->Text({"DEL", "battle-board:ready"});  // the servers build the set again
    std::printf("fill: %llu entries, COPY %.1f s, with indexes and VACUUM %.1f s\n", static_cast<unsigned long long>(n),
                copied, std::chrono::duration<double>(Clock::now() - start).count());
}

// ---- The servers ----------------------------------------------------------------------------------

struct Servers {
    std::string exe, postgres, redis, logDir;
    int threads = 16;
    int connections = 0, writers = 0;  // 0: the servers' own choice
    // Guards the three vectors below: client threads ask for ports while the kills phase takes a
    // server down and starts it again.
    std::mutex mutex;
    // Server i has the same index in all three vectors, and keeps it over restarts.
    std::vector<pid_t> pids;
    // A port of -1 in ports means that the server is down at the moment. In metricsPorts it means
    // that the server named no metrics address, and LookAll then leaves its metrics empty.
    std::vector<int> ports, metricsPorts;

    // Starts server i (again), waiting until it listens.
    void Start(size_t i) {
        // The servers choose free ports themselves (port 0 below), so the test learns them from
        // what they print. This pipe becomes the child's standard output.
        int out[2];
        if (pipe(out) != 0) Fail("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            const std::string log = logDir + "/server-" + std::to_string(i) + ".log";
            // Opened for appending, so that a server started again adds to the log of its
            // predecessor.
            FILE* err = std::fopen(log.c_str(), "a");
            if (err) dup2(fileno(err), 2);
            close(out[0]);
            // Every client of the test comes from 127.0.0.1: no limits per address.
            std::vector<std::string> args{exe,         "--listen", "127.0.0.1:0", "--postgres", postgres, "--threads",
                                          std::to_string(threads), "--new-entries-per-hour", "0",
                                          "--connections-per-address", "0", "--metrics", "127.0.0.1:0"};
            if (!redis.empty()) args.insert(args.end(), {"--redis", redis});
            if (connections > 0) args.insert(args.end(), {"--database-connections", std::to_string(connections)});
            if (writers > 0) args.insert(args.end(), {"--database-writers", std::to_string(writers)});
            // execv wants an array of pointers that ends with a null one. The pointers lead into
            // args, which therefore may not change from here on.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only when execv failed. _exit leaves out the exit handlers and stream
            // buffers copied from the parent. The parent then reads the end of the pipe and
            // reports that the server did not start.
            _exit(127);
        }
        // The parent's copy of the writing end has to be closed, or the loop below would wait
        // forever on a server that died before it listened: the pipe ends only when its last
        // writer is gone.
        close(out[1]);
        {
            std::lock_guard<std::mutex> lock(gStartedMutex);
            // Noted before the wait for the port, so that the Fail below ends this process too.
            gStarted.push_back(pid);
        }
        FILE* in = fdopen(out[0], "r");
        char line[256];
        int port = -1, metrics = -1;
        while (std::fgets(line, sizeof line, in)) {
            std::string s = line;
            if (s.rfind("metrics on ", 0) == 0) metrics = std::stoi(s.substr(s.rfind(':') + 1));
            if (s.rfind("listening on ", 0) == 0) {
                port = std::stoi(s.substr(s.rfind(':') + 1));
                break;
            }
        }
        std::fclose(in);
        if (port < 0) Fail("a server did not start (see " + logDir + ")");
        // Locked only after the wait for the server, so clients can go on asking for the other
        // ports while this one starts. Until the port is written below they see -1 for it.
        std::lock_guard<std::mutex> lock(mutex);
        // The vectors grow at a first start; a restart finds its slot and overwrites it with the
        // new process and its new ports.
        if (pids.size() <= i) {
            pids.resize(i + 1);
            ports.resize(i + 1);
            metricsPorts.resize(i + 1);
        }
        pids[i] = pid;
        ports[i] = port;
        metricsPorts[i] = metrics;
    }

    // What each server says of itself (GET /metrics.json on its metrics address).
    struct Look {
        // Tells whether two looks saw the same process. AtServers needs this, as the counts of a
        // restarted server begin at zero again.
        pid_t pid = 0;
        json metrics;
    };
    std::vector<Look> LookAll() {
        // Addresses are copied under the lock and asked without it: an answer may take up to 5
        // seconds, and the clients need Port in the meantime.
        std::vector<std::pair<pid_t, int>> at;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 0; i < pids.size(); ++i) at.push_back({pids[i], metricsPorts[i]});
        }
        std::vector<Look> out;
        for (auto [pid, port] : at) {
            Look l{pid, json()};
            if (port > 0) {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(5, 0);
                // Parsed without exceptions: a broken answer gives a discarded value, and a failed
                // request leaves null. Neither is an object, and the users of a Look test for
                // that.
                if (auto a = c.Get("/metrics.json"); a && a->status == 200) l.metrics = json::parse(a->body, nullptr, false);
            }
            out.push_back(std::move(l));
        }
        return out;
    }
    void Kill(size_t i) {
        pid_t pid;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pid = pids[i];
            // Marked as down before the signal, so that clients asking from now on pass over this
            // server instead of running into a dead port.
            ports[i] = -1;
        }
        ::kill(pid, SIGKILL);
        // Collects the dead child, so that it does not stay as a zombie and is certainly gone when
        // Kill returns.
        waitpid(pid, nullptr, 0);
    }
    int Port(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        // The index wraps around, so at least one server has to have been started. The result is
        // -1 while that server is down.
        return ports[i % ports.size()];
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return ports.size();
    }
    // Resident memory now and at its peak, in MB, of each server.
    std::string Memory() {
        std::ostringstream out;
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < pids.size(); ++i) {
            // A process that is gone has no such file or no memory lines in it, and then shows as
            // 0 MB.
            std::ifstream status("/proc/" + std::to_string(pids[i]) + "/status");
            long rss = 0, hwm = 0;
            for (std::string line; std::getline(status, line);) {
                // The label is 6 characters long; stol skips the blanks and stops before the unit.
                // "VmRSS:  204800 kB" gives 204800, printed as 200 MB.
                if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
                if (line.rfind("VmHWM:", 0) == 0) hwm = std::stol(line.substr(6));
            }
            out << (i ? ", " : "") << "server " << i << " " << rss / 1024 << " MB (peak " << hwm / 1024 << " MB)";
        }
        return out.str();
    }
    void StopAll() {
        std::lock_guard<std::mutex> lock(mutex);
        // All are signalled before the first is waited for, so they shut down side by side and not
        // one after the other.
        for (pid_t p : pids) ::kill(p, SIGTERM);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
    }
};

// ---- Traffic --------------------------------------------------------------------------------------

struct Stats {
    // Times of the requests answered with 200; failed ones are counted in errors and do not enter
    // the percentiles.
    std::vector<double> ms;
    long errors = 0;
    size_t largest = 0;
    void Add(const Stats& o) {
        ms.insert(ms.end(), o.ms.begin(), o.ms.end());
        errors += o.errors;
        largest = std::max(largest, o.largest);
    }
    // The value at position q * size of the sorted times. With 200 times, q = 0.5 reads index 100,
    // and q = 1.0 would read index 200 and is held to the last, 199. It sorts ms in place, which
    // is why Report takes its Stats by a reference it may change. No times give 0.
    double At(double q) {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    }
};

// What one writer last had answered for each entry it writes (it alone writes them); an entry
// whose last write was still unanswered when the phase ended may hold either score.
struct Acked {
    std::map<std::string, long long> score;
    std::set<std::string> unsure;
};

// Drives a phase: Run starts one thread for each client, lets them work for the given time, sets
// stop and merges what they measured. The clients share the servers' ports, the counter of new
// players and the stop flag; their figures are kept apart until they have ended.
struct Traffic {
    Servers& servers;
    // Has to be at least 1, since random keys are drawn modulo this number.
    std::uint64_t entries;
    // Atomic, so that two clients cannot take the same number: each new player has a single
    // writer, which the checks after the kills phase depend on.
    std::atomic<std::uint64_t> nextNew;
    std::atomic<bool> stop{false};
    // Has to be set before a Run whose writes are checked afterwards. With it a failed write goes
    // on to the next server; without it one failure ends the request.
    bool retryWrites = false;
    double rate = 0;  // requests a second of each client; 0: each as soon as the last is answered  // a write not answered is sent again, to whichever server is up

    // New players of each run are new on a kept board too: their numbers start past those of
    // earlier runs (by the clock, a million a second apart).
    Traffic(Servers& s, std::uint64_t n)
        : servers(s),
          entries(n),
          nextNew(n + 1000000000ull +
                  static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count() %
                                             1000000) *
                      1000000ull) {}

    // One client's connection to server `which`, made again when that server moved.
    struct Link {
        int port = -1;
        std::unique_ptr<httplib::Client> client;
        httplib::Client& To(int p) {
            // The kept connection serves as long as the port is the same. A server started again
            // listens on another port, so the old connection is replaced at the next request.
            if (p != port || !client) {
                client = std::make_unique<httplib::Client>("127.0.0.1", p);
                client->set_keep_alive(true);
                client->set_tcp_nodelay(true);
                // These limits also bound how long a client can hang on a server, and so how far a
                // phase can run past its end.
                client->set_connection_timeout(2, 0);
                client->set_read_timeout(10, 0);
                port = p;
            }
            return *client;
        }
    };

    // kind: 0 listing, 1 rewrite, 2 mixed (half listings; of the writes one in ten a new player).
    void Client(int id, int kind, Stats& reads, Stats& writes, Acked* acked, int clients) {
        // The seed depends on the client's number alone: clients differ from each other, and each
        // draws the same sequence in every run.
        std::mt19937_64 random(static_cast<std::uint64_t>(id) * 7919 + 1);
        std::vector<Link> links(servers.Count());
        const httplib::Headers headers{{leaderboard_server::kSecretHeader, kSecret}};
        // A writer that tracks its writes owns the entries i with i % clients == id.
        const std::uint64_t owned = std::max<std::uint64_t>(1, entries / static_cast<std::uint64_t>(clients));
        // Paced clients keep to a timetable (each its own offset); a request's time counts from
        // when it was due, so a server that falls behind is not excused by the clients waiting.
        const auto begin = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                              rate > 0 ? static_cast<double>(random() % 1000) / 1000.0 / rate : 0));
        for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            Clock::time_point due = Clock::now();
            if (rate > 0) {
                // Counted from begin and not from the last answer: at rate 0.5 request n is due 2n
                // seconds after begin. A client that is late finds its due time already past, does
                // not sleep, and so catches up with the timetable.
                due = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / rate));
                std::this_thread::sleep_until(due);
                // The phase may have ended during the sleep; a request sent now would fall outside
                // it.
                if (stop.load()) break;
            }
            const bool read = kind == 0 || (kind == 2 && random() % 2 == 0);
            std::string path, body;
            if (read) {
                path = "/users/ranking.json?player=" + Key(random() % entries);
            } else {
                std::string key;
                if (kind == 2 && random() % 10 == 0)
                    key = Key(nextNew++);
                else if (acked)
                    key = Key((random() % owned) * static_cast<std::uint64_t>(clients) + static_cast<std::uint64_t>(id));
                else
                    key = Key(random() % entries);
                // The same range as the scores of Fill, so rewrites keep the spread of the board
                // as it is.
                const long long score = static_cast<long long>(random() % 1000000);
                path = "/users/" + key + ".json";
                body = Body(key, score, "load" + std::to_string(id));
            }
            for (int attempt = 0;; ++attempt) {
                // The client's number spreads the first attempts over the servers, and each
                // further attempt moves to the next one. With 2 servers, client 3 begins at server
                // 1 and then tries server 0.
                const size_t server = (static_cast<size_t>(id) + static_cast<size_t>(attempt)) % links.size();
                const int port = servers.Port(server);
                // A server known to be down costs no request and no error, just a short pause
                // before the next one is tried.
                if (port < 0) {
                    if (stop.load()) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // In a paced phase the first attempt is timed from when it was due. A later
                // attempt is timed from its own start, so the time of a repeated write is that of
                // the attempt that was answered.
                const auto t0 = rate > 0 && attempt == 0 ? due : Clock::now();
                httplib::Client& c = links[server].To(port);
                auto r = read ? c.Get(path.c_str()) : c.Put(path.c_str(), headers, body, "application/json");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                Stats& s = read ? reads : writes;
                if (r && r->status == 200) {
                    s.ms.push_back(ms);
                    s.largest = std::max(s.largest, r->body.size());
                    if (!read && acked) {
                        // "/users/" is 7 characters and a key 36, so this cuts the key out of the
                        // path. A later answer for the same key replaces the earlier score, which
                        // leaves the one that the record should hold.
                        acked->score[path.substr(7, 36)] = json::parse(body)["score"].get<long long>();
                        acked->unsure.erase(path.substr(7, 36));
                    }
                    break;
                }
                // Counted for each failed attempt, so one write that is sent again several times
                // can add several errors.
                ++s.errors;
                // The connection is dropped, since its state after a failure is unknown; To opens
                // a new one when this server's turn comes again.
                links[server].client.reset();
                if (read || !retryWrites) break;
                if (stop.load()) {
                    // The server may have stored the write and died before answering, so neither
                    // score would prove anything. The checks leave such a key out.
                    if (acked) acked->unsure.insert(path.substr(7, 36));
                    break;
                }
            }
        }
    }

    struct Result {
        Stats reads, writes;
        // Measured until the last client has ended, so that requests finished after the stop are
        // divided by the time they really took.
        double seconds = 0;
        std::vector<Acked> acked;
    };

    Result Run(int clients, int kind, double seconds, bool track, const std::function<void(double)>& during = {}) {
        // Reset before the threads start: the phase before left it set, and the clients would end
        // at once.
        stop = false;
        Result result;
        // Sized before the threads start, because each holds references to its own elements and
        // growth would move them. As no two threads share an element, no lock is needed.
        std::vector<Stats> reads(static_cast<size_t>(clients)), writes(static_cast<size_t>(clients));
        result.acked.resize(track ? static_cast<size_t>(clients) : 0);
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                Client(i, kind, reads[static_cast<size_t>(i)], writes[static_cast<size_t>(i)],
                       track ? &result.acked[static_cast<size_t>(i)] : nullptr, clients);
            });
        // The callback runs on this thread in place of the sleep, so it has to fill the phase's
        // time itself; the phase ends when it returns.
        if (during) during(seconds);
        else std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (auto& t : threads) t.join();
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Merged after the joins, when no client writes its figures any more.
        for (int i = 0; i < clients; ++i) {
            result.reads.Add(reads[static_cast<size_t>(i)]);
            result.writes.Add(writes[static_cast<size_t>(i)]);
        }
        return result;
    }
};

// The machine's load (1, 5 and 15 minutes), as /proc/loadavg says.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The answer times the servers measured themselves for `route` between two looks, added over
// the servers: their buckets' differences (a server started again in between counts from
// zero), the percentiles as the upper bounds of the buckets they fall in.
json AtServers(const std::vector<Servers::Look>& before, const std::vector<Servers::Look>& after, const char* route) {
    // Answers by the upper bound of their bucket in milliseconds. The map keeps the bounds in
    // rising order, which the walk for the percentiles needs.
    std::map<double, long long> counts;
    for (size_t i = 0; i < after.size(); ++i) {
        auto add = [&](const json& m, long long sign) {
            if (!m.is_object() || !m["routes"].contains(route)) return;
            for (const auto& b : m["routes"][route]["buckets"]) counts[b[0].get<double>()] += sign * b[1].get<long long>();
        };
        add(after[i].metrics, 1);
        // A server that is the same process in both looks has its earlier counts taken off: 1,000
        // in a bucket after the phase and 700 before it leave 300.
        if (i < before.size() && before[i].pid == after[i].pid) add(before[i].metrics, -1);
    }
    long long total = 0;
    for (auto& [upper, n] : counts) total += n;
    auto at = [&](double q) {
        // Adds up the buckets until the share q is reached. With 50 answers up to 1 ms, 40 up to 2
        // ms and 10 up to 5 ms, p50 is 1, p90 is 2 and p99 is 5. The test for more than 0 passes
        // over empty buckets at the front; without any answers the result is 0.
        long long seen = 0;
        for (auto& [upper, n] : counts)
            if ((seen += n) > 0 && static_cast<double>(seen) >= q * static_cast<double>(total)) return upper;
        return 0.0;
    };
    json out{{"requests", total}, {"p50_ms", at(0.5)}, {"p90_ms", at(0.9)}, {"p99_ms", at(0.99)}, {"max_ms", at(1.0)}};
    // The writers' batches in between: how large, and how long committing and settling took.
    double batches = 0, writes = 0, commit = 0, settle = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        auto add = [&](const json& m, double sign) {
            if (!m.is_object() || !m["write_batches"].is_object()) return;
            const json& b = m["write_batches"];
            batches += sign * b["batches"].get<double>();
            writes += sign * b["writes"].get<double>();
            commit += sign * b["commit_seconds"].get<double>();
            settle += sign * b["settle_seconds"].get<double>();
        };
        add(after[i].metrics, 1);
        if (i < before.size() && before[i].pid == after[i].pid) add(before[i].metrics, -1);
    }
    // Only for writes, and only when there was a batch, as the averages divide by their number. 40
    // batches with 1,000 writes and 0.2 s of committing give 25 writes and 5 ms each.
    if (std::string(route) == "write" && batches > 0)
        out["batches"] = {{"count", batches}, {"writes_each", writes / batches}, {"commit_ms_each", 1000 * commit / batches},
                          {"settle_ms_each", 1000 * settle / batches}};
    return out;
}

json Report(const std::string& phase, const std::string& what, Stats& s, double seconds, Servers& servers,
            const json& atServers = json()) {
    json j{{"phase", phase},
           {"what", what},
           {"requests", s.ms.size()},
           {"per_second", static_cast<double>(s.ms.size()) / seconds},
           {"p50_ms", s.At(0.50)},
           {"p90_ms", s.At(0.90)},
           {"p99_ms", s.At(0.99)},
           {"max_ms", s.At(1.0)},
           {"errors", s.errors},
           {"largest_body", s.largest},
           {"memory", servers.Memory()}};
    std::printf("%-9s %-9s %9zu requests %9.0f/s  p50 %7.2f  p90 %7.2f  p99 %7.2f  max %8.2f ms  errors %ld  largest %zu B\n",
                phase.c_str(), what.c_str(), s.ms.size(), j["per_second"].get<double>(), s.At(0.5), s.At(0.9), s.At(0.99),
                s.At(1.0), s.errors, s.largest);
    // Left out when the caller passes no servers' figures, as the kills phase does: what a killed
    // server had counted is gone with it.
    if (atServers.is_object()) {
        j["at_servers"] = atServers;
        std::printf("          at the servers %9lld answers            p50 %7.2f  p90 %7.2f  p99 %7.2f  max %8.2f ms\n",
                    atServers["requests"].get<long long>(), atServers["p50_ms"].get<double>(),
                    atServers["p90_ms"].get<double>(), atServers["p99_ms"].get<double>(),
                    atServers["max_ms"].get<double>());
        if (atServers.contains("batches")) {
            const json& b = atServers["batches"];
            std::printf("          in %.0f batches of %.1f writes, each %.2f ms committing and %.2f ms settling\n",
                        b["count"].get<double>(), b["writes_each"].get<double>(), b["commit_ms_each"].get<double>(),
                        b["settle_ms_each"].get<double>());
        }
    }
    std::printf("          load average %s\n", LoadAverage().c_str());
    j["load_average"] = LoadAverage();
    return j;
}

}  // namespace

// Prepares the board, starts the servers, waits for the ranking if Redis is used, runs the chosen
// phases and then the checks and the panel. The order matters: the ready mark is removed before
// the servers start, and the comparison of the whole ranking comes after the traffic has ended.
// The exit code is 0 only if the checks that ran all passed.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
    std::string postgres, redis, exe = "build/battle-leaderboard", jsonOut;
    std::uint64_t entries = 1000000;
    int serverCount = 2, clients = 200, kills = 3, threads = 128;
    double seconds = 10;
    bool keep = false, full = false, quiet = false;
    double pacedReads = 0, pacedWrites = 0;
    std::string phases = "listings,writes,paced,mixed,kills";
    CLI::App app{"Load test of the leaderboard servers over PostgreSQL (and Redis)", "leaderboard_load"};
    app.add_option("--postgres", postgres, "libpq URI of the database")->required();
    app.add_option("--redis", redis, "HOST:PORT of Redis; without it places are counted in PostgreSQL");
    app.add_option("--server", exe, "the server executable");
    app.add_option("--entries", entries, "entries on the board");
    app.add_option("--servers", serverCount, "server processes");
    app.add_option("--clients", clients, "concurrent clients of each phase");
    app.add_option("--seconds", seconds, "length of each phase");
    app.add_option("--kills", kills, "servers killed and started again during the kills phase");
    int connections = 0;
    app.add_option("--threads", threads, "each server's threads");
    app.add_option("--database-connections", connections, "each server's PostgreSQL connections for reads");
    int writers = 0;
    app.add_option("--database-writers", writers, "each server's batches of writes committed at once");
    app.add_flag("--keep", keep, "keep the board when it already has that many entries");
    app.add_flag("--full-listing", full, "also time the whole listing");
    app.add_option("--paced-reads", pacedReads, "also a phase of listings at this many a second in all, spread over the clients");
    app.add_option("--paced-writes", pacedWrites, "also a phase of rewrites at this many a second in all");
    app.add_option("--phases", phases, "the phases to run, of listings,writes,paced,mixed,kills (checks follow kills)");
    app.add_flag("--quiet", quiet, "only the kills phase and its checks (the test script's run)");
    app.add_option("--json", jsonOut, "also write the figures to this file");
    CLI11_PARSE(app, argc, argv);

    // Stays null without --redis, and the checks of the ranking in Redis are then passed over.
    std::unique_ptr<Redis> r;
    if (!redis.empty()) r = std::make_unique<Redis>(redis);
    {
        Pg pg(postgres);
        // Before the count, so that the table exists on a fresh database as well.
        leaderboard_server::OpenPostgresStore(postgres);
        // Decides whether the board can stay. With --keep and 1,000,000 entries asked for, any
        // count from 1,000,000 to 1,100,000 is kept. If Redis then holds another number of
        // members, its ready mark is removed and the wait below lasts until the ranking is marked
        // ready again.
        const auto count = std::stoull(pg.Rows("SELECT count(*) FROM users")[0][0]);
        // A kept board grows by the new players of earlier runs.
        if (!keep || count < entries || count > entries + entries / 10) Fill(postgres, entries, r.get());
        else if (r && r->Text({"ZCARD", "battle-board:rank"}) != std::to_string(count)) r->Text({"DEL", "battle-board:ready"});
    }
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char dir[] = "/tmp/leaderboard-load-XXXXXX";
    if (!mkdtemp(dir)) Fail("no temporary folder");
    Servers servers;
    servers.exe = exe;
    servers.postgres = postgres;
    servers.redis = redis;
    servers.logDir = dir;
    servers.threads = threads;
    servers.connections = connections;
    servers.writers = writers;
    for (int i = 0; i < serverCount; ++i) servers.Start(static_cast<size_t>(i));
    if (r) {
        const auto start = Clock::now();
        // Measuring starts only with the ranking in place; otherwise the first phases would time
        // its building as well.
        while (!r->Ready()) {
            if (Clock::now() - start > std::chrono::minutes(20)) Fail("the ranking was not built");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::printf("ranking ready in Redis after %.1f s (%s entries, Redis %s)\n",
                    std::chrono::duration<double>(Clock::now() - start).count(),
                    r->Text({"ZCARD", "battle-board:rank"}).c_str(), [&] {
                        const std::string info = r->Text({"INFO", "memory"});
                        // The label is 18 characters long, and the value reaches to the end of its
                        // line.
                        const size_t at = info.find("used_memory_human:");
                        return info.substr(at + 18, info.find_first_of("\r\n", at) - at - 18);
                    }().c_str());
    }
    std::printf("servers: %d on %s, %s; %d clients a phase, %.0f s each; memory: %s\n", serverCount,
                r ? "PostgreSQL + Redis" : "PostgreSQL", (std::to_string(entries) + " entries").c_str(), clients, seconds,
                servers.Memory().c_str());
    json figures = json::array();
    Traffic traffic(servers, entries);

    if (full) {
        Stats s;
        httplib::Client c("127.0.0.1", servers.Port(0));
        // Ten minutes, since one answer carries the whole board.
        c.set_read_timeout(600, 0);
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            // %22 is the encoded quotation mark: the value of orderBy is "score" with its quotes.
            auto a = c.Get("/users.json?orderBy=%22score%22");
            if (!a || a->status != 200) {
                ++s.errors;
                continue;
            }
            s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            s.largest = std::max(s.largest, a->body.size());
        }
        figures.push_back(Report("full", "listing", s, 1, servers));
        std::printf("          memory: %s\n", servers.Memory().c_str());
    }
    // The commas around both the list and the name make whole names match, at the ends of the list
    // too. The lambda refers to phases itself, so the change for --quiet on the next line takes
    // effect.
    auto phase = [&](const char* name) { return ("," + phases + ",").find("," + std::string(name) + ",") != std::string::npos; };
    if (quiet) phases = "kills";
    if (phase("listings")) {
        // The servers count from their start, so a look before the phase is needed to take off
        // what earlier phases did.
        const auto before = servers.LookAll();
        auto a = traffic.Run(clients, 0, seconds, false);
        figures.push_back(Report("listings", "listing", a.reads, a.seconds, servers,
                                 AtServers(before, servers.LookAll(), "ranking")));
        std::printf("          memory: %s\n", servers.Memory().c_str());
    }
    if (phase("writes")) {
        const auto before = servers.LookAll();
        auto b = traffic.Run(clients, 1, seconds, false);
        figures.push_back(Report("writes", "write", b.writes, b.seconds, servers, AtServers(before, servers.LookAll(), "write")));
        std::printf("          memory: %s\n", servers.Memory().c_str());
    }
    if (phase("paced")) {
        if (pacedReads > 0) {
            // The rate asked for is that of all clients together: 1,000 a second over 200 clients
            // is 5 a second for each.
            traffic.rate = pacedReads / clients;
            const auto before = servers.LookAll();
            auto p = traffic.Run(clients, 0, seconds, false);
            figures.push_back(Report("paced", "listing", p.reads, p.seconds, servers,
                                     AtServers(before, servers.LookAll(), "ranking")));
        }
        if (pacedWrites > 0) {
            traffic.rate = pacedWrites / clients;
            const auto before = servers.LookAll();
            auto p = traffic.Run(clients, 1, seconds, false);
            figures.push_back(Report("paced", "write", p.writes, p.seconds, servers,
                                     AtServers(before, servers.LookAll(), "write")));
        }
        // Back to unpaced, or the mixed and kills phases would keep this timetable.
        traffic.rate = 0;
    }
    if (phase("mixed")) {
        const auto before = servers.LookAll();
        auto m = traffic.Run(clients, 2, seconds, false);
        // A single look serves both reports, so listings and writes are taken over the same span.
        const auto after = servers.LookAll();
        figures.push_back(Report("mixed", "listing", m.reads, m.seconds, servers, AtServers(before, after, "ranking")));
        figures.push_back(Report("mixed", "write", m.writes, m.seconds, servers, AtServers(before, after, "write")));
        std::printf("          memory: %s\n", servers.Memory().c_str());
    }
    // Gathers the outcome of all checks and decides the last line and the exit code.
    bool ok = true;
    // The entries written during the kills phase. The sampled listings draw half their players
    // from here; it stays empty when that phase is not run.
    std::vector<std::string> keys;
    Pg pg(postgres);
    if (phase("kills")) {
        // Servers killed under load; every write is sent until one server answers it.
        traffic.retryWrites = true;
        // The kills are spread evenly: 10 s and 3 kills give pauses of 2.5 s, and with 2 servers
        // the order is 0, 1, 0. Each server listens again before the next is killed, so with two
        // or more there is one up throughout. The restarts come on top of the pauses, so the phase
        // lasts longer than s.
        auto k = traffic.Run(clients, 2, seconds, true, [&](double s) {
            for (int i = 0; i < kills; ++i) {
                std::this_thread::sleep_for(std::chrono::duration<double>(s / (kills + 1)));
                const size_t which = static_cast<size_t>(i) % servers.Count();
                servers.Kill(which);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                servers.Start(which);
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(s / (kills + 1)));
        });
        figures.push_back(Report("kills", "listing", k.reads, k.seconds, servers));
        figures.push_back(Report("kills", "write", k.writes, k.seconds, servers));
        for (const auto& look : servers.LookAll())
            if (look.metrics.is_object())
                std::printf("          a server's ranking lag after the kills: %s\n", look.metrics["ranking_lag"].dump().c_str());

        // The checks: marks settled, then every answered write in the record and in the ranking.
        for (int i = 0; i < 200 && pg.Rows("SELECT count(*) FROM rank_pending")[0][0] != "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        long written = 0, wrongRecord = 0, wrongRanking = 0;
        // The writers' keys do not overlap, neither the owned ones nor the new players, so the
        // order of merging cannot change a score.
        std::map<std::string, long long> all;
        for (auto& a : k.acked)
            for (auto& [key, score] : a.score)
                if (!a.unsure.count(key)) all[key] = score;
        for (auto& [key, score] : all) keys.push_back(key);
        for (size_t i = 0; i < keys.size(); i += 1000) {
            // A PostgreSQL array literal of up to 1,000 keys, so 2,500 keys take three queries.
            // The keys consist of hex digits and hyphens and need no quotes.
            std::string list = "{";
            for (size_t j = i; j < std::min(keys.size(), i + 1000); ++j) list += (j > i ? "," : "") + keys[j];
            list += "}";
            for (auto& row : pg.Rows("SELECT guid, score FROM users WHERE guid = ANY($1::text[])", {list})) {
                // guid is the primary key, so each key found gives one row. Keys without a row
                // show up as the difference, counted as missing below.
                ++written;
                if (std::stoll(row[1]) != all[row[0]]) ++wrongRecord;
                // Compared as text with the score in the record, not with the answered one, so
                // this finds a ranking that disagrees with the record. A member absent from Redis
                // gives "" and counts as wrong.
                if (r && r->Text({"ZSCORE", "battle-board:rank", row[0]}) != row[1]) ++wrongRanking;
            }
        }
        const long missing = static_cast<long>(keys.size()) - written;
        std::printf("checks: %ld entries written under kills; %ld missing from the record, %ld with another score there, "
                    "%ld with another score in the ranking\n",
                    static_cast<long>(keys.size()), missing, wrongRecord, wrongRanking);
        ok = missing == 0 && wrongRecord == 0 && wrongRanking == 0;

        // The whole ranking in the record's order, in slices: never all of it in memory.
        if (r) {
            const auto t0 = Clock::now();
            // The cursor lives only inside a transaction, and all its slices come from one
            // snapshot of the table.
            pg.Exec("BEGIN");
            pg.Exec("DECLARE walk NO SCROLL CURSOR FOR SELECT guid FROM users ORDER BY score DESC, guid COLLATE \"C\" DESC");
            long long at = 0, differ = 0;
            for (;;) {
                auto rows = pg.Rows("FETCH 100000 FROM walk");
                if (rows.empty()) break;
                // ZREVRANGE includes both ends, hence the - 1: the second slice of 100,000 asks
                // for 100000 to 199999. It runs from the highest score down, with equal scores in
                // falling byte order, just as the cursor does.
                redisReply* z = r->Command({"ZREVRANGE", "battle-board:rank", std::to_string(at),
                                            std::to_string(at + static_cast<long long>(rows.size()) - 1)});
                for (size_t i = 0; i < rows.size(); ++i)
                    if (i >= z->elements || std::string(z->element[i]->str, z->element[i]->len) != rows[i][0]) ++differ;
                freeReplyObject(z);
                at += static_cast<long long>(rows.size());
            }
            pg.Exec("COMMIT");
            // The walk covers as many places as the record has rows, so surplus members at the end
            // of the ranking would go unseen without this count.
            const std::string size = r->Text({"ZCARD", "battle-board:rank"});
            std::printf("checks: the ranking against the record's order: %lld entries, %lld out of place, Redis holds %s "
                        "(%.1f s)\n",
                        at, differ, size.c_str(), std::chrono::duration<double>(Clock::now() - t0).count());
            ok = ok && differ == 0 && size == std::to_string(at);
        }
    }
    // Sampled listings against places counted in the record.
    {
        std::mt19937_64 random(99);
        httplib::Client c("127.0.0.1", servers.Port(0));
        // Fewer samples on a large board, because PostgreSQL counts the entries ahead anew for
        // each one.
        int differ = 0, samples = quiet ? 20 : entries > 2000000 ? 10 : 50;  // each counted in the record
        for (int i = 0; i < samples; ++i) {
            // Odd samples take a random entry of the filled board, even ones an entry written
            // under the kills, or the first entry if there are none.
            const std::string key = i % 2 ? Key(random() % entries) : keys.empty() ? Key(0) : keys[random() % keys.size()];
            auto a = c.Get(("/users/ranking.json?player=" + key).c_str());
            // The place is the number of entries with a higher score, plus those with the same
            // score and a greater guid, plus 1. With one higher score and one tied entry of
            // greater guid it is 1 + 1 + 1 = 3.
            const auto own = pg.Rows(
                "SELECT score, (SELECT count(*) FROM users a WHERE a.score > u.score) + (SELECT count(*) FROM users a "
                "WHERE a.score = u.score AND a.guid COLLATE \"C\" > u.guid COLLATE \"C\") + 1 FROM users u WHERE guid = $1",
                {key});
            const auto top = pg.Rows("SELECT guid FROM users ORDER BY score DESC, guid COLLATE \"C\" DESC LIMIT 5");
            if (!a || a->status != 200 || own.empty()) {
                ++differ;
                continue;
            }
            const json j = json::parse(a->body);
            bool same = j["player"]["position"].get<long long>() == std::stoll(own[0][1]) &&
                        j["player"]["score"].get<long long>() == std::stoll(own[0][0]) && j["top"].size() == top.size();
            // Stops at the first difference; one wrong place among the top five is enough to count
            // the listing as different.
            for (size_t t = 0; same && t < top.size(); ++t) same = j["top"][t]["guid"] == top[t][0];
            differ += same ? 0 : 1;
        }
        std::printf("checks: %d sampled listings against places counted in the record: %d differ\n", samples, differ);
        ok = ok && differ == 0;
    }

    // The game's client opening the cups panel.
    {
        char folder[] = "/tmp/leaderboard-load-panel-XXXXXX";
        if (!mkdtemp(folder)) Fail("no temporary folder");
        auto db = platform::db::Database::Open({"http://127.0.0.1:" + std::to_string(servers.Port(0)), folder});
        auto users = db->RootReference().Child("users").OrderByChild("score");
        Stats s;
        std::mt19937_64 random(5);
        // Each opening waits for the one before, so these times show the client's whole path
        // without other load from this test.
        for (int i = 0; i < 50; ++i) {
            const auto t0 = Clock::now();
            auto task = users.GetRankingAsync(5, Key(random() % entries));
            while (!task.IsCompleted()) std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (task.IsFaulted()) ++s.errors;
            else s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        figures.push_back(Report("panel", "opening", s, 1, servers));
        std::filesystem::remove_all(folder);
    }
    std::printf("memory at the end: %s\n", servers.Memory().c_str());
    // The servers end before their log folder is removed, as their error output goes to files in
    // it.
    servers.StopAll();
    std::filesystem::remove_all(dir);
    if (!jsonOut.empty()) std::ofstream(jsonOut) << figures.dump(2) << "\n";
    std::printf("%s\n", ok ? "load test: every check passed" : "load test: FAILED, see the checks above");
    return ok ? 0 : 1;
}
