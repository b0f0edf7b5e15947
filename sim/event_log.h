// The host's event log: one JSON object a line, each with the simulated time in seconds.
//
//   {"t":0.055,"type":"key_event","id":65860,"name":"AUTO_THROTTLE_ARM","value":1}
//
// Every line streams to the log's stream as it is written. In memory the log keeps the lines since the last
// mark: the latest kKeptLines of them ready to read, and besides them, as their parts, as many as
// kHistoryBytes hold (at the default level, what changed over a long flight), the oldest going first. Its
// memory stays flat however long the run: the room is made once and reused, and recording a line allocates
// nothing. With no stream and no tap, a line is held as its parts and written out only if something reads it.
//
// How much the log records is its level: every call the modules make (`all`), or what changed (`changes`,
// the default). The callers ask `level()` before recording what only `all` keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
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
    static constexpr std::size_t kHistoryChunk = 256 * 1024;
    static constexpr std::size_t kHistoryChunks = 64;
    static constexpr std::size_t kHistoryBytes = kHistoryChunk * kHistoryChunks;

    enum class Level {
        Changes,  // key events, panel variable writes that change the value (and the first write of each),
                  // calculator code that writes, calculator reads whose answer changed at their call site,
                  // and every other kind of line
        All,      // besides those, every calculator call and every panel variable write
    };
    // "changes" or "all"; nullopt for another word.
    static std::optional<Level> parse_level(std::string_view word);
    Level level() const { return level_; }
    void set_level(Level level) { level_ = level; }
    bool all() const { return level_ == Level::All; }

    // Which types of line go to the stream: "a,b" only those, "-a,-b" all but those. Lines kept in memory
    // and passed to the tap are not chosen. Returns an error message, empty when the list is good.
    std::string set_stream_types(std::string_view list);

    // One line: its parts as recorded (time, type and fields, copied into a buffer of the slot's own), and
    // the line written out from them when first asked for.
    class Slot {
    public:
        const std::string& text() const;

    private:
        friend class EventLog;
        std::vector<char> parts_;  // sized up front, grown once for a longer line; used_ bytes hold the parts
        std::size_t used_ = 0;
        mutable std::string text_;
        mutable bool written_ = false;
    };

    explicit EventLog(Clock clock);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // Reads the time as this count of milliseconds, in seconds (instead of the clock function).
    void set_clock_ms(const std::uint64_t* milliseconds) { clock_ms_ = milliseconds; }
    // Lines also go to this stream as they are written (may be null).
    void set_stream(std::ostream* stream) { stream_ = stream; }

    void record(std::string_view type, std::initializer_list<LogField> fields);
    // A line of one text field, the commonest kind: the same line as record(type, {{key, text}}), made
    // cheaply. The type and key are named once, as texts the caller keeps as long as the log (literals).
    // With a number key, the line has a number field after the text (as record(type, {{key, text},
    // {number_key, value}}) writes it).
    struct TextLine {
        std::string_view type;
        std::string_view key;
        std::string_view number_key;
        std::size_t type_entry = SIZE_MAX;  // where the type is counted (SIZE_MAX: not kept apart)
    };
    TextLine text_line(std::string_view type, std::string_view key, std::string_view number_key = {});
    void record(const TextLine& line, std::string_view text);
    void record(const TextLine& line, std::string_view text, double value);
    // A key event: the same line as record("key_event", {{"id", id}, {"name", name}, {"value", value}}),
    // made cheaply; the name is a text the caller keeps as long as the log (the key event table's).
    void record_key_event(std::uint32_t id, std::string_view name, std::int32_t value);
    // A text line that is recorded only if another line follows before it is cancelled (then just before
    // that line, at the time it was deferred): calculator code is logged when what it does is. The text
    // must stay where it is until then.
    void defer(const TextLine& line, std::string_view text) {
        deferred_ = &line;
        deferred_text_ = text;
        deferred_time_ = now();
    }
    void cancel_deferred() { deferred_ = nullptr; }
    void release_deferred() {
        if (deferred_ != nullptr) record_deferred();
    }
    // Sees every line as it is written, with its type (one at a time; empty for none). A part of the host that
    // needs more of the run than the lines kept in memory (the flight report) keeps its own from here.
    using Tap = std::function<void(std::string_view type, std::string_view line)>;
    void set_tap(Tap tap) { tap_ = std::move(tap); }

    // The lines kept: those since the last mark, oldest first. A line is written out in full only when it is
    // first read (or at once when a stream or a tap takes it); until then it is held as its parts.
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
        const std::string& operator[](std::size_t i) const { return slots_[(first_ + i) % slots_.size()].text(); }
        const std::string& back() const { return (*this)[count_ - 1]; }
        const std::string& front() const { return (*this)[0]; }
        iterator begin() const { return iterator(this, 0); }
        iterator end() const { return iterator(this, count_); }

    private:
        friend class EventLog;
        std::vector<Slot> slots_;
        std::size_t first_ = 0;
        std::size_t count_ = 0;
    };
    const Lines& lines() const { return lines_; }
    // Whether some line since the last mark holds the text: the lines kept (the latest and the history),
    // and besides them the first kNotablePerType lines of each type since the mark (kept apart, so that a
    // rare event such as a touchdown is found however many frequent lines came after it).
    bool holds(std::string_view text) const;
    static constexpr std::size_t kNotablePerType = 64;
    static constexpr std::size_t kNotableTypes = 64;
    // Lines kept now.
    std::size_t size() const { return lines_.count_; }
    // Forgets the lines kept so far; later checks look only at what follows.
    void mark();
    void clear() { mark(); }
    // Lines written since the last mark that are no longer kept (in the history), and every line written.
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
    Level level_ = Level::Changes;
    const std::uint64_t* clock_ms_ = nullptr;
    double now() const {
        if (clock_ms_ != nullptr) return static_cast<double>(*clock_ms_) / 1000.0;
        return clock_ ? clock_() : 0.0;
    }
    std::ostream* stream_ = nullptr;
    Tap tap_;
    Lines lines_;
    // The first lines of each type since the mark: fixed slots, reused, so keeping them allocates nothing.
    struct TypeCount {
        char name[40] = {};
        std::size_t length = 0;
        std::size_t count = 0;
    };
    std::array<TypeCount, kNotableTypes> type_counts_{};
    std::size_t types_seen_ = 0;
    std::array<std::size_t, 64> type_cache_{};  // by the type text's address: the entry last found for it
    std::vector<Slot> notable_;
    std::size_t notable_count_ = 0;
    void keep_notable(std::size_t entry, const Slot& slot);
    std::size_t type_entry(std::string_view type);  // SIZE_MAX when the type cannot be counted
    // Copies the time, type and fields into the slot's buffer.
    static void store(Slot& slot, double time, std::string_view type, std::initializer_list<LogField> fields);
    static void store_text(Slot& slot, double time, const TextLine& line, std::string_view text, const double* value);
    void record_text(const TextLine& line, std::string_view text, const double* value);
    void record_text_at(double time, const TextLine& line, std::string_view text, const double* value);
    Slot& next_slot();
    void pass_on(std::string_view type, std::size_t entry, const Slot& slot);
    void put_stream(std::string_view text);
    // Writes the line out of a slot's parts.
    static void write_line(std::string& out, const Slot& slot);
    static void write_line(std::string& out, const char* parts);
    std::string line_;  // the line being written
    std::size_t key_event_entry_ = SIZE_MAX;
    // The last key event line written out, after its time (with its newline), and what it was written for.
    std::string key_tail_;
    std::uint32_t key_tail_id_ = 0;
    std::int32_t key_tail_value_ = 0;
    std::string key_tail_name_;
    const TextLine* deferred_ = nullptr;
    std::string_view deferred_text_;
    double deferred_time_ = 0.0;
    void record_deferred();
    // The stream's choice of types: the names listed, and whether they are the ones taken or the ones left.
    std::vector<std::string> stream_types_;
    bool stream_types_exclude_ = true;
    std::array<signed char, kNotableTypes> stream_takes_{};  // by type entry: 0 not decided, 1 taken, -1 left
    bool stream_takes(std::string_view type, std::size_t entry);
    // The history: the parts of every line since the mark, in chunks used in turn; when every chunk is
    // used, the oldest is emptied for the newest lines.
    struct Chunk {
        std::size_t used = 0;
        std::size_t lines = 0;
    };
    std::unique_ptr<char[]> history_;  // kHistoryChunks chunks of kHistoryChunk bytes, brought in at the start
    std::thread history_toucher_;      // brings the history's pages in at the start
    void touch_history();
    std::array<Chunk, kHistoryChunks> chunks_{};
    std::size_t oldest_chunk_ = 0;
    std::size_t chunks_used_ = 1;
    void keep_in_history(const Slot& slot);
    mutable std::string scratch_;  // a history line written out to be searched
    std::uint64_t dropped_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace sim
