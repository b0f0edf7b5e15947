// The module's side of the host panel interface: the exported `ImportTable` through which the host hands
// over its panel function table, and small wrappers over the operations the subsystems call. Every
// wrapper does nothing (or answers 0) while the host has not written its table.
#pragma once

#include <cstdint>

#include "panel/panel.h"

#define QZ730_EXPORT __attribute__((visibility("default")))

extern "C" QZ730_EXPORT panel::ImportTable ImportTable;

namespace qz730 {

panel::PanelFunctions* Panel();

// Module variables: one record per host token, shared by the whole module.
inline constexpr int kTokenCount = 1024;
panel::SimVar& Var(int token);
// Refreshes a token's record with `lookup_var`.
void Refresh(int token);
// The current value of a token's record as a double, or as a 32-bit integer for integer tokens.
double VarValue(int token);
std::int32_t VarInt(int token);

void KeyEvent(std::uint32_t event_id, std::int32_t value);
// Key-event values are computed as doubles and truncated toward zero.
void KeyEventValue(std::uint32_t event_id, double value);
std::int32_t TruncateToInt(double value);

// Calculator code with no result, a double result, an integer result.
void Calc(const char* code);
double CalcNumber(const char* code);
std::int32_t CalcInteger(const char* code);

// Element-list operations forwarded to the host.
std::intptr_t ElementListQuery(panel::Element* root);
std::intptr_t ElementListInstall(panel::Element* root, std::intptr_t arg);
std::intptr_t ElementListInitialize(panel::Element* root);
std::intptr_t ElementListUpdate(panel::Element* root);
std::intptr_t ElementListGenerate(panel::Element* root, std::intptr_t arg);
std::intptr_t ElementListPlot(panel::Element* root);
std::intptr_t ElementListKill(panel::Element* root);

// Image flag helpers for an element the gauge shows or hides.
void ShowElement(panel::Element* element, bool show);
// Element n of a gauge instance's chain: entry 0 of the next-element lists followed n times from the root.
panel::Element* ChainElement(panel::GaugeHeader* gauge, int n);

}  // namespace qz730
