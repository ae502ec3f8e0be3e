/*
 * Lets the platform layer replace the arguments before RunTool reads them.
 */
#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    PlatformTakeArguments(&argc, &argv);
    return RunTool(argc, argv);
}
