// Address checks shared by every opener.
#include "platform/core/system_services.h"

#include <cctype>

#include "platform/core/log.h"

namespace platform {

// Judges an address by its text alone; RecordingServices::OpenURL asks it first and keeps the
// address as either opened or refused.
bool IsWebAddress(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // The cast keeps bytes from 0x80 up above the space, so UTF-8 text passes.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;  // no spaces or control characters
    return url.find("://") + 3 < url.size();
}

void RecordingServices::OpenURL(const std::string& url) {
    if (!IsWebAddress(url)) {
        Log::Warning("not opening an address that is not http or https");
        lastRefused = url;
        return;
    }
    lastOpened = url;
}

}  // namespace platform
