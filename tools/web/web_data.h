#pragma once
// What the web service stand-in serves from its data folder rather than from the database: the
// regions and game servers of the lists, the client builds it accepts, the asset bundles, the
// lotteries, the web mall's offers and the accounts that need a one-time code. One JSON file,
// "web.json", written with defaults for the shipped world on first start.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace WebStandIn {

struct Region {
    std::string code, name;
    bool open = true;
};

struct GameServer {
    std::string name;    // letters, digits and "_": it travels unescaped in a query
    std::string region;  // a region code
    std::string address = "127.0.0.1";  // where the clients connect to its map servers
    std::string state = "online";       // "online", "offline" or "maintenance"
    std::int32_t capacity = 1000;
};

struct Bundle {
    std::string name, version;
    bool needed = true;
};

struct Lottery {
    std::string id;
    bool open = true;
};

struct MallOffer {
    std::string item;
    std::int32_t amount = 1, days = 0;
    std::int64_t price = 0;
};

struct WebData {
    std::vector<Region> regions;
    std::vector<GameServer> servers;
    std::int32_t channelCapacity = 300;
    std::vector<std::string> acceptedVersions;  // client version texts ("1-092-153")
    std::vector<std::string> platforms;          // "android", ...
    std::vector<Bundle> bundles;                 // files under bundles/ of the data folder
    std::vector<Lottery> lotteries;
    std::vector<MallOffer> mall;
    std::vector<std::string> otpAccounts;  // accounts whose login asks for a one-time code
    std::vector<std::string> referenceGifts;  // accounts that brought a friend: one gift pack each
    // Seconds after its last report that a map server still counts as serving its channel.
    double liveSeconds = 30;

    const GameServer* Server(const std::string& name) const;
    const Lottery* FindLottery(const std::string& id) const;
    const MallOffer* Offer(const std::string& item) const;
    bool NeedsOtp(const std::string& account) const;
    bool HasReferenceGift(const std::string& account) const;
};

// Letters, digits and "_" (1 to 32): names that may stand unescaped in a URL.
bool PlainName(const std::string& text);

// The defaults for the shipped world.
WebData DefaultData();
// Reads the file; writes the defaults first when it is missing. Throws naming the file on a
// malformed one; a record with a bad name is skipped with a warning.
WebData LoadOrCreate(const std::filesystem::path& file);

}  // namespace WebStandIn
