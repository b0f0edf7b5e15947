/*
 * Defines what the panel-host header declares: the exported import table the host fills in, the
 * variable records numbered by token, and forwarders that call a host panel function only when the
 * table and that entry are both non-null, answering 0 otherwise. ChainElement walks a gauge's
 * element chain, and TruncateToInt pins doubles into the 32-bit range for key-event values.
 */
#include "qz730sys/host/panel_host.h"

#include <array>
#include <cmath>

// This is a value-initialised global matching the extern "C" declaration, so panels.table stays
// null until the host writes it.
panel::ImportTable ImportTable{};

namespace qz730 {

namespace {

// Gives record i the token i. Being constexpr, it lets VarTable be built with no start-up code.
constexpr std::array<panel::SimVar, kTokenCount> NumberedVars() {
    std::array<panel::SimVar, kTokenCount> vars{};
    for (int i = 0; i < kTokenCount; ++i) vars[static_cast<std::size_t>(i)].token = i;
    return vars;
}

}  // namespace

// Constant-initialised with its token numbers: no guard and no start-up code stand between a caller and a
// record.
constinit std::array<panel::SimVar, kTokenCount> VarTable = NumberedVars();

panel::PanelFunctions* Panel() { return ImportTable.panels.table; }

// Examples: 3.9 gives 3, -3.9 gives -3, 3e9 gives 2147483647, and NaN gives 0.
std::int32_t TruncateToInt(double value) {
    // NaN and values beyond 32 bits have no defined conversion; pin them.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    if (value <= -2147483648.0) return static_cast<std::int32_t>(-2147483647 - 1);
    return static_cast<std::int32_t>(value);
}

void KeyEvent(std::uint32_t event_id, std::int32_t value) {
    panel::PanelFunctions* p = Panel();
    // The table is read again on each call, so a table the host writes later is used without any
    // re-initialisation.
    if (p && p->trigger_key_event) p->trigger_key_event(event_id, value);
}

// For example, 12.7 sends 12 and -0.5 sends 0.
void KeyEventValue(std::uint32_t event_id, double value) { KeyEvent(event_id, TruncateToInt(value)); }

std::intptr_t ElementListQuery(panel::Element* root) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_query ? p->element_list_query(root) : 0;
}
std::intptr_t ElementListInstall(panel::Element* root, std::intptr_t arg) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_install ? p->element_list_install(root, arg) : 0;
}
std::intptr_t ElementListInitialize(panel::Element* root) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_initialize ? p->element_list_initialize(root) : 0;
}
std::intptr_t ElementListUpdate(panel::Element* root) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_update ? p->element_list_update(root) : 0;
}
std::intptr_t ElementListGenerate(panel::Element* root, std::intptr_t arg) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_generate ? p->element_list_generate(root, arg) : 0;
}
std::intptr_t ElementListPlot(panel::Element* root) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_plot ? p->element_list_plot(root) : 0;
}
std::intptr_t ElementListKill(panel::Element* root) {
    panel::PanelFunctions* p = Panel();
    return p && p->element_list_kill ? p->element_list_kill(root) : 0;
}

// With n <= 0 the root is returned. If the gauge, its element list or any link along the chain is
// missing, the result is nullptr, so an n past the end of the chain yields nullptr.
panel::Element* ChainElement(panel::GaugeHeader* gauge, int n) {
    if (gauge == nullptr || gauge->elements == nullptr) return nullptr;
    panel::Element* e = gauge->elements[0];
    for (int i = 0; i < n && e != nullptr; ++i) e = e->next ? e->next[0] : nullptr;
    return e;
}

}  // namespace qz730
