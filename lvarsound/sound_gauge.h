// The sound gauge's update: at every pre-update it reads a command number from the trigger panel
// variable and the stereo position from "kvt_xml_sound_pan", runs the command on the sound slots and
// writes the idle value 260 back.
//
//   260          idle
//   0..99        play slot n once at the current pan
//   100..199     loop toggle for slot n - 100 (start looping at the current pan, or stop and rewind)
//   -1..-99      stop slot n and rewind it, if it is loaded and playing
//   -100..-199   as 100..199, and the negative flag is set
//   250          stop and rewind every slot that plays
//   200..259     the kind decoded last, on slot value mod 100
//   others       ignored (a negative one sets the negative flag)
#pragma once

#include <cstdint>

#include "lvarsound/sound_config.h"
#include "lvarsound/sound_engine.h"
#include "panel/panel.h"

namespace lvarsound {

inline constexpr const char* kPanVarName = "kvt_xml_sound_pan";
inline constexpr int kIdleValue = 260;
inline constexpr int kStopAllValue = 250;

enum CommandKind : int {
    kCommandPlayOnce = 0,
    kCommandLoopToggle = 1,
    kCommandStopAll = 2,
    kCommandIgnore = 3,
};

struct TriggerState {
    std::int32_t TriggerVarId = -1;
    std::int32_t PanVarId = -1;
    int TriggerValue = 0;
    int PanValue = 0;
    bool WaitingForIdle = true;  // commands wait until the trigger has once read 260
    bool NegativeFlag = false;   // a negative value was read; cleared only by a loop stop or a negative stop
    int LastCommand = kCommandPlayOnce;
    bool NewCommand = false;
    int CurrentSlot = 0;
};

// A panel variable's value truncated toward zero into -2147483647..2147483647 (NaN reads as 0), so that
// its negation always exists.
int TruncateValue(double value);

// One pre-update: reads the configuration first when it has not been read, then runs the command.
// `host` is the host's panel function table (nothing happens without it); `parameters` the gauge's string.
void SoundGaugeUpdate(TriggerState& state, SoundConfig& config, SoundEngine& engine,
                      const panel::PanelFunctions* host, const char* parameters);

}  // namespace lvarsound
