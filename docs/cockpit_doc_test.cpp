// docs/cockpit.md is the modules' contract with the aircraft. Its tables are checked here against what the
// built modules are: the names in their calculator code, the sound files and other names they carry (a scan
// of the module files' text, as `strings` would show it), and the gauges, sizes, tooltips and mouse areas
// their gauge headers offer. A name the modules gain or lose, or a doc that names something they do not
// use, fails here, so the page cannot drift from the modules.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel/panel.h"
#include "sim/aircraft.h"
#include "sim/testing/fixture.h"

namespace {

using Names = std::set<std::string>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// A cell as the table shows it, without the backticks that mark a name.
std::string Plain(const std::string& cell) {
    std::string out;
    for (char c : cell) {
        if (c != '`') out += c;
    }
    return Trim(out);
}

// The degree sign is written in UTF-8 on the page and in Latin-1 (0xB0) in the module's tooltip.
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size()) {
            out += utf8[++i];
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Table {
    int line = 0;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> SplitRow(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    // Cells are split at pipes outside backticks; `a|b` stays one cell.
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '`') code = !code;
        if (c == '|' && !code) {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    return cells;
}

// Every table of a Markdown page, with its header row and body rows.
std::vector<Table> ReadTables(const std::string& text) {
    std::vector<Table> tables;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    Table* open = nullptr;
    bool fence = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) fence = !fence;
        if (fence || line.empty() || line[0] != '|') {
            open = nullptr;
            continue;
        }
        auto cells = SplitRow(line);
        if (open == nullptr) {
            tables.push_back({number, cells, {}});
            open = &tables.back();
        } else if (!cells.empty() && cells[0].find("---") == 0) {
            continue;
        } else {
            open->rows.push_back(cells);
        }
    }
    return tables;
}

class CockpitDoc : public sim::testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const std::string page = ReadFile(sim::testing::source_path("docs/cockpit.md"));
        ASSERT_FALSE(page.empty()) << "docs/cockpit.md cannot be read";
        tables_ = ReadTables(page);
    }

    // The rows of every table whose first header cell is `first`; a page without one fails the test.
    std::vector<std::vector<std::string>> Rows(const std::string& first) {
        std::vector<std::vector<std::string>> rows;
        bool found = false;
        for (const auto& t : tables_) {
            if (t.header.empty() || t.header[0] != first) continue;
            found = true;
            for (const auto& r : t.rows) {
                if (r.size() != t.header.size()) {
                    ADD_FAILURE() << "docs/cockpit.md: a row of the table at line " << t.line << " has " << r.size()
                                  << " cells, its header " << t.header.size();
                    continue;
                }
                rows.push_back(r);
            }
        }
        EXPECT_TRUE(found) << "docs/cockpit.md has no table headed \"" << first << "\"";
        return rows;
    }

    // The first cells of those rows whose `column` reads `value` (every row when column < 0).
    Names Column(const std::string& first, int column = -1, const std::string& value = "") {
        Names names;
        for (const auto& r : Rows(first)) {
            if (column >= 0 && Plain(r[static_cast<std::size_t>(column)]) != value) continue;
            names.insert(Plain(r[0]));
        }
        return names;
    }

    std::vector<Table> tables_;
};

// The module file's runs of printable text, as `strings` finds them.
std::vector<std::string> TextRuns(const std::string& module) {
    const std::string bytes = ReadFile(sim::testing::module_path(module));
    EXPECT_FALSE(bytes.empty()) << sim::testing::module_path(module) << " cannot be read";
    std::vector<std::string> runs;
    std::string run;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            run += c;
            continue;
        }
        if (run.size() >= 4) runs.push_back(run);
        run.clear();
    }
    if (run.size() >= 4) runs.push_back(run);
    return runs;
}

Names Matches(const std::vector<std::string>& runs, const std::regex& pattern, bool upper = false) {
    Names names;
    for (const auto& run : runs) {
        for (auto it = std::sregex_iterator(run.begin(), run.end(), pattern); it != std::sregex_iterator(); ++it) {
            const std::string name = Trim((*it)[1].str());
            names.insert(upper ? Upper(name) : name);
        }
    }
    return names;
}

bool Contains(const std::vector<std::string>& runs, const std::string& text) {
    return std::any_of(runs.begin(), runs.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

// Both ways: what the module uses and the page leaves out, and what the page names and the module does not use.
void ExpectSame(const Names& in_module, const Names& in_doc, const std::string& what) {
    for (const auto& name : in_module) {
        EXPECT_TRUE(in_doc.count(name)) << what << " \"" << name << "\" is used by the module but missing from docs/cockpit.md";
    }
    for (const auto& name : in_doc) {
        EXPECT_TRUE(in_module.count(name)) << what << " \"" << name << "\" is in docs/cockpit.md but the module does not use it";
    }
}

Names UpperAll(const Names& names) {
    Names out;
    for (const auto& n : names) out.insert(Upper(n));
    return out;
}

TEST_F(CockpitDoc, CalculatorNamesAreTheModulesOwn) {
    const auto sys = TextRuns("qz730sys");
    // Panel variables read or written by calculator code, "(L:NAME, unit)" and "(>L:NAME, unit)".
    ExpectSame(Matches(sys, std::regex(R"(\(>?L:([^,)]+)[,)])")), Column("Panel variable", 1, "qz730sys"),
               "panel variable");
    // Aircraft, program and environment variables, named without regard to case as the calculator reads them.
    ExpectSame(Matches(sys, std::regex(R"(\(([APE]:[^,)]+)[,)])"), true), UpperAll(Column("Host variable")),
               "host variable");
    // Key events sent from calculator code.
    ExpectSame(Matches(sys, std::regex(R"(\(>K:([A-Za-z0-9_]+)\))"), true), UpperAll(Column("Key event name")),
               "key event name");
    // The sound gauge reads its two panel variables by name through the host.
    const auto sound = TextRuns("lvarsound");
    for (const auto& name : Column("Panel variable", 1, "lvarsound")) {
        EXPECT_TRUE(Contains(sound, name)) << "panel variable \"" << name << "\" is in docs/cockpit.md but not in lvarsound";
    }
}

TEST_F(CockpitDoc, SoundFilesAreTheModulesOwn) {
    ExpectSame(Matches(TextRuns("qz730sys"), std::regex(R"(([A-Za-z0-9_.\\/%]+\.wav))")),
               Column("Sound file", 1, "qz730sys"), "sound file");
    const auto sound = TextRuns("lvarsound");
    const Names lvarsound_files = Column("Sound file", 1, "lvarsound");
    EXPECT_FALSE(lvarsound_files.empty());
    for (const auto& name : lvarsound_files) {
        EXPECT_TRUE(Contains(sound, name)) << "sound file \"" << name << "\" is in docs/cockpit.md but not in lvarsound";
    }
}

TEST_F(CockpitDoc, SystemNamesAreTheModulesOwn) {
    const std::map<std::string, std::vector<std::string>> runs{{"qz730sys", TextRuns("qz730sys")},
                                                               {"lvarsound", TextRuns("lvarsound")}};
    for (const auto& r : Rows("Name")) {
        const std::string module = Plain(r[1]);
        ASSERT_TRUE(runs.count(module)) << "docs/cockpit.md names a module \"" << module << "\"";
        EXPECT_TRUE(Contains(runs.at(module), Plain(r[0]))) << "\"" << Plain(r[0]) << "\" is in docs/cockpit.md but not in " << module;
    }
}

// Key events sent by number: the module keeps them in one table (qz730sys/autopilot/ap_host.h, the post-kill
// event among them); the page lists each with the name the host's event log gives it.
TEST_F(CockpitDoc, KeyEventIdsAreTheModulesOwn) {
    const std::string table = ReadFile(sim::testing::source_path("qz730sys/autopilot/ap_host.h"));
    ASSERT_FALSE(table.empty());
    Names in_module;
    const std::regex entry(R"(kKey\w+ = (\d+),)");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entry); it != std::sregex_iterator(); ++it) {
        in_module.insert((*it)[1].str());
    }
    EXPECT_GT(in_module.size(), 20u);
    Names in_doc;
    for (const auto& r : Rows("Id")) {
        const std::string id = Plain(r[0]);
        in_doc.insert(id);
        const char* name = sim::key_event_name(static_cast<std::uint32_t>(std::stoul(id)));
        EXPECT_EQ(Plain(r[1]), name ? name : "(none)") << "key event " << id << " in docs/cockpit.md";
    }
    ExpectSame(in_module, in_doc, "key event id");
}

// What the gauge headers offer: names and default widths, tooltips, and the mouse areas with a handler.
struct Offered {
    Names gauges;
    Names tooltips;
    Names areas;
};

std::string AreaKey(const std::string& gauge, int x, int y, int w, int h, int cursor, std::uint32_t flags) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %d,%d %dx%d cursor %d flags 0x%08X", gauge.c_str(), x, y, w, h, cursor, flags);
    return text;
}

TEST_F(CockpitDoc, GaugesTooltipsAndMouseAreasAreTheModulesOwn) {
    Offered offered;
    for (const char* module : {"qz730sys", "lvarsound"}) {
        const auto& loaded = load(module);
        for (const panel::GaugeHeader* g : loaded.gauges) {
            const std::string name = g->name;
            offered.gauges.insert(name + " " + module + " " + std::to_string(g->default_width_mm));
            std::vector<panel::Point> origins{{0, 0}};
            for (const panel::MouseArea* m = g->mouse_areas; m != nullptr && m->kind != panel::MouseAreaKind::End; ++m) {
                if (m->kind == panel::MouseAreaKind::EndParent) {
                    if (origins.size() > 1) origins.pop_back();
                    continue;
                }
                const panel::Point at{origins.back().x + m->position.x, origins.back().y + m->position.y};
                if (m->tooltip != nullptr) offered.tooltips.insert(name + " " + m->tooltip);
                if (m->handler != nullptr) {
                    offered.areas.insert(AreaKey(name, at.x, at.y, m->size.width, m->size.height, m->cursor, m->mouse_flags));
                }
                if (m->kind == panel::MouseAreaKind::Parent) origins.push_back(at);
            }
        }
    }

    Names gauges;
    for (const auto& r : Rows("Gauge")) gauges.insert(Plain(r[0]) + " " + Plain(r[1]) + " " + Plain(r[2]));
    ExpectSame(offered.gauges, gauges, "gauge (name, module, width in mm)");

    Names tooltips;
    for (const auto& r : Rows("Tooltip")) tooltips.insert(Plain(r[1]) + " " + Latin1(Plain(r[0])));
    ExpectSame(offered.tooltips, tooltips, "tooltip (gauge, text)");

    // Mouse areas: gauge, "x, y, w × h" in gauge pixels, cursor, flags.
    Names areas;
    const std::regex box(R"((-?\d+), (-?\d+), (\d+) × (\d+))");
    for (const auto& r : Rows("Area of")) {
        std::smatch m;
        const std::string rect = Plain(r[1]);
        if (!std::regex_match(rect, m, box)) {
            ADD_FAILURE() << "docs/cockpit.md: mouse area \"" << rect << "\" is not \"x, y, w × h\"";
            continue;
        }
        areas.insert(AreaKey(Plain(r[0]), std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                             std::stoi(Plain(r[2])), static_cast<std::uint32_t>(std::stoul(Plain(r[3]), nullptr, 16))));
    }
    ExpectSame(offered.areas, areas, "mouse area");
}

}  // namespace

namespace {

// A page shows its example scenario in blocks fenced as ```scn whose first line names the file
// ("# scenarios/NAME.scn"): every other line of the block is a line of that file, in the file's order, so the
// excerpt shows what the tests run.
TEST(DocExamples, ScenarioExcerptsAreTheScenariosOwn) {
    int blocks = 0;
    for (const char* page : {"docs/cockpit.md", "docs/ins.md", "docs/lvarsound.md"}) {
        std::istringstream in(ReadFile(sim::testing::source_path(page)));
        ASSERT_FALSE(in.str().empty()) << page << " cannot be read";
        int shown = 0;
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (line != "```scn") continue;
            ++blocks;
            ++shown;
            std::string name;
            std::getline(in, name);
            ++number;
            ASSERT_EQ(name.rfind("# scenarios/", 0), 0u) << page << ":" << number << ": a scn block starts with # scenarios/NAME.scn";
            std::istringstream file(ReadFile(sim::testing::source_path(name.substr(2))));
            ASSERT_FALSE(file.str().empty()) << page << ":" << number << ": " << name.substr(2) << " cannot be read";
            std::string wanted;
            while (std::getline(in, wanted) && wanted != "```") {
                ++number;
                if (Trim(wanted).empty()) continue;
                std::string have;
                bool found = false;
                while (!found && std::getline(file, have)) found = Trim(have) == Trim(wanted);
                EXPECT_TRUE(found) << page << ":" << number << ": \"" << wanted << "\" is not the next line of " << name.substr(2);
                if (!found) break;
            }
        }
        EXPECT_GT(shown, 0) << page << " shows no part of its example scenario";
    }
    EXPECT_GE(blocks, 3);
}

}  // namespace
