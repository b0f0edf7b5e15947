// The host's aircraft: its variables by name (the calculator's A:vars), the module-variable tokens that
// view them in the host's own units, and the key events that change them.
#pragma once

#include <cstdint>
#include <array>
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
// Every unit the host knows, as written in its table.
std::vector<std::string_view> unit_names();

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
        int unit_id = -1;  // the unit, resolved (the host's own; -1 until set through this class)
        // The unit's text as a number of this aircraft's (0: not known), so that a handle writing in the
        // unit last written needs no comparison of texts.
        std::uint32_t unit_tag = 0;
    };
    // Every variable, sorted by name.
    const std::map<std::string, Stored>& variables() const { return values_; }

    // ---- Fast access for code that runs every step
    //
    // Resolve a variable (name, index, unit) or a token once, keep the handle, and read and write through
    // it: no allocation, no string work, the unit converted through the resolved entry. A handle reads and
    // writes exactly what get/set (or token_value/set_token) with the same arguments would.
    //
    //   Aircraft::Handle altitude = aircraft.resolve("PLANE ALTITUDE", 0, "feet");   // once
    //   const double feet = aircraft.get(altitude);                                  // every step
    //   aircraft.set(altitude, feet + 10.0);
    //   Aircraft::Handle bank = aircraft.resolve_token(79);                          // a token, in its unit
    //
    // A handle belongs to the aircraft that resolved it and stays valid for its lifetime. A variable that
    // does not exist yet reads 0 and is created by the first set, as by name.
    struct Handle {
        bool valid() const { return unit_id >= 0; }
        std::string key;               // the variable's name as the store keys it
        std::string unit;              // the unit as given (written into the variable by set)
        int unit_id = -1;
        std::uint32_t unit_tag = 0;    // the unit's text as a number (Stored::unit_tag)
        double scale = 1.0;            // tokens: token value = variable in unit x scale
        mutable Stored* entry = nullptr;
        mutable std::uint64_t looked_at = ~std::uint64_t{0};  // the store's creation count at the last look
        // The conversion last made for a variable stored in another unit (the stored unit's id, -1 for none):
        // the same arithmetic as converting by the two units, kept so that reading again needs no search.
        mutable int converted_from = -1;
        mutable bool from_factor = false;   // the stored unit has a factor (else the value is already base)
        mutable bool to_factor = false;     // the handle's unit has one (else the base value is given)
        mutable double from_scale = 1.0, from_offset = 0.0, to_scale = 1.0, to_offset = 0.0;
        double converted(double stored) const {
            const double base = from_factor ? stored * from_scale + from_offset : stored;
            return to_factor ? (base - to_offset) / to_scale : base;
        }
    };
    Handle resolve(std::string_view name, int index = 0, std::string_view unit = "number");
    // An invalid handle (valid() false) for an unknown token.
    Handle resolve_token(std::int32_t token);
    double get(const Handle& handle) const {
        // Found before and stored in the handle's own unit: no conversion to make.
        const Stored* stored = handle.entry;
        if (stored != nullptr) {
            if (stored->unit_id == handle.unit_id) return stored->value * handle.scale;
        } else if (!handle.valid() || handle.looked_at == created_) {
            return 0.0;  // not there, and nothing created since the last look
        }
        return get_converted(handle);
    }
    // The same as get() when the handle's answer is at hand (its variable found before and kept in the
    // handle's unit, or known not to be there): true and the value; false when get() must search or convert.
    bool get_at_hand(const Handle& handle, double* value) const {
        if (const Stored* stored = handle.entry) {
            if (stored->unit_id == handle.unit_id) {
                *value = stored->value * handle.scale;
                return true;
            }
            if (stored->unit_id != handle.converted_from) return false;
            *value = handle.converted(stored->value) * handle.scale;
            return true;
        }
        if (handle.valid() && handle.looked_at != created_) return false;
        *value = 0.0;
        return true;
    }
    // Whether the handle's variable is known not to be there (so reads 0): not found at the last look, and
    // nothing created since; or a handle of nothing.
    bool known_missing(const Handle& handle) const {
        return handle.entry == nullptr && (!handle.valid() || handle.looked_at == created_);
    }
    void set(const Handle& handle, double value);
    // The handle of a variable named by texts the caller keeps (literals), resolved at its first use and
    // found again by where the texts lie: code that names its variables (the key events) reads and writes
    // them as by name, without the string work.
    const Handle& named(const char* name, const char* unit = "number");

    // A variable's name as the store keys it: upper case, runs of spaces folded, ":index" appended when not 0.
    // The text lives in a buffer that the next call reuses.
    static const std::string& key(std::string_view name, int index);

private:
    Stored* find_entry(const Handle& handle) const;
    double get_converted(const Handle& handle) const;
    std::map<std::string, Stored> values_;
    std::map<std::string, std::uint32_t, std::less<>> unit_tags_;  // every unit text a handle was resolved in
    std::uint64_t created_ = 0;  // variables created so far: a handle of a missing one looks again only after
    // named(): the handles found so far, by the name's and the unit's address. A copied aircraft starts
    // without them (a handle belongs to the aircraft that resolved it).
    struct Named {
        const char* name = nullptr;
        const char* unit = nullptr;
        Handle handle;
    };
    struct NamedHandles {
        NamedHandles() = default;
        NamedHandles(const NamedHandles&) {}
        NamedHandles& operator=(const NamedHandles&) {
            entries = {};
            return *this;
        }
        std::array<Named, 128> entries{};
    };
    NamedHandles named_;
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
