#pragma once
// What the explanation of one description variant reads: the description as
// the program reads it, its text as written, the payload, and what the run
// makes of them. The sections of the explanation (explain_description.*,
// explain_run.*, explain_payload.*) each print from it. No Windows calls.

#include <string>
#include <vector>

#include "common/text.h"
#include "tools/pack/payload_view.h"
#include "update/description.h"
#include "update/install_location.h"
#include "update/run_plan.h"

// The description's text as written, read as the profile functions read it:
// what the program's own reader does not show (a value uncut, a key absent,
// the sections and keys it never reads).
class WrittenDescription {
 public:
  virtual ~WrittenDescription() = default;
  // The value uncut; false when the key is absent.
  virtual bool Value(const std::wstring& section, const std::wstring& key, std::wstring* value) const = 0;
  virtual std::vector<std::wstring> Sections() const = 0;  // in the order written
  virtual std::vector<std::wstring> Keys(const std::wstring& section) const = 0;
};

struct VariantFacts {
  Description description;  // as the program reads it
  IniSource iniSource;
  std::wstring tempInstallPath;
  const WrittenDescription* written = nullptr;
  const PayloadView* payload = nullptr;
  std::wstring program;  // the patch program's path
  bool image32 = false;  // a 32-bit x86 program: System32 is redirected on 64-bit Windows
  bool listFiles = false;
  SameNameRule same = nullptr;  // how names compare
};

// What the sections of one explanation read: the facts, and what the run
// makes of them.
struct Variant {
  const VariantFacts& facts;
  const Description& d;
  InstallSource source;
  RunPlaces places;  // with stand-ins; a fixed folder is the folder itself
  RunPlan plan;
};
