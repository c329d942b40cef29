/*
 * Keeps the counters in order of first credit and turns them into rankings and texts.
 * OrderedCounter stores the entries in a vector and finds them through an index by name; Ranked
 * sorts places and leaves the entries as they are. RankPlaces reads the rank text of a gift, and
 * the TOP methods of EventSettings format what Ranked returns, as a titled list or as a compact
 * text with separators.
 */
#include "events/rankings.h"

#include <algorithm>
#include <charconv>

#include "entities/player.h"
#include "events/event_settings.h"

// The index holds each name's position in `entries_`. Entries are only appended or cleared all
// together, so a stored position stays right.
void OrderedCounter::Add(const std::string& name, std::int32_t v) {
    auto it = index_.find(name);
    if (it == index_.end()) {
        index_.emplace(name, entries_.size());
        entries_.emplace_back(name, v);
        return;
    }
    std::int32_t& c = entries_[it->second].second;
    // The sum is made in unsigned arithmetic, because signed overflow would be undefined
    // behaviour; a count past the limit wraps around.
    c = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(v));
}

std::int32_t OrderedCounter::Get(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? 0 : entries_[it->second].second;
}

void OrderedCounter::Clear() {
    entries_.clear();
    index_.clear();
}

std::vector<OrderedCounter::Entry> OrderedCounter::Ranked(std::size_t n) const {
    // Order of first credit breaks ties: the place in entries_ is the second key, which makes a
    // partial sort of the first n give what a stable sort of all would.
    std::vector<std::size_t> at(entries_.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    auto before = [this](std::size_t a, std::size_t b) {
        return entries_[a].second != entries_[b].second ? entries_[a].second > entries_[b].second : a < b;
    };
    // The default n is the largest size_t, so it is cut to the list before it is used as an
    // iterator offset.
    const std::size_t k = std::min(n, at.size());
    std::partial_sort(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(k), at.end(), before);
    std::vector<Entry> out;
    out.reserve(k);
    for (std::size_t i = 0; i < k; ++i) out.push_back(entries_[at[i]]);
    return out;
}

namespace Rankings {

namespace {

std::optional<long long> Whole(const std::string& t) {
    long long v = 0;
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    // The number must fill the whole text: " 1", "1.5" and "" fail, as does a value too large for
    // long long. A minus sign is accepted.
    if (t.empty() || ec != std::errc() || p != end) return std::nullopt;
    return v;
}

}  // namespace

// Gives places counted from 0, or nullopt for a malformed text. "1,4" with three entries becomes 1
// and 2, because the end is exclusive and cut to the list.
std::optional<std::vector<std::size_t>> RankPlaces(const std::string& rank, std::size_t listSize) {
    long long from = 0, to = 0;
    const std::size_t comma = rank.find(',');
    if (comma == std::string::npos) {
        auto n = Whole(rank);
        if (!n) return std::nullopt;
        from = *n;
        to = *n + 1;
    } else {
        auto a = Whole(rank.substr(0, comma));
        auto b = Whole(rank.substr(comma + 1));
        if (!a || !b) return std::nullopt;
        from = *a;
        to = *b;
    }
    std::vector<std::size_t> places;
    // Negative starts are raised to 0, so "-1" becomes the empty range from 0 to 0 and not an
    // error.
    from = std::max(from, 0LL);
    to = std::min(to, static_cast<long long>(listSize));
    for (long long i = from; i < to; ++i) places.push_back(static_cast<std::size_t>(i));
    return places;
}

// Places are shown from 1, though they count from 0 inside.
std::string TitledList(const std::string& title, const std::vector<OrderedCounter::Entry>& ranked) {
    std::string text = title + "\n";
    for (std::size_t i = 0; i < ranked.size(); ++i)
        text += std::to_string(i + 1) + "-) " + ranked[i].first + "-" + std::to_string(ranked[i].second) + "\n";
    return text;
}

}  // namespace Rankings

std::string EventSettings::TOPTenPlayerPK() const {
    return Rankings::TitledList("TOP 10 Player:", kills.PKPlayerKillCount.Ranked(10));
}
std::string EventSettings::TOP50PlayerPK() const {
    return Rankings::TitledList("TOP 50 Player:", kills.PKPlayerKillCount.Ranked(50));
}
std::string EventSettings::TOPTenPlayerPKNP() const {
    return Rankings::TitledList("TOP 10 PLAYER FOR WP:", kills.PKPlayerNPCount.Ranked(10));
}
std::string EventSettings::TOP50PlayerPKNP() const {
    return Rankings::TitledList("TOP 50 PLAYER FOR WP:", kills.PKPlayerNPCount.Ranked(50));
}
std::string EventSettings::TOPTenClanPK() const {
    return Rankings::TitledList("TOP 10 CLAN:", kills.PKClanKillCount.Ranked(10));
}

// Writes up to 14 entries for each nation, nation 1 before the "|", each ended by "/", as in
// "Ayla,20,1,70,Warrior/|".
std::string EventSettings::TOP14PlayerPKNP() const {
    auto side = [this](const OrderedCounter& c) {
        std::string out;
        for (const auto& [name, np] : c.Ranked(14)) {
            // The info already reads "level,class", so it fills two fields; a name without one
            // leaves that part empty.
            auto info = kills.PKPlayerInfos.find(name);
            out += name + "," + std::to_string(np) + "," + (Player::FindOnline(name) ? "1" : "0") + "," +
                   (info == kills.PKPlayerInfos.end() ? std::string() : info->second) + "/";
        }
        return out;
    };
    return side(kills.PKPlayerNPCountHuman) + "|" + side(kills.PKPlayerNPCountVazez);
}

std::string EventSettings::TOP14ClanPKNP() const {
    std::string out;
    for (const auto& [clan, points] : kills.PKClanNPCount.Ranked(14)) out += clan + "," + std::to_string(points) + "/";
    return out;
}
