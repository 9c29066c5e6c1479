// Purchase bar buttons.
#include "battle/grid.h"

// Shows the price and passes each click of bt on as OnClick.
void ButtonS::Start() {
    if (lblPrize) lblPrize->text = std::to_string(prize);
    if (bt) bt->onClick.Add([this] { OnClick.Invoke(this); });
}
