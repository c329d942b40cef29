/*
 * Ties the "type" names of components in scene JSON to their classes; the tests call it before
 * they build any object from JSON.
 */
#include "platform/presentation/presentation.h"

#include "platform/engine/scene.h"

void RegisterPresentationComponents() {
    Scene::RegisterComponent<Animator>("Animator");
    Scene::RegisterComponent<Renderer>("Renderer");
    Scene::RegisterComponent<ParticleSystem>("ParticleSystem");
    Scene::RegisterComponent<Light>("Light");
    Scene::RegisterComponent<AudioSource>("AudioSource");
    Scene::RegisterComponent<Camera>("Camera");
}
