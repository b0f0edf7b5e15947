// The aircraft's variable store: handles resolved once read and write exactly what the by-name calls do.
#include <gtest/gtest.h>

#include "sim/aircraft.h"

namespace sim {
namespace {

// Two stores take the same writes, one by name and one through handles, and every read must agree.
TEST(AircraftStore, HandlesReadAndWriteAsTheNamesDo) {
    // Cases cover differing case and doubled spaces in names, an index above zero, unit
    // conversions, and a read unit the by-name path must handle the same way.
    struct Case {
        const char* name;
        int index;
        const char* set_unit;   // the unit the variable was last set in
        double value;
        const char* read_unit;  // the unit a handle reads it in
    } cases[] = {
        {"PLANE ALTITUDE", 0, "meters", 1234.5678, "feet"},
        {"plane  altitude", 0, "feet", 4000.1, "FEET"},
        {"AMBIENT TEMPERATURE", 0, "celsius", -12.3, "fahrenheit"},
        {"NAV OBS", 2, "degrees", 271.7, "radians"},
        {"AUTOPILOT VERTICAL HOLD VAR", 0, "feet per minute", -1800, "meters per second"},
        {"GENERAL ENG THROTTLE LEVER POSITION", 0, "percent", 55.5, "number"},
        {"LIGHT PANEL", 0, "bool", 1, "parsecs"},
    };
    for (const auto& c : cases) {
        Aircraft by_name;
        Aircraft by_handle;
        by_name.set(c.name, c.index, c.set_unit, c.value);
        const Aircraft::Handle writer = by_handle.resolve(c.name, c.index, c.set_unit);
        // Before any write, a handle reads what a fresh store reads by name, so resolving alone
        // shows no different value.
        EXPECT_EQ(by_handle.get(writer), Aircraft().get(c.name, c.index, c.set_unit)) << c.name << ": before it is set";
        by_handle.set(writer, c.value);
        // Each store holds one variable, so begin() compares its stored key and unit.
        EXPECT_EQ(by_handle.variables().begin()->first, by_name.variables().begin()->first) << c.name;
        EXPECT_EQ(by_handle.variables().begin()->second.unit, by_name.variables().begin()->second.unit) << c.name;
        const Aircraft::Handle reader = by_handle.resolve(c.name, c.index, c.read_unit);
        EXPECT_EQ(by_handle.get(reader), by_name.get(c.name, c.index, c.read_unit)) << c.name;
        EXPECT_EQ(by_handle.get(c.name, c.index, c.read_unit), by_name.get(c.name, c.index, c.read_unit)) << c.name;
        EXPECT_EQ(by_handle.has(c.name, c.index), true) << c.name;
        // Written through a handle in another unit, the variable keeps that unit, as set() by name does.
        by_handle.set(reader, 3.25);
        by_name.set(c.name, c.index, c.read_unit, 3.25);
        EXPECT_EQ(by_handle.get(writer), by_name.get(c.name, c.index, c.set_unit)) << c.name;
    }
}

TEST(AircraftStore, TokenHandlesScaleAsTokensDo) {
    Aircraft a;
    for (const TokenDef& def : token_table()) {
        const Aircraft::Handle h = a.resolve_token(def.token);
        ASSERT_TRUE(h.valid()) << def.token;
        // 100 plus the token keeps each token's value distinct.
        a.set_token(def.token, 100.0 + def.token);
        EXPECT_EQ(a.get(h), *a.token_value(def.token)) << def.token;
        // Writing through the handle and then by token with the same value must leave equal
        // results, so both writes scale alike.
        a.set(h, 7.0 * def.token);
        const double through_handle = *a.token_value(def.token);
        a.set_token(def.token, 7.0 * def.token);
        EXPECT_EQ(through_handle, *a.token_value(def.token)) << def.token;
    }
    // An unknown token gives an invalid handle that reads 0.
    EXPECT_FALSE(a.resolve_token(9999).valid());
    EXPECT_EQ(a.get(a.resolve_token(9999)), 0.0);
}

}  // namespace
}  // namespace sim
