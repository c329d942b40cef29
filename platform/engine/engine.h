#pragma once
// The engine stand-in in one include.
#include "platform/engine/application.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

class Engine {
public:
    // Back to a blank process for a test: every object destroyed (without callbacks),
    // timers, routines, hooks, listeners, templates and the scene name cleared, the
    // manual clock installed at 0, command line and quit state cleared, fixed step 0.02.
    // Registered component factories are kept.
    static void ResetForTests();
};
