#pragma once
// The community chat's registration: the map server's push relay and the client components.
void RegisterCommunityChat();
