// The module's GPWS at its edge: the step fed from the host variables, its sounds, and the gpws light.
#include "qz730sys/gpws/gpws.h"
#include "qz730sys/host/panel_host.h"
#include "qz730sys/module/gauge_table.h"
#include "qz730sys/module/module_state.h"
#include "qz730sys/sound/sounds.h"

namespace qz730 {

// The state carried from one GPWS step to the next: GpwsUpdate passes it to GpwsStep, and the
// gauge callback reads its blink counter.
GpwsState Gpws;
// Through FrameGateDue this decides which caller steps the GPWS, so the step runs once per frame
// however many instruments call for it.
FrameGate GpwsGate;

namespace {

// Read only in GpwsUpdate, as a calculator expression in feet.
constexpr const char* kReadDecisionHeight = "(L:DH HEIGHT, feet)";

// Host variable tokens read in GpwsUpdate, one for each field of GpwsInputs.
constexpr int kTokenTick = 1;
constexpr int kTokenOnGround = 60;
constexpr int kTokenAirspeed = 61;
constexpr int kTokenMach = 64;
constexpr int kTokenVerticalSpeed = 65;
constexpr int kTokenAltitude = 73;
constexpr int kTokenFlaps = 329;
constexpr int kTokenGear = 331;
constexpr int kTokenHeight = 614;

// The call-out sounds in call-out order, the warning sounds in mode order.
constexpr std::array<SoundId, kCalloutCount> kCalloutSounds{
    kSoundCallout2500, kSoundCallout1000, kSoundCallout500, kSoundCallout400, kSoundCallout300,
    kSoundCallout200,  kSoundCallout100,  kSoundCallout50,  kSoundCallout40,  kSoundCallout30,
    kSoundCallout20,   kSoundCallout10,   kSoundMinimums,
};
// Entry i is driven by sounds.warning[i], which belongs to mode i + 1, so the order has to follow
// the mode numbers.
constexpr std::array<SoundId, kGpwsModeCount> kWarningSounds{
    kSoundPullUp, kSoundSinkRate, kSoundTerrain, kSoundDontSink, kSoundTooLowTerrain, kSoundTooLowGear, kSoundTooLowFlaps,
};

// StopRewind also rewinds, so a stopped warning starts from its beginning next time; Leave lets a
// sound that plays once finish its phrase.
void Apply(SoundBuffer sound, WarningSound what) {
    switch (what) {
        case WarningSound::Leave: break;
        case WarningSound::Loop: sound_play(sound, 1); break;
        case WarningSound::PlayOnce: sound_play(sound, 0); break;
        case WarningSound::StopRewind:
            sound_stop(sound);
            sound_set_position(sound, 0);
            break;
    }
}

// ---- the gpws gauge: background and light

constexpr std::uint32_t kBitmapBackground = 6144;  // 96 x 46
constexpr std::uint32_t kBitmapLight = 6160;       // 96 x 46
constexpr int kChainLight = 1;

constexpr panel::FailureRecord kLightFailures[] = {{20, 3}, {0, 0}};

// Only the light carries the failure list; the background has none.
panel::StaticImageElement Light{{panel::ElementKind::StaticImage, nullptr, nullptr, kBitmapLight, {0, 0}, 0x7, kLightFailures}};
panel::Element* BackgroundNext[] = {&Light.head, nullptr};
// The background heads the chain and the light hangs from it, which makes the light chain element
// kChainLight.
panel::StaticImageElement Background{{panel::ElementKind::StaticImage, nullptr, BackgroundNext, kBitmapBackground, {0, 0}, 0x1, nullptr}};
panel::Element* GpwsElements[] = {&Background.head, nullptr};

// Only the 96 by 36 area gives the tooltip, so a point at height 40 inside the 46-high gauge has
// none.
panel::MouseArea GpwsMouse[] = {
    {panel::MouseAreaKind::Parent, {0, 0}, {0, 0}, 0, 0, nullptr, nullptr, {}},
    {panel::MouseAreaKind::Parent, {0, 0}, {96, 36}, 0, 0, nullptr, "GPWS Light", {}},
    {panel::MouseAreaKind::EndParent, {}, {}, 0, 0, nullptr, nullptr, {}},
    {},
};

void GpwsGaugeCallback(panel::GaugeHeader* gauge, std::uint32_t service_id, std::uintptr_t) {
    // Only the pre-draw service is handled; all others return at once.
    if (service_id != panel::kServicePreDraw) return;
    // With a mode set, GpwsLightOn over blink counter values 0 to 16 gives two flashes of four
    // frames each.
    ShowElement(ChainElement(gauge, kChainLight), GpwsLightOn(GpwsMode, Gpws.BlinkCounter));
}

}  // namespace

void GpwsUpdate() {
    GpwsInputs in;
    in.height = VarValue(kTokenHeight);
    in.vertical_speed = VarValue(kTokenVerticalSpeed);
    in.airspeed = VarValue(kTokenAirspeed);
    in.on_ground = VarValue(kTokenOnGround);
    in.flaps = VarValue(kTokenFlaps);
    in.gear = VarValue(kTokenGear);
    in.altitude = VarValue(kTokenAltitude);
    in.tick = VarValue(kTokenTick);
    in.mach = VarValue(kTokenMach);
    in.sim_live = Simulation.SimLive;
    // With this flag the terrain sound is played again only once its last phrase has finished.
    in.terrain_playing = sound_is_playing(Sounds[kSoundTerrain]);
    // The decision height is read only where the call-outs are live.
    if (CalloutsLive(in)) in.decision_height_ft = CalcNumber(kReadDecisionHeight);

    GpwsSounds sounds;
    GpwsStep(Gpws, GpwsMode, ClosureHistory, in, sounds);

    for (std::size_t i = 0; i < kCalloutSounds.size(); ++i) {
        // Call-outs only ever play once, never in a loop; any number of them may start in the same
        // step.
        if (sounds.callout[i]) sound_play(Sounds[kCalloutSounds[i]], 0);
    }
    for (std::size_t i = 0; i < kWarningSounds.size(); ++i) Apply(Sounds[kWarningSounds[i]], sounds.warning[i]);
}

// The gauge named "gpws", built from the element chain, the mouse areas and the pre-draw callback
// above.
panel::GaugeHeader GpwsGauge = MakeGauge("gpws", GpwsElements, 100, GpwsMouse, &GpwsGaugeCallback);

}  // namespace qz730
