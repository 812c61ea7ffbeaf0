/*
 * Turns the argument list into PackOptions in two stages: a loop fills the fields and refuses
 * repeats and absent values, then the checks after it decide which mode was asked for and whether
 * its arguments fit together. The first problem found is returned as text, with `*options` left
 * partly filled, so its fields count only when the text is empty. Nothing here touches the disk.
 */
#include "tools/pack/pack_options.h"

const wchar_t kPackUsage[] =
    L"usage: tessara-pack --stub Tessara.exe --payload DIR --zip-name NAME\n"
    L"                    [--description-neutral FILE] [--description-1028 FILE] [--base DIR ...\n"
    L"                    [--keep-unchanged] [--whole-fallback]] [--method deflate|zstd] [--level N] --out Patch.exe\n"
    L"       tessara-pack --inspect Patch.exe\n"
    L"       tessara-pack --explain Patch.exe [--strict] [--files]\n"
    L"       tessara-pack --help\n"
    L"options may come in any order; see docs/authoring.md\n";

namespace {

// The compression as --method and --level give it (empty: not given); the
// level is checked once the method is known.
std::wstring ParseCompression(const std::wstring& method, const std::wstring& level, MethodRequest* request) {
  Compression named{};
  if (!method.empty() && !CompressionNamed(method, &named)) return L"--method is deflate or zstd, not " + method;
  if (!method.empty()) request->method = named;
  if (level.empty()) return {};
  // At most two digits keeps std::stoi from throwing on text or overflow. "19" gives 19, while
  // "-5", "abc" and "100" give 0, which CheckLevel refuses for either method because its range
  // starts at 1.
  const bool digits = level.size() <= 2 && level.find_first_not_of(L"0123456789") == std::wstring::npos;
  request->level = digits ? std::stoi(level) : 0;
  return {};
}

}  // namespace

std::wstring ParsePackOptions(const std::vector<std::wstring>& args, PackOptions* options) {
  std::wstring method, level;
  struct Value {
    const wchar_t* name;
    std::wstring* slot;
  };
  const Value values[] = {{L"--stub", &options->stub},
                          {L"--payload", &options->payload},
                          {L"--zip-name", &options->zipName},
                          {L"--description-neutral", &options->descriptionNeutral},
                          {L"--description-1028", &options->description1028},
                          {L"--method", &method},
                          {L"--level", &level},
                          {L"--out", &options->out}};
  struct Switch {
    const wchar_t* name;
    bool* slot;
  };
  const Switch switches[] = {{L"--help", &options->help},       {L"-h", &options->help},
                             {L"/?", &options->help},           {L"--inspect", &options->inspect},
                             {L"--explain", &options->explain}, {L"--strict", &options->strict},
                             {L"--files", &options->files},     {L"--keep-unchanged", &options->keepUnchanged},
                             {L"--whole-fallback", &options->wholeFallback}};
  std::vector<std::wstring> programs;  // what --inspect or --explain reads
  // An option given twice would silently take its last value: refused, as
  // is a value that is the next option (the value itself was left out).
  std::vector<std::wstring> seen;
  // Compares spellings, not meanings: --help followed by -h passes, --help twice does not. --base
  // skips this check because it may repeat with different folders.
  const auto once = [&seen](const std::wstring& name) {
    for (const std::wstring& s : seen) {
      if (s == name) return false;
    }
    seen.push_back(name);
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const Switch* flag = nullptr;
    for (const Switch& s : switches) {
      if (args[i] == s.name) flag = &s;
    }
    if (flag != nullptr) {
      if (!once(flag->name)) return args[i] + L" is given twice";
      *flag->slot = true;
      continue;
    }
    if (args[i] == L"--base") {  // once per released version
      if (i + 1 >= args.size()) return args[i] + L" needs a value";
      // Only a leading "--" marks the next option, so a value that starts with a single dash is
      // accepted.
      if (args[i + 1].rfind(L"--", 0) == 0) return args[i] + L" needs a value (" + args[i + 1] + L" is the next option)";
      for (const std::wstring& b : options->bases) {
        if (b == args[i + 1]) return L"--base " + b + L" is given twice";
      }
      // The increment steps over the value, so the loop does not read it as an argument of its
      // own.
      options->bases.push_back(args[++i]);
      continue;
    }
    const Value* match = nullptr;
    for (const Value& v : values) {
      if (args[i] == v.name) match = &v;
    }
    if (match == nullptr) {
      // Other words are kept for now, since options come in any order and --inspect may still
      // follow its program. Without a mode, the first of them is reported as unknown after the
      // loop.
      if (args[i].rfind(L"--", 0) == 0) return L"unknown argument: " + args[i];
      programs.push_back(args[i]);
      continue;
    }
    if (!once(match->name)) return args[i] + L" is given twice";
    if (i + 1 >= args.size()) return args[i] + L" needs a value";
    if (args[i + 1].rfind(L"--", 0) == 0) return args[i] + L" needs a value (" + args[i + 1] + L" is the next option)";
    // Records that the option was present even with an empty value, so that an empty name is not
    // reported as missing here; PackContainer refuses it with the naming rule instead.
    if (match->slot == &options->zipName) options->zipNameGiven = true;
    *match->slot = args[++i];
  }
  // Help skips the completeness checks below, but an error found in the loop has already been
  // returned.
  if (options->help) return {};
  const bool packArguments = !options->stub.empty() || !options->payload.empty() || options->zipNameGiven ||
                             !options->descriptionNeutral.empty() || !options->description1028.empty() ||
                             !options->out.empty() || !options->bases.empty() || !method.empty() || !level.empty();
  if (options->inspect && options->explain) return L"--inspect and --explain cannot be combined";
  if (options->strict && !options->explain) return L"--strict goes with --explain";
  if (options->files && !options->explain) return L"--files goes with --explain";
  // This also serves the reading modes: --inspect --keep-unchanged stops here, and adding --base
  // makes it fail as a pack argument below.
  if (options->keepUnchanged && options->bases.empty()) return L"--keep-unchanged goes with --base";
  if (options->wholeFallback && options->bases.empty()) return L"--whole-fallback goes with --base";
  if (options->inspect || options->explain) {
    const wchar_t* mode = options->inspect ? L"--inspect" : L"--explain";
    if (packArguments) return std::wstring(mode) + L" takes no other argument but the patch program" +
                              (options->explain ? L", --strict and --files" : L"");
    if (programs.empty()) return std::wstring(mode) + L" needs the patch program";
    if (programs.size() > 1) return L"unknown argument: " + programs[1];
    // The reading modes share `out` with packing: here it names an existing program to read, not a
    // file to write.
    options->out = programs[0];
    return {};
  }
  if (!programs.empty()) return L"unknown argument: " + programs[0];
  if (options->stub.empty()) return L"--stub is missing";
  if (options->payload.empty()) return L"--payload is missing";
  if (!options->zipNameGiven) return L"--zip-name is missing";
  if (options->out.empty()) return L"--out is missing";
  // One --base allows single deltas only; two or more may also need delta sets, as a file can
  // differ between the bases. Both flags are set before ParseCompression, which fills in just the
  // method and level.
  options->compression.deltas = !options->bases.empty();
  options->compression.deltaSets = options->bases.size() > 1;
  return ParseCompression(method, level, &options->compression);
}
