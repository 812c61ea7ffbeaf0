#pragma once
// The application object: prepares the common controls and runs the
// progress dialog, which hosts the one patch run.

class CTessaraApp {
 public:
  // Runs the progress dialog modally and returns the process exit status:
  // the dialog's end code (the run's outcome code). Where the dialog cannot
  // be made, a silent run goes on without it (the same outcome code) and
  // any other run ends with kExitCouldNotStart.
  int InitInstance();
};
