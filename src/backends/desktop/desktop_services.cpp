// Opening addresses with the desktop's opener, without a shell; sharing through the clipboard.
#include "backends/desktop/desktop_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/core/log.h"

extern char** environ;

namespace platform {

DesktopServices::~DesktopServices() { Reap(); }

void DesktopServices::Reap() {
    // Openers finish on their own; collect those that have, so none is left as a zombie. One
    // that failed (no browser behind it) is told to the player: the button seemed to do nothing.
    std::vector<int> running;
    for (int pid : children_) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) {
            running.push_back(pid);
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            Log::Warning(opener + " could not open the address (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
            if (notify) notify("The address could not be opened: no web browser was found");
        }
    }
    children_.swap(running);
}

void DesktopServices::OpenURL(const std::string& url) {
    Reap();
    if (!IsWebAddress(url)) {
        Log::Warning("not opening an address that is not http or https");
        return;
    }
    // The address is one argument of the opener: no shell ever sees it.
    std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Log::Warning("could not start " + opener + " to open the address");
        if (notify) notify("The address could not be opened: install xdg-utils to open web addresses");
    } else {
        children_.push_back(pid);
    }
}

void DesktopServices::Share(const std::string& text) {
    if (copyToClipboard) {
        copyToClipboard(text);
        if (notify) notify("Copied to the clipboard: paste it wherever you want to share it");
    } else if (notify) {
        notify("Sharing is not available here");
    }
}

}  // namespace platform
