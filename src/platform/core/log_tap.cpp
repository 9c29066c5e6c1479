// Log tap.
#include "platform/core/log_tap.h"

#include <utility>

namespace platform {

LogTap::LogTap() {
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
        if (previous_) previous_(level, text);
    });
}

LogTap::~LogTap() { Log::SetSink(std::move(previous_)); }

// Leaves lines_ empty, so each line is handed out once; with nothing logged since, the next call
// returns an empty vector.
std::vector<LogCapture::Line> LogTap::Take() { return std::exchange(lines_, {}); }

}  // namespace platform
