/*
 * Runs one pre-update of the sound gauge. It reads the trigger and pan panel variables through the
 * host's function table, decodes the trigger into a command kind and a slot, drives the engine's
 * slots, and writes the idle value back. SoundGaugeUpdate reads the configuration on first use and
 * then hands the TriggerState to run_command. LastCommand, NewCommand and NegativeFlag carry over
 * between calls, so a later value can reuse or depend on an earlier one. ensure_loaded loads slots
 * lazily and keeps their loaded mark in SoundConfig.
 */
#include "lvarsound/sound_gauge.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace lvarsound {

namespace {

// Only the three named-variable entries are tested, as they are the only table entries this file
// calls.
bool host_usable(const panel::PanelFunctions* host) {
    return host != nullptr && host->named_variable_id != nullptr && host->named_variable_get != nullptr &&
           host->named_variable_set != nullptr;
}

void write_idle(const char* trigger_name, const panel::PanelFunctions& host, TriggerState& state) {
    // The id is looked up here because on the first call SoundGaugeUpdate has not fetched one yet.
    state.TriggerVarId = host.named_variable_id(trigger_name);
    host.named_variable_set(state.TriggerVarId, kIdleValue);
}

// A slot is loaded once its file can be opened; a missing file is looked for again at the next command.
void ensure_loaded(SoundConfig& config, SoundEngine& engine, int slot) {
    SlotState& s = config.SoundSlot[static_cast<std::size_t>(slot)];
    if (s.loaded) return;
    // Only a regular file: a FIFO or a folder in its place is as good as missing, and never blocks the host.
    if (!platform::is_regular_file(s.path)) return;
    s.loaded = true;
    LoadSlot(engine, slot, s.path);
}

void start_slot(TriggerState& state, SoundEngine& engine, const panel::PanelFunctions& host, int slot, bool looping) {
    SetSlotPan(engine, slot, state.PanValue);
    PlaySlot(engine, slot, looping);
    // The pan applies to this start only.
    host.named_variable_set(state.PanVarId, 0.0);
}

// The slot is value % 100 and so always falls in 0..99; the hundreds pick the kind. For example,
// 208 gives slot 8 and hundreds 2, which matches no case, so the kind of the previous value is
// reused. The idle value 260 is above 259, so every idle read sets the kind to ignore.
void run_command(TriggerState& state, SoundConfig& config, SoundEngine& engine, const panel::PanelFunctions& host) {
    const int value = state.TriggerValue;  // not negative here
    const int slot = value % 100;
    const int hundreds = value / 100;
    state.CurrentSlot = slot;
    state.NewCommand = value != kIdleValue;
    if (hundreds == 0) {
        state.LastCommand = kCommandPlayOnce;
    } else if (hundreds == 1) {
        state.LastCommand = kCommandLoopToggle;
    } else if (value == kStopAllValue) {
        state.LastCommand = kCommandStopAll;
    } else if (value > 259) {
        // Ignored values also clear NewCommand, so none of the branches below runs for them.
        state.LastCommand = kCommandIgnore;
        state.NewCommand = false;
    }
    // 200..249 and 251..259 keep the kind decoded last.

    SlotState& s = config.SoundSlot[static_cast<std::size_t>(slot)];
    // NewCommand is cleared even when the file is missing, so a missing file does not retry on the
    // next update, only on the next command.
    if (state.LastCommand == kCommandLoopToggle && !s.started && state.NewCommand) {
        ensure_loaded(config, engine, slot);
        if (s.loaded) {
            start_slot(state, engine, host, slot, true);
            s.started = true;
        }
        state.NewCommand = false;
    } else if (state.LastCommand == kCommandLoopToggle && s.started && state.NewCommand) {
        // Stopping a loop is also the one place besides a negative stop that clears NegativeFlag.
        StopSlot(engine, slot, true);
        s.started = false;
        state.NewCommand = false;
        state.NegativeFlag = false;
    } else if (state.LastCommand == kCommandPlayOnce && state.NewCommand && !state.NegativeFlag) {
        ensure_loaded(config, engine, slot);
        // A single pass over a looping slot leaves its started mark as it is.
        if (s.loaded) start_slot(state, engine, host, slot, false);
        state.NewCommand = false;
    } else if (state.LastCommand == kCommandPlayOnce && state.NewCommand && state.NegativeFlag && s.loaded) {
        if (IsSlotPlaying(engine, slot) != 0) {
            StopSlot(engine, slot, true);
            s.started = false;
        }
        state.NewCommand = false;
        state.NegativeFlag = false;
    } else if (state.LastCommand == kCommandStopAll) {
        // This branch does not test NewCommand; it runs whenever 250 was the last kind decoded.
        for (int each = 0; each < kSlotCount; ++each) {
            SlotState& other = config.SoundSlot[static_cast<std::size_t>(each)];
            if (other.loaded && IsSlotPlaying(engine, each) != 0) {
                StopSlot(engine, each, true);
                other.started = false;
            }
        }
    }
}

}  // namespace

int TruncateValue(double value) {
    if (std::isnan(value)) return 0;
    const double limit = 2147483647.0;
    return static_cast<int>(std::trunc(std::fmax(-limit, std::fmin(limit, value))));
}

void SoundGaugeUpdate(TriggerState& state, SoundConfig& config, SoundEngine& engine,
                      const panel::PanelFunctions* host, const char* parameters) {
    // The configuration stays unread, so the first call with a usable table reads it.
    if (!host_usable(host)) return;
    if (!config.Configured) {
        ReadSoundConfig(config, parameters);
        write_idle(config.TriggerVarName, *host, state);
    }

    state.TriggerVarId = host->named_variable_id(config.TriggerVarName);
    state.TriggerValue = TruncateValue(host->named_variable_get(state.TriggerVarId));
    state.PanVarId = host->named_variable_id(kPanVarName);
    state.PanValue = TruncateValue(host->named_variable_get(state.PanVarId));

    // The flag is cleared only by reading 260, so the first value written by the XML side is
    // overwritten and not run. The test comes before the negation, so -260 does not count.
    if (state.TriggerValue == kIdleValue) state.WaitingForIdle = false;
    // -260 becomes 260 here: run_command sees an idle value, and the check below leaves -260 in
    // the variable.
    if (state.TriggerValue < 0) {
        state.NegativeFlag = true;
        state.TriggerValue = -state.TriggerValue;
    }
    if (!state.WaitingForIdle) run_command(state, config, engine, *host);
    // The trigger is rewritten while waiting or after any non-idle value, so each command is seen
    // once.
    if (state.TriggerValue != kIdleValue || state.WaitingForIdle) write_idle(config.TriggerVarName, *host, state);
}

}  // namespace lvarsound
