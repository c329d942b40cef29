/*
 * Builds a P-256 key and a certificate signed with that same key, and writes both as PEM files
 * when the data folder lacks either one. Inside Make the order matters: the public key and names
 * go in before the extensions, and the signature comes last because it covers them all. Failures
 * surface as exceptions, with the OpenSSL objects and files released by their owners.
 */
#include "tools/web/web_certificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/log.h"

namespace WebStandIn {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The caller owns the stream. The mode given to open is reduced by the umask and ignored for a
// file that exists, so fchmod sets it in both cases.
std::unique_ptr<FILE, FileClose> OpenForWrite(const std::filesystem::path& path, mode_t mode) {
    // Made with its final mode, so the key is never readable by others, not even for a moment.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + path.string());
    ::fchmod(fd, mode);
    FILE* f = ::fdopen(fd, "wb");
    // Until fdopen succeeds nothing else owns the descriptor, so it is closed by hand here.
    if (!f) {
        ::close(fd);
        throw std::runtime_error("cannot write " + path.string());
    }
    return std::unique_ptr<FILE, FileClose>(f);
}

void Make(const CertificateFiles& files) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("web certificate: key generation failed");
    std::unique_ptr<X509, CertFree> cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    if (RAND_bytes(serial, sizeof serial) != 1) throw std::runtime_error("web certificate: no random bytes");
    // With the top bit clear the serial fits 8 bytes; otherwise its signed encoding needs a
    // leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starts an hour back, so a client whose clock runs a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("game web stand-in"), -1,
                               -1, 0);
    // Copies the name, so both entries must be in it by now; an issuer equal to the subject marks
    // the certificate as self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer and subject here. The "hash" key identifier below is
    // computed from the subject's public key, which is therefore set earlier.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    const char* exts[][2] = {{"basicConstraints", "critical,CA:TRUE,pathlen:0"},
                             {"keyUsage", "critical,digitalSignature,keyCertSign"},
                             {"extendedKeyUsage", "serverAuth"},
                             {"subjectAltName", "DNS:localhost,IP:127.0.0.1,IP:::1"},
                             {"subjectKeyIdentifier", "hash"}};
    for (auto& e : exts) {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
        if (!ext) throw std::runtime_error(std::string("web certificate: extension ") + e[0]);
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) throw std::runtime_error("web certificate: signing failed");
    {
        // The key is written without a passphrase, so the file mode alone limits who can read it.
        auto f = OpenForWrite(files.key, 0600);
        if (!PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
            throw std::runtime_error("cannot write " + files.key.string());
    }
    auto f = OpenForWrite(files.certificate, 0644);
    if (!PEM_write_X509(f.get(), cert.get())) throw std::runtime_error("cannot write " + files.certificate.string());
}

}  // namespace

// Only existence is tested. Removing one file renews both, since a key fits only its own
// certificate.
CertificateFiles EnsureCertificate(const std::filesystem::path& dataFolder) {
    CertificateFiles files{dataFolder / "web-cert.pem", dataFolder / "web-key.pem"};
    if (std::filesystem::exists(files.certificate) && std::filesystem::exists(files.key)) return files;
    Make(files);
    Log::Info("made a self-signed certificate for localhost and 127.0.0.1: " + files.certificate.string());
    return files;
}

}  // namespace WebStandIn
