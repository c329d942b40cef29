#pragma once
class NetworkManagerMMO;

// Binds the GM words whose bodies are the network manager's own operations.
void RegisterServerGmWords(NetworkManagerMMO& manager);
