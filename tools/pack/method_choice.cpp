/*
 * Settles the compression of a patch before anything is packed. ParseStubMethods turns the stub's
 * statement into a list; ChooseCompression checks the methods the request needs against it through
 * Unpacks. A caller must look at `problem` first, because `compression` holds a value even when
 * the request is refused.
 */
#include "tools/pack/method_choice.h"

#include "container/delta_format.h"

namespace {

// What a stub that states nothing unpacks for certain: every Tessara program
// took stored and deflated entries.
bool EveryStubUnpacks(uint16_t method) { return method == kMethodStored || method == kMethodDeflate; }

// A statement replaces the assumption instead of adding to it: a stub that states a list without
// deflate is taken not to unpack deflate.
bool Unpacks(const StubMethods& stub, uint16_t method) {
  if (!stub.stated) return EveryStubUnpacks(method);
  for (const uint16_t m : stub.methods) {
    if (m == method) return true;
  }
  return false;
}

// Why the stub will not do for `what`, and what will.
std::wstring Refusal(const StubMethods& stub, const std::wstring& what, const std::wstring& instead) {
  // `instead` is joined straight to the sentence, so it has to bring its own comma.
  const std::wstring said = stub.stated ? L"the stub states that it does not unpack "
                                        : L"the stub does not state which methods it unpacks (a Tessara.exe "
                                          L"older than this tool), so it may not unpack ";
  return said + what + L": such a patch would fail, or install nothing, on every machine; pack with a Tessara.exe "
                       L"built from the same source as this tool" +
         instead;
}

}  // namespace

StubMethods ParseStubMethods(const std::string& bytes) {
  StubMethods stub;
  // Without whole words the stub counts as one that states nothing, and EveryStubUnpacks decides.
  if (bytes.empty() || bytes.size() % 2 != 0) return stub;
  stub.stated = true;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Each byte goes through unsigned char first, as a negative char would otherwise set all the
    // higher bits. The low byte comes first: 5D 00 gives 93.
    stub.methods.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return stub;
}

MethodDecision ChooseCompression(const MethodRequest& request, const StubMethods& stub) {
  MethodDecision d;
  if (request.method) {
    d.compression = *request.method;
    const uint16_t method = request.method->method;
    if (!Unpacks(stub, method)) {
      d.problem = Refusal(stub, L"--method " + MethodName(method) + L" (ZIP method " + std::to_wstring(method) + L")",
                          L", or with --method deflate");
      // Returns here so that the checks below cannot replace this problem with another.
      return d;
    }
  } else if (Unpacks(stub, kDefaultCompression.method)) {
    d.compression = kDefaultCompression;
  } else {
    d.compression = kDeflateCompression;
    d.note = stub.stated ? L"the stub states that it does not unpack zstd: packing with deflate"
                         : L"the stub does not state that it unpacks zstd (a Tessara.exe older than this tool): "
                           L"packing with deflate";
  }
  // One chain, so the first problem found is the one reported, and the level is looked at only
  // when the delta methods pass.
  if (request.deltas && !Unpacks(stub, kMethodDelta)) {
    d.problem = Refusal(stub, L"the delta entries of --base", L", or without --base");
  } else if (request.deltaSets && !Unpacks(stub, kMethodDeltaSet)) {
    d.problem = Refusal(stub, L"the delta sets of several --base or of --whole-fallback",
                        L", or with one --base and without --whole-fallback");
  } else if (request.level) {
    // Set after the method is chosen, so when the default has fallen back, the level is checked
    // against deflate.
    d.compression.level = *request.level;
    d.problem = CheckLevel(d.compression);
  }
  if (!d.problem.empty()) d.note.clear();  // nothing is packed, with deflate or otherwise
  return d;
}
