// The yes/no confirmation panel, the rating panel, sharing and the store links.
#include "ads/store_variant.h"
#include "battle/canvas_ui.h"
#include "effects/panel_fade.h"
#include "platform/scene/engine.h"

// Asks for confirmation before leaving the battle, clearing the units or quitting, and handles the
// rating panel, sharing and store links. One panel serves all three questions: ShowMessagePanel
// remembers the type in messageType, and OnClickMessageYes later reads it to choose the action.
// Answering no only hides the panel, since the next question overwrites the type.
void CanvasUI::ShowMessagePanel(const std::string& message, EMessageType type) {
    messageType = type;
    if (lblMessage) lblMessage->text = message;
    if (!pnlMessage) return;
    // Made transparent before it is activated, so the panel does not appear at the opacity left
    // from its last showing.
    if (auto* fade = pnlMessage->GetComponent<GiftPanelCode>()) fade->SetAlpha(0);
    pnlMessage->SetActive(true);
}

void CanvasUI::OnClickMessageNo() {
    if (pnlMessage) pnlMessage->SetActive(false);
}

void CanvasUI::OnClickMessageYes() {
    if (pnlMessage) pnlMessage->SetActive(false);
    switch (messageType) {
        case EMessageType::BackHome: GoHome(); break;
        case EMessageType::ClearUnits:
            ClearAllCombatUnit();
            ClearCubeWaarrior();
            // With the units gone, the start button is hidden, the gold panel comes back and
            // SetGold runs after the clearing.
            if (btStartBattle) btStartBattle->gameObject()->SetActive(false);
            if (pnlGold) pnlGold->SetActive(true);
            SetGold();
            break;
        case EMessageType::Quit: engine().services().Quit(); break;
    }
}

void CanvasUI::OnClickBackHome() { ShowMessagePanel("Do you want to get out of the battle?", EMessageType::BackHome); }

void CanvasUI::OnClickClearCombatUnit() { ShowMessagePanel("Delete all military units?", EMessageType::ClearUnits); }

void CanvasUI::OnClickRateUsPanel() {
    if (!pnlRateUs) return;
    if (auto* fade = pnlRateUs->GetComponent<PanelAlphaCode>()) fade->SetAlpha(0);
    pnlRateUs->SetActive(true);
}

void CanvasUI::OnClickLater() {
    if (pnlRateUs) pnlRateUs->SetActive(false);
}

void CanvasUI::OnClickRateUsOK() {
    engine().services().OpenURL(kIsAmazon ? std::string(store::kAmazonPage) : store::kDetailsPrefix + packageName);
    if (pnlRateUs) pnlRateUs->SetActive(false);
}

std::string CanvasUI::ShareText() {
    // Labels and addresses alternate, each on its own line of the shared text.
    const std::string lines[] = {"Blog",    store::kBlogPage,
                                 "Android", std::string(store::kDetailsPrefix) + store::kPackageName,
                                 "IOS",     store::kApplePage,
                                 "Amazon",  store::kAmazonPage};
    std::string text;
    for (const std::string& l : lines) {
        // The break goes before every line but the first, so the text has no trailing newline.
        if (!text.empty()) text += '\n';
        text += l;
    }
    return text;
}

void CanvasUI::OnClickShare(platform::Services& services) { services.Share(ShareText()); }

void CanvasUI::OnClickStoreBadge() {
    if (engine().services().OfferInstall()) return;
    engine().services().OpenURL(kIsAmazon ? std::string(store::kAmazonPage) : store::kDetailsPrefix + packageName);
}

void CanvasUI::MoreGames() { engine().services().OpenURL(kIsAmazon ? store::kAmazonMoreGames : store::kDeveloperPage); }
