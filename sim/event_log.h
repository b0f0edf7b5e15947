// The host's event log: one JSON object a line, each with the simulated time in seconds.
//
//   {"t":0.055,"type":"key_event","id":65860,"name":"AUTO_THROTTLE_ARM","value":1}
//
// Every line streams to the log's stream as it is written. In memory the log keeps only the lines since the
// last mark (at most kKeptLines of them, the oldest going first), so its memory stays flat however long the
// run: the slots are made once and reused, and recording a line allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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
    static constexpr std::size_t kKeptLines = 8192;

    explicit EventLog(Clock clock);
    // Lines also go to this stream as they are written (may be null).
    void set_stream(std::ostream* stream) { stream_ = stream; }

    void record(std::string_view type, std::initializer_list<LogField> fields);
    // Sees every line as it is written, with its type (one at a time; empty for none). A part of the host that
    // needs more of the run than the lines kept in memory (the flight report) keeps its own from here.
    using Tap = std::function<void(std::string_view type, std::string_view line)>;
    void set_tap(Tap tap) { tap_ = std::move(tap); }

    // The lines kept: those since the last mark, oldest first.
    class Lines {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::string;
            using difference_type = std::ptrdiff_t;
            using pointer = const std::string*;
            using reference = const std::string&;
            iterator() = default;
            iterator(const Lines* lines, std::size_t i) : lines_(lines), i_(i) {}
            reference operator*() const { return (*lines_)[i_]; }
            pointer operator->() const { return &(*lines_)[i_]; }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++i_;
                return before;
            }
            bool operator==(const iterator& other) const { return i_ == other.i_; }
            bool operator!=(const iterator& other) const { return i_ != other.i_; }

        private:
            const Lines* lines_ = nullptr;
            std::size_t i_ = 0;
        };
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const std::string& operator[](std::size_t i) const { return slots_[(first_ + i) % slots_.size()]; }
        const std::string& back() const { return (*this)[count_ - 1]; }
        const std::string& front() const { return (*this)[0]; }
        iterator begin() const { return iterator(this, 0); }
        iterator end() const { return iterator(this, count_); }

    private:
        friend class EventLog;
        std::vector<std::string> slots_;
        std::size_t first_ = 0;
        std::size_t count_ = 0;
    };
    const Lines& lines() const { return lines_; }
    // Lines kept now.
    std::size_t size() const { return lines_.count_; }
    // Forgets the lines kept so far; later checks look only at what follows.
    void mark();
    void clear() { mark(); }
    // Lines written since the last mark that are no longer kept, and every line written.
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t total() const { return total_; }

    static std::string escape(std::string_view text);
    static std::string number(double value);
    // The same, appended to a string (no allocation once it has the room).
    static void append_escaped(std::string& out, std::string_view text);
    static void append_number(std::string& out, double value);
    // Seconds with three decimals, as "%.3f" writes them.
    static void append_time(std::string& out, double seconds);

private:
    Clock clock_;
    std::ostream* stream_ = nullptr;
    Tap tap_;
    Lines lines_;
    std::string line_;  // the line being written
    std::uint64_t dropped_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace sim
