#include "sim/host.h"

#include "platform/audio.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace sim {

namespace {

Host* g_current = nullptr;

constexpr std::size_t kMaxElements = 4096;
constexpr std::size_t kMaxMouseAreas = 4096;

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// ---- panel function table entries: each reaches the current host

// The element-list operations by their place in the host's list of them (query, install, initialize, update,
// generate, plot, kill).
std::intptr_t op_query(panel::Element* root) { return g_current ? g_current->count_list_op(0, root) : 0; }
std::intptr_t op_install(panel::Element* root, std::intptr_t) { return g_current ? g_current->count_list_op(1, root) : 0; }
std::intptr_t op_initialize(panel::Element* root) { return g_current ? g_current->count_list_op(2, root) : 0; }
std::intptr_t op_update(panel::Element* root) { return g_current ? g_current->count_list_op(3, root) : 0; }
std::intptr_t op_generate(panel::Element* root, std::intptr_t) { return g_current ? g_current->count_list_op(4, root) : 0; }
std::intptr_t op_plot(panel::Element* root) { return g_current ? g_current->count_list_op(5, root) : 0; }
std::intptr_t op_kill(panel::Element* root) { return g_current ? g_current->count_list_op(6, root) : 0; }
std::int32_t op_named_variable_id(const char* name) { return g_current ? g_current->named_variable_id(name) : -1; }

std::intptr_t main_window_proc(platform::Window*, std::uint32_t, std::uintptr_t, std::intptr_t, void*) { return 0; }

// ---- element copies: each gauge instance draws its own copy of the module's element tree

template <typename T>
panel::Element* clone_as(const panel::Element* source, std::vector<std::shared_ptr<void>>& owners) {
    auto copy = std::make_shared<T>(*reinterpret_cast<const T*>(source));
    owners.push_back(copy);
    return &copy->head;
}

panel::Element* clone_element(const panel::Element* source, std::vector<std::shared_ptr<void>>& owners) {
    using panel::ElementKind;
    switch (source->kind) {
        case ElementKind::StaticImage: return clone_as<panel::StaticImageElement>(source, owners);
        case ElementKind::Icon: return clone_as<panel::IconElement>(source, owners);
        case ElementKind::Needle: return clone_as<panel::NeedleElement>(source, owners);
        case ElementKind::Slider: return clone_as<panel::SliderElement>(source, owners);
        case ElementKind::Sprite: return clone_as<panel::SpriteElement>(source, owners);
        case ElementKind::MovingImage: return clone_as<panel::MovingImageElement>(source, owners);
        case ElementKind::String: {
            auto* copy = panel::element_as<panel::StringElement>(clone_as<panel::StringElement>(source, owners));
            const std::size_t chars = static_cast<std::size_t>(std::clamp(copy->max_chars, 0, 1023));
            auto buffer = std::shared_ptr<char[]>(new char[chars + 64]());
            owners.push_back(buffer);
            copy->text = buffer.get();
            return &copy->head;
        }
    }
    return nullptr;
}

struct InstanceStorage {
    std::vector<std::shared_ptr<void>> owners;
    std::vector<std::vector<panel::Element*>> next_lists;
    panel::Element* element_list[2]{};
};

std::unordered_map<const GaugeInstance*, std::unique_ptr<InstanceStorage>>& storage() {
    static std::unordered_map<const GaugeInstance*, std::unique_ptr<InstanceStorage>> instances;
    return instances;
}

panel::Element* copy_tree(const panel::Element* source, InstanceStorage& store,
                          std::unordered_map<const panel::Element*, panel::Element*>& copies) {
    if (source == nullptr) return nullptr;
    if (auto it = copies.find(source); it != copies.end()) return it->second;
    if (copies.size() >= kMaxElements) return nullptr;
    panel::Element* copy = clone_element(source, store.owners);
    if (copy == nullptr) return nullptr;
    copies[source] = copy;
    if (source->next != nullptr) {
        std::vector<panel::Element*> list;
        for (std::size_t i = 0; source->next[i] != nullptr && i < kMaxElements; ++i) {
            if (panel::Element* child = copy_tree(source->next[i], store, copies)) list.push_back(child);
        }
        list.push_back(nullptr);
        store.next_lists.push_back(std::move(list));
        copy->next = store.next_lists.back().data();
    }
    return copy;
}

// Truncates toward zero to 32 bits; finite values beyond them are pinned, NaN and infinities give 0.
[[gnu::always_inline]] inline std::int32_t truncate_to_int32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<std::int32_t>(v);  // the conversion truncates
    if (!std::isfinite(v)) return 0;
    return v > 0 ? INT32_MAX : INT32_MIN;
}

// A key event carries 32 bits: a number beyond them (or not a number) cannot be sent as it is.
bool fits_int32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

bool inside(panel::Point p, panel::Point origin, panel::Size size) {
    if (size.width == 0 && size.height == 0) return true;  // a 0 x 0 area covers the whole gauge
    return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width && p.y < origin.y + size.height;
}

std::string format_tooltip(const panel::MouseArea& area, panel::GaugeHeader* gauge) {
    std::string out;
    const std::string_view text = area.tooltip;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // %N!f! names argument N with format f.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const int n = text[i + 1] - '1';
            std::size_t j = i + 2;
            std::string format = "s";
            if (j < text.size() && text[j] == '!') {
                const auto close = text.find('!', j + 1);
                if (close != std::string_view::npos) {
                    format = std::string(text.substr(j + 1, close - j - 1));
                    j = close + 1;
                }
            }
            if (n < panel::kMaxTooltipArgs) {
                const panel::TooltipArg& arg = area.tooltip_args[n];
                if (arg.kind == panel::TooltipArgKind::Text && arg.text) {
                    const char* s = arg.text(gauge);
                    out += s ? s : "";
                } else if ((arg.kind == panel::TooltipArgKind::Number || arg.kind == panel::TooltipArgKind::Integer) && arg.number) {
                    const double v = arg.number(gauge);
                    if (format == "d" || arg.kind == panel::TooltipArgKind::Integer) {
                        out += std::to_string(truncate_to_int32(v));
                    } else {
                        out += EventLog::number(v);
                    }
                }
            }
            i = j - 1;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

Host::Host(HostOptions options)
    : options_(options), log_([this] { return time_s(); }) {
    if (g_current != nullptr) throw HostError("another simulator host is running in this process");
    log_.set_clock_ms(platform::clock_ms_source());  // the same time as time_s(), read directly
    platform::reset();
    platform::audio::unmute_all();  // every sound is heard in a fresh run
    g_current = this;
    platform::set_observer(this);

    functions_.element_list_query = &op_query;
    functions_.element_list_install = &op_install;
    functions_.element_list_initialize = &op_initialize;
    functions_.element_list_update = &op_update;
    functions_.element_list_generate = &op_generate;
    functions_.element_list_plot = &op_plot;
    functions_.element_list_kill = &op_kill;
    functions_.trigger_key_event = &table_trigger_key_event;
    functions_.lookup_var = &table_lookup_var;
    functions_.named_variable_id = &op_named_variable_id;
    functions_.named_variable_get = &table_named_variable_get;
    functions_.named_variable_set = &table_named_variable_set;
    functions_.execute_calculator_code = &table_execute_calculator_code;

    // The simulator's main window, under both of its class names.
    main_window_ = platform::create_window("FS2KMAIN", &main_window_proc, this);
    fs98_window_ = platform::create_window("FS98MAIN", &main_window_proc, this);
    platform::set_active_window(fs98_window_);

    globals_.set_present(options_.globals_present);
    fsuipc_.set_present(options_.fsuipc_present);
    fsuipc_.set_log(&log_);
    // What every step and lookup reaches, resolved once.
    tick18_ = aircraft_.resolve("TICK18", 0, "number");
    local_time_ = aircraft_.resolve("LOCAL TIME", 0, "seconds");
    std::int32_t last_token = 0;
    for (const auto& def : token_table()) last_token = std::max(last_token, def.token);
    token_slots_.resize(static_cast<std::size_t>(last_token) + 1);
    token_count_ = static_cast<std::uint32_t>(token_slots_.size());
    // A slot not resolved yet holds a handle that looks like a missing variable's not looked at since: its
    // value is never at hand, so its first lookup takes the way that resolves it.
    for (TokenSlot& slot : token_slots_) slot.handle.unit_id = 0;
    sent_events_.reserve(2 * kKeptEvents);
    distinct_events_.reserve(kDistinctEvents);
    distinct_index_.assign(2 * kDistinctEvents, 0);
    frame_ids_.reserve(64);
    lean_memos_.reserve(kLeanMemos);
    name_scratch_.reserve(256);
    update_clock_variables();
    next_frame_ms_ = options_.frame_period_ms;
    // The simulated sound output hears exactly the time the host runs.
    add_step_hook([](double dt_s) { platform::audio::advance(dt_s); });
}

Host::~Host() {
    // Tear down what is still installed, as the simulator does when it closes.
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        GaugeInstance& g = **it;
        if (g.panel_open) send_service(g, panel::kServicePanelClose);
        send_service(g, panel::kServiceDisconnect);
        send_service(g, panel::kServicePostKill);
        storage().erase(&g);
    }
    gauges_.clear();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        if ((*it)->linkage && (*it)->linkage->deinit) (*it)->linkage->deinit();
        if ((*it)->import_table) (*it)->import_table->panels.table = nullptr;
        if ((*it)->handle) dlclose((*it)->handle);
    }
    modules_.clear();
    fsuipc_.set_present(false);
    globals_.set_present(false);
    platform::set_observer(nullptr);
    platform::reset();
    g_current = nullptr;
}

Host* Host::current() { return g_current; }

// ---------------------------------------------------------------------------------------------------------
// Modules

LoadedModule& Host::load_module(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) throw HostError("module not found: " + path);
    const std::string stem = [&] {
        std::string s = fs::path(path).stem().string();
        if (s.rfind("lib", 0) == 0) s = s.substr(3);
        return s;
    }();
    if (find_module(stem) != nullptr) throw HostError("module already loaded: " + stem);

    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load module " + path + ": " + (why ? why : "unknown error"));
    }
    auto* import_table = static_cast<panel::ImportTable*>(dlsym(handle, panel::kImportTableExport));
    auto* linkage = static_cast<panel::ModuleLinkage*>(dlsym(handle, panel::kLinkageExport));
    if (import_table == nullptr || linkage == nullptr) {
        dlclose(handle);
        throw HostError("not a gauge module (no ImportTable and Linkage exports): " + path);
    }
    if (import_table->panels.id != panel::kImportPanelTable) {
        dlclose(handle);
        throw HostError("not a gauge module (ImportTable does not ask for the panel table): " + path);
    }
    auto module = std::make_unique<LoadedModule>();
    module->name = stem;
    module->path = path;
    module->handle = handle;
    module->import_table = import_table;
    module->linkage = linkage;
    for (std::size_t i = 0; i < panel::kMaxLinkedGauges && linkage->gauges[i] != nullptr; ++i) {
        module->gauges.push_back(linkage->gauges[i]);
    }
    // The table first, then the module's own start-up.
    import_table->panels.table = &functions_;
    if (linkage->init) linkage->init();
    module->read_only = read_only_ranges_of(linkage);
    log_.record("module_load", {{"module", module->name}, {"gauges", static_cast<int>(module->gauges.size())}});
    modules_.push_back(std::move(module));
    modules_changed();
    return *modules_.back();
}

LoadedModule* Host::find_module(std::string_view name) {
    for (auto& m : modules_) {
        if (upper(m->name) == upper(name)) return m.get();
    }
    return nullptr;
}

void Host::unload_module(std::string_view name) {
    LoadedModule* module = find_module(name);
    if (module == nullptr) throw HostError("module not loaded: " + std::string(name));
    for (const auto& g : gauges_) {
        if (g->module == module) throw HostError("module " + module->name + " still has gauge " + g->label + " installed");
    }
    if (module->linkage->deinit) module->linkage->deinit();
    module->import_table->panels.table = nullptr;
    dlclose(module->handle);
    log_.record("module_unload", {{"module", module->name}});
    std::erase_if(modules_, [&](const std::unique_ptr<LoadedModule>& m) { return m.get() == module; });
    modules_changed();
}

void Host::modules_changed() {
    // A library loaded or unloaded may reuse addresses: what was kept by address is forgotten.
    call_sites_.fill(CallSite{});
    call_sites_kept_ = 0;
    lean_memos_.clear();
    forget_quick();
    module_literals_.clear();
    for (const auto& m : modules_) module_literals_.insert(module_literals_.end(), m->read_only.begin(), m->read_only.end());
}

// ---------------------------------------------------------------------------------------------------------
// Gauges

void Host::send_service(GaugeInstance& instance, std::uint32_t service, std::uintptr_t extra) {
    if (service != panel::kServicePreUpdate && service != panel::kServicePreDraw) {
        log_.record("service", {{"gauge", instance.label}, {"service", service}});
    }
    if (instance.header.callback) instance.header.callback(&instance.header, service, extra);
}

void Host::call_routine(GaugeInstance& instance, std::string_view which) {
    const panel::GaugeHeader& h = instance.header;
    if (which == "query" && h.query) h.query();
    else if (which == "install" && h.install) h.install(reinterpret_cast<std::intptr_t>(&instance.header));
    else if (which == "initialize" && h.initialize) h.initialize();
    else if (which == "update" && h.update) h.update();
    else if (which == "generate" && h.generate) h.generate(0);
    else if (which == "draw" && h.draw) h.draw();
    else if (which == "kill" && h.kill) h.kill();
}

GaugeInstance& Host::install_gauge(std::string_view module_name, std::string_view gauge_name,
                                   std::string_view parameters, bool open) {
    LoadedModule* module = find_module(module_name);
    if (module == nullptr) throw HostError("module not loaded: " + std::string(module_name));
    panel::GaugeHeader* source = nullptr;
    for (auto* g : module->gauges) {
        if (g->name != nullptr && std::string_view(g->name) == gauge_name) source = g;
    }
    if (source == nullptr) {
        std::string known;
        for (auto* g : module->gauges) known += std::string(known.empty() ? "" : ", ") + (g->name ? g->name : "?");
        throw HostError("module " + module->name + " has no gauge '" + std::string(gauge_name) + "' (it has: " + known + ")");
    }
    warnings_.check_parameters(module->name, gauge_name, parameters);

    auto instance = std::make_unique<GaugeInstance>();
    instance->id = next_gauge_id_++;
    int same = 1;
    for (const auto& g : gauges_) same += (g->source == source) ? 1 : 0;
    // An earlier instance may have gone and left this number to a later one: the next free number then.
    while (find_gauge(std::string(gauge_name) + "#" + std::to_string(same)) != nullptr) ++same;
    instance->label = std::string(gauge_name) + "#" + std::to_string(same);
    instance->module = module;
    instance->source = source;
    instance->parameters = std::string(parameters);
    instance->header = *source;
    instance->header.parameters = instance->parameters.c_str();
    instance->header.host_instance = instance.get();

    // The instance draws its own copy of the element tree.
    auto store = std::make_unique<InstanceStorage>();
    if (source->elements != nullptr && source->elements[0] != nullptr) {
        std::unordered_map<const panel::Element*, panel::Element*> copies;
        store->element_list[0] = copy_tree(source->elements[0], *store, copies);
        for (auto& [original, copy] : copies) copy->gauge = &instance->header;
        instance->header.elements = store->element_list;
    }
    GaugeInstance& ref = *instance;
    storage()[&ref] = std::move(store);
    gauges_.push_back(std::move(instance));
    // Keep the header's parameters pointer valid: the string lives in the instance.
    ref.header.parameters = ref.parameters.c_str();
    collect_elements(ref);

    log_.record("gauge_install", {{"gauge", ref.label}, {"parameters", ref.parameters}});
    call_routine(ref, "query");
    send_service(ref, panel::kServicePreInstall);
    call_routine(ref, "install");
    send_service(ref, panel::kServicePostInstall);
    call_routine(ref, "initialize");
    // The connect service carries the module's handle, where a module finds its own resources.
    send_service(ref, panel::kServiceConnect, reinterpret_cast<std::uintptr_t>(module->handle));
    if (open) open_panel(ref);
    return ref;
}

void Host::remove_gauge(GaugeInstance& instance) {
    if (instance.panel_open) close_panel(instance);
    send_service(instance, panel::kServiceDisconnect);
    send_service(instance, panel::kServicePreKill);
    call_routine(instance, "kill");
    send_service(instance, panel::kServicePostKill);
    log_.record("gauge_remove", {{"gauge", instance.label}});
    storage().erase(&instance);
    std::erase_if(gauges_, [&](const std::unique_ptr<GaugeInstance>& g) { return g.get() == &instance; });
}

void Host::open_panel(GaugeInstance& instance) {
    instance.panel_open = true;
    send_service(instance, panel::kServicePanelOpen);
}

void Host::close_panel(GaugeInstance& instance) {
    instance.panel_open = false;
    send_service(instance, panel::kServicePanelClose);
}

GaugeInstance* Host::find_gauge(std::string_view label) {
    for (auto& g : gauges_) {
        if (g->label == label) return g.get();
    }
    // A bare gauge name means its first instance.
    for (auto& g : gauges_) {
        if (g->source->name && std::string_view(g->source->name) == label) return g.get();
    }
    return nullptr;
}

void Host::collect_elements(GaugeInstance& instance) {
    instance.elements.clear();
    if (instance.header.elements == nullptr || instance.header.elements[0] == nullptr) return;
    std::unordered_set<const panel::Element*> seen;
    // Depth-first from the root, children in list order.
    std::vector<std::pair<panel::Element*, int>> pending{{instance.header.elements[0], 0}};
    while (!pending.empty() && instance.elements.size() < kMaxElements) {
        auto [e, depth] = pending.back();
        pending.pop_back();
        if (e == nullptr || !seen.insert(e).second) continue;
        ElementState state;
        state.element = e;
        state.depth = depth;
        instance.elements.push_back(state);
        if (e->next != nullptr) {
            std::vector<panel::Element*> children;
            for (std::size_t i = 0; e->next[i] != nullptr && i < kMaxElements; ++i) children.push_back(e->next[i]);
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
        }
    }
}

void Host::draw_instance(GaugeInstance& instance) {
    using panel::ElementKind;
    // Every element's callbacks run at every update, hidden or shown, as the panel system calls them: a
    // gauge hides and shows elements from their own callbacks. Only drawing skips a hidden element, and
    // what the host keeps is what it last drew (a value with no callback to give it stays as it was).
    auto shown = [](const panel::Element* e) { return (e->image_flags & panel::kImageHidden) == 0; };
    for (ElementState& s : instance.elements) {
        panel::Element* e = s.element;
        switch (e->kind) {
            case ElementKind::StaticImage: s.drawn = shown(e); break;
            case ElementKind::Icon: {
                auto* icon = panel::element_as<panel::IconElement>(e);
                if (icon->value) {
                    const double value = icon->value(e);
                    if ((s.drawn = shown(e))) s.value = value;
                } else {
                    s.drawn = shown(e);
                }
                break;
            }
            case ElementKind::Needle: {
                auto* needle = panel::element_as<panel::NeedleElement>(e);
                if (needle->value) {
                    const double value = needle->value(e);
                    if ((s.drawn = shown(e))) s.value = value;
                } else {
                    s.drawn = shown(e);
                }
                break;
            }
            case ElementKind::Slider: {
                auto* slider = panel::element_as<panel::SliderElement>(e);
                double value = s.value;
                double value2 = s.value2;
                if (slider->y_value) value = slider->y_value(e);
                if (slider->x_value) value2 = slider->x_value(e);
                if (!slider->y_value && slider->x_value) value = value2;
                if ((s.drawn = shown(e))) {
                    s.value = value;
                    s.value2 = value2;
                }
                break;
            }
            case ElementKind::Sprite: {
                auto* sprite = panel::element_as<panel::SpriteElement>(e);
                double value = s.value;
                double value2 = s.value2;
                double value3 = s.value3;
                if (sprite->x_value) value = sprite->x_value(e);
                if (sprite->rotation) {
                    value2 = sprite->rotation(e);
                } else if (sprite->rotation_source != 0) {
                    value2 = token_now(sprite->rotation_source) * sprite->rotation_scale;
                }
                if (sprite->y_value) value3 = sprite->y_value(e);
                if ((s.drawn = shown(e))) {
                    s.value = value;
                    s.value2 = value2;
                    s.value3 = value3;
                }
                break;
            }
            case ElementKind::MovingImage: {
                auto* moving = panel::element_as<panel::MovingImageElement>(e);
                double value = s.value;
                double value2 = s.value2;
                if (moving->x_value) value = moving->x_value(e);
                if (moving->y_value) value2 = moving->y_value(e);
                if ((s.drawn = shown(e))) {
                    s.value = value;
                    s.value2 = value2;
                }
                break;
            }
            case ElementKind::String: {
                auto* str = panel::element_as<panel::StringElement>(e);
                if (str->callback) str->callback(e);
                if ((s.drawn = shown(e)) && str->text) {
                    // Kept as drawn: copied only when it differs from the last text drawn (compared up to the
                    // end of the text kept, and the text drawn must end there too, within its room).
                    const std::size_t limit = static_cast<std::size_t>(std::clamp(str->max_chars, 0, 1023)) + 63;
                    const char* const now = str->text;
                    const std::size_t kept = s.text.size();
                    bool same = kept < limit && now[kept] == '\0';
                    for (std::size_t i = 0; same && i < kept; ++i) same = now[i] == s.text[i];
                    if (!same) s.text.assign(now, strnlen(now, limit));
                }
                break;
            }
            default: s.drawn = shown(e); break;
        }
    }
}

namespace {
constexpr std::array<std::string_view, 7> kElementListOps{"query", "install", "initialize", "update", "generate", "plot", "kill"};
int element_list_op_index(std::string_view op) {
    for (std::size_t i = 0; i < kElementListOps.size(); ++i) {
        if (kElementListOps[i] == op) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

std::intptr_t Host::element_list_op(std::string_view op, panel::Element* root, std::intptr_t arg) {
    (void)arg;
    return count_list_op(element_list_op_index(op), root);
}

std::intptr_t Host::count_list_op(int index, panel::Element* root) {
    // The host keeps its own element trees per instance; the lists handed in are counted and acknowledged.
    // The list last counted for each operation first (a module hands the same one from every instance);
    // else counted in a flat table by the list's address; past its room, in the map.
    const bool known_op = static_cast<unsigned>(index) < last_lists_.size();
    if (known_op) {
        const LastList& last = last_lists_[static_cast<std::size_t>(index)];
        if (last.count != nullptr && last.root == root) {
            ++*last.count;
            return root != nullptr ? 1 : 0;
        }
    }
    const auto first = static_cast<std::size_t>(((reinterpret_cast<std::uintptr_t>(root) + static_cast<std::uintptr_t>(index)) * 0x9E3779B97F4A7C15ull) >> 53);
    for (std::size_t i = 0; i < kListCountProbes; ++i) {
        ListCount& c = list_counts_[(first + i) % list_counts_.size()];
        if (c.count != 0 && c.op == index && c.root == root) {
            ++c.count;
            if (known_op) last_lists_[static_cast<std::size_t>(index)] = LastList{root, &c.count};
            return root != nullptr ? 1 : 0;
        }
        if (c.count == 0) {
            c = ListCount{root, index, 1};
            if (known_op) last_lists_[static_cast<std::size_t>(index)] = LastList{root, &c.count};
            return root != nullptr ? 1 : 0;
        }
    }
    return count_list_op_beyond(index, root);
}

std::intptr_t Host::count_list_op_beyond(int index, panel::Element* root) {
    ++element_list_calls_[{index, root}];
    return root != nullptr ? 1 : 0;
}

std::uint64_t Host::element_list_calls(std::string_view op, const panel::Element* root) const {
    const int index = element_list_op_index(op);
    const auto first = static_cast<std::size_t>(((reinterpret_cast<std::uintptr_t>(root) + static_cast<std::uintptr_t>(index)) * 0x9E3779B97F4A7C15ull) >> 53);
    for (std::size_t i = 0; i < kListCountProbes; ++i) {
        const ListCount& c = list_counts_[(first + i) % list_counts_.size()];
        if (c.count == 0) break;
        if (c.op == index && c.root == root) return c.count;
    }
    const auto it = element_list_calls_.find({index, root});
    return it == element_list_calls_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Time

double Host::time_s() const { return static_cast<double>(platform::now_ms()) / 1000.0; }
std::uint64_t Host::time_ms() const { return platform::now_ms(); }

void Host::update_clock_variables() {
    const std::uint64_t now = platform::now_ms();
    // Set at this very time already (the step did, before the frame) and untouched since: nothing to do.
    auto untouched = [](const Aircraft::Handle& h, std::uint64_t bits) {
        const Aircraft::Stored* stored = h.entry;
        if (stored == nullptr || stored->unit_tag != h.unit_tag) return false;
        std::uint64_t now_bits;
        std::memcpy(&now_bits, &stored->value, sizeof now_bits);
        return now_bits == bits;
    };
    if (now == clock_set_ms_ && untouched(tick18_, clock_tick18_bits_) && untouched(local_time_, clock_local_bits_)) return;
    aircraft_.set(tick18_, static_cast<double>(now * 18 / 1000));
    // Within the day fmod gives the time back exactly as it is: only a later one needs it.
    const double time_of_day = options_.start_time_of_day_s + static_cast<double>(now) / 1000.0;
    aircraft_.set(local_time_, time_of_day >= 0.0 && time_of_day < 86400.0 ? time_of_day : std::fmod(time_of_day, 86400.0));
    clock_set_ms_ = now;
    if (tick18_.entry != nullptr) std::memcpy(&clock_tick18_bits_, &tick18_.entry->value, sizeof clock_tick18_bits_);
    if (local_time_.entry != nullptr) std::memcpy(&clock_local_bits_, &local_time_.entry->value, sizeof clock_local_bits_);
}

void Host::frame() {
    update_clock_variables();
    // Install order; an instance removed by a callback ends the frame's walk safely. The list of ids is
    // kept between frames.
    frame_ids_.clear();
    for (const auto& g : gauges_) frame_ids_.push_back(g->id);
    for (std::size_t i = 0; i < frame_ids_.size(); ++i) {
        const int id = frame_ids_[i];
        // Found at its place in install order, unless a callback has removed an instance before it.
        GaugeInstance* found = i < gauges_.size() && gauges_[i]->id == id ? gauges_[i].get() : nullptr;
        if (found == nullptr) {
            auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](const auto& g) { return g->id == id; });
            if (it == gauges_.end()) continue;
            found = it->get();
        }
        GaugeInstance& g = *found;
        // The two services a frame sends, straight to the callback (they are not logged).
        if (g.header.callback) g.header.callback(&g.header, panel::kServicePreUpdate, 0);
        // The routines a frame calls, straight from the header (call_routine picks them by name).
        if (g.header.update) g.header.update();
        if (g.header.callback) g.header.callback(&g.header, panel::kServicePreDraw, 0);
        if (g.header.generate) g.header.generate(0);
        if (g.header.draw) g.header.draw();
        draw_instance(g);
    }
}

void Host::step_to(std::uint64_t target_ms) {
    std::uint64_t now = platform::now_ms();
    while (now < target_ms) {
        std::uint64_t next = std::min(platform::next_timer_due(), target_ms);
        if (options_.frame_period_ms > 0) next = std::min(next, next_frame_ms_);
        if (next <= now) next = now + 1;
        const double dt = static_cast<double>(next - now) / 1000.0;
        for (auto& hook : step_hooks_) hook(dt);
        // Timers first, at their due time; then the frame due at the same time.
        platform::advance_clock(next);
        update_clock_variables();
        now = platform::now_ms();
        if (options_.frame_period_ms > 0 && now >= next_frame_ms_) {
            frame();
            next_frame_ms_ += options_.frame_period_ms;
        }
    }
}

void Host::run_ms(std::uint64_t ms) { step_to(platform::now_ms() + ms); }
void Host::run_ticks(std::uint64_t n) { run_ms(n * options_.tick_ms); }

// ---------------------------------------------------------------------------------------------------------
// Mouse

std::optional<MouseHit> Host::hit_test(GaugeInstance& instance, panel::Point pixel, bool need_handler) const {
    const panel::MouseArea* areas = instance.header.mouse_areas;
    if (areas == nullptr) return std::nullopt;
    struct Level {
        panel::Point origin;
        bool contains;
    };
    std::vector<Level> levels{{{0, 0}, true}};
    std::optional<MouseHit> parent_hit;
    std::optional<MouseHit> tooltip_hit;
    for (std::size_t i = 0; i < kMaxMouseAreas; ++i) {
        const panel::MouseArea& area = areas[i];
        if (area.kind == panel::MouseAreaKind::End) break;
        const Level& top = levels.back();
        const panel::Point origin{top.origin.x + area.position.x, top.origin.y + area.position.y};
        const bool here = top.contains && inside(pixel, origin, area.size);
        switch (area.kind) {
            case panel::MouseAreaKind::Parent:
                levels.push_back({origin, here});
                if (here && area.tooltip) tooltip_hit = MouseHit{&area, origin};
                if (here && area.handler && need_handler) parent_hit = MouseHit{&area, origin};
                break;
            case panel::MouseAreaKind::Child:
                if (here) {
                    if (need_handler && area.handler) return MouseHit{&area, origin};
                    if (!need_handler && area.tooltip) return MouseHit{&area, origin};
                }
                break;
            case panel::MouseAreaKind::EndParent:
                if (levels.size() > 1) levels.pop_back();
                break;
            case panel::MouseAreaKind::End: break;
        }
    }
    return need_handler ? parent_hit : tooltip_hit;
}

bool Host::mouse_press(GaugeInstance& instance, panel::Point pixel) {
    const auto hit = hit_test(instance, pixel, true);
    log_.record("mouse_press", {{"gauge", instance.label}, {"x", pixel.x}, {"y", pixel.y}, {"hit", hit ? 1 : 0}});
    if (!hit) return false;
    instance.pressed_area = hit->area;
    const panel::Point relative{pixel.x - hit->origin.x, pixel.y - hit->origin.y};
    instance.pressed_point = relative;  // repeats and the release come at the pressed point
    if (hit->area->mouse_flags & panel::kMouseLeftSingle) hit->area->handler(&relative, panel::kMouseLeftSingle);
    return true;
}

void Host::mouse_repeat(GaugeInstance& instance, int count) {
    const panel::MouseArea* area = instance.pressed_area;
    if (area == nullptr || !(area->mouse_flags & panel::kMouseRepeat)) return;
    const panel::Point relative = instance.pressed_point;
    for (int i = 0; i < count; ++i) {
        // The button may have been released by a handler tearing the gauge down; stop then.
        if (instance.pressed_area != area) break;
        area->handler(&relative, panel::kMouseRepeat);
    }
}

void Host::mouse_release(GaugeInstance& instance) {
    const panel::MouseArea* area = instance.pressed_area;
    instance.pressed_area = nullptr;
    if (area == nullptr) return;
    log_.record("mouse_release", {{"gauge", instance.label}});
    const panel::Point relative = instance.pressed_point;
    if (area->mouse_flags & panel::kMouseLeftRelease) area->handler(&relative, panel::kMouseLeftRelease);
}

std::optional<std::string> Host::tooltip(GaugeInstance& instance, panel::Point pixel) {
    const auto hit = hit_test(instance, pixel, false);
    if (!hit || hit->area->tooltip == nullptr) return std::nullopt;
    return format_tooltip(*hit->area, &instance.header);
}

// ---------------------------------------------------------------------------------------------------------
// L:vars

std::size_t Host::lvar_index(std::string_view name) const {
    // Upper-cased into a buffer kept for it: no allocation once it has the room.
    name_scratch_.assign(name);
    for (auto& c : name_scratch_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = lvar_ids_.find(name_scratch_);
    return it == lvar_ids_.end() ? lvars_.size() : it->second;
}

double Host::lvar(std::string_view name) const {
    const std::size_t i = lvar_index(name);
    return i < lvars_.size() ? lvars_[i].second : 0.0;
}

bool Host::has_lvar(std::string_view name) const { return lvar_index(name) < lvars_.size(); }

void Host::set_lvar(std::string_view name, double value) {
    const std::size_t i = lvar_index(name);
    bool changed = true;  // the first write of a variable is logged at every level
    if (i < lvars_.size()) {
        changed = store_lvar(lvars_[i].second, value);
    } else {
        lvar_ids_.emplace(upper(name), lvars_.size());
        lvars_.emplace_back(std::string(name), value);
        forget_quick();  // the values may have moved, and a variable read as missing is there now
    }
    if (changed || log_.all()) log_.record(lvar_line_, name, value);
}

// ---------------------------------------------------------------------------------------------------------
// Panel function table

std::int32_t Host::table_trigger_key_event(std::uint32_t id, std::int32_t value) {
    Host* const host = g_current;
    return host != nullptr ? host->trigger_key_event(id, value) : 0;
}

std::int32_t Host::trigger_key_event(std::uint32_t id, std::int32_t value) {
    // The name of the event last sent is kept: a module sends the same one tick after tick.
    if (!named_event_ || named_event_id_ != id) {
        named_event_name_ = key_event_name(id);
        named_event_id_ = id;
        named_event_ = true;
    }
    const char* name = named_event_name_;
    log_.record_key_event(id, name ? name : "", value);
    keep_sent(id, value);
    apply_key_event(aircraft_, id, value);
    return 1;
}

std::uint64_t Host::lookup_count(std::int32_t token) const {
    if (token >= 0 && static_cast<std::size_t>(token) < token_slots_.size()) return token_slots_[static_cast<std::size_t>(token)].lookups;
    const auto it = other_lookups_.find(token);
    return it == other_lookups_.end() ? 0 : it->second;
}

void Host::resolve_token_slot(TokenSlot& slot, std::int32_t token) {
    // Resolved at its first lookup; every later one reads through the handle.
    slot.def = find_token(token);
    if (slot.def != nullptr) slot.handle = aircraft_.resolve_token(token);
    slot.integer = slot.def != nullptr && slot.def->integer;
    slot.resolved = true;
}

double Host::token_now(std::int32_t token) {
    // Through the token's resolved handle (as a lookup reads it, without counting as one); 0 for an
    // unknown token.
    if (token < 0 || static_cast<std::size_t>(token) >= token_slots_.size()) return aircraft_.token_value(token).value_or(0.0);
    TokenSlot& slot = token_slots_[static_cast<std::size_t>(token)];
    if (!slot.resolved) resolve_token_slot(slot, token);
    return slot.def != nullptr ? aircraft_.get(slot.handle) : 0.0;
}

// The commonest call of all: a token's value at hand (found before and stored in the token's unit, or in the
// unit last converted from) is given with no call out; anything more (resolving, searching, a first
// conversion) on the way that calls out.
[[gnu::always_inline]] inline void Host::lookup_here(panel::SimVar* var) {
    const std::int32_t token = var->token;
    var->previous = var->value;
    if (static_cast<std::uint32_t>(token) < token_count_) {
        TokenSlot& slot = token_slots_[static_cast<std::uint32_t>(token)];
        ++slot.lookups;
        const Aircraft::Handle& h = slot.handle;
        // A variable known not to be there reads 0, the same 8 zero bytes for an integer token as for a
        // number. A slot not resolved yet is never known missing (see the constructor).
        if (aircraft_.known_missing(h)) {
            var->value = panel::SimValue{};
            return;
        }
        double v;
        if (aircraft_.get_at_hand(h, &v)) {
            if (slot.integer) {
                var->value = panel::SimValue{};
                var->value.integer = truncate_to_int32(v);
            } else {
                var->value.number = v;
            }
            return;
        }
        var->value = panel::SimValue{};
        return lookup_slow(var, slot);
    }
    var->value = panel::SimValue{};
    lookup_other(token);
}

void Host::table_lookup_var(panel::SimVar* var) {
    Host* const host = g_current;
    if (host != nullptr && var != nullptr) host->lookup_here(var);
}

void Host::lookup_var(panel::SimVar* var) {
    if (var != nullptr) lookup_here(var);
}

void Host::lookup_other(std::int32_t token) { ++other_lookups_[token]; }

void Host::lookup_slow(panel::SimVar* var, TokenSlot& slot) {
    if (!slot.resolved) resolve_token_slot(slot, var->token);
    if (slot.def == nullptr) return;
    const double v = aircraft_.get(slot.handle);
    if (slot.integer) {
        var->value.integer = truncate_to_int32(v);
    } else {
        var->value.number = v;
    }
}

std::int32_t Host::named_variable_id(const char* name) {
    if (name == nullptr) return -1;
    const std::size_t i = lvar_index(name);
    return i < lvars_.size() ? static_cast<std::int32_t>(i) : -1;
}

double Host::table_named_variable_get(std::int32_t id) {
    Host* const host = g_current;
    return host != nullptr ? host->named_variable_get(id) : 0.0;
}

void Host::table_named_variable_set(std::int32_t id, double value) {
    Host* const host = g_current;
    if (host != nullptr) host->named_variable_set(id, value);
}

double Host::named_variable_get(std::int32_t id) {
    if (id < 0 || static_cast<std::size_t>(id) >= lvars_.size()) return 0.0;
    return lvars_[static_cast<std::size_t>(id)].second;
}

void Host::named_variable_set(std::int32_t id, double value) {
    if (id < 0 || static_cast<std::size_t>(id) >= lvars_.size()) return;
    auto& [name, stored] = lvars_[static_cast<std::size_t>(id)];
    if (store_lvar(stored, value) || log_.all()) log_.record(lvar_line_, name, value);
}

CalcResult Host::execute(std::string_view code) { return calculator_.run(code, *this); }

std::int32_t Host::table_execute_calculator_code(const char* code, double* number, std::int32_t* integer, const char** text) {
    Host* const host = g_current;
    if (host == nullptr) return 0;
    // The commonest calls: an entry of the quick table whose answer holds (so no line, no effect). Anything
    // more is done on the way that calls out.
    const Quick& quick = host->quick_[quick_index(code)];
    if (quick.code == code && text == nullptr && quick.generation == host->calculator_.generation() && !host->log_.all()) {
        std::uint64_t bits;
        std::memcpy(&bits, quick.value, sizeof bits);
        if (bits == quick.bits) {
            if (quick.write) return host->quick_write_answer(number, integer);
            if (number) std::memcpy(number, &bits, sizeof bits);
            if (integer) *integer = quick.integer;
            return 1;
        }
    }
    return host->execute_calculator_code(code, number, integer, text);
}

std::int32_t Host::quick_write_answer(double* number, std::int32_t* integer) {
    log_.release_deferred();  // an outer program's line comes first, as when it runs
    if (number) *number = 0.0;
    if (integer) *integer = 0;
    return 1;
}

void Host::keep_quick(const char* code, const double* value, double answer, bool write) {
    if (log_.all()) return;
    Quick& quick = quick_[quick_index(code)];
    quick.code = code;
    quick.value = value;
    std::memcpy(&quick.bits, &answer, sizeof answer);
    quick.generation = calculator_.generation();
    quick.integer = write ? 0 : truncate_to_int32(answer);
    quick.write = write;
}

namespace {

// A number answered through whichever of the three the caller asked for; its text goes into the buffer kept
// for it (no allocation once it has the room).
[[gnu::always_inline]] inline std::int32_t answer_number(std::string& buffer, double v, double* number, std::int32_t* integer, const char** text) {
    if (number) *number = v;
    if (integer) *integer = truncate_to_int32(v);
    if (text) {
        buffer.clear();
        EventLog::append_number(buffer, v);
        *text = buffer.c_str();
    }
    return 1;
}

}  // namespace

std::int32_t Host::execute_calculator_code(const char* code, double* number, std::int32_t* integer, const char** text) {
    if (code == nullptr) {
        if (number) *number = 0.0;
        if (integer) *integer = 0;
        if (text) *text = "";
        return 0;
    }
    CallSite& site = call_site(code);
    if (site.code == code && site.at_hand != AtHand::None && text == nullptr &&
        site.generation == calculator_.generation() && !log_.all()) {
        // A lone read answered here before: its value where it lies, when it is at hand.
        double v = 0.0;
        bool at_hand = true;
        switch (site.at_hand) {
            case AtHand::Local: v = lvars_[site.at_hand_index].second; break;
            case AtHand::Missing: at_hand = site.at_hand_index == lvars_.size(); break;
            case AtHand::Aircraft: at_hand = aircraft_.get_at_hand(calc_slots_[site.at_hand_index].handle, &v); break;
            case AtHand::None: at_hand = false; break;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (at_hand && site.answer == bits) {
            if (number) *number = v;
            if (integer) *integer = truncate_to_int32(v);
            return 1;
        }
    }
    return execute_known(site, code, number, integer, text);
}

std::int32_t Host::execute_known(CallSite& site, const char* code, double* number, std::int32_t* integer, const char** text) {
    if (site.code == code && site.memo >= 0 && site.lean && site.generation == calculator_.generation() && !log_.all() &&
        lean_memo_holds(lean_memos_[static_cast<std::size_t>(site.memo)])) {
        // A lean program that would run as it ran last, without effect: what running it does besides, here
        // (an outer program's deferred line comes first; a read logged only when its answer is new).
        const double v = lean_memos_[static_cast<std::size_t>(site.memo)].answer;
        if (site.writes) {
            log_.release_deferred();
        } else if (answer_changed(site, false, v, {})) {
            log_.record(calc_line_, std::string_view(code, site.size));
        }
        return answer_number(text_result_, v, number, integer, text);
    }
    return execute_at(site, code, number, integer, text);
}

std::int32_t Host::execute_at(CallSite& site, const char* code, double* number, std::int32_t* integer, const char** text) {
    if (number) *number = 0.0;
    if (integer) *integer = 0;
    if (text) *text = "";
    const bool known = site.code == code && site.generation == calculator_.generation();
    const std::string_view program_text = known ? std::string_view(code, site.size) : std::string_view(code);
    // Every call is logged at the level "all". Otherwise code that writes is logged when what it writes
    // is (a variable it changes, an event it sends: its line comes first), and code that only reads once
    // its answer is known, when that differs from the last one given at the same call site.
    const bool all = log_.all();
    const bool writing = !all && (known ? site.writes : writes(program_text));
    if (all) log_.record(calc_line_, program_text);
    if (writing) {
        log_.release_deferred();  // a call made from inside another: the outer one's line is not lost
        log_.defer(calc_line_, program_text);
    }
    const bool logged = all || writing;
    if (known && site.lone_read >= 0) {
        // A program that only reads one variable: its value, as the calculator would give it.
        const double v = read_slot(site.lone_read);
        if (!logged) {
            if (answer_changed(site, false, v, {})) log_.record(calc_line_, program_text);
            // Answered here: from now on the value is read where it lies, when it is at hand.
            const CalcSlot& slot = calc_slots_[static_cast<std::size_t>(site.lone_read)];
            if (slot.term == Term::Local) {
                // A variable not written yet reads 0 until some variable is new.
                site.at_hand = slot.lvar != SIZE_MAX ? AtHand::Local : AtHand::Missing;
                site.at_hand_index = slot.lvar != SIZE_MAX ? slot.lvar : lvars_.size();
                static constexpr double kMissing = 0.0;
                if (site.code == code) keep_quick(code, slot.lvar != SIZE_MAX ? &lvars_[slot.lvar].second : &kMissing, v, false);
            } else if (slot.term == Term::Aircraft) {
                site.at_hand = AtHand::Aircraft;
                site.at_hand_index = static_cast<std::size_t>(site.lone_read);
            }
        }
        return answer_number(text_result_, v, number, integer, text);
    }
    if (known && site.constant_write >= 0) {
        // A program that only writes a number: written as the calculator would write it; its answer is 0.
        write_slot(site.constant_write, site.written);
        if (writing) log_.cancel_deferred();
        // Written to a panel variable: while it holds that number, writing it again changes nothing.
        const CalcSlot& slot = calc_slots_[static_cast<std::size_t>(site.constant_write)];
        if (writing && slot.term == Term::Local && slot.lvar != SIZE_MAX && site.code == code) {
            keep_quick(code, &lvars_[slot.lvar].second, site.written, true);
        }
        return answer_number(text_result_, 0.0, nullptr, nullptr, text);
    }
    if (known && site.lean) {
        // A program of numbers whose terms are all resolved: run in its lean form, with the same effects and
        // answer (it cannot fail); or, when it reads what it read at its last run without effect, not run
        // again: its answer is the same, and again it does nothing.
        double v = 0.0;
        LeanMemo* memo = site.memo >= 0 ? &lean_memos_[static_cast<std::size_t>(site.memo)] : nullptr;
        if (memo != nullptr && lean_memo_holds(*memo)) {
            v = memo->answer;
        } else {
            Calculator::NumberTrace trace;
            ++calc_depth_;
            calculator_.run_number(*site.program, *this, &v, memo != nullptr ? &trace : nullptr);
            --calc_depth_;
            if (memo != nullptr) {
                const bool kept = !trace.effects && trace.reads <= Calculator::NumberTrace::kTracedReads;
                memo->reads = kept ? trace.reads : -1;
                for (int i = 0; kept && i < trace.reads; ++i) {
                    memo->slots[static_cast<std::size_t>(i)] = trace.slots[static_cast<std::size_t>(i)];
                    std::memcpy(&memo->bits[static_cast<std::size_t>(i)], &trace.values[static_cast<std::size_t>(i)], sizeof(double));
                }
                memo->answer = v;
            }
        }
        if (writing) {
            log_.cancel_deferred();
        } else if (!logged && answer_changed(site, false, v, {})) {
            log_.record(calc_line_, program_text);
        }
        return answer_number(text_result_, v, number, integer, text);
    }
    // Into the outcome kept for it (a call from inside another gets its own): no allocation.
    std::unique_ptr<CalcResult> nested;
    if (calc_depth_ > 0) nested = std::make_unique<CalcResult>();
    CalcResult& result = nested ? *nested : calc_result_;
    ++calc_depth_;
    Calculator::Program* program = known ? site.program : nullptr;
    if (program == nullptr) {
        result.error.clear();
        program = calculator_.prepare(program_text, &result.error);
        // A string seen before whose program the calculator has since let go is found again in its place;
        // a new one is kept while there is room.
        const bool kept = site.code == code || (call_sites_kept_ < kCallSitesKept && within(module_literals_, code, program_text.size() + 1));
        if (program != nullptr && kept) {
            if (site.code == nullptr) ++call_sites_kept_;
            const int memo = site.memo;  // a string found again keeps its memo's room, with nothing in it
            site = CallSite{};
            site.memo = memo;
            if (memo >= 0) lean_memos_[static_cast<std::size_t>(memo)] = LeanMemo{};
            site.code = code;
            site.size = program_text.size();
            site.program = program;
            site.generation = calculator_.generation();
            site.writes = writes(program_text);
        }
    }
    if (program != nullptr) {
        calculator_.run(*program, *this, result);
        // Once run, its variables are resolved: a lone read is answered directly from now on.
        if (site.code == code && site.program == program && !site.shaped) {
            site.lone_read = Calculator::lone_read(*program, *this);
            site.constant_write = Calculator::constant_write(*program, *this, &site.written);
            site.lean = Calculator::is_lean(*program, *this);
            if (site.lean && site.memo < 0 && lean_memos_.size() < kLeanMemos) {
                site.memo = static_cast<int>(lean_memos_.size());
                lean_memos_.emplace_back();
            }
            site.shaped = true;
        }
    } else {
        result.ok = false;
    }
    --calc_depth_;
    if (writing) {
        if (result.ok) {
            log_.cancel_deferred();
        } else {
            log_.release_deferred();
        }
    } else if (!logged) {
        // A read: logged when it failed, or when its answer is not the last one given at its call site (a
        // call site is the module's literal string; code elsewhere is logged each time).
        const bool kept = site.code == code && site.program == program && program != nullptr;
        if (!result.ok || !kept || answer_changed(site, result.top.is_text, result.top.number, result.top.text)) {
            log_.record(calc_line_, program_text);
        }
    }
    if (!result.ok) {
        log_.record("calc_error", {{"code", code}, {"error", result.error}});
        return 0;
    }
    const double v = result.top.is_text ? 0.0 : result.top.number;
    if (number) *number = v;
    if (integer) *integer = truncate_to_int32(v);
    if (text) {
        // Into the buffer kept for it: no allocation once it has the room.
        if (result.top.is_text) {
            text_result_.assign(result.top.text);
        } else {
            text_result_.clear();
            EventLog::append_number(text_result_, v);
        }
        *text = text_result_.c_str();
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Calculator context

double Host::read_aircraft(std::string_view name, int index, std::string_view unit) {
    return aircraft_.get(name, index, unit);
}

void Host::write_aircraft(std::string_view name, int index, std::string_view unit, double value) {
    log_.release_deferred();  // an aircraft variable written: the code that wrote it is logged
    aircraft_.set(name, index, unit, value);
}

double Host::read_local(std::string_view name, std::string_view) { return lvar(name); }

void Host::write_local(std::string_view name, std::string_view, double value) { set_lvar(name, value); }

double Host::read_environment(std::string_view name, std::string_view) {
    const std::string n = upper(name);
    if (n == "TIME OF DAY") return time_of_day_enum_;
    if (n == "ABSOLUTE TIME" || n == "SIMULATION TIME") return time_s();
    if (n == "LOCAL TIME") return aircraft_.get("LOCAL TIME");
    return 0.0;
}

double Host::read_program(std::string_view name, std::string_view) {
    const std::string n = upper(name);
    if (n == "SIMULATION RATE") return simulation_rate_;
    if (n == "ABSOLUTE TIME") return time_s();
    return 0.0;
}

bool Host::send_event(std::string_view name, double value) {
    const auto id = key_event_id(name);
    if (!id) {
        warnings_.check_event(name);
        log_.record("key_event_unknown", {{"name", name}, {"value", value}});
        return false;
    }
    if (!fits_int32(value)) ++key_values_out_of_range_;
    trigger_key_event(*id, truncate_to_int32(value));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Platform observer

void Host::timer_started(platform::Window* window, std::uintptr_t id, std::uint32_t period_ms) {
    log_.record("timer_start", {{"window", platform::window_class(window)}, {"id", static_cast<std::uint64_t>(id)}, {"period_ms", period_ms}});
}

void Host::timer_stopped(platform::Window* window, std::uintptr_t id) {
    log_.record("timer_stop", {{"window", platform::window_class(window)}, {"id", static_cast<std::uint64_t>(id)}});
}

void Host::event(std::string_view kind, std::string_view detail) {
    log_.record(kind, {{"detail", detail}});
    if (kind == "sound_play" || kind == "sound_loop") {
        // A name is stored once, at its first start; later starts only count.
        const auto it = sounds_started_.find(detail);
        if (it == sounds_started_.end()) {
            sounds_started_.emplace(std::string(detail), 1);
        } else {
            ++it->second;
        }
    }
}

void Host::mark() {
    sent_events_.clear();
    distinct_events_.clear();
    std::fill(distinct_index_.begin(), distinct_index_.end(), 0);
    log_.mark();
}

namespace {
std::size_t event_hash(std::uint32_t id, std::int32_t value) {
    return static_cast<std::size_t>(((static_cast<std::uint64_t>(id) << 32 | static_cast<std::uint32_t>(value)) * 0x9E3779B97F4A7C15ull) >> 40);
}
}  // namespace

void Host::keep_sent(std::uint32_t id, std::int32_t value) {
    // The latest: when twice the number kept have gathered, the older half goes (in place, no allocation).
    if (sent_events_.size() == 2 * kKeptEvents) sent_events_.erase(sent_events_.begin(), sent_events_.begin() + kKeptEvents);
    sent_events_.push_back({id, value, time_s()});
    if (distinct_events_.size() == kDistinctEvents) return;
    for (std::size_t i = event_hash(id, value);; ++i) {
        std::uint32_t& entry = distinct_index_[i % distinct_index_.size()];
        if (entry == 0) {
            distinct_events_.push_back(sent_events_.back());
            entry = static_cast<std::uint32_t>(distinct_events_.size());
            return;
        }
        const SentEvent& kept = distinct_events_[entry - 1];
        if (kept.id == id && kept.value == value) return;
    }
}

bool Host::key_sent(std::uint32_t id, std::optional<std::int32_t> value, std::int32_t* first_value) const {
    const SentEvent* first = nullptr;
    if (value) {
        for (std::size_t i = event_hash(id, *value);; ++i) {
            const std::uint32_t entry = distinct_index_[i % distinct_index_.size()];
            if (entry == 0) break;
            if (distinct_events_[entry - 1].id == id && distinct_events_[entry - 1].value == *value) return true;
        }
    } else {
        for (const auto& e : distinct_events_) {
            if (e.id == id) {
                first = &e;
                break;
            }
        }
    }
    // Beyond the different ones kept, the latest.
    if (first == nullptr) {
        for (const auto& e : sent_events_) {
            if (e.id == id && (!value || e.value == *value)) {
                first = &e;
                break;
            }
        }
    }
    if (first != nullptr && first_value != nullptr) *first_value = first->value;
    return first != nullptr;
}

bool Host::lean_memo_holds(const LeanMemo& memo) {
    if (memo.reads < 0) return false;
    for (int i = 0; i < memo.reads; ++i) {
        const double v = read_slot(memo.slots[static_cast<std::size_t>(i)]);
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (bits != memo.bits[static_cast<std::size_t>(i)]) return false;
    }
    return true;
}

bool Host::writes(std::string_view code) { return code.find("(>") != std::string_view::npos; }

bool Host::answer_changed(CallSite& site, bool is_text, double number, std::string_view text) {
    // A text answer is told apart from the last by its hash; a number by its bits (so -0 and NaN count).
    std::uint64_t bits = 0;
    if (is_text) {
        bits = 14695981039346656037ull;
        for (const char c : text) bits = (bits ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    } else {
        std::memcpy(&bits, &number, sizeof bits);
    }
    const bool changed = !site.answered || site.answer_is_text != is_text || site.answer != bits;
    site.answered = true;
    site.answer_is_text = is_text;
    site.answer = bits;
    return changed;
}

// ---------------------------------------------------------------------------------------------------------
// Calculator slots: each term a program names is resolved once and read through its slot, exactly as the
// by-name calls above read it.

namespace {
enum Which { kNone = 0, kTimeOfDay, kAbsoluteTime, kLocalTime, kSimulationRate };
}  // namespace

int Host::resolve(Term term, std::string_view name, int index, std::string_view unit) {
    // A program's names are resolved once: what looks like a typo is said here, never again per run.
    if (term == Term::Aircraft) warnings_.check_variable(name, index);
    if (term == Term::Event) warnings_.check_event(name);
    else warnings_.check_unit(unit);
    // Slots serve the programs the calculator keeps: when it starts its cache afresh, no program names the
    // old ones any more. A term named again (by another program, or the same text compiled afresh) shares
    // its slot, so the slots never outnumber the different terms of the programs kept.
    if (slots_generation_ != calculator_.generation()) {
        calc_slots_.clear();
        calc_slot_ids_.clear();
        slots_generation_ = calculator_.generation();
    }
    std::string key = std::to_string(static_cast<int>(term)) + '\x1f' + std::string(name) + '\x1f' + std::to_string(index) + '\x1f' + std::string(unit);
    if (const auto it = calc_slot_ids_.find(key); it != calc_slot_ids_.end()) return it->second;
    calc_slot_ids_.emplace(std::move(key), static_cast<int>(calc_slots_.size()));
    CalcSlot slot;
    slot.term = term;
    switch (term) {
        case Term::Aircraft: slot.handle = aircraft_.resolve(name, index, unit); break;
        case Term::Local:
            slot.name = std::string(name);
            slot.lvars_seen = lvars_.size();
            if (const std::size_t i = lvar_index(name); i < lvars_.size()) slot.lvar = i;
            break;
        case Term::Environment: {
            const std::string n = upper(name);
            if (n == "TIME OF DAY") slot.which = kTimeOfDay;
            else if (n == "ABSOLUTE TIME" || n == "SIMULATION TIME") slot.which = kAbsoluteTime;
            else if (n == "LOCAL TIME") slot.which = kLocalTime, slot.handle = aircraft_.resolve("LOCAL TIME");
            break;
        }
        case Term::Program: {
            const std::string n = upper(name);
            if (n == "SIMULATION RATE") slot.which = kSimulationRate;
            else if (n == "ABSOLUTE TIME") slot.which = kAbsoluteTime;
            break;
        }
        case Term::Event: {
            slot.name = std::string(name);
            if (const auto id = key_event_id(name)) {
                slot.event = *id;
                slot.which = 1;
            }
            break;
        }
    }
    calc_slots_.push_back(std::move(slot));
    return static_cast<int>(calc_slots_.size() - 1);
}

double Host::read_slot(int index) {
    CalcSlot& slot = calc_slots_[static_cast<std::size_t>(index)];
    switch (slot.term) {
        case Term::Aircraft: return aircraft_.get(slot.handle);
        case Term::Local:
            if (slot.lvar == SIZE_MAX) {
                // A variable not written yet reads 0; it is looked for again only once some variable is new.
                if (slot.lvars_seen == lvars_.size()) return 0.0;
                slot.lvars_seen = lvars_.size();
                const std::size_t i = lvar_index(slot.name);
                if (i >= lvars_.size()) return 0.0;
                slot.lvar = i;
            }
            return lvars_[slot.lvar].second;
        case Term::Environment:
        case Term::Program:
            switch (slot.which) {
                case kTimeOfDay: return time_of_day_enum_;
                case kAbsoluteTime: return time_s();
                case kLocalTime: return aircraft_.get(slot.handle);
                case kSimulationRate: return simulation_rate_;
                default: return 0.0;
            }
        case Term::Event: return 0.0;
    }
    return 0.0;
}

void Host::write_slot(int index, double value) {
    CalcSlot& slot = calc_slots_[static_cast<std::size_t>(index)];
    if (slot.term == Term::Aircraft) {
        log_.release_deferred();
        aircraft_.set(slot.handle, value);
    } else if (slot.term == Term::Local) {
        if (slot.lvar == SIZE_MAX) {
            set_lvar(slot.name, value);
            slot.lvar = lvar_index(slot.name);
            return;
        }
        if (store_lvar(lvars_[slot.lvar].second, value) || log_.all()) log_.record(lvar_line_, slot.name, value);
    }
}

bool Host::send_slot(int index, double value) {
    const CalcSlot& slot = calc_slots_[static_cast<std::size_t>(index)];
    if (slot.which == 0) {
        log_.record("key_event_unknown", {{"name", slot.name}, {"value", value}});
        return false;
    }
    if (!fits_int32(value)) ++key_values_out_of_range_;
    trigger_key_event(slot.event, truncate_to_int32(value));
    return true;
}

void Host::set_globals_present(bool present) { globals_.set_present(present); }
void Host::set_fsuipc_present(bool present) { fsuipc_.set_present(present); }

}  // namespace sim
