// Outward services of the platform: opening an address in the browser or store, the share
// sheet, and quitting. The engine holds one Services; headless runs use the recording one,
// the desktop backend installs its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Services {
public:
    virtual ~Services() = default;
    // Opens `url` in the browser or store app; only http and https addresses are opened.
    virtual void OpenURL(const std::string& url) = 0;
    // Offers `text` to the platform's share sheet.
    virtual void Share(const std::string& text) = 0;
    // Asks the application to end cleanly once the current frame is over.
    virtual void Quit() = 0;
    // Whether Quit has been asked for; the backend ends the run after the frame.
    virtual bool QuitRequested() const = 0;
    // The last address handed on for opening and the last text offered for sharing (empty
    // when none), as the game's state reports them.
    virtual std::string LastOpened() const { return {}; }
    virtual std::string LastShared() const { return {}; }
    // A short vibration of the device, where it has one (nothing elsewhere).
    virtual void Vibrate(int milliseconds) {}
    // Offers the platform's own way to install the game (a web page's install prompt); false
    // when there is none to offer here.
    virtual bool OfferInstall() { return false; }
};

// Remembers what it was asked (headless runs, tests); opens nothing.
class RecordingServices final : public Services {
public:
    void OpenURL(const std::string& url) override;
    void Share(const std::string& text) override { lastShared = text; }
    void Quit() override { quitRequested = true; }
    bool QuitRequested() const override { return quitRequested; }
    std::string LastOpened() const override { return lastOpened; }
    std::string LastShared() const override { return lastShared; }
    void Vibrate(int milliseconds) override { vibrations.push_back(milliseconds); }

    std::string lastOpened;   // the last address accepted for opening
    std::string lastRefused;  // the last address refused (not http or https)
    std::string lastShared;
    bool quitRequested = false;
    std::vector<int> vibrations;  // every vibration asked for, in milliseconds
};

// Whether `url` starts with "http://" or "https://" (any letter case) and has nothing that a
// browser opener could take for a command-line option or a second argument.
bool IsWebAddress(std::string_view url);

}  // namespace platform
