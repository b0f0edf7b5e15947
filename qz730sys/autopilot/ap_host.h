// What the autopilot reads from and sends to the host: module-variable tokens, key events, and the
// calculator strings it runs (each written once, here, exactly as the panel's logic has it).
#pragma once

#include <cstdint>

namespace qz730 {

// Module variables, refreshed by the systems timer frame unless noted.
inline constexpr int kTokenNav1Frequency = 24;        // 32-bit integer, compared only for change
// Read like token 24: AnnunciationStep refreshes the token of the receiver in use itself before
// reading it with VarInt, and compares it with the previous step's value only for change.
inline constexpr int kTokenNav2Frequency = 27;
inline constexpr int kTokenNav1Glideslope = 41;       // glideslope deviation, -127..127
// AnnunciationStep treats a value above 0 as a signal and exactly 0 as lost, so a negative value
// would count as neither.
inline constexpr int kTokenNav1GsSignal = 44;         // non-zero = valid
inline constexpr int kTokenNav1Signal = 49;
inline constexpr int kTokenNav2GsSignal = 53;
// Its value is current only once the hsi pre-update has run, not after the systems timer frame
// alone.
inline constexpr int kTokenNav2Signal = 58;           // refreshed by the hsi pre-update
inline constexpr int kTokenOnGround = 60;
inline constexpr int kTokenIndicatedAirspeed = 61;    // knots
inline constexpr int kTokenMachX20480 = 64;
// Divide by kVerticalSpeedPerFpm for ft/min: a raw 1300.48 is 1300.48 / 1.30048 = 1000 ft/min.
inline constexpr int kTokenVerticalSpeed = 65;        // 1/256 m/s
inline constexpr int kTokenIndicatedAltitude = 74;    // feet
inline constexpr int kTokenApMaster = 103;
inline constexpr int kTokenWingLeveler = 104;
// The hold tokens below are read as engaged when above 0; AnnunciationStep counts this NAV hold
// for the VOR annunciator only while ApNavSource is below 2.
inline constexpr int kTokenNavHold = 105;
// An engaged heading hold stops VOR and localizer capture and demotes a captured beam.
inline constexpr int kTokenHeadingHold = 106;
// An engaged altitude hold does the same for the glideslope.
inline constexpr int kTokenAltitudeHold = 108;
inline constexpr int kTokenAltitudeTarget = 109;      // feet
inline constexpr int kTokenGlideslopeHold = 111;
inline constexpr int kTokenApproachHold = 112;
inline constexpr int kTokenAirspeedHold = 115;
inline constexpr int kTokenVsTarget = 120;            // ft/min
inline constexpr int kTokenThrottleArmed = 123;
inline constexpr int kTokenTakeoffPower = 124;        // above 0 = take-off/go-around power
// Read whole as a 32-bit integer; kGpsNavigationValid is a single bit, value 4, of the same width.
inline constexpr int kTokenGpsFlags = 831;            // 32-bit integer, refreshed by the hsi pre-update
inline constexpr int kTokenGpsDrivesNav1 = 848;
inline constexpr int kTokenNav2Glideslope = 882;
inline constexpr std::int32_t kGpsNavigationValid = 4;

// Token 65 in 1/256 m/s to ft/min: 1 ft/min is 0.3048 / 60 m/s, 1.30048 / 256 m/s.
inline constexpr double kVerticalSpeedPerFpm = 1.30048;

// Key events.
enum ApKeyEvent : std::uint32_t {
    // Because it toggles, sending it while the master is already off would turn it on.
    kKeyApMaster = 65580,            // toggle; sent only to disengage
    kKeyThrottleCut = 65604,
    kKeyAileronsSet = 65695,
    kKeyRudderSet = 65696,
    kKeyElevatorSet = 65706,
    kKeyRudderLeft = 65720,
    kKeyRudderRight = 65721,
    // Each hold has separate on and off events rather than a toggle.
    kKeyLocHoldOn = 65805,
    kKeyAprHoldOn = 65806,
    kKeyHdgHoldOn = 65807,
    kKeyAltHoldOn = 65808,
    kKeyWingLevelerOn = 65809,
    kKeyNavHoldOn = 65811,
    kKeyLocHoldOff = 65813,
    kKeyAprHoldOff = 65814,
    kKeyHdgHoldOff = 65815,
    kKeyAltHoldOff = 65816,
    kKeyWingLevelerOff = 65817,
    kKeyNavHoldOff = 65819,
    kKeyThrottleArm = 65860,
    kKeyLeaveTakeoffPower = 65861,
    kKeyAirspeedHoldOff = 65891,
    kKeyAutoCoordOff = 65952,
    kKeyAutoCoordOn = 65953,
    kKeyVsTargetSet = 66036,
    kKeyHeadingBugSet = 66042,
    kKeyThrottleDisconnect = 66094,
    kKeyAltitudeTargetSet = 66124,
    kKeyToggleGpsDrivesNav1 = 66375,
    kKeyNavSelectSet = 66502,
};

// Host variables.
inline constexpr const char* kReadMaxBank = "(A:AUTOPILOT MAX BANK, degrees)";
inline constexpr const char* kReadTrueAirspeed = "(A:AIRSPEED TRUE, knots)";
inline constexpr const char* kReadNavSelected = "(A:AUTOPILOT NAV SELECTED, number)";
// Tests compare the calculator code run against these strings character for character, so the
// spelling and spacing are part of the contract, including the missing space after the comma in
// the receiver-indexed reads.
inline constexpr const char* kReadRadialError1 = "(A:NAV RADIAL ERROR:1,degrees)";
// UseNav2 picks the :1 or :2 form, so the errors always come from the receiver whose frequency and
// signal tokens were read.
inline constexpr const char* kReadRadialError2 = "(A:NAV RADIAL ERROR:2,degrees)";
inline constexpr const char* kReadGlideslopeError1 = "(A:NAV GLIDE SLOPE ERROR:1,degrees)";
inline constexpr const char* kReadGlideslopeError2 = "(A:NAV GLIDE SLOPE ERROR:2,degrees)";
// Key events sent through calculator code with an argument of 1.
inline constexpr const char* kMaxBankDec = "1 (>K:AP_MAX_BANK_DEC)";
inline constexpr const char* kMaxBankInc = "1 (>K:AP_MAX_BANK_INC)";

// Panel variables.
inline constexpr const char* kReadApSelect = "(L:AUTOPILOT_SELECT, number)";
inline constexpr const char* kReadAutolandMode = "(L:AUTOLAND_MODE, enum)";
inline constexpr const char* kReadVorSelect = "(L:VOR_SELECT_SWITCH, number)";
inline constexpr const char* kReadFlightDirectors = "(L:FLIGHT DIRECTOR SWITCHES, enum)";
inline constexpr const char* kReadNavModeCapt = "(L:NAV_MODE_CAPT, number)";
inline constexpr const char* kReadNavModeFo = "(L:NAV_MODE_FO, number)";
inline constexpr const char* kReadHeadingBug = "(L:HEADING_BUG, number)";
inline constexpr const char* kReadPitchMode = "(L:AP_PITCH_MODE, enum)";
inline constexpr const char* kReadAltitudeArm = "(L:ALTITUDE_HOLD_ARM, bool)";
inline constexpr const char* kReadAltitudeSetting = "(L:ALTITUDE_SETTING, feet)";
inline constexpr const char* kReadPitchHoldAirspeed = "(L:PITCH_HOLD_AIRSPEED, knots)";
inline constexpr const char* kReadPitchHoldMach = "(L:PITCH_HOLD_MACH, mach)";
inline constexpr const char* kReadVorMode = "(L:AP_VOR_MODE, enum)";
inline constexpr const char* kReadLocalizerMode = "(L:AP_LOCALIZER_MODE, enum)";
inline constexpr const char* kReadGlideslopeMode = "(L:AP_GLIDESLOPE_MODE, enum)";

inline constexpr const char* kVorSelectAuto = "0 (>L:VOR_SELECT_SWITCH, number)";
// The guard skips the store when the variable is already 0.
inline constexpr const char* kNavModeCaptToVor = "(L:NAV_MODE_CAPT, number) 0 != if{ 0 (>L:NAV_MODE_CAPT, number) }";
inline constexpr const char* kNavModeFoToVor = "(L:NAV_MODE_FO, number) 0 != if{ 0 (>L:NAV_MODE_FO, number) }";
inline constexpr const char* kClearAutolandMode = "(L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) }";
// Keeps the value in register s0 and subtracts 2 only when it is above 2: 3 becomes 1, 4 becomes
// 2, and 2 or less is unchanged.
inline constexpr const char* kLowerApSelect =
    "(L:AUTOPILOT_SELECT, number) s0 2 > if{ l0 2 - (>L:AUTOPILOT_SELECT, number) }";
// Sends the altitude-hold-off event only when AUTOLAND_MODE is above 1, so 0 and 1 leave the hold
// alone.
inline constexpr const char* kResetAltHoldPastArmed = "(L:AUTOLAND_MODE, enum) 1 > if{ 0 (>K:AP_ALT_HOLD_OFF) }";
// Acts only when AUTOLAND_MODE is non-zero: it clears it, then sends the approach and localizer
// hold-off events.
inline constexpr const char* kResetAutoland =
    "(L:AUTOLAND_MODE, enum) 0 != if{ 0 (>L:AUTOLAND_MODE, enum) (>K:AP_APR_HOLD_OFF) (>K:AP_LOC_HOLD_OFF) }";
inline constexpr const char* kGpwsSoundOn = "1 (>L:GPWS_SOUND, bool)";
inline constexpr const char* kGpwsSoundOff = "0 (>L:GPWS_SOUND, bool)";
inline constexpr const char* kUsingInsHeadingOn = "1 (>L:USING_INS_HEADING, bool)";
inline constexpr const char* kUsingInsHeadingOff = "0 (>L:USING_INS_HEADING, bool)";
inline constexpr const char* kAltitudeArmOff = "0 (>L:ALTITUDE_HOLD_ARM, bool)";
inline constexpr const char* kPitchModeAltitude = "1 (>L:AP_PITCH_MODE, enum)";
inline constexpr const char* kAtsWarningOff = "0 (>L:ATS_WARNING_SET, enum)";
// The leading digit of each write equals the value Update returns with it (0 off, 1 armed, 2
// captured), so the panel variable and the tick's mode agree; Update runs one of these only on a
// transition.
inline constexpr const char* kVorModeOff = "0 (>L:AP_VOR_MODE, enum)";
inline constexpr const char* kVorModeArmed = "1 (>L:AP_VOR_MODE, enum)";
inline constexpr const char* kVorModeCaptured = "2 (>L:AP_VOR_MODE, enum)";
inline constexpr const char* kLocalizerModeOff = "0 (>L:AP_LOCALIZER_MODE, enum)";
inline constexpr const char* kLocalizerModeArmed = "1 (>L:AP_LOCALIZER_MODE, enum)";
inline constexpr const char* kLocalizerModeCaptured = "2 (>L:AP_LOCALIZER_MODE, enum)";
inline constexpr const char* kGlideslopeModeOff = "0 (>L:AP_GLIDESLOPE_MODE, enum)";
inline constexpr const char* kGlideslopeModeArmed = "1 (>L:AP_GLIDESLOPE_MODE, enum)";
inline constexpr const char* kGlideslopeModeCaptured = "2 (>L:AP_GLIDESLOPE_MODE, enum)";

}  // namespace qz730
