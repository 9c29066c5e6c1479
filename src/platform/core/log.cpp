// Log sink: stderr by default.
#include "platform/core/log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

void DefaultSink(LogLevel level, std::string_view message) {
    const char* tag = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
}

LogSink& Sink() {
    static LogSink sink = DefaultSink;
    return sink;
}

// Engines may run on several threads at once: one line at a time reaches the sink, and
// replacing the sink never races with a line being written.
std::recursive_mutex& SinkMutex() {
    static std::recursive_mutex m;
    return m;
}

void Write(LogLevel level, std::string_view message) {
    std::lock_guard<std::recursive_mutex> lock(SinkMutex());
    Sink()(level, message);
}

}  // namespace

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

LogSink Log::SetSink(LogSink sink) {
    std::lock_guard<std::recursive_mutex> lock(SinkMutex());
    LogSink previous = std::move(Sink());
    Sink() = sink ? std::move(sink) : LogSink(DefaultSink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace platform
