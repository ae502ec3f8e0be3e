#include "upgrade_run.h"

void UpgradeAllPrinters(const UpgradePlan* plan) {
    BoundLibrary bound;
    if (BindPrinterLibrary(&bound)) UnbindPrinterLibrary(&bound);
    PlatformSleep(plan->dispWaitTime);
}
