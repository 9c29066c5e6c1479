/*
 * Forwards the game's requests for links, sharing, vibration and installing to the page's
 * battlePage object through small JavaScript bridges. Each bridge does nothing, or yields 0, when
 * the page has not set that object. Share turns its bridge's numeric answer into a notice for the
 * player.
 */
#include "backends/web/web_services.h"

#include <emscripten.h>

#include "platform/core/log.h"

// 1: the share sheet took it; 2: it went to the clipboard; 0: neither is there.
EM_JS(int, web_share, (const char* text), {
    return Module.battlePage ? Module.battlePage.share(UTF8ToString(text)) : 0;
});
EM_JS(void, web_open, (const char* url), {
    if (Module.battlePage) Module.battlePage.open(UTF8ToString(url));
});

EM_JS(void, web_vibrate, (int ms), {
    if (Module.battlePage && Module.battlePage.vibrate) Module.battlePage.vibrate(ms);
});

namespace web {

EM_JS(int, web_offer_install, (), {
    return Module.battlePage && Module.battlePage.install && Module.battlePage.install() ? 1 : 0;
});

void WebServices::Vibrate(int milliseconds) { web_vibrate(milliseconds); }
bool WebServices::OfferInstall() { return web_offer_install() != 0; }

void WebServices::OpenURL(const std::string& url) {
    if (!platform::IsWebAddress(url)) {
        platform::Log::Warning("not opening an address that is not http or https");
        return;
    }
    lastOpened_ = url;
    web_open(url.c_str());
}

void WebServices::Share(const std::string& text) {
    lastShared_ = text;
    const int how = web_share(text.c_str());
    // An answer of 1 gives no notice, as the share sheet is itself visible. The notify test
    // matters because an empty std::function must not be called.
    if (how == 2 && notify) notify(kCopiedNotice);
    if (how == 0 && notify) notify("Sharing is not available here");
}

}  // namespace web
