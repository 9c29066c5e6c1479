// A tap on the run time's log: keeps every line written while it lives and passes each on to
// the sink that was there before, so that a headless run can report what was logged.
#pragma once

#include <vector>

#include "platform/core/log.h"

namespace platform {

class LogTap {
public:
    LogTap();
    // Puts the previous sink back. Taps must end in the reverse order of their making.
    ~LogTap();
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    // The lines written since the last call (or since the tap was made).
    std::vector<LogCapture::Line> Take();

private:
    std::vector<LogCapture::Line> lines_;
    LogSink previous_;
};

}  // namespace platform
