#include "platform.h"
#include "startup.h"

int main(int argc, char** argv) {
    PlatformTakeArguments(&argc, &argv);
    return RunTool(argc, argv);
}
