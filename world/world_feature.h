#pragma once
// The world folder's registration of its remote calls (monsters); both sides, before they connect.
void RegisterWorldFeature();
