// The desktop opener gets the address as one argument, never through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "backends/desktop/desktop_services.h"

namespace {

TEST(DesktopServices, TheOpenerGetsExactlyOneArgumentAndOnlyWebAddresses) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args";
    fs::path script = dir / "fake-opener";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);

    backends::desktop::DesktopServices services;
    services.opener = script.string();
    const std::string tricky = "https://example.com/a?b=1&c=$(touch${IFS}x);d|e";
    services.OpenURL(tricky);
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    EXPECT_EQ(text, "1\n" + tricky + "\n");
    EXPECT_FALSE(fs::exists(dir / "x"));

    fs::remove(out);
    services.OpenURL("file:///etc/passwd");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(out)) << "only http and https addresses are opened";

    std::string copied, told;
    services.copyToClipboard = [&](const std::string& t) { copied = t; };
    services.notify = [&](const std::string& t) { told = t; };
    services.Share("line 1\nline 2");
    EXPECT_EQ(copied, "line 1\nline 2");
    EXPECT_NE(told.find("clipboard"), std::string::npos);
    fs::remove_all(dir);
}

// A button that opens an address must never seem to do nothing: a missing opener, or one that
// finds no browser, is told to the player on screen.
TEST(DesktopServices, AnOpenerThatIsMissingOrFailsIsToldToThePlayer) {
    struct Case {
        const char* opener;
        const char* told;
    };
    for (const Case& c : {Case{"/nonexistent/no-such-opener", "xdg-utils"}, Case{"false", "no web browser"}}) {
        SCOPED_TRACE(c.opener);
        backends::desktop::DesktopServices services;
        services.opener = c.opener;
        std::string told;
        services.notify = [&](const std::string& t) { told = t; };
        services.OpenURL("https://example.com/");
        for (int i = 0; i < 300 && told.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            services.Poll();
        }
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
    backends::desktop::DesktopServices working;
    working.opener = "true";
    std::string told;
    working.notify = [&](const std::string& t) { told = t; };
    working.OpenURL("https://example.com/");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    working.Poll();
    EXPECT_TRUE(told.empty()) << "an opener that worked says nothing: " << told;
}

}  // namespace
