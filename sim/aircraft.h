// The host's aircraft: its variables by name (the calculator's A:vars), the module-variable tokens that
// view them in the host's own units, and the key events that change them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Converts a value given in `unit` to the base unit of its dimension (metres, degrees, knots, degrees
// Celsius; everything else as it is), and back.
double to_base_unit(double value, std::string_view unit);
double from_base_unit(double value, std::string_view unit);
bool is_known_unit(std::string_view unit);

// A module-variable token: which aircraft variable it shows and in which unit.
struct TokenDef {
    std::int32_t token;
    const char* variable;   // aircraft variable, "NAME" or "NAME:index"
    const char* unit;       // the unit of the token's value
    double scale;           // token value = variable in unit x scale
    bool integer;           // an integer token (value in the first 4 bytes)
    const char* meaning;
};

const TokenDef* find_token(std::int32_t token);
const TokenDef* find_token_by_variable(std::string_view variable);
const std::vector<TokenDef>& token_table();

class Aircraft {
public:
    Aircraft();

    // By name ("PLANE ALTITUDE", "NAV OBS:1"); names match without regard to case and spacing runs.
    double get(std::string_view name, int index = 0, std::string_view unit = "number") const;
    void set(std::string_view name, int index, std::string_view unit, double value);
    void set(std::string_view name, double value) { set(name, 0, "number", value); }
    bool has(std::string_view name, int index = 0) const;

    // The value of a token in its own unit; nullopt for an unknown token.
    std::optional<double> token_value(std::int32_t token) const;
    bool set_token(std::int32_t token, double value);

    // A variable keeps the unit it was last set in, so that reading it back in that unit is exact.
    struct Stored {
        double value = 0.0;
        std::string unit;
    };
    // Every variable, sorted by name.
    const std::map<std::string, Stored>& variables() const { return values_; }

private:
    static std::string key(std::string_view name, int index);
    std::map<std::string, Stored> values_;
};

// Key events: the names the calculator knows and the ids the modules send.
struct KeyEventDef {
    std::uint32_t id;
    const char* name;
};
const std::vector<KeyEventDef>& key_event_table();
std::optional<std::uint32_t> key_event_id(std::string_view name);
const char* key_event_name(std::uint32_t id);

// What a key event does to the aircraft (the host autopilot's switches and targets, the controls).
void apply_key_event(Aircraft& aircraft, std::uint32_t id, std::int32_t value);

}  // namespace sim
