// Coordinates of the plan formats, each brought to whole tenths of an arc minute.
#include <charconv>
#include <cmath>

#include "sim/plans/plan.h"

namespace sim::plans {

namespace {

// Nothing a plan writes needs more digits than this in one number.
constexpr std::size_t kMaxNumberChars = 24;

// Skips only spaces and tabs and moves the caller's index in place.
void skip_spaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An unsigned decimal number: digits with at most one point (no sign, exponent, infinity or NaN).
bool take_number(std::string_view s, std::size_t& i, double& value, bool& has_fraction) {
    const std::size_t start = i;
    bool digits = false;
    bool point = false;
    // Only the first point is taken, and a second point ends the scan, so "1.2.3" reads as "1.2".
    // A lone "." has no digits and is rejected.
    while (i < s.size() && (is_digit(s[i]) || (s[i] == '.' && !point))) {
        if (s[i] == '.') {
            point = true;
        } else {
            digits = true;
        }
        ++i;
    }
    // On rejection the index goes back to start, so the caller's position is unchanged. The length
    // cap also rejects very long digit runs.
    if (!digits || i - start > kMaxNumberChars) {
        i = start;
        return false;
    }
    // The whole scanned span must parse; on failure the index is left past the scanned text.
    const auto result = std::from_chars(s.data() + start, s.data() + i, value);
    // A point counts as a fraction even with no digits after it ("12."), and callers use this to
    // refuse any further minute or second part.
    has_fraction = point;
    return result.ec == std::errc() && result.ptr == s.data() + i;
}

// One of the marks at i (a UTF-8 sequence or a single byte); true and past it when found.
bool take_mark(std::string_view s, std::size_t& i, std::initializer_list<std::string_view> marks) {
    // Marks are tried in the order given and the first match wins. substr is safe here because i
    // never passes the end of the text.
    for (std::string_view m : marks) {
        if (s.substr(i, m.size()) == m) {
            i += m.size();
            return true;
        }
    }
    return false;
}

std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return s.size() > 40 ? out + "..." : out;
}

// The hemisphere letter: +1 for N or E, -1 for S or W.
bool take_hemisphere(std::string_view s, std::size_t& i, bool latitude, int& sign, std::string& why) {
    // At the end of the text c becomes '\0', which falls through to the missing-hemisphere
    // message.
    const char c = i < s.size() ? s[i] : '\0';
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (latitude && (upper == 'N' || upper == 'S')) {
        sign = upper == 'N' ? 1 : -1;
    } else if (!latitude && (upper == 'E' || upper == 'W')) {
        sign = upper == 'E' ? 1 : -1;
    } else if (upper == 'N' || upper == 'S' || upper == 'E' || upper == 'W') {
        why = std::string(latitude ? "a latitude takes N or S, not " : "a longitude takes E or W, not ") + upper;
        return false;
    } else {
        why = std::string("missing hemisphere (") + (latitude ? "N or S" : "E or W") + ") in '" + shown(s) + "'";
        return false;
    }
    // The index moves past the letter only when the letter fits.
    ++i;
    return true;
}

bool in_range(double degrees, bool latitude, std::string& why, std::string_view text) {
    const double most = latitude ? 90.0 : 180.0;
    // NaN and infinities fail isfinite, and the bound is inclusive, so exactly 90 or 180 degrees
    // passes.
    if (std::isfinite(degrees) && std::fabs(degrees) <= most) return true;
    why = std::string(latitude ? "latitude" : "longitude") + " '" + shown(text) + "' out of range (" +
          (latitude ? "at most 90 degrees" : "at most 180 degrees") + ")";
    return false;
}

// Round to the nearest tenth, a half away from zero. The slack keeps a half written in decimal (0.0025
// degrees is 1.5 tenths) from falling below the half by the binary fraction's error.
long long rounded_tenths(double tenths) {
    // The magnitude is rounded and the sign put back afterwards, so rounding is symmetric: 2.5
    // gives floor(3.0000001) = 3, and -2.5 gives -3.
    const double r = std::floor(std::fabs(tenths) + 0.5 + 1e-7);
    return tenths < 0 ? -static_cast<long long>(r) : static_cast<long long>(r);
}

}  // namespace

bool tenths_from_degrees(double degrees, bool latitude, long long& tenths, std::string& why) {
    // The range check runs before the multiplication, so no NaN or infinity ever reaches the
    // conversion to long long.
    if (!std::isfinite(degrees) || std::fabs(degrees) > (latitude ? 90.0 : 180.0)) {
        why = std::string(latitude ? "latitude " : "longitude ") + (std::isfinite(degrees) ? std::to_string(degrees) : "not a number") +
              " out of range (" + (latitude ? "-90 to 90" : "-180 to 180") + ")";
        return false;
    }
    tenths = rounded_tenths(degrees * kTenthsPerDegree);
    return true;
}

bool parse_decimal_degrees(std::string_view text, bool latitude, long long& tenths, std::string& why) {
    std::size_t i = 0;
    int sign = 1;
    // Only one optional sign is allowed, with no spaces and no hemisphere letter; "12.5N" fails
    // the end-of-text test below.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
    double value = 0.0;
    bool fraction = false;
    if (!take_number(text, i, value, fraction) || i != text.size()) {
        why = "not a position in degrees: '" + shown(text) + "'";
        return false;
    }
    if (!in_range(value, latitude, why, text)) return false;
    // The sign is applied to the already-rounded magnitude, as in rounded_tenths.
    tenths = sign * rounded_tenths(value * kTenthsPerDegree);
    return true;
}

bool parse_dms(std::string_view text, bool latitude, long long& tenths, std::string& why) {
    std::size_t i = 0;
    // Expects a hemisphere letter, then degrees, an optional degree mark, then optionally minutes
    // with a required minute mark, and then optionally seconds with a required second mark; spaces
    // are allowed between the parts.
    skip_spaces(text, i);
    int sign = 1;
    if (!take_hemisphere(text, i, latitude, sign, why)) return false;
    skip_spaces(text, i);
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    bool degrees_fraction = false;
    bool minutes_fraction = false;
    bool unused = false;
    auto bad = [&](const char* what) {
        why = std::string(what) + " in '" + shown(text) + "'";
        return false;
    };
    if (!take_number(text, i, degrees, degrees_fraction)) return bad("no degrees");
    skip_spaces(text, i);
    // The degree sign as UTF-8, a single Latin-1 byte, the masculine ordinal it is often typed as, or '*'.
    take_mark(text, i, {"\xC2\xB0", "\xB0", "\xC2\xBA", "*"});
    skip_spaces(text, i);
    if (i < text.size()) {
        // Only the last part given may have a fraction, so "N51.5 30'" is rejected.
        if (degrees_fraction) return bad("minutes after decimal degrees");
        if (!take_number(text, i, minutes, minutes_fraction)) return bad("no minutes");
        skip_spaces(text, i);
        if (!take_mark(text, i, {"'", "\xE2\x80\xB2"})) return bad("no minute mark (')");
        skip_spaces(text, i);
        if (i < text.size()) {
            if (minutes_fraction) return bad("seconds after decimal minutes");
            if (!take_number(text, i, seconds, unused)) return bad("no seconds");
            skip_spaces(text, i);
            // A second mark is '"', two apostrophes, or the Unicode double prime.
            if (!take_mark(text, i, {"\"", "''", "\xE2\x80\xB3"})) return bad("no second mark (\")");
            skip_spaces(text, i);
        }
    }
    if (i != text.size()) return bad("unexpected text");
    // The 60 limits are checked after the whole text is parsed; the range test then uses the
    // combined value, so N90 0' 1" fails as beyond 90 degrees.
    if (minutes >= 60.0) return bad("minutes of 60 or more");
    if (seconds >= 60.0) return bad("seconds of 60 or more");
    if (!in_range(degrees + minutes / 60.0 + seconds / 3600.0, latitude, why, text)) return false;
    // A tenth of an arc minute is 6 seconds, so 40" adds 40 / 6 = 6.67 tenths before rounding.
    tenths = sign * rounded_tenths(degrees * kTenthsPerDegree + minutes * 10.0 + seconds / 6.0);
    return true;
}

bool parse_cdu_style(std::string_view text, bool latitude, long long& tenths, std::string& why) {
    std::size_t i = 0;
    int sign = 1;
    // The digits must follow the letter directly: "N5128.7" is 51 degrees and 28.7 minutes, which
    // gives 51 × kTenthsPerDegree + 287.
    if (!take_hemisphere(text, i, latitude, sign, why)) return false;
    const std::size_t degree_digits = latitude ? 2 : 3;
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // The digit run before any point must be exactly 4 digits (latitude) or 5 digits (longitude),
    // so "N528.7" and "N51280" are both rejected.
    if (i - start != degree_digits + 2) {
        why = std::string("'") + shown(text) + "' is not " + (latitude ? "N/S DDMM.M" : "E/W DDDMM.M");
        return false;
    }
    double degrees = 0.0;
    // The result is not checked because these bytes are already known to be digits.
    std::from_chars(text.data() + start, text.data() + start + degree_digits, degrees);
    std::size_t m = start + degree_digits;
    double minutes = 0.0;
    bool fraction = false;
    // The minutes are read again from the first minute digit, including any fraction, and must
    // reach the end of the text.
    if (!take_number(text, m, minutes, fraction) || m != text.size()) {
        why = std::string("'") + shown(text) + "' is not " + (latitude ? "N/S DDMM.M" : "E/W DDDMM.M");
        return false;
    }
    if (minutes >= 60.0) {
        why = "minutes of 60 or more in '" + shown(text) + "'";
        return false;
    }
    if (!in_range(degrees + minutes / 60.0, latitude, why, text)) return false;
    tenths = sign * rounded_tenths(degrees * kTenthsPerDegree + minutes * 10.0);
    return true;
}

// Trims blanks from both ends, then keeps at most kMaxIdent characters. Inside the text a space
// becomes '_', while tabs, control bytes and non-ASCII bytes become '?'.
std::string clean_ident(std::string_view text) {
    // Surrounding blanks go; what is left is printed as it is when it is plain ASCII.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string out;
    for (char c : text.substr(0, kMaxIdent)) out += (c > 0x20 && c < 0x7f) ? c : (c == ' ' ? '_' : '?');
    return out;
}

}  // namespace sim::plans
