#include <cstring>

#include "app/DefaultParts.h"
#include "app/EngineFlags.h"
#include "app/QuorbelApp.h"

namespace {

bool Verbose(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    app::PrepareEngine(Verbose(argc, argv));
    app::CQuorbelApp application(argc, argv, app::DefaultBridgeParts());
    if (!application.InitInstance()) return 1;
    return application.exec();
}
