#pragma once
// The window as the client's display backend: registered with the client's one choice of
// backend, it is taken unless "-nographics" is given or no video driver is on offer (no
// display and no SDL_VIDEODRIVER), where the client stays headless.
void RegisterWindowDisplay();
