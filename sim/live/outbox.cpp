#include "sim/live/outbox.h"

#include <array>
#include <mutex>

namespace sim::live {

namespace {

// A buffer that carried a message larger than this gives its memory back (whole pictures, sent at connect):
// the pool keeps what a frame needs, not what the largest message ever took.
constexpr std::size_t kKeptCapacity = 256 * 1024;
// A buffer taken for the first time gets room for a frame's usual message at once (patches of a few
// gauges, a status strip): it then seldom grows again.
constexpr std::size_t kFirstCapacity = 32 * 1024;

struct Pool {
    std::array<Message::Slot, Message::kPoolSize> slots;
    std::mutex mutex;
    Message::Slot* free = nullptr;
    std::size_t in_use = 0;
    Pool() {
        for (auto& s : slots) {
            s.next_free = free;
            free = &s;
        }
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // lives as long as the process: pages may hold messages to the end
    return *p;
}

}  // namespace

Message Message::acquire() {
    Pool& p = pool();
    Slot* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        s = p.free;
        if (s == nullptr) return Message();
        p.free = s->next_free;
        ++p.in_use;
    }
    s->next_free = nullptr;
    s->bytes.clear();
    if (s->bytes.capacity() < kFirstCapacity) s->bytes.reserve(kFirstCapacity);
    s->refs.store(1, std::memory_order_relaxed);
    return Message(s);
}

void Message::release() {
    if (slot_ == nullptr) return;
    Slot* s = slot_;
    slot_ = nullptr;
    if (s->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (s->bytes.capacity() > kKeptCapacity) std::string().swap(s->bytes);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    s->next_free = p.free;
    p.free = s;
    --p.in_use;
}

std::size_t Message::in_use() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.in_use;
}

const std::string& Message::empty() {
    static const std::string nothing;
    return nothing;
}

Outgoing text_message(std::string_view text) {
    Outgoing m;
    m.kind = Outgoing::Kind::Text;
    m.data = Message::acquire();
    if (m.data) m.data.text().assign(text);
    return m;
}

}  // namespace sim::live
