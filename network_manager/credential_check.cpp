/*
 * Checks passwords against stored PBKDF2-HMAC-SHA256 hashes without holding up the caller, and
 * limits repeated failures. A CredentialCheck does the hashing in slices. CredentialQueue runs
 * such checks either on worker threads or slice by slice inside Run, and in both cases Run
 * delivers the results. Its callers' side must therefore stay on one thread: only jobs_, decided_
 * and stopping_ are guarded by lock_, while items_, waiting_ and nextNumber_ are not.
 * LoginThrottle is independent of both and works on the time passed to it.
 */
#include "network_manager/credential_check.h"

#include <pthread.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
constexpr std::size_t kBlock = 64;   // SHA-256 block size
constexpr std::size_t kDigest = 32;  // one PBKDF2 output block: the stored hash length

// Writes the high half of each byte first, in lower case: 0xAF becomes "af". The result is
// compared as text, so the stored hash has to be in lower case as well.
std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Frees its context when it goes out of scope, also after an exception. A copy would free the same
// context twice, so State is held by pointer and not copied.
struct MdCtx {
    EVP_MD_CTX* p = EVP_MD_CTX_new();
    ~MdCtx() { EVP_MD_CTX_free(p); }
};
}  // namespace

// HMAC-SHA256 with the keyed inner and outer states made once: each round copies them.
struct CredentialCheck::State {
    // inner and outer stay as keyed by the constructor; work is the scratch copy that each Hmac
    // call overwrites.
    MdCtx inner, outer, work;
    unsigned char u[kDigest]{};
    unsigned char t[kDigest]{};
    std::int64_t left = 0;
    std::string expected;

    // data and out may be the same buffer, as they are in Step: the input is fully consumed before
    // the output is written.
    void Hmac(const unsigned char* data, std::size_t n, unsigned char* out) {
        unsigned char h[kDigest];
        unsigned int len = 0;
        if (EVP_MD_CTX_copy_ex(work.p, inner.p) != 1 || EVP_DigestUpdate(work.p, data, n) != 1 ||
            EVP_DigestFinal_ex(work.p, h, &len) != 1 || EVP_MD_CTX_copy_ex(work.p, outer.p) != 1 ||
            EVP_DigestUpdate(work.p, h, kDigest) != 1 || EVP_DigestFinal_ex(work.p, out, &len) != 1)
            throw std::runtime_error("password check failed");
    }
};

// Expects prefix, iteration count, salt and hex hash, separated by dollar signs. An empty secret
// or a malformed entry sets done_ at once, so Step returns true without hashing anything.
CredentialCheck::CredentialCheck(const std::string& secret, const std::string& stored) {
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.rfind(prefix, 0) != 0 || secret.empty()) {
        done_ = true;
        return;
    }
    // A missing second separator makes b npos, and c takes that over, so the single test of c
    // covers both.
    std::size_t a = prefix.size(), b = stored.find('$', a), c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos) {
        done_ = true;
        return;
    }
    std::int64_t iterations = 0;
    try {
        iterations = std::stoll(stored.substr(a, b - a));
    } catch (const std::exception&) {
        done_ = true;
        return;
    }
    // The upper bound keeps one entry from occupying a check for an unreasonable time. The hash
    // must be exactly 64 characters, which the final comparison relies on, since it reads that
    // many from both sides.
    if (iterations < 1 || iterations > 10000000 || stored.size() - c - 1 != kDigest * 2) {
        done_ = true;
        return;
    }
    s_ = std::make_unique<State>();
    s_->expected = stored.substr(c + 1);
    s_->left = iterations;
    // The key pads; a key longer than a block is hashed first.
    unsigned char key[kBlock]{};
    // A password of 64 bytes is used as it is and a shorter one is padded with zeros; one of 65
    // bytes is replaced by its 32-byte digest.
    if (secret.size() > kBlock) {
        unsigned int len = 0;
        EVP_Digest(secret.data(), secret.size(), key, &len, EVP_sha256(), nullptr);
    } else {
        std::memcpy(key, secret.data(), secret.size());
    }
    unsigned char ipad[kBlock], opad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        ipad[i] = key[i] ^ 0x36;
        opad[i] = key[i] ^ 0x5c;
    }
    OPENSSL_cleanse(key, sizeof key);
    if (EVP_DigestInit_ex(s_->inner.p, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(s_->inner.p, ipad, kBlock) != 1 ||
        EVP_DigestInit_ex(s_->outer.p, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(s_->outer.p, opad, kBlock) != 1)
        throw std::runtime_error("password check failed");
    // U1 = HMAC(password, salt || INT(1)); the salt is the stored hex text itself.
    std::string salt = stored.substr(b + 1, c - b - 1);
    std::vector<unsigned char> first(salt.begin(), salt.end());
    // The block number is appended as four bytes, high byte first. One block is enough because the
    // output is exactly one digest long.
    for (unsigned char x : {0, 0, 0, 1}) first.push_back(x);
    s_->Hmac(first.data(), first.size(), s_->u);
    std::memcpy(s_->t, s_->u, kDigest);
    --s_->left;
    // The first round was done above, so a count of 1 leaves nothing to do and Step(0) goes
    // straight to the comparison.
    if (s_->left == 0) Step(0);
}

CredentialCheck::~CredentialCheck() = default;

// Does up to the given number of rounds and returns true once the outcome is known. With 600
// iterations the constructor leaves 599, and calls of 256 leave 343, then 87, and the third call
// finishes.
bool CredentialCheck::Step(std::int64_t iterations) {
    if (done_) return true;
    for (std::int64_t i = 0; i < iterations && s_->left > 0; ++i, --s_->left) {
        s_->Hmac(s_->u, kDigest, s_->u);
        for (std::size_t k = 0; k < kDigest; ++k) s_->t[k] ^= s_->u[k];
    }
    if (s_->left > 0) return false;
    std::string got = Hex(s_->t, kDigest);
    // The time this comparison takes does not depend on where the first difference lies.
    matches_ = CRYPTO_memcmp(got.data(), s_->expected.data(), got.size()) == 0;
    done_ = true;
    s_.reset();
    return true;
}

CredentialQueue::~CredentialQueue() { SetThreads(0); }

// Replaces all workers. stopping_ is looked at only between jobs, so the call waits for checks
// that are already running. Jobs not yet started stay queued for the new workers.
void CredentialQueue::SetThreads(int threads) {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without holding the lock, because a worker needs it to record its result before it
    // can leave.
    for (auto& t : workers_) t.join();
    workers_.clear();
    std::lock_guard<std::mutex> g(lock_);
    // Cleared before the new threads start; otherwise they would return at once.
    stopping_ = false;
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

void CredentialQueue::Work() {
    pthread_setname_np(pthread_self(), "logins");
    std::unique_lock<std::mutex> g(lock_);
    while (true) {
        wake_.wait(g, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // The hashing runs unlocked, so other workers and the queue's owner are not held up by it.
        g.unlock();
        // Stays false if the check throws: an error counts as a mismatch, and the waiting login
        // still gets an answer.
        bool matches = false;
        try {
            CredentialCheck check(job.secret, job.stored);
            while (!check.Step(1 << 20)) {
            }
            matches = check.Matches();
        } catch (const std::exception&) {
        }
        g.lock();
        decided_.push_back({job.key, job.number, matches});
    }
}

void CredentialQueue::Add(std::uint64_t key, const std::string& secret, const std::string& stored, Result done) {
    // A key has at most one check outstanding: a new one replaces the old, whose callback is then
    // not called.
    Cancel(key);
    if (workers_.empty()) {
        items_.push_back({key, std::make_unique<CredentialCheck>(secret, stored), std::move(done)});
        return;
    }
    std::uint64_t number = nextNumber_++;
    waiting_[key] = Waiting{number, std::move(done)};
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back({key, number, secret, stored});
    }
    wake_.notify_one();
}

// A job still queued is removed. One that a worker has already taken runs to its end, and Run
// drops its result because the waiting entry is gone.
void CredentialQueue::Cancel(std::uint64_t key) {
    if (!workers_.empty()) {
        auto it = waiting_.find(key);
        if (it == waiting_.end()) return;
        std::uint64_t number = it->second.number;
        waiting_.erase(it);
        std::lock_guard<std::mutex> g(lock_);
        for (auto j = jobs_.begin(); j != jobs_.end(); ++j)
            if (j->number == number) {
                jobs_.erase(j);
                break;
            }
        return;
    }
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->key == key) {
            items_.erase(it);
            return;
        }
}

void CredentialQueue::Run() {
    if (!workers_.empty()) {
        std::vector<Decided> decided;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Taken out in one swap, so the callbacks run without the lock and may call Add or
            // Cancel themselves.
            decided.swap(decided_);
        }
        for (const Decided& d : decided) {
            auto it = waiting_.find(d.key);
            // The number tells apart two uses of one key: if key 5 was added as number 1,
            // cancelled while running and added again as number 2, the late result 1 is skipped
            // here.
            if (it == waiting_.end() || it->second.number != d.number) continue;
            Result done = std::move(it->second.done);
            // Erased before the callback runs, since that may add the same key again.
            waiting_.erase(it);
            done(d.matches);
        }
        return;
    }
    auto start = std::chrono::steady_clock::now();
    bool first = true;
    while (!items_.empty()) {
        // The first slice runs whatever the budget is, so even a budget of zero makes progress
        // with each call.
        if (!first && std::chrono::steady_clock::now() - start >= budget) return;
        first = false;
        Item& item = items_.front();
        // An unfinished check stays at the front, so checks are finished in the order they were
        // added; the small slice limits how far a call can overrun its budget.
        if (!item.check->Step(256)) continue;
        Item finished = std::move(item);
        items_.pop_front();
        finished.done(finished.check->Matches());
    }
}

// An entry whose window has passed is dropped and counts as no failures. A limit of zero or less
// switches that limit off.
bool LoginThrottle::Over(std::unordered_map<std::string, Count>& map, const std::string& key, int limit, double now,
                         double window) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    if (now - it->second.since >= window) {
        map.erase(it);
        return false;
    }
    return limit > 0 && it->second.failures >= limit;
}

bool LoginThrottle::Allowed(const std::string& account, const std::string& address, double now) {
    Prune(now);
    bool accountOver = Over(accounts_, account, accountFailures, now, window);
    // An empty address is not looked up, so logins without a known address do not share one count.
    bool addressOver = !address.empty() && Over(addresses_, address, addressFailures, now, window);
    return !accountOver && !addressOver;
}

void LoginThrottle::Failed(const std::string& account, const std::string& address, double now) {
    auto count = [&](std::unordered_map<std::string, Count>& map, const std::string& key) {
        Count& c = map[key];
        // The window starts at the first failure and later ones do not extend it: with a window of
        // 60, failures at 0 and 50 are both forgotten at 60.
        if (c.failures == 0 || now - c.since >= window) c = Count{now, 0};
        ++c.failures;
    };
    count(accounts_, account);
    if (!address.empty()) count(addresses_, address);
}

// Over drops only entries that are asked for again; this sweep, at most once per window, removes
// the rest so the maps do not keep growing.
void LoginThrottle::Prune(double now) {
    if (now < nextPrune_) return;
    nextPrune_ = now + window;
    for (auto* map : {&accounts_, &addresses_})
        std::erase_if(*map, [&](const auto& e) { return now - e.second.since >= window; });
}
