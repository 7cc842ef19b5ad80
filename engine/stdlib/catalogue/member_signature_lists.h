#pragma once
// The member signature lists of the standard modules, one constant array
// per canonical module name. The array sizes are the row counts, so an edit
// that drops or adds a row fails the build. Used by module_member_signatures
// and the unit tests only.

#include <array>
#include <string_view>

namespace ZevoStd {

// One member of a module: the word after the dot and its call text, which
// begins with the canonical module name ("array.slice(array, start, [end])").
struct MemberSignature {
    std::string_view member;
    std::string_view signature;
};

namespace member_signatures {

extern const std::array<MemberSignature, 20> kArray;
extern const std::array<MemberSignature, 6> kSet;
extern const std::array<MemberSignature, 14> kMath;
extern const std::array<MemberSignature, 20> kString;
extern const std::array<MemberSignature, 27> kJson;
extern const std::array<MemberSignature, 7> kDict;
extern const std::array<MemberSignature, 7> kRegex;
extern const std::array<MemberSignature, 10> kRandom;
extern const std::array<MemberSignature, 8> kDatetime;
extern const std::array<MemberSignature, 38> kCrypto;
extern const std::array<MemberSignature, 12> kDb;
extern const std::array<MemberSignature, 22> kOs;
extern const std::array<MemberSignature, 8> kPath;
extern const std::array<MemberSignature, 5> kPython;
extern const std::array<MemberSignature, 2> kFfi;
extern const std::array<MemberSignature, 5> kPlugin;
extern const std::array<MemberSignature, 4> kCli;
extern const std::array<MemberSignature, 10> kLog;
extern const std::array<MemberSignature, 60> kConsole;
extern const std::array<MemberSignature, 31> kFs;
extern const std::array<MemberSignature, 37> kHttp;
extern const std::array<MemberSignature, 27> kAsync;
extern const std::array<MemberSignature, 16> kTest;
extern const std::array<MemberSignature, 16> kVector;
extern const std::array<MemberSignature, 10> kGraphics3d;
extern const std::array<MemberSignature, 4> kRag;
extern const std::array<MemberSignature, 19> kTensor;
extern const std::array<MemberSignature, 13> kNn;
extern const std::array<MemberSignature, 66> kAutograd;
extern const std::array<MemberSignature, 6> kTokenizer;
extern const std::array<MemberSignature, 6> kDataset;
extern const std::array<MemberSignature, 6> kMedia;
extern const std::array<MemberSignature, 14> kStream;
extern const std::array<MemberSignature, 7> kTool;
extern const std::array<MemberSignature, 30> kLlm;

}  // namespace member_signatures

}  // namespace ZevoStd
