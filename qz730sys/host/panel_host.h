// The module's side of the host panel interface: the exported `ImportTable` through which the host hands
// over its panel function table, and small wrappers over the operations the subsystems call. Every
// wrapper does nothing (or answers 0) while the host has not written its table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "panel/panel.h"

// What the host looks up by name; everything else stays inside the module.
#if defined(_WIN32)
#define QZ730_EXPORT __declspec(dllexport)
#define QZ730_HIDDEN
#else
#define QZ730_EXPORT __attribute__((visibility("default")))
#define QZ730_HIDDEN __attribute__((visibility("hidden")))
#endif

extern "C" QZ730_EXPORT panel::ImportTable ImportTable;

namespace qz730 {

panel::PanelFunctions* Panel();

// Module variables: one record per host token, shared by the whole module. The records sit in a table
// indexed by token; a token outside it has no record: refreshing it does nothing and it reads 0.
inline constexpr int kTokenCount = 1024;
extern QZ730_HIDDEN std::array<panel::SimVar, kTokenCount> VarTable;

constexpr bool IsToken(int token) { return token >= 0 && token < kTokenCount; }

// Refreshes a token's record with `lookup_var`.
inline void Refresh(int token) {
    if (!IsToken(token)) return;
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p != nullptr && p->lookup_var != nullptr) p->lookup_var(&VarTable[static_cast<std::size_t>(token)]);
}

// Refreshes the records of a list of tokens, in its order; the lookup is read from the host's table once
// for the list.
template <std::size_t N>
inline void Refresh(const std::array<int, N>& tokens) {
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p == nullptr || p->lookup_var == nullptr) return;
    const auto lookup = p->lookup_var;
    for (const int token : tokens) {
        if (IsToken(token)) lookup(&VarTable[static_cast<std::size_t>(token)]);
    }
}

// The records of a fixed list of tokens, in its order, found when the module is built (a token without a
// record does not build): a list refreshed every tick goes straight from record to record.
template <std::size_t N>
consteval std::array<panel::SimVar*, N> RecordsOf(const std::array<int, N>& tokens) {
    std::array<panel::SimVar*, N> records{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!IsToken(tokens[i])) throw "a token without a record";
        records[i] = &VarTable[static_cast<std::size_t>(tokens[i])];
    }
    return records;
}

// Refreshes the records of such a list, in its order; the lookup is read from the host's table once.
template <std::size_t N>
inline void Refresh(const std::array<panel::SimVar*, N>& records) {
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p == nullptr || p->lookup_var == nullptr) return;
    const auto lookup = p->lookup_var;
    for (panel::SimVar* record : records) lookup(record);
}

// The current value of a token's record as a double, or as a 32-bit integer for integer tokens.
inline double VarValue(int token) { return IsToken(token) ? VarTable[static_cast<std::size_t>(token)].value.number : 0.0; }
inline std::int32_t VarInt(int token) { return IsToken(token) ? VarTable[static_cast<std::size_t>(token)].value.integer : 0; }

void KeyEvent(std::uint32_t event_id, std::int32_t value);
// Key-event values are computed as doubles and truncated toward zero.
void KeyEventValue(std::uint32_t event_id, double value);
std::int32_t TruncateToInt(double value);

// Calculator code with no result, a double result, an integer result.
inline void Calc(const char* code) {
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p != nullptr && p->execute_calculator_code != nullptr) p->execute_calculator_code(code, nullptr, nullptr, nullptr);
}
inline double CalcNumber(const char* code) {
    double result = 0.0;
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p != nullptr && p->execute_calculator_code != nullptr) p->execute_calculator_code(code, &result, nullptr, nullptr);
    return result;
}
inline std::int32_t CalcInteger(const char* code) {
    std::int32_t result = 0;
    panel::PanelFunctions* p = ImportTable.panels.table;
    if (p != nullptr && p->execute_calculator_code != nullptr) p->execute_calculator_code(code, nullptr, &result, nullptr);
    return result;
}

// Element-list operations forwarded to the host.
std::intptr_t ElementListQuery(panel::Element* root);
std::intptr_t ElementListInstall(panel::Element* root, std::intptr_t arg);
std::intptr_t ElementListInitialize(panel::Element* root);
std::intptr_t ElementListUpdate(panel::Element* root);
std::intptr_t ElementListGenerate(panel::Element* root, std::intptr_t arg);
std::intptr_t ElementListPlot(panel::Element* root);
std::intptr_t ElementListKill(panel::Element* root);

// Image flag helpers for an element the gauge shows or hides.
inline void ShowElement(panel::Element* element, bool show) {
    if (element == nullptr) return;
    if (show) {
        element->image_flags &= ~panel::kImageHidden;
    } else {
        element->image_flags |= panel::kImageHidden;
    }
}
// Element n of a gauge instance's chain: entry 0 of the next-element lists followed n times from the root.
panel::Element* ChainElement(panel::GaugeHeader* gauge, int n);

}  // namespace qz730
