// The VOR, localizer and glideslope annunciators: 0 off, 1 armed, 2 captured. The host's holds do not
// say whether they have captured their beam; this step derives it from the receiver the autopilot works
// from, one transition per annunciator per tick at most.
#include <cmath>

#include "qz730sys/autopilot/ap_host.h"
#include "qz730sys/autopilot/ap_steps.h"
#include "qz730sys/host/panel_host.h"

namespace qz730 {

namespace {

constexpr double kBeamCapture = 5.05;        // radial error, degrees
constexpr double kGlideslopeCapture = 0.12;  // glideslope error, degrees

struct Annunciator {
    const char* off;
    const char* armed;
    const char* captured;
};
constexpr Annunciator kVor{kVorModeOff, kVorModeArmed, kVorModeCaptured};
constexpr Annunciator kLocalizer{kLocalizerModeOff, kLocalizerModeArmed, kLocalizerModeCaptured};
constexpr Annunciator kGlideslope{kGlideslopeModeOff, kGlideslopeModeArmed, kGlideslopeModeCaptured};

// One annunciator: demoted to armed when the beam is lost, captured when it holds, armed when its hold
// has just engaged, off when the hold is off.
int Update(const Annunciator& a, int mode, bool engaged, bool demote, bool capture) {
    if (engaged) {
        if (mode == 2 && demote) {
            Calc(a.armed);
            return 1;
        }
        if (mode != 2 && capture) {
            Calc(a.captured);
            return 2;
        }
        if (mode == 0) {
            Calc(a.armed);
            return 1;
        }
        return mode;
    }
    if (mode != 0) Calc(a.off);
    return 0;
}

}  // namespace

void AnnunciationStep(AutopilotState& ap, ApTick& tick) {
    const int vor = CalcInteger(kReadVorMode);
    const int loc = CalcInteger(kReadLocalizerMode);
    const int gs = CalcInteger(kReadGlideslopeMode);

    const bool nav2 = tick.UseNav2 != 0;
    const int frequency_token = nav2 ? kTokenNav2Frequency : kTokenNav1Frequency;
    Refresh(frequency_token);
    const int frequency = VarInt(frequency_token);
    const double radial_error = CalcNumber(nav2 ? kReadRadialError2 : kReadRadialError1);
    const double glideslope_error = CalcNumber(nav2 ? kReadGlideslopeError2 : kReadGlideslopeError1);
    const bool nav_signal = VarValue(nav2 ? kTokenNav2Signal : kTokenNav1Signal) > 0;
    const bool nav_lost = VarValue(nav2 ? kTokenNav2Signal : kTokenNav1Signal) == 0;
    const bool gs_signal = VarValue(nav2 ? kTokenNav2GsSignal : kTokenNav1GsSignal) > 0;
    const bool gs_lost = VarValue(nav2 ? kTokenNav2GsSignal : kTokenNav1GsSignal) == 0;
    const bool retuned = frequency != ap.LastNavFrequency;

    const bool heading = VarValue(kTokenHeadingHold) > 0;
    const bool heading_off = VarValue(kTokenHeadingHold) == 0;
    const bool altitude = VarValue(kTokenAltitudeHold) > 0;
    const bool altitude_off = VarValue(kTokenAltitudeHold) == 0;

    // Lateral beams: lost on a heading hold, a retune or a lost signal; captured within 5.05 degrees.
    const bool beam_demote = heading || retuned || nav_lost;
    const bool beam_capture = heading_off && nav_signal && std::fabs(radial_error) < kBeamCapture;
    tick.VorMode = Update(kVor, vor, VarValue(kTokenNavHold) > 0 && ApNavSource < 2, beam_demote, beam_capture);
    tick.LocMode = Update(kLocalizer, loc, VarValue(kTokenApproachHold) > 0, beam_demote, beam_capture);

    const bool gs_demote = altitude || retuned || nav_lost || gs_lost;
    const bool gs_capture = altitude_off && nav_signal && gs_signal && std::fabs(glideslope_error) < kGlideslopeCapture;
    tick.GsMode = Update(kGlideslope, gs, VarValue(kTokenGlideslopeHold) > 0, gs_demote, gs_capture);

    ap.LastNavFrequency = frequency;
}

}  // namespace qz730
