// The configurable sound gauge module: one gauge, `kvt_xml_sound2`.
#include "panel/panel.h"

#define LVARSOUND_EXPORT __attribute__((visibility("default")))

extern "C" LVARSOUND_EXPORT panel::ImportTable ImportTable;
extern "C" LVARSOUND_EXPORT panel::ModuleLinkage Linkage;

panel::ImportTable ImportTable{};

namespace lvarsound {
namespace {
void SoundGaugeCallback(panel::GaugeHeader*, std::uint32_t, std::uintptr_t) {}

panel::GaugeHeader SoundGauge = [] {
    panel::GaugeHeader h{};
    h.name = "kvt_xml_sound2";
    h.default_width_mm = 20;
    h.callback = &SoundGaugeCallback;
    return h;
}();
}  // namespace
}  // namespace lvarsound

panel::ModuleLinkage Linkage{0x13, nullptr, nullptr, 0, 0, 0x900, {&lvarsound::SoundGauge, nullptr}};
