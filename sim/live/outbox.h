// What the host thread sends to the pages, and to whom: the server implements it (tests record it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sim::live {

struct Outgoing {
    enum class Kind { Text, Picture, Audio };
    Kind kind = Kind::Text;
    std::shared_ptr<const std::string> data;
    std::string key;  // pictures: the gauge
    bool whole = false;  // a whole picture of the gauge: it replaces every picture of it still queued
};

Outgoing text_message(std::string text);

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
