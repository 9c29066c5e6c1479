// The desktop's outward services: addresses go to the desktop's opener (xdg-open) as one
// argument, started directly without a shell, and only for http and https; the share sheet
// copies the text to the clipboard (through a hook the window sets) and tells the player so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/system_services.h"

namespace platform {

class DesktopServices final : public Services {
public:
    ~DesktopServices() override;
    void OpenURL(const std::string& url) override;
    void Share(const std::string& text) override;
    void Quit() override { quit_ = true; }
    bool QuitRequested() const override { return quit_; }
    // Collects the openers that have finished and tells the player about one that failed;
    // the window calls it every frame.
    void Poll() { Reap(); }

    // Set by the window: puts text on the clipboard; shows a short message to the player.
    std::function<void(const std::string&)> copyToClipboard;
    std::function<void(const std::string&)> notify;
    // The program that opens addresses (a setting for tests).
    std::string opener = "xdg-open";

private:
    void Reap();
    bool quit_ = false;
    std::vector<int> children_;  // openers started and not yet collected
};

}  // namespace platform
