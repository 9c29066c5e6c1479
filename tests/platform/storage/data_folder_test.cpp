// The app's data folder: whole-file replacement that survives a failed write, and keeping a
// damaged file aside under an unused name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>

#include "platform/storage/data_folder.h"
#include "../../save/save_test_support.h"

using save_test::Listing;
using save_test::ReadBytes;
using save_test::TempDir;
using save_test::WriteBytes;

namespace {

class DataFolderTest : public testing::Test {
protected:
    TempDir dir;
    platform::DataFolder folder{dir.Path() + "/data/files"};
    const std::vector<std::uint8_t> oldBytes = std::vector<std::uint8_t>(3000, 'o');
    const std::vector<std::uint8_t> newBytes = std::vector<std::uint8_t>(100, 'n');
};

// Stands in for a full disk: files may not grow past `limit` bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, handler_);
    }

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};

TEST_F(DataFolderTest, CreatesItselfAndReplacesFilesWhole) {
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/data/files"));
    EXPECT_FALSE(folder.Exists("/gmd.dat"));
    ASSERT_TRUE(folder.Write("/gmd.dat", oldBytes));
    ASSERT_TRUE(folder.Write("/gmd.dat", newBytes));
    EXPECT_TRUE(folder.Exists("/gmd.dat"));
    // Shorter than before, and nothing of the old file behind it.
    EXPECT_EQ(folder.Read("/gmd.dat"), newBytes);
    EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"gmd.dat"});
}

TEST_F(DataFolderTest, AWriteThatRunsOutOfSpaceLeavesTheOldFile) {
    ASSERT_TRUE(folder.Write("/gmd.dat", newBytes));
    std::string error;
    {
        FileSizeLimit full(1000);
        EXPECT_FALSE(folder.Write("/gmd.dat", oldBytes, &error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(folder.Read("/gmd.dat"), newBytes);
    EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"gmd.dat"});
}

TEST_F(DataFolderTest, AWriteThatCannotReplaceTheFileLeavesNoTemporaryFile) {
    std::filesystem::create_directories(folder.PathOf("/gmd.dat") + "/inside");
    std::string error;
    EXPECT_FALSE(folder.Write("/gmd.dat", newBytes, &error));
    EXPECT_NE(error.find("cannot move"), std::string::npos) << error;
    EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"gmd.dat"});

    std::filesystem::remove_all(folder.Path());
    EXPECT_FALSE(folder.Write("/gmd.dat", newBytes, &error));
    EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
}

TEST_F(DataFolderTest, MovesAFileAsideUnderAnUnusedName) {
    WriteBytes(folder.PathOf("/gmd.dat"), oldBytes);
    WriteBytes(folder.PathOf("/gmd.dat.damaged-1"), newBytes);
    auto aside = folder.MoveAside("/gmd.dat");
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, folder.PathOf("/gmd.dat.damaged-2"));
    EXPECT_EQ(ReadBytes(*aside), oldBytes);
    EXPECT_EQ(ReadBytes(folder.PathOf("/gmd.dat.damaged-1")), newBytes);
    EXPECT_FALSE(folder.Exists("/gmd.dat"));
    // The name is free again for a new save.
    EXPECT_TRUE(folder.Write("/gmd.dat", newBytes));
}

TEST_F(DataFolderTest, AFileThatCannotBeMovedAsideIsNeverReplaced) {
    WriteBytes(folder.PathOf("/gmd.dat"), oldBytes);
    for (int n = 1; n < 10000; ++n) std::ofstream(folder.PathOf("/gmd.dat.damaged-" + std::to_string(n)));
    std::string error;
    EXPECT_FALSE(folder.MoveAside("/gmd.dat", &error));
    EXPECT_NE(error.find("no unused name"), std::string::npos) << error;
    EXPECT_FALSE(folder.Write("/gmd.dat", newBytes, &error));
    EXPECT_NE(error.find("not replaced"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(folder.PathOf("/gmd.dat")), oldBytes);
    EXPECT_TRUE(folder.Write("/ads.dat", newBytes));
}

// Where files live in memory first (the browser), the flush to lasting storage hangs on this
// hook: it must run once per change, after the new file is in place, and never for a failed write.
TEST_F(DataFolderTest, ThePersistHookRunsAfterEveryChangeThatReachedTheFolder) {
    std::vector<std::optional<std::vector<std::uint8_t>>> seen;  // gmd.dat as each call found it
    platform::DataFolder::SetPersistHook([&] { seen.push_back(folder.Read("/gmd.dat")); });
    struct Unhook {
        ~Unhook() { platform::DataFolder::SetPersistHook(nullptr); }
    } unhook;

    ASSERT_TRUE(folder.Write("/gmd.dat", oldBytes));
    ASSERT_TRUE(folder.Write("/gmd.dat", newBytes));
    {
        FileSizeLimit full(1000);
        EXPECT_FALSE(folder.Write("/gmd.dat", oldBytes));
    }
    ASSERT_TRUE(folder.MoveAside("/gmd.dat"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], oldBytes);
    EXPECT_EQ(seen[1], newBytes);
    EXPECT_FALSE(seen[2]) << "the hook ran before the file was moved aside";
}

}  // namespace
