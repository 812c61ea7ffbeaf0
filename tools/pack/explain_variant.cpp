#include "tools/pack/explain_variant.h"

#include "tools/pack/explain_description.h"
#include "tools/pack/explain_payload.h"
#include "tools/pack/explain_run.h"
#include "tools/pack/stand_ins.h"

Explanation ExplainVariant(const VariantFacts& facts) {
  const Description& d = facts.description;
  // The run's own plan, with stand-ins for the folders a run finds; an
  // earlier run's work folder is not assumed.
  RunPlaces places;
  places.templates = kTemplatesFolderStandIn;
  places.windowsFolder = kWindowsFolderStandIn;
  places.location = LocateInstallFolder(d, [](InstallSource) { return std::wstring(kInstallFolderStandIn); });
  places.programFile = facts.program;
  const Variant v{facts, d, ChooseInstallSource(d.fileName, d.path, d.isReg), places, MakeRunPlan(d, places)};

  Explanation out;
  ExplainKeys(v, out);
  ExplainProduct(v, out);
  ExplainStopLists(v, out);
  ExplainGate(v, out);
  ExplainPayload(v, out);
  ExplainRunList(v, out);
  ExplainUnreadText(v, out);
  ExplainOutcome(v, out);
  return out;
}
