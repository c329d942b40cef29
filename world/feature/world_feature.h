#pragma once
// The world feature's one registration: the scene components, remote-call bodies and hooks of
// NPCs, travel, spawning, pets, the tutorial and mining. Safe to call more than once.
void RegisterWorldFeature();
