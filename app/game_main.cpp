#include "platform/engine/log.h"

int main(int argc, char** argv) {
    Log::Info("game");
    return 0;
}
