// What the host thread sends to the pages, and to whom: the server implements it (tests record it).
//
// Messages are written into buffers of a pool made once: a buffer keeps its capacity from message to
// message, so that the host thread writes a frame's pictures, sounds and status without allocating. A
// message is shared by the pages it goes to and returns to the pool when the last has written it. When
// every buffer is in use (pages that do not keep up), there is none: the host thread drops that message
// (it never waits for a page).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim::live {

class Message {
public:
    struct Slot {
        std::string bytes;
        std::atomic<int> refs{0};
        Slot* next_free = nullptr;
    };
    Message() = default;
    ~Message() { release(); }
    Message(const Message& other) : slot_(other.slot_) {
        if (slot_) slot_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Message(Message&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    Message& operator=(const Message& other) {
        if (this != &other) {
            Message copy(other);
            std::swap(slot_, copy.slot_);
        }
        return *this;
    }
    Message& operator=(Message&& other) noexcept {
        if (this != &other) {
            release();
            slot_ = other.slot_;
            other.slot_ = nullptr;
        }
        return *this;
    }
    explicit operator bool() const { return slot_ != nullptr; }
    const std::string& operator*() const { return slot_ ? slot_->bytes : empty(); }
    const std::string* operator->() const { return &**this; }
    // The buffer to write, while this handle is its only one (before it is handed on).
    std::string& text() { return slot_->bytes; }

    // A buffer from the pool, emptied; an empty handle when all are in use.
    static Message acquire();
    // How many buffers the pool holds, and how many are in use now.
    static constexpr std::size_t kPoolSize = 4096;
    static std::size_t in_use();

private:
    explicit Message(Slot* slot) : slot_(slot) {}
    void release();
    static const std::string& empty();
    Slot* slot_ = nullptr;
};

struct Outgoing {
    enum class Kind { Text, Picture, Audio };
    Kind kind = Kind::Text;
    Message data;
    std::string key;  // pictures: the gauge
    bool whole = false;  // a whole picture of the gauge: it replaces every picture of it still queued
};

// A text message in a pooled buffer (empty when the pool has none).
Outgoing text_message(std::string_view text);

class Outbox {
public:
    virtual ~Outbox() = default;
    // Thread-safe; messages go out in the order given.
    virtual void broadcast(Outgoing message) = 0;
    virtual void send_to(std::uint64_t page, Outgoing message) = 0;
    // Sent to every page now, and to each page that connects later (in the order the keys were first set).
    virtual void set_state(const std::string& key, Outgoing message) = 0;
    virtual void clear_state() = 0;
};

}  // namespace sim::live
