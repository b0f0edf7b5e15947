#include "sim/event_log.h"

#include <cstring>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sim {

namespace {
// Room made for each kept line's parts up front, so that recording lines later allocates nothing; a longer
// line grows its slot once.
constexpr std::size_t kPartsRoom = 512;

enum Tag : unsigned char { kInteger, kNumber, kText };
// A line's parts start with their form: any fields, copied; or a text line, whose type and key are the
// caller's kept texts, held by where they lie.
enum Form : unsigned char { kFields, kTextLine, kTextNumberLine, kKeyEventLine };

// A key event line's parts, copied in one piece.
struct KeyEventHead {
    Form form;
    std::int32_t value;
    std::uint32_t id;
    double time;
    std::string_view name;
};

// The fixed part of a text line's parts, copied in one piece.
struct TextLineHead {
    Form form;
    double time;
    std::string_view type;
    std::string_view key;
    std::string_view number_key;
    std::size_t size;  // of the text that follows
};

// The parts are copied in and read back as they are, in the machine's own byte order.
template <typename T>
char* put(char* p, T value) {
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}
char* put_text(char* p, std::string_view text) {
    p = put(p, static_cast<std::uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
}
template <typename T>
T take(const char*& p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}
std::string_view take_text(const char*& p) {
    const auto n = take<std::uint32_t>(p);
    const std::string_view text(p, n);
    p += n;
    return text;
}

// Characters JSON takes as they are inside a string.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();
}  // namespace

EventLog::EventLog(Clock clock) : clock_(std::move(clock)), history_(new char[kHistoryBytes]) {
    lines_.slots_.resize(kKeptLines);
    for (auto& slot : lines_.slots_) slot.parts_.resize(kPartsRoom);
    line_.reserve(4 * kPartsRoom);
    key_tail_.reserve(kPartsRoom);
    key_tail_name_.reserve(kPartsRoom);
    key_event_entry_ = type_entry("key_event");
    // The history's pages are touched now, so that the process's memory is the same after an hour and
    // after a day, whether or not the history has filled: by the system, on a thread of its own, where it
    // can (that leaves what is written there meanwhile as it is), else here.
    touch_history();
    notable_.resize(kNotablePerType * kNotableTypes);
    for (auto& slot : notable_) slot.parts_.resize(kPartsRoom);
}

EventLog::~EventLog() {
    if (history_toucher_.joinable()) history_toucher_.join();
}

void EventLog::touch_history() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Whole pages only; the pages at the ends, which other memory may share, are touched here.
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(history_.get());
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (start + kHistoryBytes) & ~(kPage - 1);
    if (last > first) {
        history_[0] = 0;
        history_[kHistoryBytes - 1] = 0;
        try {
            history_toucher_ = std::thread([first, last] { madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: touched here.
        }
    }
#endif
    volatile char* history = history_.get();
    for (std::size_t i = 0; i < kHistoryBytes; i += 4096) history[i] = 0;
}

const std::string& EventLog::Slot::text() const {
    if (!written_) {
        text_.clear();
        write_line(text_, *this);
        written_ = true;
    }
    return text_;
}

std::size_t EventLog::type_entry(std::string_view type) {
    // Types are mostly the same few texts at the same addresses: the entry found last for an address is
    // tried first, and confirmed by its name.
    const std::size_t cached =
        static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(type.data()) * 0x9E3779B97F4A7C15ull) >> 58) %
        type_cache_.size();
    if (const std::size_t i = type_cache_[cached]; i > 0 && i <= types_seen_) {
        const TypeCount& candidate = type_counts_[i - 1];
        if (std::string_view(candidate.name, candidate.length) == type) return i - 1;
    }
    for (std::size_t i = 0; i < types_seen_; ++i) {
        if (std::string_view(type_counts_[i].name, type_counts_[i].length) == type) {
            type_cache_[cached] = i + 1;
            return i;
        }
    }
    // A type with a name too long for its slot, or one beyond the table, is not kept apart.
    if (types_seen_ == type_counts_.size() || type.size() > sizeof type_counts_[0].name) return SIZE_MAX;
    TypeCount& entry = type_counts_[types_seen_++];
    std::memcpy(entry.name, type.data(), type.size());
    entry.length = type.size();
    type_cache_[cached] = types_seen_;
    return types_seen_ - 1;
}

void EventLog::keep_notable(std::size_t type, const Slot& line) {
    if (type >= types_seen_) return;
    TypeCount& entry = type_counts_[type];
    if (entry.count >= kNotablePerType || notable_count_ >= notable_.size()) return;
    ++entry.count;
    Slot& kept = notable_[notable_count_++];
    if (kept.parts_.size() < line.used_) kept.parts_.resize(line.used_);
    std::memcpy(kept.parts_.data(), line.parts_.data(), line.used_);
    kept.used_ = line.used_;
    kept.written_ = false;
}

std::optional<EventLog::Level> EventLog::parse_level(std::string_view word) {
    if (word == "changes") return Level::Changes;
    if (word == "all") return Level::All;
    return std::nullopt;
}

std::string EventLog::set_stream_types(std::string_view list) {
    std::vector<std::string> names;
    int left = 0;
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        const bool minus = !name.empty() && name[0] == '-';
        if (minus) name.remove_prefix(1);
        if (name.empty()) return "a type of line is a word such as key_event or calc, or -calc to leave it out";
        for (const char c : name) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
                return "\"" + std::string(name) + "\" is not a type of line (lower-case letters, digits and _)";
            }
        }
        left += minus ? 1 : 0;
        names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (left != 0 && left != static_cast<int>(names.size())) {
        return "the types are either all taken (a,b) or all left out (-a,-b), not both";
    }
    stream_types_ = std::move(names);
    stream_types_exclude_ = left != 0;
    stream_takes_.fill(0);
    return {};
}

bool EventLog::stream_takes(std::string_view type, std::size_t entry) {
    if (stream_types_.empty()) return true;
    if (entry < stream_takes_.size() && stream_takes_[entry] != 0) return stream_takes_[entry] > 0;
    bool listed = false;
    for (const auto& name : stream_types_) listed = listed || name == type;
    const bool takes = listed != stream_types_exclude_;
    if (entry < stream_takes_.size()) stream_takes_[entry] = takes ? 1 : -1;
    return takes;
}

bool EventLog::holds(std::string_view text) const {
    // A scenario's record of an expectation quotes what it checked: it proves nothing to a later check.
    auto found = [&](const std::string& line) {
        return line.find(text) != std::string::npos && line.find("\"type\":\"expect\"") == std::string::npos;
    };
    for (const auto& line : lines_) {
        if (found(line)) return true;
    }
    for (std::size_t i = 0; i < notable_count_; ++i) {
        if (found(notable_[i].text())) return true;
    }
    // The history, oldest first, written out a line at a time.
    for (std::size_t c = 0; c < chunks_used_; ++c) {
        const Chunk& chunk = chunks_[(oldest_chunk_ + c) % kHistoryChunks];
        const char* p = history_.get() + ((oldest_chunk_ + c) % kHistoryChunks) * kHistoryChunk;
        const char* end = p + chunk.used;
        while (p < end) {
            std::uint32_t size;
            std::memcpy(&size, p, sizeof size);
            p += sizeof size;
            scratch_.clear();
            write_line(scratch_, p);
            if (found(scratch_)) return true;
            p += size;
        }
    }
    return false;
}

void EventLog::keep_in_history(const Slot& slot) {
    const std::size_t need = sizeof(std::uint32_t) + slot.used_;
    if (need > kHistoryChunk) return;  // a line longer than a chunk is kept only among the latest
    std::size_t current = (oldest_chunk_ + chunks_used_ - 1) % kHistoryChunks;
    if (chunks_[current].used + need > kHistoryChunk) {
        // On to the next chunk; when all are in use, the oldest is emptied for it.
        if (chunks_used_ == kHistoryChunks) {
            dropped_ += chunks_[oldest_chunk_].lines;
            oldest_chunk_ = (oldest_chunk_ + 1) % kHistoryChunks;
        } else {
            ++chunks_used_;
        }
        current = (oldest_chunk_ + chunks_used_ - 1) % kHistoryChunks;
        chunks_[current] = Chunk{};
    }
    Chunk& chunk = chunks_[current];
    char* p = history_.get() + current * kHistoryChunk + chunk.used;
    const auto size = static_cast<std::uint32_t>(slot.used_);
    std::memcpy(p, &size, sizeof size);
    std::memcpy(p + sizeof size, slot.parts_.data(), slot.used_);
    chunk.used += need;
    ++chunk.lines;
}

void EventLog::append_escaped(std::string& out, std::string_view text) {
    // Runs of characters that need no escape go in whole.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kPlain[c]) continue;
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
    // As "%.10g" writes it, without going through printf.
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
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
    // The host's clock counts whole milliseconds: a time that is exactly such a count over 1000 (as a double)
    // is written as the count's digits, exactly as "%.3f" writes it (the double lies far closer to the count
    // over 1000 than half a thousandth); any other time goes through printf.
    if (!std::signbit(seconds) && seconds < 1.0e12) {
        const auto count = static_cast<std::uint64_t>(seconds * 1000.0 + 0.5);
        if (static_cast<double>(count) / 1000.0 == seconds) {
            char digits[24];
            char* const end = digits + sizeof digits;
            char* p = end;
            const auto frac = static_cast<unsigned>(count % 1000);
            *--p = static_cast<char>('0' + frac % 10);
            *--p = static_cast<char>('0' + frac / 10 % 10);
            *--p = static_cast<char>('0' + frac / 100);
            *--p = '.';
            std::uint64_t whole = count / 1000;
            do {
                *--p = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            out.append(p, static_cast<std::size_t>(end - p));
            return;
        }
    }
    char t[32];
    const int n = std::snprintf(t, sizeof t, "%.3f", seconds);
    out.append(t, static_cast<std::size_t>(n > 0 ? n : 0));
}

void EventLog::mark() {
    lines_.first_ = (lines_.first_ + lines_.count_) % lines_.slots_.size();
    lines_.count_ = 0;
    dropped_ = 0;
    for (std::size_t i = 0; i < types_seen_; ++i) type_counts_[i].count = 0;
    notable_count_ = 0;
    oldest_chunk_ = 0;
    chunks_used_ = 1;
    chunks_[0] = Chunk{};
}

void EventLog::store(Slot& slot, double time, std::string_view type, std::initializer_list<LogField> fields) {
    std::size_t need = 1 + sizeof time + sizeof(std::uint32_t) + type.size() + sizeof(std::uint32_t);
    for (const auto& field : fields) {
        need += sizeof(std::uint32_t) + field.key.size() + 1;
        if (const auto* text = std::get_if<std::string_view>(&field.value)) {
            need += sizeof(std::uint32_t) + text->size();
        } else {
            need += 8;
        }
    }
    if (slot.parts_.size() < need) slot.parts_.resize(need);
    char* p = slot.parts_.data();
    p = put(p, kFields);
    p = put(p, time);
    p = put_text(p, type);
    p = put(p, static_cast<std::uint32_t>(fields.size()));
    for (const auto& field : fields) {
        p = put_text(p, field.key);
        if (const auto* i = std::get_if<std::int64_t>(&field.value)) {
            p = put(p, kInteger);
            p = put(p, *i);
        } else if (const auto* d = std::get_if<double>(&field.value)) {
            p = put(p, kNumber);
            p = put(p, *d);
        } else {
            p = put(p, kText);
            p = put_text(p, std::get<std::string_view>(field.value));
        }
    }
    slot.used_ = need;
    slot.written_ = false;
}

void EventLog::write_line(std::string& line, const Slot& slot) { write_line(line, slot.parts_.data()); }

void EventLog::write_line(std::string& line, const char* parts) {
    const char* p = parts;
    if (static_cast<Form>(*p) == kKeyEventLine) {
        const auto head = take<KeyEventHead>(p);
        char digits[24];
        line += "{\"t\":";
        append_time(line, head.time);
        line += ",\"type\":\"key_event\",\"id\":";
        line.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, head.id).ptr - digits));
        line += ",\"name\":\"";
        append_escaped(line, head.name);
        line += "\",\"value\":";
        line.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, head.value).ptr - digits));
        line += '}';
        return;
    }
    if (const auto form = static_cast<Form>(*p); form == kTextLine || form == kTextNumberLine) {
        const auto head = take<TextLineHead>(p);
        line += "{\"t\":";
        append_time(line, head.time);
        line += ",\"type\":\"";
        append_escaped(line, head.type);
        line += "\",\"";
        append_escaped(line, head.key);
        line += "\":\"";
        append_escaped(line, std::string_view(p, head.size));
        line += '"';
        if (form == kTextNumberLine) {
            p += head.size;
            line += ",\"";
            append_escaped(line, head.number_key);
            line += "\":";
            append_number(line, take<double>(p));
        }
        line += '}';
        return;
    }
    take<Form>(p);
    line += "{\"t\":";
    append_time(line, take<double>(p));
    line += ",\"type\":\"";
    append_escaped(line, take_text(p));
    line += '"';
    const auto fields = take<std::uint32_t>(p);
    for (std::uint32_t f = 0; f < fields; ++f) {
        line += ",\"";
        append_escaped(line, take_text(p));
        line += "\":";
        switch (take<unsigned char>(p)) {
            case kInteger: {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, take<std::int64_t>(p)).ptr;
                line.append(digits, static_cast<std::size_t>(end - digits));
                break;
            }
            case kNumber: append_number(line, take<double>(p)); break;
            default:
                line += '"';
                append_escaped(line, take_text(p));
                line += '"';
        }
    }
    line += '}';
}

void EventLog::store_text(Slot& slot, double time, const TextLine& line, std::string_view text, const double* value) {
    const std::size_t need = sizeof(TextLineHead) + text.size() + (value != nullptr ? sizeof *value : 0);
    if (slot.parts_.size() < need) slot.parts_.resize(need);
    char* p = slot.parts_.data();
    const TextLineHead head{value != nullptr ? kTextNumberLine : kTextLine, time, line.type, line.key, line.number_key,
                            text.size()};
    std::memcpy(p, &head, sizeof head);
    p += sizeof head;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    if (value != nullptr) std::memcpy(p + text.size(), value, sizeof *value);
    slot.used_ = need;
    slot.written_ = false;
}

EventLog::Slot& EventLog::next_slot() {
    ++total_;
    // Kept in the next slot; when every slot holds a line since the mark, the oldest goes.
    static_assert((kKeptLines & (kKeptLines - 1)) == 0, "the kept lines wrap by a mask");
    if (lines_.count_ == kKeptLines) {
        lines_.first_ = (lines_.first_ + 1) & (kKeptLines - 1);
        --lines_.count_;
    }
    Slot& slot = lines_.slots_[(lines_.first_ + lines_.count_) & (kKeptLines - 1)];
    ++lines_.count_;
    return slot;
}

void EventLog::pass_on(std::string_view type, std::size_t entry, const Slot& slot) {
    // Written out now only for whoever takes every line as it comes.
    const bool stream = stream_ != nullptr && stream_takes(type, entry);
    if (!tap_ && !stream) return;
    line_.clear();
    write_line(line_, slot);
    if (tap_) tap_(type, line_);
    if (stream) {
        line_ += '\n';
        put_stream(line_);
    }
}

void EventLog::put_stream(std::string_view text) {
    // Straight into the stream's buffer when that is all write() would do (a good stream, tied to none, not
    // flushed after each write); a short write marks the stream bad, as write() does.
    std::ostream& out = *stream_;
    std::streambuf* buffer = out.rdbuf();
    if (buffer != nullptr && out.good() && out.tie() == nullptr && (out.flags() & std::ios::unitbuf) == 0) {
        const auto size = static_cast<std::streamsize>(text.size());
        if (buffer->sputn(text.data(), size) != size) out.setstate(std::ios::badbit);
        return;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void EventLog::record(std::string_view type, std::initializer_list<LogField> fields) {
    if (deferred_ != nullptr) record_deferred();
    const double time = now();
    Slot& slot = next_slot();
    store(slot, time, type, fields);
    keep_in_history(slot);
    const std::size_t entry = type_entry(type);
    keep_notable(entry, slot);
    if (tap_ || stream_) pass_on(type, entry, slot);
}

EventLog::TextLine EventLog::text_line(std::string_view type, std::string_view key, std::string_view number_key) {
    return TextLine{type, key, number_key, type_entry(type)};
}

void EventLog::record(const TextLine& line, std::string_view text) { record_text(line, text, nullptr); }

void EventLog::record(const TextLine& line, std::string_view text, double value) { record_text(line, text, &value); }

void EventLog::record_key_event(std::uint32_t id, std::string_view name, std::int32_t value) {
    if (deferred_ != nullptr) record_deferred();
    const KeyEventHead head{kKeyEventLine, value, id, now(), name};
    Slot& slot = next_slot();
    if (slot.parts_.size() < sizeof head) slot.parts_.resize(sizeof head);
    std::memcpy(slot.parts_.data(), &head, sizeof head);
    slot.used_ = sizeof head;
    slot.written_ = false;
    keep_in_history(slot);
    keep_notable(key_event_entry_, slot);
    if (!tap_ && !stream_) return;
    // Written out now, for whoever takes every line as it comes: the time, then the rest as it was written
    // for the last event of the same id, name and value (a module sends the same one tick after tick).
    const bool stream = stream_ != nullptr && stream_takes("key_event", key_event_entry_);
    if (!tap_ && !stream) return;
    if (key_tail_id_ != id || key_tail_value_ != value || key_tail_name_ != name || key_tail_.empty()) {
        line_.clear();
        write_line(line_, slot);
        key_tail_.assign(line_, line_.find(",\"type\""));
        key_tail_ += '\n';
        key_tail_id_ = id;
        key_tail_value_ = value;
        key_tail_name_ = name;
    }
    line_.assign("{\"t\":");
    append_time(line_, head.time);
    line_ += key_tail_;
    if (tap_) tap_("key_event", std::string_view(line_).substr(0, line_.size() - 1));
    if (stream) put_stream(line_);
}

void EventLog::record_deferred() {
    const TextLine& line = *deferred_;
    deferred_ = nullptr;
    record_text_at(deferred_time_, line, deferred_text_, nullptr);
}

void EventLog::record_text(const TextLine& line, std::string_view text, const double* value) {
    if (deferred_ != nullptr) record_deferred();
    record_text_at(now(), line, text, value);
}

void EventLog::record_text_at(double time, const TextLine& line, std::string_view text, const double* value) {
    Slot& slot = next_slot();
    store_text(slot, time, line, text, value);
    keep_in_history(slot);
    keep_notable(line.type_entry, slot);
    if (tap_ || stream_) pass_on(line.type, line.type_entry, slot);
}

}  // namespace sim
