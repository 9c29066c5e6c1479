// Greying a button whose action would be refused now.
#include "content/unusable_look.h"

#include "platform/ui/ui.h"

void UnusableLook::LateUpdate() {
    auto* face = GetComponent<platform::ui::Image>();
    if (!face || !refused) return;
    const char* wanted = refused() ? "buttonOff" : "button";
    if (face->sprite != wanted) face->sprite = wanted;
}
