// The database client's common part: values, references, queries and their ordering, the
// worker thread, and the default instance. The stores are in database_sqlite.cpp and
// database_remote.cpp.
#include "platform/services/database.h"

#include <sys/stat.h>

#include <algorithm>
#include <iomanip>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "platform/storage/data_folder.h"
#include "platform/services/database_config.h"
#include "platform/services/database_store.h"
#include "platform/runtime/engine.h"

namespace platform::db {

// ---- Values ---------------------------------------------------------------------------------

Value::Value(Map m) : v_(std::make_shared<const Map>(std::move(m))) {}
Value::Value(List l) : v_(std::make_shared<const List>(std::move(l))) {}

const Value::Map* Value::AsMap() const {
    auto* p = std::get_if<std::shared_ptr<const Map>>(&v_);
    return p ? p->get() : nullptr;
}
const Value::List* Value::AsList() const {
    auto* p = std::get_if<std::shared_ptr<const List>>(&v_);
    return p ? p->get() : nullptr;
}

const char* Value::TypeName() const {
    switch (kind()) {
        case Kind::Null: return "Null";
        case Kind::Boolean: return "Boolean";
        case Kind::Int64: return "Int64";
        case Kind::Double: return "Double";
        case Kind::String: return "String";
        case Kind::Map: return "Map";
        case Kind::List: return "List";
    }
    return "Null";
}

namespace {

Value FromJson(const nlohmann::json& j) {
    using T = nlohmann::json::value_t;
    switch (j.type()) {
        case T::boolean: return Value(j.get<bool>());
        case T::number_integer: return Value(j.get<std::int64_t>());
        case T::number_unsigned: {
            auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
            return Value(static_cast<double>(u));
        }
        case T::number_float: return Value(j.get<double>());
        case T::string: return Value(j.get<std::string>());
        case T::object: {
            Value::Map m;
            for (auto it = j.begin(); it != j.end(); ++it) {
                // A null member is kept: it is there, with no value.
                m.emplace(it.key(), FromJson(it.value()));
            }
            return m.empty() ? Value() : Value(std::move(m));
        }
        case T::array: {
            Value::List l;
            for (const auto& e : j) l.push_back(FromJson(e));
            return l.empty() ? Value() : Value(std::move(l));
        }
        default: return Value();
    }
}

}  // namespace

Value ParseJson(std::string_view text) {
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) throw DatabaseException("the value is not JSON");
    return FromJson(j);
}

std::string JoinPath(const Path& path) {
    std::string s;
    for (const auto& p : path) {
        if (!s.empty()) s += '/';
        s += p;
    }
    return s;
}

std::string ExceptionText(const std::exception_ptr& e) {
    if (!e) return "";
    try {
        std::rethrow_exception(e);
    } catch (const DatabaseException& x) {
        return std::string("DatabaseException: ") + x.what();
    } catch (const std::exception& x) {
        return std::string("Exception: ") + x.what();
    } catch (...) {
        return "Exception: unknown failure";
    }
}

// ---- Ordering ---------------------------------------------------------------------------------

namespace {

// Query order of child values: absent, booleans (false first), numbers, texts, then the rest.
int Rank(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Boolean: return 1;
        case Value::Kind::Int64:
        case Value::Kind::Double: return 2;
        case Value::Kind::String: return 3;
        default: return 4;
    }
}

long double Number(const Value& v) {
    if (auto* i = v.AsInt64()) return static_cast<long double>(*i);
    return static_cast<long double>(*v.AsDouble());
}

// Negative, zero or positive as a comes before, with or after b.
int CompareValues(const Value& a, const Value& b) {
    int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1: return static_cast<int>(*a.AsBool()) - static_cast<int>(*b.AsBool());
        case 2: {
            long double x = Number(a), y = Number(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 3: return a.AsString()->compare(*b.AsString()) < 0 ? -1 : *a.AsString() == *b.AsString() ? 0 : 1;
        default: return 0;
    }
}

const Value& Member(const Value& v, const std::string& name) {
    static const Value none;
    if (const auto* m = v.AsMap()) {
        auto it = m->find(name);
        if (it != m->end()) return it->second;
    }
    return none;
}

DataSnapshot MakeSnapshot(const std::string& key, Value value, const std::string& orderBy) {
    std::vector<DataSnapshot> children;
    if (const auto* m = value.AsMap()) {
        for (const auto& [k, v] : *m) children.emplace_back(k, v, std::vector<DataSnapshot>{});
    } else if (const auto* l = value.AsList()) {
        for (size_t i = 0; i < l->size(); ++i)
            if (!(*l)[i].IsNull()) children.emplace_back(std::to_string(i), (*l)[i], std::vector<DataSnapshot>{});
    }
    if (!orderBy.empty()) {
        std::stable_sort(children.begin(), children.end(), [&](const DataSnapshot& a, const DataSnapshot& b) {
            int c = CompareValues(Member(a.GetValue(), orderBy), Member(b.GetValue(), orderBy));
            return c != 0 ? c < 0 : a.Key() < b.Key();
        });
    }
    return DataSnapshot(key, std::move(value), std::move(children));
}

bool ValidSegment(std::string_view s) {
    if (s.empty() || s.size() > 768) return false;
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f || ch == '.' || ch == '#' || ch == '$' || ch == '[' || ch == ']') return false;
    return true;
}

template <class T>
std::shared_ptr<detail::TaskState<T>> Failed(const std::string& why) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->error = std::make_exception_ptr(DatabaseException(why));
    s->MarkCompleted();
    return s;
}

template <class T>
void Drop(const std::shared_ptr<detail::TaskState<T>>& s) {
    s->error = std::make_exception_ptr(DatabaseException("database closed"));
    s->MarkCompleted();
}

ReadTask Read(const std::shared_ptr<Connection>& conn, const Path& path, bool valid, const std::string& orderBy) {
    if (!conn) return ReadTask(Failed<DataSnapshot>("no database"));
    if (!valid) return ReadTask(Failed<DataSnapshot>("invalid path"));
    auto s = std::make_shared<detail::TaskState<DataSnapshot>>();
    conn->Post(
        [s, path, orderBy](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                s->result = MakeSnapshot(path.empty() ? "" : path.back(), store->Read(path, orderBy), orderBy);
            } catch (...) {
                s->error = std::current_exception();
            }
            s->MarkCompleted();
        },
        [s] { Drop(s); });
    return ReadTask(s);
}

}  // namespace

// ---- References -------------------------------------------------------------------------------

DatabaseReference DatabaseReference::Child(std::string_view pathSegment) const {
    db::Path path = path_;
    bool valid = valid_ && !pathSegment.empty();
    size_t start = 0;
    while (valid && start <= pathSegment.size()) {
        size_t slash = pathSegment.find('/', start);
        if (slash == std::string_view::npos) slash = pathSegment.size();
        std::string_view part = pathSegment.substr(start, slash - start);
        if (!ValidSegment(part)) valid = false;
        path.emplace_back(part);
        start = slash + 1;
    }
    return DatabaseReference(conn_, std::move(path), valid);
}

WriteTask DatabaseReference::SetRawJsonValueAsync(std::string json) const {
    if (!conn_) return WriteTask(Failed<Done>("no database"));
    if (!valid_) return WriteTask(Failed<Done>("invalid path"));
    auto s = std::make_shared<detail::TaskState<Done>>();
    conn_->Post(
        [s, path = path_, json = std::move(json)](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                store->Write(path, json);
            } catch (...) {
                s->error = std::current_exception();
            }
            s->MarkCompleted();
        },
        [s] { Drop(s); });
    return WriteTask(s);
}

Query DatabaseReference::OrderByChild(std::string_view child) const {
    return Query(conn_, path_, valid_ && ValidSegment(child), std::string(child));
}

ReadTask DatabaseReference::GetValueAsync() const { return Read(conn_, path_, valid_, ""); }
ReadTask Query::GetValueAsync() const { return Read(conn_, path_, valid_, orderBy_); }

std::string DatabaseReference::Path() const { return JoinPath(path_); }

// ---- The worker ---------------------------------------------------------------------------------

Connection::Connection(Opener open) { worker_ = std::thread([this, open = std::move(open)] { Run(open); }); }

Connection::~Connection() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    for (auto& [job, drop] : jobs_) drop();
}

void Connection::Post(Job job, Drop drop) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            jobs_.emplace_back(std::move(job), std::move(drop));
            drop = nullptr;
        }
    }
    if (drop) drop();
    wake_.notify_one();
}

void Connection::Run(Opener open) {
    std::unique_ptr<Store> store;
    std::string why;
    try {
        store = open();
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
    }
}

// ---- Instances ----------------------------------------------------------------------------------

namespace {

std::mutex gDefaultsMutex;
std::string gDefaultUrl = BATTLE_LEADERBOARD_URL;
std::map<std::string, std::weak_ptr<Connection>> gInstances;  // by address and folder

constexpr const char* kEmbeddedFile = "/leaderboard.db";
constexpr const char* kSecretFile = "/leaderboard.key";

bool IsHexSecret(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The secret that proves this installation wrote its entry: 256 random bits from the OS, kept in
// its own file of the data folder (never in the saved game, never logged or shown). Made when
// the folder has none; empty with `error` set when it cannot be kept.
std::string LoadOrCreateSecret(DataFolder& folder, std::string& error) {
    if (auto bytes = folder.Read(kSecretFile)) {
        std::string s(bytes->begin(), bytes->end());
        if (IsHexSecret(s)) {
            ::chmod(folder.PathOf(kSecretFile).c_str(), 0600);  // kept by an older build as readable by others
            return s;
        }
    }
    std::random_device os;
    std::ostringstream hex;
    for (int i = 0; i < 8; ++i) hex << std::hex << std::setw(8) << std::setfill('0') << static_cast<std::uint32_t>(os());
    std::string s = hex.str();
    std::string why;
    if (!folder.Write(kSecretFile, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, &why)) {
        error = "cannot keep the write secret: " + why;
        return "";
    }
    return s;
}

}  // namespace

void Database::SetDefaultUrl(std::string url) {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    gDefaultUrl = std::move(url);
}

std::string Database::DefaultUrl() {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return gDefaultUrl;
}

static std::shared_ptr<Connection> Connect(const DatabaseOptions& options) {
    Connection::Opener open;
    if (options.url.empty()) {
        std::string file = options.dataFolderPath + kEmbeddedFile;
        open = [file] { return OpenEmbeddedStore(file); };
    } else {
        DataFolder folder(options.dataFolderPath);
        std::string error;
        std::string secret = LoadOrCreateSecret(folder, error);
        std::string url = options.url;
        open = [url, secret, error]() -> std::unique_ptr<Store> {
            if (secret.empty()) throw DatabaseException(error);
            return OpenRemoteStore(url, secret);
        };
    }
    return std::make_shared<Connection>(std::move(open));
}

std::shared_ptr<Database> Database::Open(const DatabaseOptions& options) {
    return std::make_shared<Database>(Connect(options));
}

std::shared_ptr<Database> Database::DefaultInstance(Engine& engine) {
    DatabaseOptions options{DefaultUrl(), engine.dataFolder().Path()};
    const std::string key = options.url + "\n" + options.dataFolderPath;
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    std::shared_ptr<Connection> conn = gInstances[key].lock();
    if (!conn) {
        conn = Connect(options);
        gInstances[key] = conn;
    }
    return std::make_shared<Database>(std::move(conn));
}

DatabaseReference Database::RootReference() const { return DatabaseReference(conn_, {}, true); }

}  // namespace platform::db
