#include "tools/pack/pack_options.h"

const wchar_t kPackUsage[] =
    L"usage: tessara-pack --stub Tessara.exe --payload DIR --zip-name NAME\n"
    L"                    [--description-neutral FILE] [--description-1028 FILE] --out Patch.exe\n"
    L"       tessara-pack --inspect Patch.exe\n"
    L"       tessara-pack --explain Patch.exe [--strict]\n";

std::wstring ParsePackOptions(const std::vector<std::wstring>& args, PackOptions* options) {
  struct Value {
    const wchar_t* name;
    std::wstring* slot;
  };
  const Value values[] = {{L"--stub", &options->stub},
                          {L"--payload", &options->payload},
                          {L"--zip-name", &options->zipName},
                          {L"--description-neutral", &options->descriptionNeutral},
                          {L"--description-1028", &options->description1028},
                          {L"--out", &options->out},
                          {L"--inspect", &options->out},
                          {L"--explain", &options->out}};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--strict") {
      options->strict = true;
      continue;
    }
    const Value* match = nullptr;
    for (const Value& v : values) {
      if (args[i] == v.name) match = &v;
    }
    if (match == nullptr) return L"unknown argument: " + args[i];
    if (i + 1 >= args.size()) return args[i] + L" needs a value";
    if (args[i] == L"--inspect") options->inspect = true;
    if (args[i] == L"--explain") options->explain = true;
    if (args[i] == L"--zip-name") options->zipNameGiven = true;
    *match->slot = args[++i];
  }
  const bool otherArguments = !options->stub.empty() || !options->payload.empty() || options->zipNameGiven ||
                              !options->descriptionNeutral.empty() || !options->description1028.empty();
  if (options->inspect && options->explain) return L"--inspect and --explain cannot be combined";
  if (options->strict && !options->explain) return L"--strict goes with --explain";
  if (options->inspect) {
    if (otherArguments) return L"--inspect takes no other argument";
    return {};
  }
  if (options->explain) {
    if (otherArguments) return L"--explain takes no other argument but --strict";
    return {};
  }
  if (options->stub.empty()) return L"--stub is missing";
  if (options->payload.empty()) return L"--payload is missing";
  if (!options->zipNameGiven) return L"--zip-name is missing";
  if (options->out.empty()) return L"--out is missing";
  return {};
}
