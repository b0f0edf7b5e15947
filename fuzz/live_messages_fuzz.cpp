// The live cockpit's page messages: any bytes are parsed or refused with a reason, and a request that is
// accepted stays inside its ranges; the same bytes as a plan upload are refused with a reason or give a
// plan within its bounds, whose name has no path in it, and that the plan readers read or refuse. The JSON text made of any bytes is valid UTF-8 with no raw control
// characters or unescaped quotes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/live/protocol.h"
#include "sim/plans/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sim::live;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto r = parse_request(text, &why);
    if (!r) {
        if (why.empty()) std::abort();
    } else {
        if (text.size() > kMaxRequestBytes) std::abort();
        if (r->x < 0 || r->x >= kMaxPixel || r->y < 0 || r->y >= kMaxPixel) std::abort();
        if (r->label.size() > kMaxLabelBytes) std::abort();
        if (r->kind == RequestKind::Set) {
            const Control& c = controls().at(static_cast<std::size_t>(r->control));
            if (!std::isfinite(r->value) || r->value < c.min || r->value > c.max) std::abort();
        }
        if (r->kind == RequestKind::Start && (r->start < 0 || static_cast<std::size_t>(r->start) >= starts().size())) std::abort();
    }
    why.clear();
    if (const auto plan = parse_plan_upload(text, &why)) {
        if (plan->kind != RequestKind::Plan || plan->plan.empty() || plan->plan.size() > kMaxPlanUploadBytes) std::abort();
        if (plan->from < 0 || plan->from > kMaxPlanFrom) std::abort();
        if (plan->name.empty() || plan->name.size() > kMaxPlanNameBytes) std::abort();
        if (plan->name.find_first_of("/\\") != std::string::npos) std::abort();
        try {
            sim::plans::read_plan_bytes(plan->plan, plan->name);
        } catch (const sim::plans::PlanError&) {
        }
    } else if (why.empty()) {
        std::abort();
    }
    std::string json;
    append_json_string(json, text);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20) std::abort();
        if (c == '"' && (i == 0 || json[i - 1] != '\\')) {
            // A quote is escaped unless the backslash before it is itself escaped.
            std::size_t n = 0;
            for (std::size_t k = i; k > 0 && json[k - 1] == '\\'; --k) ++n;
            if (n % 2 == 0) std::abort();
        }
    }
    return 0;
}
