// The host's event log: one JSON object a line, each with the simulated time in seconds.
//
//   {"t":0.055,"type":"key_event","id":65860,"name":"AUTO_THROTTLE_ARM","value":1}
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

struct LogField {
    std::string_view key;
    std::variant<std::int64_t, double, std::string_view> value;

    LogField(std::string_view k, std::int64_t v) : key(k), value(v) {}
    LogField(std::string_view k, int v) : key(k), value(static_cast<std::int64_t>(v)) {}
    LogField(std::string_view k, std::uint32_t v) : key(k), value(static_cast<std::int64_t>(v)) {}
    LogField(std::string_view k, std::uint64_t v) : key(k), value(static_cast<std::int64_t>(v)) {}
    LogField(std::string_view k, double v) : key(k), value(v) {}
    LogField(std::string_view k, std::string_view v) : key(k), value(v) {}
    LogField(std::string_view k, const char* v) : key(k), value(std::string_view(v ? v : "")) {}
    LogField(std::string_view k, const std::string& v) : key(k), value(std::string_view(v)) {}
};

class EventLog {
public:
    using Clock = std::function<double()>;  // simulated seconds

    explicit EventLog(Clock clock);
    // Lines also go to this stream as they are written (may be null).
    void set_stream(std::ostream* stream) { stream_ = stream; }

    void record(std::string_view type, std::initializer_list<LogField> fields);

    const std::vector<std::string>& lines() const { return lines_; }
    // Lines from this index on (for "since" checks).
    std::size_t size() const { return lines_.size(); }
    void clear() { lines_.clear(); }

    static std::string escape(std::string_view text);
    static std::string number(double value);

private:
    Clock clock_;
    std::ostream* stream_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace sim
