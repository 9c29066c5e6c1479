// The preview stage's caption.
#include "content/stage_caption.h"

#include <cctype>

void StageCaption::LateUpdate() {
    if (!label) return;
    std::string shown;
    for (size_t i = 0; i < models.size() && i < captions.size(); ++i)
        if (models[i] && models[i]->activeSelf()) {
            shown = captions[i];
            break;
        }
    if (label->text != shown) label->text = shown;
}

std::string StageCaptionText(const char* race, const char* type) {
    // Words of a race's name split at its inner capitals ("WoodElf" reads "WOOD ELF").
    std::string out;
    for (const char* p = race; *p; ++p) {
        if (p != race && std::isupper(static_cast<unsigned char>(*p))) out += ' ';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    out += ' ';
    for (const char* p = type; *p; ++p) out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return out;
}
