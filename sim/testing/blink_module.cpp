// A small gauge module for the host's own tests: one gauge, "blink", whose lamp hides and shows itself
// from its own value callback, as the radar's cells and the CDU's lamps do. L:blink_lamp 1 shows the
// lamp, 0 hides it; L:blink_calls counts the lamp's value callbacks.
#include "panel/panel.h"

#define BLINK_EXPORT __attribute__((visibility("default")))

extern "C" BLINK_EXPORT panel::ImportTable ImportTable;
extern "C" BLINK_EXPORT panel::ModuleLinkage Linkage;

panel::ImportTable ImportTable{};

namespace {

const panel::PanelFunctions* Host() { return ImportTable.panels.table; }

double LampValue(panel::Element* element) {
    const panel::PanelFunctions* host = Host();
    if (host == nullptr) return 0.0;
    const std::int32_t calls = host->named_variable_id("blink_calls");
    host->named_variable_set(calls, host->named_variable_get(calls) + 1.0);
    const bool lit = host->named_variable_get(host->named_variable_id("blink_lamp")) != 0.0;
    if (lit) {
        element->image_flags &= ~panel::kImageHidden;
    } else {
        element->image_flags |= panel::kImageHidden;
    }
    return lit ? 1.0 : 0.0;
}

panel::IconElement Lamp{{panel::ElementKind::Icon, nullptr, nullptr, 2, {4, 4}, 0, nullptr}, 2, &LampValue};
panel::Element* LampList[] = {&Lamp.head, nullptr};
panel::StaticImageElement Background{{panel::ElementKind::StaticImage, nullptr, LampList, 1, {0, 0}, 0, nullptr}};
panel::Element* Elements[] = {&Background.head, nullptr};

panel::GaugeHeader Blink = [] {
    panel::GaugeHeader h;
    h.name = "blink";
    h.elements = Elements;
    h.default_width_mm = 10;
    return h;
}();

}  // namespace

panel::ModuleLinkage Linkage = [] {
    panel::ModuleLinkage l;
    l.module_id = 0x13;
    l.gauges[0] = &Blink;
    return l;
}();
