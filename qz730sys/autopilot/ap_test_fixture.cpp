/*
 * Reads back what a step did from the host's event log. Effects, Keys and Calcs each walk the log
 * lines from mark_ onward, pick lines by their "type" field and pull fields out by plain text
 * search. Effects keeps key events as "K id value" and, as "C code", only calculator code that
 * contains '>'. Keys keeps the key events alone, and Calcs keeps all calculator code, reads
 * included.
 */
#include "qz730sys/autopilot/ap_test_fixture.h"

#include <string_view>

namespace qz730::testing {

namespace {

// The text of a string field of an event-log line, unescaped.
std::string Field(std::string_view line, std::string_view key) {
    const std::string open = "\"" + std::string(key) + "\":\"";
    const auto at = line.find(open);
    if (at == std::string_view::npos) return {};
    std::string out;
    // A backslash is skipped and the next character kept, so an escaped quote ends up as a plain
    // one; a missing key gives an empty string.
    for (std::size_t i = at + open.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        out.push_back(line[i]);
    }
    return out;
}

// The digits of a number field.
std::string Number(std::string_view line, std::string_view key) {
    const std::string open = "\"" + std::string(key) + "\":";
    const auto at = line.find(open);
    if (at == std::string_view::npos) return {};
    std::string out;
    // Reads up to the next comma or closing brace, so a last field works as well as a middle one.
    for (std::size_t i = at + open.size(); i < line.size() && line[i] != ',' && line[i] != '}'; ++i) {
        out.push_back(line[i]);
    }
    return out;
}

bool IsType(std::string_view line, std::string_view type) {
    // The closing quote keeps one type name from matching a longer one that starts with it.
    return line.find("\"type\":\"" + std::string(type) + "\"") != std::string_view::npos;
}

}  // namespace

std::vector<std::string> ApTest::Effects() const {
    std::vector<std::string> out;
    const auto& lines = host->log().lines();
    for (std::size_t i = mark_; i < lines.size(); ++i) {
        if (IsType(lines[i], "key_event")) {
            out.push_back("K " + Number(lines[i], "id") + " " + Number(lines[i], "value"));
        } else if (IsType(lines[i], "calc")) {
            const std::string code = Field(lines[i], "code");
            // A read such as (L:AP_VOR_MODE, enum) has no '>' and is dropped; any code containing
            // '>', whether a store or a comparison, is kept as a write.
            if (code.find('>') != std::string::npos) out.push_back("C " + code);
        }
    }
    return out;
}

std::vector<std::string> ApTest::Keys() const {
    std::vector<std::string> out;
    const auto& lines = host->log().lines();
    for (std::size_t i = mark_; i < lines.size(); ++i) {
        if (IsType(lines[i], "key_event")) out.push_back(Number(lines[i], "id") + " " + Number(lines[i], "value"));
    }
    return out;
}

std::vector<std::string> ApTest::Calcs() const {
    std::vector<std::string> out;
    const auto& lines = host->log().lines();
    for (std::size_t i = mark_; i < lines.size(); ++i) {
        if (IsType(lines[i], "calc")) out.push_back(Field(lines[i], "code"));
    }
    return out;
}

}  // namespace qz730::testing
