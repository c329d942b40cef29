#pragma once
#include "platform/presentation/animator.h"
#include "platform/presentation/audio.h"
#include "platform/presentation/camera.h"
#include "platform/presentation/quality.h"
#include "platform/presentation/rendering.h"

// Registers "Animator", "Renderer", "ParticleSystem", "Light", "AudioSource" and
// "Camera" with the scene's component factories.
void RegisterPresentationComponents();
