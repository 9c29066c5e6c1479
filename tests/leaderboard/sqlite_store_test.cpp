// The server's SQLite store acknowledges a write only once it is on disk: every committed
// write syncs its journal. Seen through a file layer under SQLite that counts the syncs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard_server/secret.h"
#include "leaderboard_server/store.h"

using namespace leaderboard_test;

namespace {

// The default file layer with every file's sync counted: files are opened by the real layer
// in place, then given a copy of their method table whose xSync counts before passing on.
std::atomic<int> gSyncs{0};
sqlite3_vfs* gReal = nullptr;
std::map<const sqlite3_io_methods*, sqlite3_io_methods> gCounted;
std::map<const sqlite3_io_methods*, const sqlite3_io_methods*> gOriginal;

int CountedSync(sqlite3_file* f, int flags) {
    ++gSyncs;
    return gOriginal.at(f->pMethods)->xSync(f, flags);
}

int CountingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    const int rc = gReal->xOpen(gReal, name, f, flags, out);
    if (rc != SQLITE_OK || !f->pMethods) return rc;
    auto [it, fresh] = gCounted.try_emplace(f->pMethods, *f->pMethods);
    if (fresh) {
        it->second.xSync = CountedSync;
        gOriginal[&it->second] = f->pMethods;
    }
    f->pMethods = &it->second;
    return rc;
}

struct CountingVfs {
    CountingVfs() {
        gReal = sqlite3_vfs_find(nullptr);
        vfs = *gReal;
        vfs.zName = "counting-syncs";
        vfs.xOpen = CountingOpen;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~CountingVfs() { sqlite3_vfs_unregister(&vfs); }
    sqlite3_vfs vfs;
};

}  // namespace

TEST(LeaderboardSqliteStore, EveryAcknowledgedWriteIsSyncedToDisk) {
    TempFolder folder;
    CountingVfs counting;
    auto store = leaderboard_server::OpenSqliteStore(folder.str() + "/leaderboard.sqlite");
    const auto owner = leaderboard_server::MakeOwner(std::string(64, 'a'));
    const leaderboard_server::Entry entry{"0f8fad5b-d9cb-469f-a165-70867728950e", "Ann", 1, "Google"};
    ASSERT_TRUE(store->Insert(entry, owner));
    for (int score = 2; score <= 4; ++score) {
        const int before = gSyncs;
        leaderboard_server::Entry next = entry;
        next.score = score;
        ASSERT_TRUE(store->Update(next, owner));
        EXPECT_GT(gSyncs - before, 0) << "the write of score " << score << " was acknowledged before any sync";
    }
    store.reset();
}
