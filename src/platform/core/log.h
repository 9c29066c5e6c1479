// The run time's log: information and warning lines, with a replaceable sink so that
// tests can capture what the game reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    // Replaces the sink and returns the previous one; an empty sink restores stderr.
    static LogSink SetSink(LogSink sink);
};

// Captures every line logged while it lives (tests).
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<Line>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;

private:
    std::vector<Line> lines_;
    LogSink previous_;
};

}  // namespace platform
