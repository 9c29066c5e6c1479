// Where the player can tap: every button, grid cell and widget on the screen, as JSON, for the
// checks that the game's targets are big enough and where the scripts say they are.
#include "app/runner.h"
#include "app/button_point.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "platform/media/camera.h"
#include "platform/ui/ui.h"

std::string GameSession::TapTargets(const std::function<platform::Vec2(platform::Vec2)>& map) {
    nlohmann::ordered_json buttons = nlohmann::ordered_json::object();
    std::vector<platform::GameObject*> stack;
    for (auto& r : engine_->scene().roots()) stack.push_back(r.get());
    while (!stack.empty()) {
        platform::GameObject* g = stack.back();
        stack.pop_back();
        for (auto& c : g->children()) stack.push_back(c.get());
        auto* b = g->GetComponent<platform::ui::Button>();
        platform::Vec2 at{};
        if (!b || !g->activeInHierarchy() || !b->IsClickable() || !ButtonPoint(*engine_, g, g->name, at).empty()) continue;
        const platform::Vec2 p = map(at);
        buttons[g->name] = {p.x, p.y};
    }
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (int row = 0; row < grid::kRows; ++row)
        for (int column = 0; column < grid::kColumns; ++column)
            if (std::optional<platform::Vec2> at = CellPoint(row, column)) {
                const platform::Vec2 p = map(*at);
                cells.push_back({row, column, p.x, p.y});
            }
    // Rectangles and outlines for the finger-size check: every touch target's rectangle as
    // [name, left, top, width, height] and every cell's top face as its four corners.
    nlohmann::ordered_json widgets = nlohmann::ordered_json::array();
    for (const platform::ui::TouchTarget& t : platform::ui::TouchTargets(engine_->scene())) {
        const platform::Vec2 a = map({t.rect.min.x, t.rect.max.y}), b = map({t.rect.max.x, t.rect.min.y});
        widgets.push_back({t.object->name, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)});
    }
    nlohmann::ordered_json outlines = nlohmann::ordered_json::array();
    if (platform::Camera* cam = platform::Camera::Main(engine_->scene())) {
        CanvasUI& c = *scene_.canvasUI;
        const platform::Vec3 origin = c.cube1 ? c.cube1->transform().position() : scene_.gridOrigin;
        constexpr float kHalf = 0.7f, kTop = 0.05f;  // the cells' top face, 1.4 on a side
        for (int row = 0; row < grid::kRows; ++row)
            for (int column = 0; column < grid::kColumns; ++column) {
                platform::Vec3 mid = grid::CellCentre(origin, row, column);
                mid.y = kTop;
                nlohmann::ordered_json cell = {row, column};
                bool seen = true;
                for (auto [dx, dz] : {std::pair{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}}) {
                    const platform::Vec3 p = cam->WorldToScreenPoint(mid + platform::Vec3{dx, 0, dz});
                    seen = seen && p.z > 0;
                    const platform::Vec2 q = map({p.x, p.y});
                    cell.push_back(q.x);
                    cell.push_back(q.y);
                }
                if (seen) outlines.push_back(std::move(cell));
            }
    }
    return nlohmann::ordered_json{{"buttons", std::move(buttons)}, {"cells", std::move(cells)},
                                  {"widgets", std::move(widgets)}, {"cellOutlines", std::move(outlines)}}
        .dump();
}
