// The pack tool's choice of compression against what the stub states that
// it unpacks: the default follows the stub, and nothing that the stub cannot
// unpack is packed.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "container/decoded_methods.h"
#include "container/delta_format.h"
#include "tools/pack/method_choice.h"

namespace {

// Each method takes two bytes, the low one first: 7a d1 is 0xD17A, and ten bytes give five
// methods. The lengths are passed to std::string because the bytes contain zeros, at which a plain
// literal would end.
TEST(StubMethodsTest, StatementIsOneLittleEndianWordPerMethod) {
  const struct {
    const char* what;
    std::string bytes;
    bool stated;
    std::vector<uint16_t> methods;
  } cases[] = {
      {"the current list", std::string("\0\0\x08\0\x5d\0\x7a\xd1\x7b\xd1", 10), true, {0, 8, 93, 0xD17A, 0xD17B}},
      {"deflate only", std::string("\x08\0", 2), true, {8}},
      {"no statement", "", false, {}},
      {"half a word", std::string("\x08\0\x5d", 3), false, {}},
  };
  // Both fields are compared, so three bytes must not pass as a list of the one complete word 8:
  // an odd length makes the whole statement count as absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StubMethods stub = ParseStubMethods(c.bytes);
    EXPECT_EQ(stub.stated, c.stated);
    EXPECT_EQ(stub.methods, c.methods);
  }
}

// An absent method or level means that the user gave none, which differs from asking for the
// default by name: against an older stub the default falls back to deflate, while zstd asked for
// is refused. The helper does not link deltaSets to deltas, so a case for sets passes both as
// true.
MethodRequest Request(std::optional<Compression> method = std::nullopt, std::optional<int> level = std::nullopt,
                      bool deltas = false, bool deltaSets = false) {
  MethodRequest request;
  request.method = method;
  request.level = level;
  request.deltas = deltas;
  request.deltaSets = deltaSets;
  return request;
}

TEST(MethodChoiceTest, DefaultFollowsTheStubAndWhatItCannotUnpackIsRefused) {
  // Built from the program's own list of methods, so these cases follow that list when it changes.
  const StubMethods current{true, std::vector<uint16_t>(std::begin(kDecodedMethods), std::end(kDecodedMethods))};
  // Nothing stated is not the same as a list without the method. The messages keep them apart:
  // "may not unpack" for this stub, "states that it does not unpack" for one whose list lacks the
  // method.
  const StubMethods older{};                              // states nothing
  const StubMethods noDeltas{true, {0, 8, kMethodZstd}};  // a stub that lists no delta
  const Compression zstd{kMethodZstd, kDefaultZstdLevel};
  const struct {
    const char* what;
    MethodRequest request;
    StubMethods stub;
    // Compared for refusals too: the decision still carries the method and level that were
    // refused. A level of -1 stands for deflate with none given, while zstd with none given has
    // 19.
    Compression expected;
    const char* note;     // a part of the note; "" for none (a refusal has none)
    // The limits belong to the method finally chosen. Level 15 without a method is within zstd's 1
    // to 22, but with the older stub the choice falls to deflate, whose levels end at 9, so it is
    // refused in deflate's name. Level 9 is taken there, with the note about zstd.
    const char* problem;  // a part of the refusal; "" for none
  } cases[] = {
      {"default, current stub", Request(), current, {kMethodZstd, 19}, "", ""},
      {"default with a level", Request(std::nullopt, 5), current, {kMethodZstd, 5}, "", ""},
      {"default level beyond deflate's", Request(std::nullopt, 22), current, {kMethodZstd, 22}, "", ""},
      {"default level beyond zstd's", Request(std::nullopt, 23), current, {kMethodZstd, 23}, "", "--level for zstd is 1 to 22"},
      {"default with deltas", Request(std::nullopt, std::nullopt, true), current, {kMethodZstd, 19}, "", ""},
      {"deflate asked for", Request(kDeflateCompression), current, {kMethodDeflate, -1}, "", ""},
      {"deflate at a level", Request(kDeflateCompression, 9), current, {kMethodDeflate, 9}, "", ""},
      {"deflate beyond its levels", Request(kDeflateCompression, 10), current, {kMethodDeflate, 10}, "",
       "--level for deflate is 1 to 9"},
      {"zstd asked for", Request(zstd), current, {kMethodZstd, 19}, "", ""},
      {"default, older stub", Request(), older, {kMethodDeflate, -1}, "does not state that it unpacks zstd", ""},
      {"default level, older stub", Request(std::nullopt, 15), older, {kMethodDeflate, 15}, "",
       "--level for deflate is 1 to 9"},
      {"default level for deflate, older stub", Request(std::nullopt, 9), older, {kMethodDeflate, 9},
       "does not state that it unpacks zstd", ""},
      {"deflate asked for, older stub", Request(kDeflateCompression), older, {kMethodDeflate, -1}, "", ""},
      {"zstd asked for, older stub", Request(zstd), older, zstd, "", "may not unpack --method zstd (ZIP method 93)"},
      {"deltas, older stub", Request(kDeflateCompression, std::nullopt, true), older, kDeflateCompression, "",
       "may not unpack the delta entries of --base"},
      {"default deltas, older stub", Request(std::nullopt, std::nullopt, true), older, kDeflateCompression, "",
       "may not unpack the delta entries of --base"},
      {"deltas, stub that lists none", Request(zstd, std::nullopt, true), noDeltas, zstd, "",
       "states that it does not unpack the delta entries"},
      {"delta sets, current stub", Request(std::nullopt, std::nullopt, true, true), current, zstd, "", ""},
      {"delta sets, stub that lists deltas of one base only", Request(std::nullopt, std::nullopt, true, true),
       {true, {0, 8, kMethodZstd, kMethodDelta}}, zstd, "",
       "states that it does not unpack the delta sets of several --base"},
      {"zstd, stub that lists deflate only", Request(zstd), {true, {8}}, zstd, "",
       "states that it does not unpack --method zstd"},
      {"default, stub that lists deflate only", Request(), {true, {8}}, kDeflateCompression,
       "states that it does not unpack zstd", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MethodDecision d = ChooseCompression(c.request, c.stub);
    EXPECT_EQ(d.compression.method, c.expected.method);
    EXPECT_EQ(d.compression.level, c.expected.level);
    // An empty expectation demands an empty note, so a note that turns up where none belongs fails
    // the case as well.
    if (*c.note == '\0') {
      EXPECT_EQ(d.note, L"");
    } else {
      // The expected part is widened one char at a time, which is right only while these texts are
      // plain ASCII.
      EXPECT_NE(d.note.find(std::wstring(c.note, c.note + std::strlen(c.note))), std::wstring::npos);
      EXPECT_EQ(d.note.find(L'\n'), std::wstring::npos) << "one line";
    }
    // A case that expects no refusal checks this exactly; otherwise a part of the message is
    // enough, so its remaining wording can change freely.
    if (*c.problem == '\0') {
      EXPECT_EQ(d.problem, L"");
    } else {
      EXPECT_NE(d.problem.find(std::wstring(c.problem, c.problem + std::strlen(c.problem))), std::wstring::npos)
          << std::string(d.problem.begin(), d.problem.end());
    }
  }
}

}  // namespace
