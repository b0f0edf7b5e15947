#include "sim/event_log.h"

#include <cmath>
#include <cstdio>

namespace sim {

EventLog::EventLog(Clock clock) : clock_(std::move(clock)) {}

std::string EventLog::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

std::string EventLog::number(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

void EventLog::record(std::string_view type, std::initializer_list<LogField> fields) {
    std::string line = "{\"t\":";
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", clock_ ? clock_() : 0.0);
    line += t;
    line += ",\"type\":\"";
    line += escape(type);
    line += '"';
    for (const auto& field : fields) {
        line += ",\"";
        line += escape(field.key);
        line += "\":";
        if (const auto* i = std::get_if<std::int64_t>(&field.value)) {
            line += std::to_string(*i);
        } else if (const auto* d = std::get_if<double>(&field.value)) {
            line += number(*d);
        } else {
            line += '"';
            line += escape(std::get<std::string_view>(field.value));
            line += '"';
        }
    }
    line += '}';
    if (stream_) *stream_ << line << '\n';
    lines_.push_back(std::move(line));
}

}  // namespace sim
