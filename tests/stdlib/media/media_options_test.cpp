// The media option readers: defaults, types, ranges and their messages.

#include "stdlib/media/media_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using namespace ZevoStd;
using builtin_test::thrown_message;

// Tests how options given in a script dictionary are read: which values are accepted, when the
// default is used and the exact text of each refusal. Most tests put one entry in a dictionary
// through dict_with, call a reader with its default and bounds, and compare the result or the
// thrown message. The media_option readers are strict, media_validate_options looks at keys alone,
// and the camera reader at the end takes values that the strict ones refuse.
class MediaOptions : public builtin_test::HeapTest {
protected:
    GCDict* dict_with(const char* key, Value v) {
        GCDict* d = GC::allocate<GCDict>();
        d->entries[key] = v;
        return d;
    }
};

// Passed as the caller's name, which heads each message.
constexpr const char* kName = "media_video_to_text";
// NaN compares false with any bound, so a check that only asked whether a value is below the
// minimum or above the maximum would let it through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST_F(MediaOptions, IntegerOption) {
    struct Case {
        Value value;
        std::uint64_t want;
        // Null means that the call succeeds and want is compared; otherwise want is not used.
        const char* error;
    };
    // The cases below hold pointers into this string, so it must outlive them.
    const std::string range = "media_video_to_text(): option width must be an integer from 1 to 512";
    // Both ends of the range are allowed. Fractions are refused and not rounded, so 0.999999 does
    // not pass as 1. Booleans and the string "80" are not converted, and a nil that is present is
    // a type error, not a missing key.
    const Case cases[] = {
        {Value::number(80.0), 80, nullptr},
        {Value::number(1), 1, nullptr},
        {Value::number(512), 512, nullptr},
        {Value::number(80.5), 0, range.c_str()},
        {Value::number(0.999999), 0, range.c_str()},
        {Value::number(513), 0, range.c_str()},
        {Value::number(-1), 0, range.c_str()},
        {Value::number(kNaN), 0, range.c_str()},
        {Value::number(kInf), 0, range.c_str()},
        {Value::boolean(true), 0, "media_video_to_text(): option width must be a number"},
        {Value::nil(), 0, "media_video_to_text(): option width must be a number"},
        {Value::string("80"), 0, "media_video_to_text(): option width must be a number"},
    };
    for (const Case& c : cases) {
        GCDict* d = dict_with("width", c.value);
        if (c.error == nullptr) {
            EXPECT_EQ(media_option_integer(kName, d, "width", 80, 1, 512, 3), c.want);
        } else {
            EXPECT_EQ(thrown_message([&] { media_option_integer(kName, d, "width", 80, 1, 512, 3); }), c.error)
                << c.value.to_str();
        }
    }
    // Absent keys and a missing dictionary give the default untested.
    EXPECT_EQ(media_option_integer(kName, nullptr, "width", 9999, 1, 512, 3), 9999u);
    // The only entry is height, so width counts as absent, and the nil under the other key does no
    // harm.
    EXPECT_EQ(media_option_integer(kName, dict_with("height", Value::nil()), "width", 80, 1, 512, 3), 80u);
}

// Bounds appear in messages as plain decimals: 0.1 and 0.001 without an exponent, 86400 without a
// separator between its digits.
TEST_F(MediaOptions, NumberOptionBoundsPrintLikeTheClassicLocale) {
    EXPECT_EQ(thrown_message([&] { media_option_number(kName, dict_with("fps", Value::number(61)), "fps", 8, 0.1, 60, 1); }),
              "media_video_to_text(): option fps must be from 0.1 to 60");
    EXPECT_EQ(thrown_message([&] {
                  media_option_number(kName, dict_with("start", Value::number(-1)), "start", 0, 0.001, 86400, 1);
              }),
              "media_video_to_text(): option start must be from 0.001 to 86400");
    // NaN and both infinities get the range message, not the type one, since they are numbers.
    // 0.0999 lies just under the lower bound.
    for (double bad : {kNaN, kInf, -kInf, 0.0999}) {
        EXPECT_EQ(thrown_message([&] { media_option_number(kName, dict_with("fps", Value::number(bad)), "fps", 8, 0.1, 60, 1); }),
                  "media_video_to_text(): option fps must be from 0.1 to 60");
    }
    EXPECT_EQ(thrown_message([&] { media_option_number(kName, dict_with("fps", Value::nil()), "fps", 8, 0.1, 60, 1); }),
              "media_video_to_text(): option fps must be a number");
    // The upper bound itself is accepted.
    EXPECT_EQ(media_option_number(kName, dict_with("fps", Value::number(60)), "fps", 8, 0.1, 60, 1), 60.0);
    EXPECT_EQ(media_option_number(kName, nullptr, "fps", 8, 0.1, 60, 1), 8.0);
}

TEST_F(MediaOptions, StringOption) {
    EXPECT_EQ(media_option_string(kName, dict_with("chars", Value::string("@#.")), "chars", "x", 1), "@#.");
    EXPECT_EQ(media_option_string(kName, nullptr, "chars", "x", 1), "x");
    // A number is refused and not turned into text.
    EXPECT_EQ(thrown_message([&] { media_option_string(kName, dict_with("chars", Value::number(1)), "chars", "x", 1); }),
              "media_video_to_text(): option chars must be a string");
}

TEST_F(MediaOptions, ValidateNamesTheUnknownKey) {
    // The nil would be refused by the integer reader, but validation looks only at the names of
    // the keys, so it passes here.
    GCDict* d = dict_with("width", Value::nil());
    EXPECT_EQ(thrown_message([&] { media_validate_options(kName, d, {"width", "height"}, 1); }), "");
    EXPECT_EQ(thrown_message([&] { media_validate_options(kName, nullptr, {"width"}, 1); }), "");
    // The allowed width is still present, so one unknown key is enough for a refusal.
    d->entries["widht"] = Value::number(1);
    EXPECT_EQ(thrown_message([&] { media_validate_options(kName, d, {"width", "height"}, 1); }),
              "media_video_to_text(): unknown option 'widht'");
    // An empty key is refused even when the allowed list holds one.
    GCDict* e = dict_with("", Value::number(1));
    EXPECT_EQ(thrown_message([&] { media_validate_options(kName, e, {"width", ""}, 1); }),
              "media_video_to_text(): unknown option ''");
    // A key with the allowed bytes as a prefix is still unknown.
    GCDict* f = dict_with("width2", Value::number(1));
    EXPECT_EQ(thrown_message([&] { media_validate_options(kName, f, {"width"}, 1); }),
              "media_video_to_text(): unknown option 'width2'");
}

// Unlike media_option_number, this reader takes nil as absent and gives the default, and it
// returns infinity as it stands. A string is still an error, even one that reads as a number.
TEST_F(MediaOptions, CameraNumbersAreLenient) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["near"] = Value::nil();
    d->entries["fov_deg"] = Value::number(kInf);
    d->entries["aspect"] = Value::string("2");
    EXPECT_EQ(dict_num_or_default("camera_project", *d, "near", 0.001, 1), 0.001);
    EXPECT_EQ(dict_num_or_default("camera_project", *d, "far", 7, 1), 7.0);
    EXPECT_EQ(dict_num_or_default("camera_project", *d, "fov_deg", 60, 1), kInf);
    EXPECT_EQ(thrown_message([&] { dict_num_or_default("camera_project", *d, "aspect", 1, 1); }),
              "camera_project(): camera field 'aspect' must be a number");
    // A stored nil is found and gives a pointer to it, while a null dictionary gives a null
    // pointer, so a caller can tell nil from absent.
    EXPECT_EQ(media_dict_find(d, "near")->is_nil(), true);
    EXPECT_EQ(media_dict_find(nullptr, "near"), nullptr);
}

}  // namespace
