// The control and display unit (`ins` gauge): its elements, mouse areas and gauge callback.
//
// The background is the root of the element tree, the data selector knob its only child, and every other
// element a child of the knob, at these places in the knob's list (the lit thumbwheel is the child of the
// plain one). The gauge callback finds its elements by these places.
#pragma once

namespace qz730 {

enum CduElement : int {
    kCduRemoteLamp = 0,
    kCduInsertLamp = 1,
    kCduLeftDigit1 = 2,   // L1..L5 at 2..6
    kCduMark1 = 7,
    kCduNorthSouth = 8,
    kCduRightDigit1 = 9,  // R1..R6 at 9..14
    kCduMark2 = 15,
    kCduEastWest = 16,
    kCduMark3 = 17,
    kCduMark4 = 18,
    kCduPoint1 = 19,
    kCduPoint2 = 20,
    kCduThumbwheel = 21,
    kCduFromDigit = 22,
    kCduToDigit = 23,
    kCduWptChgLamp = 24,
    kCduPoint3 = 25,
    kCduAlertLamp = 26,
    kCduBatteryLamp = 27,
    kCduSwitching = 28,
    kCduWarningLamp = 29,
    kCduHoldLamp = 30,
    kCduKnobChildren = 31,
};

}  // namespace qz730
