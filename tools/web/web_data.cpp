/*
 * Turns "web.json" into the lists and limits the request handlers answer from, and offers lookups
 * over them. Loading runs one way: a missing file is first written from the defaults, then the
 * file is read and each record checked before it is kept. The checks matter because the replies
 * join fields with separators and do no escaping.
 */
#include "tools/web/web_data.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/engine/json.h"
#include "platform/engine/log.h"

namespace WebStandIn {

// Names match exactly and the first of two equal ones wins. The pointer leads into the vector, so
// it holds only while the list is unchanged.
const GameServer* WebData::Server(const std::string& name) const {
    for (const GameServer& s : servers)
        if (s.name == name) return &s;
    return nullptr;
}

// Closed lotteries are found too; the caller tests open, which lets it tell "lottery_closed" from
// "unknown_lottery".
const Lottery* WebData::FindLottery(const std::string& id) const {
    for (const Lottery& l : lotteries)
        if (l.id == id) return &l;
    return nullptr;
}

const MallOffer* WebData::Offer(const std::string& item) const {
    for (const MallOffer& o : mall)
        if (o.item == item) return &o;
    return nullptr;
}

namespace {
bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool WebData::NeedsOtp(const std::string& account) const { return Listed(otpAccounts, account); }

// Tells only that the account is listed; whether the gift was already claimed is asked of the
// database by the handler.
bool WebData::HasReferenceGift(const std::string& account) const { return Listed(referenceGifts, account); }

// Explicit ASCII ranges keep the result independent of the locale and refuse the bytes of UTF-8
// letters. Dots, slashes and hyphens fail as well, so a client version such as "1-092-153" is not
// a plain name.
bool PlainName(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Whatever is not set here keeps the initial value of WebData: no bundles or mall offers, 300
// players per channel, 30 live seconds.
WebData DefaultData() {
    WebData d;
    d.regions = {{"EU", "Europe", true}};
    // The shipped database names its world "Rizador" (the Dinar exchange's server name).
    d.servers = {{"Rizador", "EU", "127.0.0.1", "online", 1000}};
    d.acceptedVersions = {"1-092-153"};
    d.platforms = {"android"};
    d.lotteries = {{"1", true}};
    return d;
}

namespace {

// The keys must stay the same as those FromJson reads. Each list of records starts as an explicit
// array, so an empty one is written as [] and shows the operator where to add entries.
Json::Value ToJson(const WebData& d) {
    Json::Value j = Json::Value::object();
    j["regions"] = Json::Value::array();
    for (const Region& r : d.regions) j["regions"].push_back({{"code", r.code}, {"name", r.name}, {"open", r.open}});
    j["servers"] = Json::Value::array();
    for (const GameServer& s : d.servers)
        j["servers"].push_back({{"name", s.name}, {"region", s.region}, {"address", s.address}, {"state", s.state},
                                {"capacity", s.capacity}});
    j["channelCapacity"] = d.channelCapacity;
    j["acceptedVersions"] = d.acceptedVersions;
    j["platforms"] = d.platforms;
    j["bundles"] = Json::Value::array();
    for (const Bundle& b : d.bundles) j["bundles"].push_back({{"name", b.name}, {"version", b.version}, {"needed", b.needed}});
    j["lotteries"] = Json::Value::array();
    for (const Lottery& l : d.lotteries) j["lotteries"].push_back({{"id", l.id}, {"open", l.open}});
    j["mall"] = Json::Value::array();
    for (const MallOffer& o : d.mall)
        j["mall"].push_back({{"item", o.item}, {"amount", o.amount}, {"days", o.days}, {"price", o.price}});
    j["otpAccounts"] = d.otpAccounts;
    j["referenceGifts"] = d.referenceGifts;
    j["liveSeconds"] = d.liveSeconds;
    return j;
}

// Hands ok back unchanged, so it can stand in the condition that decides whether the record is
// kept.
bool Named(const std::string& what, const std::string& name, bool ok) {
    if (!ok) Log::Warning("web.json: " + what + " " + Log::Quote(name) + " skipped: not a plain name");
    return ok;
}

// Starts from the initial values of the structs, not from DefaultData, so a server or region taken
// out of the file does not come back.
WebData FromJson(const Json::Value& j) {
    WebData d;
    for (const Json::Value* r : Json::GetObjects(j, "regions")) {
        Region x{Json::GetString(*r, "code"), Json::GetString(*r, "name"), Json::GetBool(*r, "open", true)};
        // Region fields are "/"-separated in the reply.
        if (Named("region", x.code, PlainName(x.code) && x.name.find_first_of("/|") == std::string::npos))
            d.regions.push_back(x);
    }
    for (const Json::Value* s : Json::GetObjects(j, "servers")) {
        GameServer x;
        // The fallbacks passed below are the struct's own initial values, so a record may leave
        // out address, state and capacity.
        x.name = Json::GetString(*s, "name");
        x.region = Json::GetString(*s, "region");
        x.address = Json::GetString(*s, "address", x.address);
        x.state = Json::GetString(*s, "state", x.state);
        x.capacity = Json::GetInt(*s, "capacity", x.capacity);
        // The address goes into the comma-separated server list and the slash-separated channel
        // list, and "|" ends a record in both.
        if (Named("server", x.name, PlainName(x.name) && x.address.find_first_of("/|,") == std::string::npos))
            d.servers.push_back(x);
    }
    d.channelCapacity = Json::GetInt(j, "channelCapacity", d.channelCapacity);
    d.acceptedVersions = Json::GetStrings(j, "acceptedVersions");
    d.platforms = Json::GetStrings(j, "platforms");
    for (const Json::Value* b : Json::GetObjects(j, "bundles")) {
        Bundle x{Json::GetString(*b, "name"), Json::GetString(*b, "version"), Json::GetBool(*b, "needed", true)};
        // The name is also a file name under the bundles folder. The version follows the same
        // rule: "1_2" is kept, "1.2" drops the bundle.
        if (Named("bundle", x.name, PlainName(x.name) && PlainName(x.version))) d.bundles.push_back(x);
    }
    for (const Json::Value* l : Json::GetObjects(j, "lotteries")) {
        Lottery x{Json::GetString(*l, "id"), Json::GetBool(*l, "open", true)};
        if (Named("lottery", x.id, PlainName(x.id))) d.lotteries.push_back(x);
    }
    for (const Json::Value* o : Json::GetObjects(j, "mall")) {
        MallOffer x{Json::GetString(*o, "item"), Json::GetInt(*o, "amount", 1), Json::GetInt(*o, "days", 0),
                    Json::GetInt64(*o, "price", 0)};
        // A price of 0 is a free offer, which is not charged. A negative one would pay the buyer:
        // balance - (-5) adds 5.
        if (!x.item.empty() && x.amount >= 1 && x.amount <= 9999 && x.days >= 0 && x.days <= 3650 && x.price >= 0)
            d.mall.push_back(x);
        else
            Log::Warning("web.json: mall offer " + Log::Quote(x.item) + " skipped: amount 1 to 9999, days 0 to 3650");
    }
    d.otpAccounts = Json::GetStrings(j, "otpAccounts");
    d.referenceGifts = Json::GetStrings(j, "referenceGifts");
    d.liveSeconds = Json::GetDouble(j, "liveSeconds", d.liveSeconds);
    return d;
}

}  // namespace

// A first start also reads back what it wrote, so defaults and edited files pass the same checks.
// The stream's scope ends before the load, which closes the file and puts its text on disk for the
// reader.
WebData LoadOrCreate(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file);
        out << Json::Value(ToJson(DefaultData())).dump(2) << "\n";
        if (!out) throw std::runtime_error("cannot write " + file.string());
        Log::Info("wrote the default regions and servers to " + file.string());
    }
    return FromJson(Json::LoadFile(file));
}

}  // namespace WebStandIn
