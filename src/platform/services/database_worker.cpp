// The desktop's database connection: one worker thread in front of a synchronous store (SQLite
// in the data folder, or the server over libcurl), so the game's frame never waits on a call.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/scene/backend.h"
#include "platform/services/database_store.h"

namespace platform::db {

namespace {

// Calls posted to any worker and not yet run or dropped.
std::mutex gInFlightMutex;
std::condition_variable gInFlightDone;
long gInFlight = 0;

void CallPosted() {
    std::lock_guard<std::mutex> lock(gInFlightMutex);
    ++gInFlight;
}

void CallEnded() {
    {
        std::lock_guard<std::mutex> lock(gInFlightMutex);
        --gInFlight;
    }
    gInFlightDone.notify_all();
}

std::exception_ptr Closed() { return std::make_exception_ptr(DatabaseException("database closed")); }

class WorkerConnection final : public Connection {
public:
    // Makes the store; a store whose calls can wait long gives them up once `cancelled` holds.
    using Opener = std::function<std::unique_ptr<Store>(const std::atomic<bool>& cancelled)>;
    explicit WorkerConnection(Opener open) {
        worker_ = std::thread([this, open = std::move(open)] { Run(open); });
    }
    // Abandons the call in progress (a quitting game does not wait for the network); calls
    // still queued fail with "database closed".
    ~WorkerConnection() override {
        cancelled_.store(true);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
        for (auto& [job, drop] : jobs_) {
            drop();
            CallEnded();
        }
    }

    void Write(const Path& path, const std::string& json, WriteDone done) override {
        Post([path, json, done](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                store->Write(path, json);
            } catch (...) {
                done(std::current_exception());
                return;
            }
            done(nullptr);
        },
             [done] { done(Closed()); });
    }

    void Read(const Path& path, const std::string& orderBy, ReadDone done) override {
        Post([path, orderBy, done](Store* store, const std::string& why) {
            Value value;
            try {
                if (!store) throw DatabaseException(why);
                value = store->Read(path, orderBy);
            } catch (...) {
                done(Value(), std::current_exception());
                return;
            }
            done(std::move(value), nullptr);
        },
             [done] { done(Value(), Closed()); });
    }

    void Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key,
              RankDone done) override {
        Post([path, orderBy, count, key, done](Store* store, const std::string& why) {
            Ranking ranking;
            try {
                if (!store) throw DatabaseException(why);
                ranking = store->Rank(path, orderBy, count, key);
            } catch (...) {
                done(Ranking(), std::current_exception());
                return;
            }
            done(std::move(ranking), nullptr);
        },
             [done] { done(Ranking(), Closed()); });
    }

    void NewSecret(WriteDone done) override {
        Post([done](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                store->NewSecret();
            } catch (...) {
                done(std::current_exception());
                return;
            }
            done(nullptr);
        },
             [done] { done(Closed()); });
    }

private:
    // Runs `job` on the worker with the store (null if it could not be opened, with `why`).
    using Job = std::function<void(Store* store, const std::string& why)>;
    // Runs when the job is dropped unrun at shutdown.
    using Drop = std::function<void()>;

    void Post(Job job, Drop drop) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_) {
                CallPosted();
                jobs_.emplace_back(std::move(job), std::move(drop));
                drop = nullptr;
            }
        }
        if (drop) drop();
        wake_.notify_one();
    }

    void Run(const Opener& open) {
        std::unique_ptr<Store> store;
        std::string why;
        try {
            store = open(cancelled_);
        } catch (const std::exception& e) {
            why = e.what();
        }
        for (;;) {
            std::pair<Job, Drop> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;  // what is left is dropped by the destructor
                next = std::move(jobs_.front());
                jobs_.pop_front();
            }
            next.first(store.get(), why);
            CallEnded();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Job, Drop>> jobs_;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace

void WaitForCallsInFlight() {
    std::unique_lock<std::mutex> lock(gInFlightMutex);
    gInFlightDone.wait(lock, [] { return gInFlight == 0; });
}

std::shared_ptr<Connection> Connect(const DatabaseOptions& options) {
    platform::SetOutsideWorkWait(&WaitForCallsInFlight);  // a simulated clock waits for the calls
    WorkerConnection::Opener open;
    if (options.url.empty()) {
        std::string file = options.dataFolderPath + kEmbeddedFile;
        open = [file](const std::atomic<bool>&) { return OpenEmbeddedStore(file); };
    } else {
        std::string error;
        std::string secret = LoadOrCreateSecret(options.dataFolderPath, error);
        std::string url = options.url;
        open = [url, secret, error, folderPath = options.dataFolderPath](
                   const std::atomic<bool>& cancelled) -> std::unique_ptr<Store> {
            if (secret.empty()) throw DatabaseException(error);
            return OpenRemoteStore(url, folderPath, secret, cancelled);
        };
    }
    return std::make_shared<WorkerConnection>(std::move(open));
}

}  // namespace platform::db
