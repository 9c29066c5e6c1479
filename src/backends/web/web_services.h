// The browser's outward services: addresses open in a new tab (http and https only), sharing
// uses the browser's share sheet when it has one and the clipboard otherwise (with the same
// notice as the desktop), and quitting hands over to the page's "thanks for playing" screen.
#pragma once

#include <functional>
#include <string>

#include "platform/core/system_services.h"

namespace web {

class WebServices final : public platform::Services {
public:
    void OpenURL(const std::string& url) override;
    void Share(const std::string& text) override;
    void Quit() override { quit_ = true; }
    bool QuitRequested() const override { return quit_; }
    std::string LastOpened() const override { return lastOpened_; }
    std::string LastShared() const override { return lastShared_; }
    void Vibrate(int milliseconds) override;
    // The page's install prompt, when the browser offered one.
    bool OfferInstall() override;

    // Set by the backend: a short message to the player.
    std::function<void(const std::string&)> notify;

private:
    bool quit_ = false;
    std::string lastOpened_, lastShared_;
};

// The notice shown when the share text went to the clipboard.
inline constexpr const char* kCopiedNotice = "Copied to the clipboard: paste it wherever you want to share it";

}  // namespace web
