// Hex and Base64 builtins as scripts call them.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/encoding.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Checks the hex and Base64 builtins by calling them by name and comparing the resulting string or
// the error text. Encoders and decoders are tested against fixed pairs, and Base64 also by a round
// trip over the 256 byte values. Tables of bad input pin down which error is reported, including
// the order of the checks when an input breaks several rules. The test heap comes from the base
// class, so no set-up is needed here.
class Encoding : public builtin_test::HeapTest {};

// Takes a std::string, which knows its length, so binary data with zero bytes inside arrives
// whole.
Value bytes(std::string s) { return Value::string(std::move(s)); }

TEST_F(Encoding, HexBothWays) {
    EXPECT_EQ(call("hex_encode", {bytes(std::string("\x00\xff\x10", 3))}).as_str(), "00ff10");
    EXPECT_EQ(call("hex_encode", {str("")}).as_str(), "");
    // Digits are accepted in upper, lower and mixed case, while hex_encode writes lower case.
    for (const char* in : {"00FF10", "00ff10", "00Ff10"}) {
        EXPECT_EQ(call("hex_decode", {str(in)}).as_str(), std::string("\x00\xff\x10", 3)) << in;
    }
    EXPECT_EQ(call("hex_decode", {str("")}).as_str(), "");
    // Only hex digits count: a 0x prefix, a blank or a sign is refused, although common number
    // parsers accept them.
    struct Case {
        const char* in;
        const char* message;
    } errors[] = {
        {"abc", "hex_decode(): hex input must have an even length"},
        {"zz", "hex_decode(): invalid hex input"},
        {"0x", "hex_decode(): invalid hex input"},
        {" 0", "hex_decode(): invalid hex input"},
        {"+1", "hex_decode(): invalid hex input"},
    };
    for (const Case& c : errors) EXPECT_EQ(error_of("hex_decode", {str(c.in)}), c.message) << c.in;
    // The length is even, so the zero byte gets past the length check and has to be refused as a
    // digit.
    EXPECT_EQ(error_of("hex_decode", {bytes(std::string("0\0", 2))}), "hex_decode(): invalid hex input");
    // The shared decoder carries its caller's name.
    try {
        ZevoStd::bytes_from_hex("q1", 7, "hmac_sha256");
        // Reached only if the decoder accepts q1, in which case the handler below would never run
        // its checks.
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "hmac_sha256(): invalid hex input");
        EXPECT_EQ(e.line, 7);
    }
    EXPECT_NE(error_of("hex_encode", {num(1)}), "");
    EXPECT_NE(error_of("hex_decode", {}), "");
}

TEST_F(Encoding, Base64Rfc4648VectorsBothWays) {
    const char* vectors[][2] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(call("base64_encode", {str(v[0])}).as_str(), v[1]) << v[0];
        EXPECT_EQ(call("base64_decode", {str(v[1])}).as_str(), v[0]) << v[1];
        // The URL-safe decoder also accepts the padded form.
        EXPECT_EQ(call("base64_url_decode", {str(v[1])}).as_str(), v[0]) << v[1];
    }
    std::string all;
    // Covers each byte value once, including zero and those above 127.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(call("base64_decode", {call("base64_encode", {bytes(all)})}).as_str(), all);
    EXPECT_EQ(call("base64_url_decode", {call("base64_url_encode", {bytes(all)})}).as_str(), all);
}

TEST_F(Encoding, Base64DecodeAcceptsUnpaddedAndWhitespace) {
    // Blanks are skipped anywhere, even before the padding. Zh== and Zg== both give f: the second
    // character carries 6 bits, of which only the top 2 are needed, and the rest are ignored.
    const char* cases[][2] = {
        {"Zm8=", "fo"},      {"Zm8", "fo"},      {" Z m\n8\r\t=\v\f", "fo"},
        {"Zh==", "f"},       {"Zg==", "f"},      {"Zm9v\nYmFy\n", "foobar"},
        {"Zm9vYg", "foob"},  {"", ""},          {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(call("base64_decode", {str(c[0])}).as_str(), c[1]) << c[0];
}

TEST_F(Encoding, Base64DecodeErrors) {
    // Length is checked first: Zm8== has 5 characters, and a remainder of 1 modulo 4 is refused
    // before its padding is looked at. The \x80 literal is split in two because the following 8
    // would otherwise be read as part of the escape.
    struct Case {
        const char* in;
        const char* what;
    } cases[] = {
        {"Z", "(): invalid input length"},
        {"Zm8==", "(): invalid input length"},
        {"=", "(): invalid input length"},
        {"Zg=", "(): padded input length must be a multiple of 4"},
        {"==", "(): padded input length must be a multiple of 4"},
        {"Z===", "(): invalid padding"},
        {"Zg=A", "(): invalid padding"},
        {"Zg==Zg==", "(): invalid padding"},
        {"Zm-8", "(): invalid character"},
        {"Zm_8", "(): invalid character"},
        {"Zm\x80" "8", "(): invalid character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of("base64_decode", {str(c.in)}), std::string("base64_decode") + c.what) << c.in;
    }
    EXPECT_NE(error_of("base64_decode", {num(3)}), "");
}

TEST_F(Encoding, UrlSafeVariant) {
    const std::string fb("\xfb\xff", 2);
    // The bits of fb ff split into 62, 63 and 60. The first two are where the alphabets differ: -
    // and _ here, + and / in the standard one.
    EXPECT_EQ(call("base64_url_encode", {bytes(fb)}).as_str(), "-_8");
    EXPECT_EQ(call("base64_encode", {bytes(fb)}).as_str(), "+/8=");
    // The URL-safe decoder takes both alphabets, while base64_decode refuses - and _.
    for (const char* in : {"-_8", "+/8", "+/8=", " -_ 8\n"}) {
        EXPECT_EQ(call("base64_url_decode", {str(in)}).as_str(), fb) << in;
    }
    EXPECT_EQ(call("base64_url_encode", {str("f")}).as_str(), "Zg");
    EXPECT_EQ(call("base64_url_encode", {str("")}).as_str(), "");
    struct Case {
        const char* in;
        const char* message;
    } errors[] = {
        {"abcde", "base64_url_decode(): invalid input length"},
        {"Z", "base64_url_decode(): invalid input length"},
        {"Zg=A", "base64_url_decode(): invalid padding"},
        {"Zm*8", "base64_url_decode(): invalid character"},
    };
    for (const Case& c : errors) EXPECT_EQ(error_of("base64_url_decode", {str(c.in)}), c.message) << c.in;
}

}  // namespace
