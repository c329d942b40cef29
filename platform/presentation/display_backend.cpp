/*
 * Chooses the display backend from a single process-wide factory slot, in which a later
 * registration replaces the earlier one.
 */
#include "platform/presentation/display_backend.h"

namespace {
// Built on first use, so a factory can be registered even from another file's static initialiser.
DisplayBackends::Factory& WindowFactory() {
    static DisplayBackends::Factory f;
    return f;
}
}  // namespace

namespace DisplayBackends {

void RegisterWindowFactory(Factory factory) { WindowFactory() = std::move(factory); }

std::unique_ptr<DisplayBackend> Make(bool nographics) {
    if (!nographics && WindowFactory())
        if (auto b = WindowFactory()()) return b;
    return std::make_unique<NullDisplayBackend>();
}

void ResetForTests() { WindowFactory() = nullptr; }

}  // namespace DisplayBackends
