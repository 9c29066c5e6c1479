// How the web folder answers a file: the precompressed copy the browser takes, a strong
// validator that answers "not modified" when the browser's copy is still good, and caching for
// good only for names that carry their content's hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "leaderboard_server/web_folder.h"

namespace {

using leaderboard_server::WebFolder;

// Calls WebFolder::Answer directly, with no server or socket in between. The fixture writes the
// same small folder afresh for each test, and every variant of a page holds different bytes, so
// the body read back shows which file was chosen. Each test builds its own WebFolder and passes a
// path, the encodings accepted and the validators the browser holds. Writing a file again replaces
// its content, which the validator test uses to change a page under a live WebFolder.
void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class WebAnswers : public ::testing::Test {
protected:
    WebAnswers() : dir(std::filesystem::temp_directory_path() / ("web-answers-" + std::to_string(::getpid()))) {
        // The name depends on the process id alone, so tests of one process reuse the path in
        // turn, and a crashed run may have left files there. A stray index.html.br, for instance,
        // would change which encoding is chosen.
        std::filesystem::remove_all(dir);
        WriteFile(dir / "index.html", "<html>page</html>");
        WriteFile(dir / "index.html.gz", "GZ-PAGE");
        WriteFile(dir / "battle.0123456789abcdef.wasm", "WASM");
        // The siblings hold plain markers, not real compressed data, so they must come back byte
        // for byte and undecoded.
        WriteFile(dir / "battle.0123456789abcdef.wasm.br", "BR");
        WriteFile(dir / "battle.0123456789abcdef.wasm.gz", "GZ");
        WriteFile(dir / "icon.png", "PNG");
    }
    ~WebAnswers() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(WebAnswers, TheEncodingFollowsAcceptEncodingAndTheTypeStaysTheFiles) {
    const WebFolder web(dir.string());
    struct Case {
        const char *path, *accept, *encoding, *body;
    };
    // The order in the header does not decide: br wins although it is named last in the first
    // case. A quality of 0 refuses an encoding, so "br;q=0, gzip;q=0.5" gets the .gz although a
    // .br exists.
    const Case cases[] = {
        {"/battle.0123456789abcdef.wasm", "gzip, deflate, br", "br", "BR"},
        {"/battle.0123456789abcdef.wasm", "gzip", "gzip", "GZ"},
        {"/battle.0123456789abcdef.wasm", "br;q=0, gzip;q=0.5", "gzip", "GZ"},
        {"/battle.0123456789abcdef.wasm", "identity", nullptr, "WASM"},
        {"/battle.0123456789abcdef.wasm", "", nullptr, "WASM"},
        {"/battle.0123456789abcdef.wasm", "*", "br", "BR"},
        {"/index.html", "br, gzip", "gzip", "GZ-PAGE"},  // no .br beside it
        {"/", "gzip", "gzip", "GZ-PAGE"},                 // the folder's page and its siblings
        {"/icon.png", "br, gzip", nullptr, "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with \"" + c.accept + "\"");
        auto a = web.Answer(c.path, c.accept, "");
        ASSERT_TRUE(a);
        // A null encoding means the plain file; it becomes "" on both sides because a std::string
        // must not be built from a null pointer.
        EXPECT_EQ(a->encoding ? std::string(a->encoding) : "", c.encoding ? std::string(c.encoding) : "");
        EXPECT_EQ(a->file.Read(), c.body);
        // For "/" the character at index 1 is the terminating zero, so the expected type is that
        // of /index.html. The type never comes from the .br or .gz name.
        EXPECT_STREQ(a->type, leaderboard_server::ContentTypeOf(c.path[1] ? c.path : "/index.html"));
    }
    EXPECT_FALSE(web.Answer("/missing.js", "br", ""));
}

TEST_F(WebAnswers, AStrongValidatorPerEncodingAnswersNotModified) {
    const WebFolder web(dir.string());
    auto br = web.Answer("/battle.0123456789abcdef.wasm", "br", "");
    auto gz = web.Answer("/battle.0123456789abcdef.wasm", "gzip", "");
    ASSERT_TRUE(br && gz);
    EXPECT_EQ(br->etag.front(), '"');
    EXPECT_EQ(br->etag.back(), '"');
    EXPECT_NE(br->etag, gz->etag);
    EXPECT_FALSE(br->notModified);
    EXPECT_TRUE(web.Answer("/battle.0123456789abcdef.wasm", "br", br->etag)->notModified);
    EXPECT_TRUE(web.Answer("/battle.0123456789abcdef.wasm", "br", "\"x\", " + br->etag)->notModified);
    // If-None-Match compares weakly, so the W/ prefix that a proxy may add does not spoil the
    // match.
    EXPECT_TRUE(web.Answer("/battle.0123456789abcdef.wasm", "br", "W/" + br->etag)->notModified);
    EXPECT_TRUE(web.Answer("/battle.0123456789abcdef.wasm", "br", "*")->notModified);
    EXPECT_FALSE(web.Answer("/battle.0123456789abcdef.wasm", "gzip", br->etag)->notModified);
    // A changed file has another validator.
    const std::string before = web.Answer("/index.html", "", "")->etag;
    // The new text is 23 bytes against 17, so the change shows in the size as well as in the
    // content.
    WriteFile(dir / "index.html", "<html>a new page</html>");
    EXPECT_NE(web.Answer("/index.html", "", "")->etag, before);
    EXPECT_FALSE(web.Answer("/index.html", "", before)->notModified);
}

TEST_F(WebAnswers, OnlyHashedNamesAreKeptForGood) {
    const WebFolder web(dir.string());
    EXPECT_STREQ(web.Answer("/battle.0123456789abcdef.wasm", "", "")->cacheControl, "public, max-age=31536000, immutable");
    EXPECT_STREQ(web.Answer("/index.html", "", "")->cacheControl, "no-cache");
    EXPECT_STREQ(web.Answer("/icon.png", "", "")->cacheControl, "no-cache");
    for (const char* name : {"/a.0123456789abcdef.js", "/x/app.ABCDEF0123456789.js"})
        EXPECT_TRUE(leaderboard_server::IsHashedName(name)) << name;
    // Near misses of the rule: 15 digits, 17 characters, a hash with no name before it, and 16
    // characters of which the last is no hex digit.
    for (const char* name : {"/a.0123456789abcde.js", "/a.0123456789abcdefg.js", "/0123456789abcdef.js",
                             "/a.0123456789abcdez.js", "/index.html"})
        EXPECT_FALSE(leaderboard_server::IsHashedName(name)) << name;
}

}  // namespace
