// The simulator host: loads gauge modules, hands them its panel function table, installs and runs their
// gauges on simulated time, delivers mouse events, and plays the simulator around them (aircraft, L:vars,
// calculator, key events, main window and timers, "GLOBAL.DLL", the FSUIPC server window).
//
// One host at a time per process: the panel function table has no context argument, so its entries reach
// the host that is current.
#pragma once

#include <array>
#include <cstdint>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel.h"
#include "platform/platform.h"
#include "sim/aircraft.h"
#include "sim/calculator.h"
#include "sim/event_log.h"
#include "sim/fsuipc_server.h"
#include "sim/globals_module.h"
#include "sim/read_only_memory.h"
#include "sim/warnings/warnings.h"

namespace sim {

// A clear message for the person at the host: what went wrong and with what.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HostOptions {
    std::uint32_t tick_ms = 55;           // one tick of the host loop: the systems timer period
    std::uint32_t frame_period_ms = 55;   // one frame per period (0: no frames)
    double start_time_of_day_s = 12 * 3600.0;
    bool globals_present = true;          // "GLOBAL.DLL" is loaded
    bool fsuipc_present = true;           // the "UIPCMAIN" window exists
};

struct LoadedModule {
    std::string name;   // file stem ("qz730sys")
    std::string path;
    void* handle = nullptr;
    panel::ImportTable* import_table = nullptr;
    panel::ModuleLinkage* linkage = nullptr;
    std::vector<panel::GaugeHeader*> gauges;
    std::vector<MemoryRange> read_only;  // where its literals lie
};

// What the host last drew of an element.
struct ElementState {
    panel::Element* element = nullptr;
    int depth = 0;
    bool drawn = false;
    double value = 0.0;       // icon frame, needle angle, slider y (x when no y), sprite x
    double value2 = 0.0;      // slider x, sprite rotation, moving image y
    double value3 = 0.0;      // sprite y
    std::string text;         // string elements
};

struct GaugeInstance {
    int id = 0;
    std::string label;        // "hsi#1"
    LoadedModule* module = nullptr;
    panel::GaugeHeader* source = nullptr;   // the module's header
    panel::GaugeHeader header{};            // the instance's copy, with its parameters
    std::string parameters;
    bool panel_open = false;
    std::vector<ElementState> elements;     // depth-first order from the root
    // Mouse press in progress.
    const panel::MouseArea* pressed_area = nullptr;
    panel::Point pressed_point{};  // relative to the pressed area
};

// A mouse area found at a gauge pixel, with its origin in gauge pixels.
struct MouseHit {
    const panel::MouseArea* area = nullptr;
    panel::Point origin{};
};

// Per-step hook: the aircraft moves (flight model), sounds mix ... run before timers and frames.
using StepHook = std::function<void(double dt_s)>;

class Host final : private CalculatorContext, private platform::Observer {
public:
    explicit Host(HostOptions options = {});
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host* current();

    // ------------------------------------------------------------------ modules
    LoadedModule& load_module(const std::string& path);
    LoadedModule* find_module(std::string_view name);
    const std::vector<std::unique_ptr<LoadedModule>>& modules() const { return modules_; }
    // Unloads a module whose gauges are all removed.
    void unload_module(std::string_view name);

    // ------------------------------------------------------------------ gauges
    // Installs a gauge: pre-install, install and initialize routines, post-install, connect (with the
    // module's handle as extra data); then opens its panel (panel open) when `open_panel` is set.
    GaugeInstance& install_gauge(std::string_view module, std::string_view gauge, std::string_view parameters,
                                 bool open_panel = true);
    // Removes it: panel close (when open), disconnect, kill routine, post-kill.
    void remove_gauge(GaugeInstance& instance);
    void open_panel(GaugeInstance& instance);
    void close_panel(GaugeInstance& instance);
    GaugeInstance* find_gauge(std::string_view label);
    const std::vector<std::unique_ptr<GaugeInstance>>& gauges() const { return gauges_; }
    // Sends a service to one instance's gauge callback.
    void send_service(GaugeInstance& instance, std::uint32_t service, std::uintptr_t extra = 0);

    // ------------------------------------------------------------------ time
    // Runs n ticks of simulated time: timers fire on their periods, frames at the frame period.
    void run_ticks(std::uint64_t n);
    void run_ms(std::uint64_t ms);
    // Draws one frame now (pre-update, pre-draw, element callbacks) for every installed gauge.
    void frame();
    double time_s() const;
    std::uint64_t time_ms() const;
    std::uint32_t tick_ms() const { return options_.tick_ms; }
    void add_step_hook(StepHook hook) { step_hooks_.push_back(std::move(hook)); }

    // ------------------------------------------------------------------ mouse
    std::optional<MouseHit> hit_test(GaugeInstance& instance, panel::Point pixel, bool need_handler) const;
    // Press at a gauge pixel; false when no area takes the press there.
    bool mouse_press(GaugeInstance& instance, panel::Point pixel);
    // Repeat events while the button stays down.
    void mouse_repeat(GaugeInstance& instance, int count);
    void mouse_release(GaugeInstance& instance);
    // The tooltip shown at a pixel with its arguments filled in; nullopt when none.
    std::optional<std::string> tooltip(GaugeInstance& instance, panel::Point pixel);

    // ------------------------------------------------------------------ state
    Aircraft& aircraft() { return aircraft_; }
    EventLog& log() { return log_; }
    // Warnings for likely typos (unknown names, units, gauge parameters), once per name.
    Warnings& warnings() { return warnings_; }
    Calculator& calculator() { return calculator_; }
    // What calculator programs run against: the aircraft, L:vars, key events of this host.
    CalculatorContext& calculator_context() { return *this; }
    GlobalsModule& globals() { return globals_; }
    FsuipcServer& fsuipc() { return fsuipc_; }
    double lvar(std::string_view name) const;
    bool has_lvar(std::string_view name) const;
    void set_lvar(std::string_view name, double value);
    const std::vector<std::pair<std::string, double>>& lvars() const { return lvars_; }
    // Program variables (P:SIMULATION RATE) and environment variables (E:TIME OF DAY).
    void set_simulation_rate(double rate) { simulation_rate_ = rate; }
    void set_time_of_day_enum(int value) { time_of_day_enum_ = value; }
    // Runs calculator code as a gauge would; the result's error says why it failed.
    CalcResult execute(std::string_view code);
    // Key events sent so far (id, value), in order.
    struct SentEvent {
        std::uint32_t id;
        std::int32_t value;
        double time_s;
    };
    // The latest since the last mark (at least kKeptEvents of them, oldest first).
    const std::vector<SentEvent>& sent_events() const { return sent_events_; }
    static constexpr std::size_t kKeptEvents = 8192;
    // Whether the event was sent since the last mark (with that value, when one is given): the first
    // kDistinctEvents different events with their values are kept for this, besides the latest. Gives the
    // first value it was sent with.
    static constexpr std::size_t kDistinctEvents = 8192;
    bool key_sent(std::uint32_t id, std::optional<std::int32_t> value, std::int32_t* first_value = nullptr) const;
    // Later checks look only at what follows: the key events sent and the event log lines kept.
    void mark();
    // Key events sent through calculator code with a value that does not fit their 32 bits (sent clamped).
    std::uint64_t key_values_out_of_range() const { return key_values_out_of_range_; }
    // Every sound ever started (played or looped), by the name the log gives it, with how often it started.
    const std::map<std::string, std::uint64_t, std::less<>>& sounds_started() const { return sounds_started_; }
    // The element lists the modules' routine entries have handed to each element-list operation.
    std::uint64_t element_list_calls(std::string_view op, const panel::Element* root) const;
    // The calculator's variable slots in use: one per different term the kept programs name.
    std::size_t calc_slot_count() const { return calc_slots_.size(); }
    // How often a token has been looked up through the function table.
    std::uint64_t lookup_count(std::int32_t token) const;

    // Makes "GLOBAL.DLL" or the FSUIPC window present or absent.
    void set_globals_present(bool present);
    void set_fsuipc_present(bool present);

    platform::Window* main_window() const { return main_window_; }

    // ------------------------------------------------------------------ panel function table
    panel::PanelFunctions& functions() { return functions_; }
    std::int32_t trigger_key_event(std::uint32_t id, std::int32_t value);
    void lookup_var(panel::SimVar* var);
    std::int32_t named_variable_id(const char* name);
    double named_variable_get(std::int32_t id);
    void named_variable_set(std::int32_t id, double value);
    std::int32_t execute_calculator_code(const char* code, double* number, std::int32_t* integer, const char** text);
    std::intptr_t element_list_op(std::string_view op, panel::Element* root, std::intptr_t arg);
    // The same by the operation's place in the list (query 0, install, initialize, update, generate, plot, kill 6).
    std::intptr_t count_list_op(int index, panel::Element* root);

private:
    // The panel function table's entries: each reaches the current host.
    static void table_lookup_var(panel::SimVar* var);
    static std::int32_t table_execute_calculator_code(const char* code, double* number, std::int32_t* integer, const char** text);
    static std::int32_t table_trigger_key_event(std::uint32_t id, std::int32_t value);
    static double table_named_variable_get(std::int32_t id);
    static void table_named_variable_set(std::int32_t id, double value);
    void lookup_here(panel::SimVar* var);

    // CalculatorContext
    double read_aircraft(std::string_view name, int index, std::string_view unit) override;
    void write_aircraft(std::string_view name, int index, std::string_view unit, double value) override;
    double read_local(std::string_view name, std::string_view unit) override;
    void write_local(std::string_view name, std::string_view unit, double value) override;
    double read_environment(std::string_view name, std::string_view unit) override;
    double read_program(std::string_view name, std::string_view unit) override;
    bool send_event(std::string_view name, double value) override;
    int resolve(Term term, std::string_view name, int index, std::string_view unit) override;
    double read_slot(int slot) override;
    void write_slot(int slot, double value) override;
    bool send_slot(int slot, double value) override;
    // platform::Observer
    void timer_started(platform::Window* window, std::uintptr_t id, std::uint32_t period_ms) override;
    void timer_stopped(platform::Window* window, std::uintptr_t id) override;
    void event(std::string_view kind, std::string_view detail) override;

    void step_to(std::uint64_t target_ms);
    void update_clock_variables();
    void draw_instance(GaugeInstance& instance);
    void collect_elements(GaugeInstance& instance);
    void call_routine(GaugeInstance& instance, std::string_view which);
    std::size_t lvar_index(std::string_view name) const;
    struct TokenSlot;
    void resolve_token_slot(TokenSlot& slot, std::int32_t token);
    double token_now(std::int32_t token);
    double environment(int which) const;

    HostOptions options_;
    Aircraft aircraft_;
    Calculator calculator_;
    EventLog log_;
    Warnings warnings_{log_};
    GlobalsModule globals_;
    FsuipcServer fsuipc_;
    panel::PanelFunctions functions_{};
    std::vector<std::unique_ptr<LoadedModule>> modules_;
    std::vector<std::unique_ptr<GaugeInstance>> gauges_;
    std::vector<std::pair<std::string, double>> lvars_;  // name as first written, value; id = index
    std::unordered_map<std::string, std::size_t> lvar_ids_;  // upper-case name -> index
    mutable std::string name_scratch_;                        // upper-casing a name looked up
    std::vector<SentEvent> sent_events_;
    // The different (event, value) pairs since the mark, in the order first sent, found by a hash of both.
    std::vector<SentEvent> distinct_events_;
    std::vector<std::uint32_t> distinct_index_;  // 0 empty, else the place in distinct_events_ + 1
    void keep_sent(std::uint32_t id, std::int32_t value);
    // Tokens resolved at their first lookup, by token number; lookups of numbers outside the table.
    struct TokenSlot {
        const TokenDef* def = nullptr;
        Aircraft::Handle handle;
        std::uint64_t lookups = 0;
        bool integer = false;
        bool resolved = false;
    };
    void lookup_other(std::int32_t token);
    void lookup_slow(panel::SimVar* var, TokenSlot& slot);
    std::vector<TokenSlot> token_slots_;
    std::uint32_t token_count_ = 0;
    std::map<std::int32_t, std::uint64_t> other_lookups_;
    // Calculator variable slots: what each resolved term reads, writes or sends.
    struct CalcSlot {
        Term term = Term::Aircraft;
        Aircraft::Handle handle;        // A:
        std::string name;               // L: as written; K: the event name
        std::size_t lvar = SIZE_MAX;    // L: index once the variable exists
        std::size_t lvars_seen = 0;     // L: how many variables there were when it was last looked for
        int which = 0;                  // E: and P: the value meant; K: 1 when the event is known
        std::uint32_t event = 0;        // K:
    };
    std::vector<CalcSlot> calc_slots_;
    std::unordered_map<std::string, int> calc_slot_ids_;  // by term, name, index and unit
    std::uint64_t slots_generation_ = 0;                  // the calculator's, for the slots made
    CalcResult calc_result_;  // the outcome of the module's calculator call, reused
    // A module calls the calculator with the same literal strings tick after tick: what was found for a
    // string in a module's read-only data is kept by its address (forgotten when a module comes or goes).
    enum class AtHand : std::uint8_t { None, Local, Missing, Aircraft };
    struct CallSite {
        const char* code = nullptr;
        std::size_t size = 0;
        Calculator::Program* program = nullptr;
        std::uint64_t generation = 0;  // the calculator's, when found
        int lone_read = -1;            // the slot, for a program that only reads one variable
        int constant_write = -1;       // the slot, for a program that only writes a number to a variable
        double written = 0.0;          // that number
        bool lean = false;             // the program runs in the calculator's lean form
        int memo = -1;                 // a lean program's entry in lean_memos_ (-1: none)
        bool shaped = false;           // the three above found (once the program has run)
        bool writes = false;           // the code writes a variable or sends an event
        // A lone read once answered: where its value lies (a panel variable's index; for one not written
        // yet, how many variables there were; the slot of an aircraft variable), read there while the answer
        // stays the last one given.
        AtHand at_hand = AtHand::None;
        std::size_t at_hand_index = 0;
        // The last answer given here (its bits, or its text's hash), for the log of changes.
        bool answered = false;
        bool answer_is_text = false;
        std::uint64_t answer = 0;
    };
    // A lean program's last run when it had no effect (wrote nothing, sent nothing): what it read, in order,
    // and what it answered. While the same reads give the same values, running it again would take the same
    // path to the same answer, again with no effect.
    struct LeanMemo {
        std::array<int, Calculator::NumberTrace::kTracedReads> slots{};
        std::array<std::uint64_t, Calculator::NumberTrace::kTracedReads> bits{};
        int reads = -1;  // -1: no such run to go by
        double answer = 0.0;
    };
    std::vector<LeanMemo> lean_memos_;
    static constexpr std::size_t kLeanMemos = 256;
    bool lean_memo_holds(const LeanMemo& memo);
    static bool writes(std::string_view code);
    static bool answer_changed(CallSite& site, bool is_text, double number, std::string_view text);
    // Stores a panel variable's new value; true when it differs from the old (bit for bit).
    static bool store_lvar(double& stored, double value) {
        const bool changed = std::memcmp(&stored, &value, sizeof value) != 0;
        stored = value;
        return changed;
    }
    // An open table by address, never evicting: a string once kept stays kept until the modules change, and
    // once kCallSitesKept are kept, later strings are run as code from elsewhere. Which strings are kept
    // follows only the order the modules first call them in, never where the loader put the module, so the
    // same scenario logs the same lines in every run.
    std::array<CallSite, 4096> call_sites_{};
    static constexpr std::size_t kCallSitesKept = 3072;
    std::size_t call_sites_kept_ = 0;
    // Where the search for an address starts.
    static std::size_t call_site_index(const char* code) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(code) * 0x9E3779B97F4A7C15ull) >> 52);
    }
    // The entry that holds the address, else the empty one where it would go.
    CallSite& call_site(const char* code) {
        for (std::size_t i = call_site_index(code);; i = (i + 1) % call_sites_.size()) {
            CallSite& site = call_sites_[i];
            if (site.code == code || site.code == nullptr) return site;
        }
    }
    std::int32_t execute_at(CallSite& site, const char* code, double* number, std::int32_t* integer, const char** text);
    // A string not answered at hand: a lean program's unchanged run, else execute_at.
    [[gnu::noinline]] std::int32_t execute_known(CallSite& site, const char* code, double* number, std::int32_t* integer, const char** text);
    // The commonest calls of all, at hand in a small table by the string's address: a lone read of a panel
    // variable whose answer is still the one last given there (where the variable's value lies, that answer's
    // bits and its integer), and a program that only writes a number to a panel variable that holds it
    // already. Either gives its answer with no line to log and no effect. An entry is made only at the level
    // of changes, stays for the calculator's generation it was made in, and the table is emptied when a
    // variable is new (values may move, a missing one may be there now) or the modules change.
    struct Quick {
        const char* code = nullptr;
        const double* value = nullptr;
        std::uint64_t bits = 0;
        std::uint64_t generation = 0;
        std::int32_t integer = 0;
        bool write = false;
    };
    std::array<Quick, 1024> quick_{};
    static std::size_t quick_index(const char* code) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(code) * 0x9E3779B97F4A7C15ull) >> 54);
    }
    [[gnu::noinline]] std::int32_t quick_write_answer(double* number, std::int32_t* integer);
    void keep_quick(const char* code, const double* value, double answer, bool write);
    void forget_quick() { quick_.fill(Quick{}); }
    std::vector<MemoryRange> module_literals_;  // every loaded module's read-only data
    void modules_changed();
    EventLog::TextLine calc_line_ = log_.text_line("calc", "code");
    EventLog::TextLine lvar_line_ = log_.text_line("lvar", "name", "value");
    int calc_depth_ = 0;
    std::map<std::pair<int, const panel::Element*>, std::uint64_t> element_list_calls_;
    struct ListCount {
        const panel::Element* root = nullptr;
        int op = 0;
        std::uint64_t count = 0;  // 0: a free entry
    };
    std::array<ListCount, 2048> list_counts_{};
    // The list last counted for each operation, and its count in the table (entries there never move).
    struct LastList {
        const panel::Element* root = nullptr;
        std::uint64_t* count = nullptr;
    };
    std::array<LastList, 7> last_lists_{};
    [[gnu::noinline]] std::intptr_t count_list_op_beyond(int index, panel::Element* root);  // past the table's room
    static constexpr std::size_t kListCountProbes = 8;
    std::vector<int> frame_ids_;  // the instances a frame walks, kept between frames
    std::map<std::string, std::uint64_t, std::less<>> sounds_started_;
    Aircraft::Handle tick18_;
    Aircraft::Handle local_time_;
    // When the clock's variables were set last, and what they were set to (their stored bits).
    std::uint64_t clock_set_ms_ = ~std::uint64_t{0};
    std::uint64_t clock_tick18_bits_ = 0;
    std::uint64_t clock_local_bits_ = 0;
    std::vector<StepHook> step_hooks_;
    platform::Window* main_window_ = nullptr;     // "FS2KMAIN"
    platform::Window* fs98_window_ = nullptr;     // "FS98MAIN"
    std::uint64_t next_frame_ms_ = 0;
    int next_gauge_id_ = 1;
    double simulation_rate_ = 1.0;
    int time_of_day_enum_ = 1;  // 0 dawn, 1 day, 2 dusk, 3 night
    std::string text_result_;
    std::uint64_t key_values_out_of_range_ = 0;
    bool named_event_ = false;          // the last key event's name is kept
    std::uint32_t named_event_id_ = 0;
    const char* named_event_name_ = nullptr;
};

}  // namespace sim
