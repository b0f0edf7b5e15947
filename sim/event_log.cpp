#include "sim/event_log.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {
// Room made for each kept line up front, so that writing lines later allocates nothing; a longer line
// grows its slot once.
constexpr std::size_t kLineRoom = 192;
}  // namespace

EventLog::EventLog(Clock clock) : clock_(std::move(clock)) {
    lines_.slots_.resize(kKeptLines);
    for (auto& slot : lines_.slots_) slot.reserve(kLineRoom);
    line_.reserve(4 * kLineRoom);
}

void EventLog::append_escaped(std::string& out, std::string_view text) {
    // Runs of characters that need no escape go in whole.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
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
                }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

void EventLog::append_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.10g", value);
    out.append(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string EventLog::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_escaped(out, text);
    return out;
}

std::string EventLog::number(double value) {
    std::string out;
    append_number(out, value);
    return out;
}

void EventLog::append_time(std::string& out, double seconds) {
    // The host's clock counts whole milliseconds: those are written as digits, exactly as "%.3f" writes
    // them; any other time goes through printf.
    const double ms = seconds * 1000.0;
    const double whole = std::nearbyint(ms);
    if (!std::signbit(seconds) && whole < 1.0e15 && std::fabs(ms - whole) < 1.0e-6 && whole / 1000.0 == seconds) {
        const auto count = static_cast<std::uint64_t>(whole);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, count / 1000).ptr;
        out.append(digits, static_cast<std::size_t>(end - digits));
        const auto frac = static_cast<unsigned>(count % 1000);
        const char decimals[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                                  static_cast<char>('0' + frac % 10)};
        out.append(decimals, 4);
        return;
    }
    char t[32];
    const int n = std::snprintf(t, sizeof t, "%.3f", seconds);
    out.append(t, static_cast<std::size_t>(n > 0 ? n : 0));
}

void EventLog::mark() {
    lines_.first_ = (lines_.first_ + lines_.count_) % lines_.slots_.size();
    lines_.count_ = 0;
    dropped_ = 0;
}

void EventLog::record(std::string_view type, std::initializer_list<LogField> fields) {
    std::string& line = line_;
    line.assign("{\"t\":");
    append_time(line, clock_ ? clock_() : 0.0);
    line += ",\"type\":\"";
    append_escaped(line, type);
    line += '"';
    for (const auto& field : fields) {
        line += ",\"";
        append_escaped(line, field.key);
        line += "\":";
        if (const auto* i = std::get_if<std::int64_t>(&field.value)) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, *i).ptr;
            line.append(digits, static_cast<std::size_t>(end - digits));
        } else if (const auto* d = std::get_if<double>(&field.value)) {
            append_number(line, *d);
        } else {
            line += '"';
            append_escaped(line, std::get<std::string_view>(field.value));
            line += '"';
        }
    }
    line += '}';
    ++total_;
    if (tap_) tap_(type, line);
    if (stream_) {
        line += '\n';
        stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
        line.pop_back();
    }
    // Kept in the next slot; when every slot holds a line since the mark, the oldest goes.
    const std::size_t slots = lines_.slots_.size();
    if (lines_.count_ == slots) {
        lines_.first_ = (lines_.first_ + 1) % slots;
        --lines_.count_;
        ++dropped_;
    }
    lines_.slots_[(lines_.first_ + lines_.count_) % slots].assign(line);
    ++lines_.count_;
}

}  // namespace sim
