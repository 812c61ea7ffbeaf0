// The pack tool's command line: what it takes, and the slips it refuses
// with a message that names the option.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/pack_options.h"

namespace {

// The smallest command line that is taken: each option once with its value, and no --base, so the
// cases on options that go with --base can start from it.
const std::vector<std::wstring> kPack = {L"--stub", L"T.exe", L"--payload", L"p", L"--zip-name", L"AP1",
                                         L"--out", L"P.exe"};

// Works on a copy and appends at the end, so a case that ends in an option without its value
// really ends the command line there.
std::vector<std::wstring> PackWith(std::vector<std::wstring> more) {
  std::vector<std::wstring> args = kPack;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(PackOptionsTest, SlipsAreRefusedNamingTheOption) {
  const struct {
    const char* what;
    std::vector<std::wstring> args;
    // Compared as a whole and not in part. An option is never taken as another's value: after
    // --zip-name the message names the option that follows, and at the end of the line it has no
    // such addition. A repeated option is refused even with an equal value; --base may be
    // repeated, but not with the same folder.
    std::wstring problem;  // empty: taken
  } cases[] = {
      {"complete", kPack, L""},
      {"value given twice", PackWith({L"--zip-name", L"AP2"}), L"--zip-name is given twice"},
      {"the same value twice", PackWith({L"--out", L"P.exe"}), L"--out is given twice"},
      {"switch given twice", {L"--explain", L"--strict", L"P.exe", L"--strict"}, L"--strict is given twice"},
      {"value left out before the next option",
       {L"--stub", L"T.exe", L"--payload", L"p", L"--zip-name", L"--description-neutral", L"x.ini", L"--out",
        L"P.exe"},
       L"--zip-name needs a value (--description-neutral is the next option)"},
      {"value left out at the end", PackWith({L"--base"}), L"--base needs a value"},
      {"unknown option", PackWith({L"--bases", L"b"}), L"unknown argument: --bases"},
      {"one --base per released version", PackWith({L"--base", L"v1", L"--base", L"v2"}), L""},
      {"the same --base twice", PackWith({L"--base", L"v1", L"--base", L"v1"}), L"--base v1 is given twice"},
      {"--base without its folder", PackWith({L"--base", L"--whole-fallback"}),
       L"--base needs a value (--whole-fallback is the next option)"},
      {"--whole-fallback without --base", PackWith({L"--whole-fallback"}), L"--whole-fallback goes with --base"},
      {"--keep-unchanged without --base", PackWith({L"--keep-unchanged"}), L"--keep-unchanged goes with --base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so nothing taken from one command line can count as given twice in the
    // next.
    PackOptions options;
    EXPECT_EQ(ParsePackOptions(c.args, &options), c.problem);
  }
}

TEST(PackOptionsTest, TakesEachValueOnce) {
  PackOptions options;
  // Stops the test on a refusal, since the fields checked below mean something only after a
  // command line was taken.
  ASSERT_EQ(ParsePackOptions(PackWith({L"--base", L"old", L"--description-1028", L"tw.ini"}), &options), L"");
  EXPECT_EQ(options.stub, L"T.exe");
  EXPECT_EQ(options.payload, L"p");
  EXPECT_EQ(options.zipName, L"AP1");
  EXPECT_EQ(options.out, L"P.exe");
  EXPECT_EQ(options.bases, std::vector<std::wstring>{L"old"});
  EXPECT_EQ(options.description1028, L"tw.ini");
  // No option on this command line asks for deltas by name: one --base turns them on, and a second
  // one, as below, turns on the sets too.
  EXPECT_TRUE(options.compression.deltas);
  EXPECT_FALSE(options.compression.deltaSets) << "one base: entries of one delta, as ever";

  PackOptions several;
  ASSERT_EQ(ParsePackOptions(PackWith({L"--base", L"v1", L"--base", L"v2"}), &several), L"");
  // The folders keep the order in which they were given.
  EXPECT_EQ(several.bases, (std::vector<std::wstring>{L"v1", L"v2"}));
  EXPECT_TRUE(several.compression.deltaSets);
}

}  // namespace
