// The configuration file: where it is found, the defaults, and the INI rules it is read with.
#include "lvarsound/sound_config.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/testing/fixture.h"

namespace lvarsound {
namespace {

// Tests share this fixture's write_file; every read below starts from a new SoundConfig, so the
// once-only guard never skips it.
class SoundConfigTest : public sim::testing::HostTest {
protected:
    // A fresh config has Configured false, so ReadSoundConfig always does the full read here.
    SoundConfig read(const char* parameters) {
        SoundConfig config;
        ReadSoundConfig(config, parameters);
        return config;
    }
    // Copying the slot's char buffer into a std::string makes EXPECT_EQ compare text rather than
    // pointers.
    static std::string path(const SoundConfig& config, int slot) {
        return config.SoundSlot[static_cast<std::size_t>(slot)].path;
    }
};

// An empty parameter string has strnlen 0, so the default INI path is used; no file is written
// here, so every profile read falls back to its default.
TEST_F(SoundConfigTest, WithoutParametersOrFileEveryDefaultApplies) {
    const SoundConfig config = read("");
    EXPECT_TRUE(config.Configured);
    EXPECT_STREQ(config.IniPath, "./Gauges/kvt_xml_sound.ini");
    EXPECT_STREQ(config.TriggerVarName, "kvt_xml_sound_id");
    // Slot numbers are printed with %02d: slot 5 gives "05", slot 99 gives "99".
    EXPECT_EQ(path(config, 0), "./Sound/kvt_xml_00.wav");
    EXPECT_EQ(path(config, 5), "./Sound/kvt_xml_05.wav");
    EXPECT_EQ(path(config, 42), "./Sound/kvt_xml_42.wav");
    EXPECT_EQ(path(config, 99), "./Sound/kvt_xml_99.wav");
    // The read clears both flags of all 100 slots.
    for (const SlotState& s : config.SoundSlot) {
        EXPECT_FALSE(s.loaded);
        EXPECT_FALSE(s.started);
    }
    // A null parameter string is no parameter string.
    EXPECT_STREQ(read(nullptr).IniPath, "./Gauges/kvt_xml_sound.ini");
}

TEST_F(SoundConfigTest, TheDefaultFileIsReadWhenNoParameterNamesOne) {
    // The file writes "LVar" while the code asks for "Lvar"; the expected trigger shows that key
    // names match without regard to case.
    write_file("Gauges/kvt_xml_sound.ini", "[Config]\nLVar=default_file_trigger\n[Sounds]\nSound10=./Sound/ten.wav\n");
    const SoundConfig config = read("");
    EXPECT_STREQ(config.TriggerVarName, "default_file_trigger");
    EXPECT_EQ(path(config, 10), "./Sound/ten.wav");
    // Slot 11 has no key, so it keeps its default path.
    EXPECT_EQ(path(config, 11), "./Sound/kvt_xml_11.wav");
}

// One file covers a comment line, CRLF endings, lowercase section names, blanks around a value,
// quotes, a one-digit key, an empty value, an over-long value and a last line without a newline.
TEST_F(SoundConfigTest, TheNamedFileFollowsTheIniRules) {
    // 8 characters of "./Sound/" plus 188 plus 4 of ".wav" make 200.
    const std::string long_path = "./Sound/" + std::string(188, 'p') + ".wav";  // 200 characters
    ASSERT_EQ(long_path.size(), 200u);
    write_file("cfg/plane.ini", "; the sounds of my plane\r\n"
                                "[config]\r\n"
                                "lvar = my_sound_trigger \r\n"
                                "[sounds]\r\n"
                                "sound00=./Sound/MyPlane/door.wav\r\n"
                                "Sound01=\"./Sound/My Plane/chime.wav\"\r\n"
                                "Sound7=./Sound/not_read.wav\r\n"
                                "Sound08=\r\n"
                                "Sound09=" + long_path + "\r\n"
                                "SOUND99=./Sound/last.wav");
    const SoundConfig config = read("cfg/plane.ini");
    EXPECT_STREQ(config.IniPath, "cfg/plane.ini");
    // The trailing blank after the value is dropped.
    EXPECT_STREQ(config.TriggerVarName, "my_sound_trigger");
    EXPECT_EQ(path(config, 0), "./Sound/MyPlane/door.wav");
    EXPECT_EQ(path(config, 1), "./Sound/My Plane/chime.wav");  // quotation marks stripped
    EXPECT_EQ(path(config, 2), "./Sound/kvt_xml_02.wav");
    EXPECT_EQ(path(config, 7), "./Sound/kvt_xml_07.wav");      // Sound7 is not Sound07
    EXPECT_EQ(path(config, 8), "./Sound/kvt_xml_08.wav");      // an empty value counts as missing
    // The slot path buffer holds 128 bytes, so of the 200 characters only the first 127 remain.
    EXPECT_EQ(path(config, 9), long_path.substr(0, 127));
    EXPECT_EQ(path(config, 99), "./Sound/last.wav");
}

// The trigger read passes its default only for a missing key, so "Lvar=" yields an empty name;
// TriggerVarName holds 130 bytes, so 200 characters are cut to 129.
TEST_F(SoundConfigTest, TriggerNameKeepsAnEmptyValueAndIsCutTo129Characters) {
    write_file("empty.ini", "[Config]\nLvar=\n");
    EXPECT_STREQ(read("empty.ini").TriggerVarName, "");
    write_file("long.ini", "[Config]\nLvar=" + std::string(200, 'v') + "\n");
    EXPECT_EQ(std::string(read("long.ini").TriggerVarName), std::string(129, 'v'));
}

TEST_F(SoundConfigTest, AParameterStringTooLongForThePathBufferIsRejected) {
    write_file("Gauges/kvt_xml_sound.ini", "[Config]\nLvar=from_default_file\n");
    // 143 characters fit: the file they name is read (here it is missing, so the built-in defaults apply).
    const std::string fits = "./" + std::string(141, 'a');
    const SoundConfig kept = read(fits.c_str());
    EXPECT_EQ(std::string(kept.IniPath), fits);
    EXPECT_STREQ(kept.TriggerVarName, "kvt_xml_sound_id");
    // 144 characters would be cut to a different file's name: the default file is read instead.
    const std::string too_long = "./" + std::string(142, 'a');
    const SoundConfig rejected = read(too_long.c_str());
    EXPECT_STREQ(rejected.IniPath, "./Gauges/kvt_xml_sound.ini");
    EXPECT_STREQ(rejected.TriggerVarName, "from_default_file");
}

// The second call returns at the Configured check: neither the trigger name nor the loaded flag
// set between the calls changes.
TEST_F(SoundConfigTest, TheFileIsReadOnlyOnce) {
    write_file("a.ini", "[Config]\nLvar=first\n");
    write_file("b.ini", "[Config]\nLvar=second\n");
    SoundConfig config;
    ReadSoundConfig(config, "a.ini");
    config.SoundSlot[3].loaded = true;
    ReadSoundConfig(config, "b.ini");
    EXPECT_STREQ(config.TriggerVarName, "first");
    EXPECT_TRUE(config.SoundSlot[3].loaded);
}

// ---------------------------------------------------------------------------------------------------------
// The profile reader itself

struct ProfileCase {
    // Serves both as the printed case name and as the generated test name.
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileTest : public sim::testing::HostTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTest, FindsTheValue) {
    const ProfileCase& c = GetParam();
    write_file("profile.ini", c.text);
    char buffer[64];
    // Every case passes "DEFAULT", so an expected "DEFAULT" means the key was not found; the
    // return value must equal the length written.
    const std::size_t n = platform::get_profile_string(c.section, c.key, "DEFAULT", buffer, sizeof buffer, "profile.ini");
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(n, std::string(c.expected).size());
}

// A second [S] section is not searched, a line without '=' is skipped, lone CRs end lines, and the
// 70 digits of cut_to_buffer leave 63 in the 64-byte buffer.
const ProfileCase kProfileCases[] = {
    {"plain", "[S]\nK=v\n", "S", "K", "v"},
    {"case_of_names", "[sEcTiOn]\nKeY=v\n", "Section", "key", "v"},
    {"blanks_around", "  [ S ]  \n\t K \t=  a b  \n", "S", "K", "a b"},
    {"double_quotes", "[S]\nK=\" padded \"\n", "S", "K", " padded "},
    {"single_quotes", "[S]\nK='x'\n", "S", "K", "x"},
    {"unmatched_quote_kept", "[S]\nK=\"x\n", "S", "K", "\"x"},
    {"lone_quote_kept", "[S]\nK=\"\n", "S", "K", "\""},
    {"value_with_equals", "[S]\nK=a=b\n", "S", "K", "a=b"},
    {"cr_only_lines", "[S]\rX=1\rK=v\r", "S", "K", "v"},
    {"no_final_newline", "[S]\nK=v", "S", "K", "v"},
    {"first_key_wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
    {"first_section_wins", "[S]\nX=1\n[S]\nK=2\n", "S", "K", "DEFAULT"},
    {"key_of_other_section", "[T]\nK=v\n[S]\nJ=w\n", "S", "K", "DEFAULT"},
    {"key_before_any_section", "K=v\n[S]\n", "S", "K", "DEFAULT"},
    {"commented_key", "[S]\n;K=v\n", "S", "K", "DEFAULT"},
    {"line_without_equals", "[S]\nK\nK=v\n", "S", "K", "v"},
    {"broken_header", "[S\nK=v\n", "S", "K", "DEFAULT"},
    {"missing_section", "[T]\nK=v\n", "S", "K", "DEFAULT"},
    {"empty_value", "[S]\nK=\n", "S", "K", ""},
    {"cut_to_buffer", "[S]\nK=0123456789012345678901234567890123456789012345678901234567890123456789\n", "S", "K",
     "012345678901234567890123456789012345678901234567890123456789012"},
};

// The case names are made only of letters and underscores, so they serve as gtest test names.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileTest, ::testing::ValuesIn(kProfileCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SoundConfigTest, ProfileReaderGivesTheDefaultForAMissingOrEmptyFileAndHonoursTinyBuffers) {
    char buffer[8];
    // With no file the default "dflt" is copied and its length 4 returned.
    EXPECT_EQ(platform::get_profile_string("S", "K", "dflt", buffer, sizeof buffer, "no/such.ini"), 4u);
    EXPECT_STREQ(buffer, "dflt");
    write_file("empty.ini", "");
    // The 8-byte buffer holds 7 characters and the terminator, so the 14-character default comes
    // back as "a long " with count 7.
    EXPECT_EQ(platform::get_profile_string("S", "K", "a long default", buffer, sizeof buffer, "empty.ini"), 7u);
    EXPECT_STREQ(buffer, "a long ");
    write_file("one.ini", "[S]\nK=value\n");
    char one[1] = {'x'};
    // A one-byte buffer holds only the terminator: the 'x' is overwritten and 0 returned.
    EXPECT_EQ(platform::get_profile_string("S", "K", "d", one, sizeof one, "one.ini"), 0u);
    EXPECT_EQ(one[0], '\0');
    // A value ends at a NUL byte: what comes back is what the buffer shows.
    const char with_nul[] = "[S]\nK=ab\0cd\nJ=\0x\n[Sounds]\nSound05=\0./x.wav\n";
    write_file("nul.ini", std::string(with_nul, sizeof with_nul - 1));
    // "ab" stops at the NUL, so the count is 2 rather than the bytes up to the newline.
    EXPECT_EQ(platform::get_profile_string("S", "K", "d", buffer, sizeof buffer, "nul.ini"), 2u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(platform::get_profile_string("S", "J", "d", buffer, sizeof buffer, "nul.ini"), 0u);
    EXPECT_STREQ(buffer, "");
    // Sound05 reads as empty because of the NUL, and ReadSoundConfig treats an empty value as
    // missing.
    EXPECT_STREQ(read("nul.ini").SoundSlot[5].path, "./Sound/kvt_xml_05.wav");
    // Backslash paths resolve like the modules write them.
    EXPECT_EQ(platform::get_profile_string("S", "K", "d", buffer, sizeof buffer, ".\\one.ini"), 5u);
    EXPECT_STREQ(buffer, "value");
}

}  // namespace
}  // namespace lvarsound
