#pragma once
// The stand-in's own TLS identity: a self-signed certificate for "localhost" and 127.0.0.1,
// made once in the data folder ("web-cert.pem", key "web-key.pem", readable by the owner
// only). Clients and map servers trust it by naming the certificate file as their CA file.
#include <filesystem>

namespace WebStandIn {

struct CertificateFiles {
    std::filesystem::path certificate, key;
};

// Makes the pair when either file is missing; keeps an existing pair.
CertificateFiles EnsureCertificate(const std::filesystem::path& dataFolder);

}  // namespace WebStandIn
