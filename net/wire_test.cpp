#include <gtest/gtest.h>

#include "net/batcher.h"
#include "net/wire_batch.h"
#include "net/wire_types.h"
#include "platform/engine/log.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

template <class Fn> std::vector<uint8_t> Written(Fn&& fn) {
    NetworkWriter w;
    fn(w);
    return w.ToVector();
}

TEST(Wire, StringsNullEmptyAndShort) {
    EXPECT_EQ(Written([](NetworkWriter& w) { w.WriteNullableString(std::nullopt); }), Bytes({0x00, 0x00}));
    EXPECT_EQ(Written([](NetworkWriter& w) { w.WriteString(""); }), Bytes({0x01, 0x00}));
    EXPECT_EQ(Written([](NetworkWriter& w) { w.WriteString("abc"); }), Bytes({0x04, 0x00, 0x61, 0x62, 0x63}));

    auto bytes = Bytes({0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x61, 0x62, 0x63});
    NetworkReader r(bytes);
    EXPECT_EQ(r.ReadNullableString(), std::nullopt);
    EXPECT_EQ(r.ReadNullableString(), std::optional<std::string>(""));
    EXPECT_EQ(r.ReadString(), "abc");
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(Wire, StringLengthLimit) {
    std::string longest(65534, 'x');
    NetworkWriter w;
    w.WriteString(longest);
    EXPECT_EQ(w.Position(), 65536u);
    NetworkReader r(w.ToSpan());
    EXPECT_EQ(r.ReadString().size(), 65534u);

    NetworkWriter w2;
    try {
        w2.WriteString(std::string(65535, 'x'));
        FAIL() << "a 65,535-byte string was written";
    } catch (const WireWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("65534"), std::string::npos);
    }
}

TEST(Wire, Utf8IsCheckedStrictly) {
    struct Case {
        std::vector<uint8_t> text;
        bool valid;
    } cases[] = {
        {{0xC3, 0xA7}, true},                 // ç
        {{0xC4, 0xB1}, true},                 // ı
        {{0xF0, 0x9F, 0x98, 0x80}, true},     // U+1F600
        {{0xEF, 0xBB, 0xBF}, true},           // a BOM inside the text is just a character
        {{0xC0, 0xAF}, false},                // overlong
        {{0xE0, 0x80, 0xAF}, false},          // overlong
        {{0xED, 0xA0, 0x80}, false},          // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},    // past U+10FFFF
        {{0xC3}, false},                      // cut short
        {{0x80}, false},                      // stray continuation
        {{0xFF}, false},
    };
    for (const auto& c : cases) {
        NetworkWriter w;
        w.WriteUShort(static_cast<uint16_t>(c.text.size() + 1));
        w.WriteBytes(c.text);
        NetworkReader r(w.ToSpan());
        if (c.valid) EXPECT_NO_THROW(r.ReadString()) << int(c.text[0]);
        else EXPECT_THROW(r.ReadString(), WireReadError) << int(c.text[0]);
    }
}

TEST(Wire, ListsNullAndEmpty) {
    using List = std::optional<std::vector<int32_t>>;
    EXPECT_EQ(Written([](NetworkWriter& w) { w.Write(List{}); }), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Written([](NetworkWriter& w) { w.Write(List{std::vector<int32_t>{}}); }), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Written([](NetworkWriter& w) { w.Write(std::vector<int32_t>{7}); }), Bytes({1, 0, 0, 0, 7, 0, 0, 0}));

    auto nullList = Bytes({0xFE, 0xFF, 0xFF, 0xFF});  // any negative count is null
    NetworkReader r(nullList);
    EXPECT_EQ(r.Read<List>(), std::nullopt);
}

TEST(Wire, OversizedCountsFailBeforeAllocating) {
    // 16,777,217 elements: past the limit.
    auto tooMany = Bytes({0x01, 0x00, 0x00, 0x01});
    NetworkReader r1(tooMany);
    try {
        r1.Read<std::vector<int64_t>>();
        FAIL();
    } catch (const WireReadError& e) {
        EXPECT_NE(std::string(e.what()).find("16777216"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("long"), std::string::npos);
    }
    // Within the limit but more than the bytes left.
    auto lying = Bytes({0x00, 0x00, 0x00, 0x01, 1, 2, 3});
    NetworkReader r2(lying);
    EXPECT_THROW(r2.Read<std::vector<uint8_t>>(), WireReadError);
}

TEST(Wire, FixedWidthValuesAreLittleEndianAndChecked) {
    auto bytes = Written([](NetworkWriter& w) {
        w.WriteInt(-2);
        w.WriteUShort(0x1234);
        w.WriteFloat(1.0f);
        w.WriteDouble(-0.5);
        w.WriteLong(-1);
        w.WriteChar(u'ğ');
        w.Write(std::optional<int32_t>{});
        w.Write(std::optional<int32_t>{5});
    });
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F}));
    NetworkReader r(bytes);
    EXPECT_EQ(r.ReadInt(), -2);
    EXPECT_EQ(r.ReadUShort(), 0x1234);
    EXPECT_EQ(r.ReadFloat(), 1.0f);
    EXPECT_EQ(r.ReadDouble(), -0.5);
    EXPECT_EQ(r.ReadLong(), -1);
    EXPECT_EQ(r.ReadChar(), u'ğ');
    EXPECT_EQ(r.Read<std::optional<int32_t>>(), std::nullopt);
    EXPECT_EQ(r.Read<std::optional<int32_t>>(), 5);
    EXPECT_THROW(r.ReadByte(), WireReadError);

    auto two = Bytes({2, 0});
    NetworkReader r2(two);
    EXPECT_TRUE(r2.ReadBool());  // any non-zero byte is true
    EXPECT_THROW(r2.ReadShort(), WireReadError);
}

TEST(Wire, ByteBuffersHeaders) {
    EXPECT_EQ(Written([](NetworkWriter& w) { w.WriteBytesAndSize({}); }), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Written([](NetworkWriter& w) { w.WriteNullBytes(); }), Bytes({0, 0, 0, 0}));
    auto nul = Bytes({0, 0, 0, 0});
    NetworkReader r(nul);
    EXPECT_TRUE(r.ReadBytesAndSize().empty());
    auto past = Bytes({5, 0, 0, 0, 1, 2});
    NetworkReader r2(past);
    EXPECT_THROW(r2.ReadBytesAndSize(), WireReadError);

    // Null, empty, exactly the bytes left and one past them, alone and after a net id; two bytes
    // follow the header each time.
    struct Case {
        uint32_t header;
        size_t size;  // SIZE_MAX: the read throws
    } cases[] = {{0, 0}, {1, 0}, {3, 2}, {4, SIZE_MAX}, {0xFFFFFFFF, SIZE_MAX}};
    for (const auto& c : cases) {
        for (bool afterNetId : {false, true}) {
            NetworkWriter w;
            if (afterNetId) w.WriteUInt(77);
            w.WriteUInt(c.header);
            w.WriteByte(1);
            w.WriteByte(2);
            auto bytes = w.ToVector();
            NetworkReader r3(bytes);
            auto read = [&] {
                uint32_t netId = 0;
                auto out = afterNetId ? r3.ReadUIntAndBytes(netId) : r3.ReadBytesAndSize();
                if (afterNetId) {
                    EXPECT_EQ(netId, 77u);
                }
                return out;
            };
            if (c.size == SIZE_MAX) {
                EXPECT_THROW(read(), WireReadError) << c.header;
                continue;
            }
            auto payload = read();
            EXPECT_EQ(payload.size(), c.size) << c.header;
            if (c.size > 0) {
                EXPECT_EQ(payload[0], 1);
            }
            EXPECT_EQ(r3.Remaining(), 2 - c.size) << c.header;
        }
    }
}

TEST(Wire, CompactIntegerBoundaries) {
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {240, {0xF0}},
        {241, {0xF1, 0x01}},
        {2287, {0xF8, 0xFF}},
        {2288, {0xF9, 0x00, 0x00}},
        {67823, {0xF9, 0xFF, 0xFF}},
        {67824, {0xFA, 0xF0, 0x08, 0x01}},
        {(1ull << 24) - 1, {0xFA, 0xFF, 0xFF, 0xFF}},
        {1ull << 24, {0xFB, 0, 0, 0, 1}},
        {(1ull << 32), {0xFC, 0, 0, 0, 0, 1}},
        {(1ull << 40), {0xFD, 0, 0, 0, 0, 0, 1}},
        {(1ull << 48), {0xFE, 0, 0, 0, 0, 0, 0, 1}},
        {(1ull << 56), {0xFF, 0, 0, 0, 0, 0, 0, 0, 1}},
        {~0ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        NetworkWriter w;
        w.WriteCompact(c.value);
        EXPECT_EQ(w.ToVector(), c.bytes) << c.value;
        EXPECT_EQ(NetworkWriter::CompactSize(c.value), c.bytes.size()) << c.value;
        NetworkReader r(c.bytes);
        EXPECT_EQ(r.ReadCompact(), c.value);
        EXPECT_EQ(r.Remaining(), 0u);
        if (c.bytes.size() > 1) {
            NetworkReader cut(std::span<const uint8_t>(c.bytes).first(c.bytes.size() - 1));
            EXPECT_THROW(cut.ReadCompact(), WireReadError) << c.value;
        }
    }
}

TEST(Wire, WriterPoolReusesWriters) {
    size_t before = NetworkWriterPool::Available();
    {
        auto w = NetworkWriterPool::Get();
        w->WriteInt(1);
    }
    EXPECT_EQ(NetworkWriterPool::Available(), std::max<size_t>(before, 1));
    auto w = NetworkWriterPool::Get();
    EXPECT_EQ(w->Position(), 0u);
}

TEST(Batch, EntriesRoundTripAndThresholdClosesBatches) {
    TransportLimits limits{1000, 100};
    Batcher b(limits);
    std::vector<uint8_t> small(10, 0xAB), big(300, 0xCD);
    b.AddMessage(small, 1.5);
    b.AddMessage(small, 1.5);
    b.AddMessage(big, 2.0);  // would pass the threshold: closes the first batch
    b.AddMessage(small, 3.0);
    std::vector<std::vector<uint8_t>> frames;
    b.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 8u + 2 * 11);
    EXPECT_EQ(frames[1].size(), 8u + 2 + 300);  // a large message gets a batch of its own
    EXPECT_EQ(frames[2].size(), 8u + 11);
    EXPECT_TRUE(b.Empty());

    std::vector<size_t> sizes;
    double remote = 0;
    ReadBatch(frames[0], remote, [&](std::span<const uint8_t> e) { sizes.push_back(e.size()); });
    EXPECT_EQ(remote, 1.5);
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10}));
    ReadBatch(frames[1], remote, [&](std::span<const uint8_t>) {});
    EXPECT_EQ(remote, 2.0);

    EXPECT_EQ(limits.LargestMessage(), 1000u - 2 - 8);
    EXPECT_EQ(TransportLimits{}.LargestMessage(), 65536u - 3 - 8);
}

// The plain form of batching: each message written on its own, then copied in.
std::vector<std::vector<uint8_t>> CopiedBatches(const std::vector<std::vector<uint8_t>>& messages,
                                                 const std::vector<double>& times, size_t threshold) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> current;
    for (size_t i = 0; i < messages.size(); ++i) {
        uint8_t header[9];
        size_t headerSize = NetworkWriter::EncodeCompact(messages[i].size(), header);
        if (!current.empty() && current.size() + headerSize + messages[i].size() > threshold)
            out.push_back(std::exchange(current, {}));
        if (current.empty()) {
            NetworkWriter t;
            t.WriteDouble(times[i]);
            current.assign(t.ToSpan().begin(), t.ToSpan().end());
        }
        current.insert(current.end(), header, header + headerSize);
        current.insert(current.end(), messages[i].begin(), messages[i].end());
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

TEST(Batch, InPlaceWritesLayTheSameBytesAsCopies) {
    const TransportLimits limits{1000, 300};
    const std::vector<uint8_t> small(5, 7), mid(250, 8), big(500, 9), tooBig(995, 1);
    ObjectSpawnMessage spawn;
    spawn.netId = 9;
    spawn.sceneId = 0x1122334455667788ull;
    spawn.position = {1.5f, -2, 3};
    spawn.payload = small;
    spawn.nation = 2;

    Batcher batcher(limits);
    std::vector<std::vector<uint8_t>> accepted;
    std::vector<double> times;
    double now = 1.0;
    // Sends as a connection does and keeps what it accepted, written the plain way.
    auto send = [&](const auto& m) {
        now += 0.25;
        size_t size = 0;
        bool added = AppendMessage(batcher, m, now, size);
        NetworkWriter w;
        WriteMessage(w, m);
        EXPECT_EQ(size, w.Position());
        EXPECT_EQ(added, w.Position() <= limits.LargestMessage());
        if (added) {
            accepted.push_back(w.ToVector());
            times.push_back(now);
        }
        return added;
    };
    send(PingMessage{2.5});
    send(ObjectStateMessage{1, small});
    send(SceneChangeMessage{"rizador", SceneChangeKind::AdditiveLoad, true});  // written field by field
    send(ObjectStateMessage{2, mid});  // a two-byte entry header, and past the threshold: a new batch
    send(ClientCallMessage{3, 1, 0xBEEF, big});
    send(SceneChangeMessage{std::string(400, 'x'), SceneChangeKind::Normal, false});  // alone past the threshold
    send(spawn);
    EXPECT_FALSE(send(ObjectStateMessage{4, tooBig}));  // larger than a batch holds: left out
    send(PongMessage{3.0});
    // A value that cannot be written leaves the batch as it was.
    size_t size = 0;
    EXPECT_THROW(AppendMessage(batcher, SceneChangeMessage{std::string(70000, 'z')}, now, size), WireWriteError);
    send(OwnerChangeMessage{5, true, false});

    std::vector<std::vector<uint8_t>> frames;
    batcher.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(frames, CopiedBatches(accepted, times, limits.batchThreshold));
    EXPECT_GE(frames.size(), 4u);
    EXPECT_TRUE(batcher.Empty());

    // The buffer is kept for the next frame, and a first entry taken back takes its time stamp along.
    EXPECT_FALSE(AppendMessage(batcher, ObjectStateMessage{4, tooBig}, now, size));
    EXPECT_THROW(AppendMessage(batcher, SceneChangeMessage{std::string(70000, 'z')}, now, size), WireWriteError);
    EXPECT_TRUE(batcher.Empty());
    ASSERT_TRUE(AppendMessage(batcher, ObjectRemoveMessage{6}, 9.0, size));
    frames.clear();
    batcher.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    NetworkWriter remove;
    WriteMessage(remove, ObjectRemoveMessage{6});
    EXPECT_EQ(frames, CopiedBatches({remove.ToVector()}, {9.0}, limits.batchThreshold));
}

// Runs of entries laid out once (as a frame's state messages are for a crowd) split into
// batches exactly where the same messages appended one by one would.
TEST(Batch, RunsOfLaidOutEntriesSplitAsSingleMessagesDo) {
    const TransportLimits limits{1000, 300};
    const std::vector<std::vector<size_t>> runs = {
        {5},                     // a fresh batch
        {5, 40, 250, 6, 6},      // fills the open one, the two-byte header passes it: next batch
        {280},                   // into a batch that has room for none of it
        {500, 5},                // alone past the threshold in a fresh batch, then a new one
        {1, 1, 1},
        {290, 290, 290, 7},      // each its own batch
    };
    Batcher batcher(limits);
    std::vector<std::vector<uint8_t>> messages;
    std::vector<double> times;
    double now = 1.0;
    uint8_t fill = 0;
    for (const auto& run : runs) {
        now += 0.5;
        std::vector<uint8_t> block;
        std::vector<uint32_t> ends;
        for (size_t size : run) {
            messages.emplace_back(size, ++fill);
            times.push_back(now);
            uint8_t header[9];
            block.insert(block.end(), header, header + NetworkWriter::EncodeCompact(size, header));
            block.insert(block.end(), messages.back().begin(), messages.back().end());
            ends.push_back(static_cast<uint32_t>(block.size()));
        }
        int asked = 0;
        batcher.AppendEntries(block.data(), ends.data(), ends.size(), [&] { return ++asked, now; });
        EXPECT_LE(asked, static_cast<int>(run.size()));
    }
    std::vector<std::vector<uint8_t>> frames;
    batcher.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(frames, CopiedBatches(messages, times, limits.batchThreshold));
    EXPECT_GE(frames.size(), 8u);
}

// Entries laid out as batch entries, back to back, and where each ends.
struct LaidOut {
    std::vector<uint8_t> block;
    std::vector<uint32_t> ends;
    void Add(const std::vector<uint8_t>& message) {
        uint8_t header[9];
        block.insert(block.end(), header, header + NetworkWriter::EncodeCompact(message.size(), header));
        block.insert(block.end(), message.begin(), message.end());
        ends.push_back(static_cast<uint32_t>(block.size()));
    }
};

// Runs a batch refers to instead of copying, between messages of its own (whole, written in place,
// taken back, moved on past the threshold), lay out the same frames as copies would, and the
// long runs go to the receiver as pieces of their own. A receiver that takes the batches (as the
// transport does) holds the runs with every one of them that refers to them.
TEST(Batch, SharedRunsLayTheSameBytesAsCopies) {
    const TransportLimits limits{1000, 300};
    struct Step {
        std::vector<size_t> run;  // shared entries; empty: the message of its own below
        int own = 0;  // 1 a whole message, 2 one written in place past the threshold, 3 one taken back
    };
    const std::vector<Step> steps = {
        {{80}},            // opens a batch with a reference
        {{}, 3},           // the first message of its own taken back keeps the batch
        {{}, 1},
        {{40, 250, 6, 6}},  // passes the threshold part way
        {{}, 2},           // moves on, leaving the references before it behind
        {{280}},
        {{500, 5}},        // alone past the threshold
        {{5, 6}},          // short: copied
        {{100, 100, 100}},
        {{}, 1},
    };
    enum Receiver { Pieces, Joined, Taken };
    for (Receiver receiver : {Pieces, Joined, Taken}) {
        SCOPED_TRACE(receiver == Pieces ? "handed on in pieces" : receiver == Joined ? "handed on joined" : "taken");
        // Every run is laid out before any is shared: the batches refer into one buffer.
        auto all = std::make_shared<LaidOut>();
        std::vector<std::pair<size_t, size_t>> runs;  // each step's first entry and count
        std::vector<std::vector<uint8_t>> sharedMessages;
        uint8_t fill = 0;
        for (const Step& step : steps) {
            runs.emplace_back(all->ends.size(), step.run.size());
            for (size_t size : step.run) {
                sharedMessages.emplace_back(size, ++fill);
                all->Add(sharedMessages.back());
            }
        }
        const std::shared_ptr<const void> keep = all;
        Batcher batcher(limits);
        std::vector<std::vector<uint8_t>> messages;
        std::vector<double> times;
        double now = 1.0;
        size_t shared = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            now += 0.5;
            size_t size = 0;
            if (steps[i].own == 1) {
                const std::vector<uint8_t> payload(10, 0x3C);  // the message only points at it
                const ObjectStateMessage m{7, payload};
                ASSERT_TRUE(AppendMessage(batcher, m, now, size));
                messages.push_back(Written([&](NetworkWriter& w) { WriteMessage(w, m); }));
                times.push_back(now);
            } else if (steps[i].own == 2) {
                const SceneChangeMessage m{std::string(200, 'q'), SceneChangeKind::Normal, false};
                ASSERT_TRUE(AppendMessage(batcher, m, now, size));
                messages.push_back(Written([&](NetworkWriter& w) { WriteMessage(w, m); }));
                times.push_back(now);
            } else if (steps[i].own == 3) {
                EXPECT_THROW(AppendMessage(batcher, SceneChangeMessage{std::string(70000, 'z')}, now, size),
                             WireWriteError);
            } else {
                const auto [first, count] = runs[i];
                const uint32_t from = first == 0 ? 0 : all->ends[first - 1];
                std::vector<uint32_t> ends;
                for (size_t k = first; k < first + count; ++k) ends.push_back(all->ends[k] - from);
                batcher.ShareEntries(all->block.data() + from, ends.data(), ends.size(), [&] { return now; }, keep);
                for (size_t k = 0; k < count; ++k) {
                    messages.push_back(sharedMessages[shared++]);
                    times.push_back(now);
                }
            }
        }
        std::vector<std::vector<uint8_t>> frames;
        size_t referred = 0;  // pieces that are the shared buffer's own bytes
        auto refers = [&](FramePieces frame) {
            size_t n = 0;
            for (std::span<const uint8_t> piece : frame)
                n += piece.data() >= all->block.data() && piece.data() < all->block.data() + all->block.size();
            return n;
        };
        std::vector<NetworkWriter> takenBuffers;
        std::vector<std::shared_ptr<const void>> held;
        if (receiver == Pieces) {
            batcher.Flush([&](FramePieces frame) {
                referred += refers(frame);
                frames.push_back(JoinPieces(frame));
            });
            EXPECT_GE(referred, 5u);
        } else if (receiver == Joined) {
            batcher.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
        } else {
            batcher.Flush([&](FlushedBatch& b) {
                frames.push_back(JoinPieces(b.pieces));
                if (refers(b.pieces) > 0) {
                    EXPECT_EQ(b.keep.get(), all.get()) << "frame " << frames.size();
                    held.push_back(std::move(b.keep));
                }
                takenBuffers.push_back(std::move(b.own));
            });
            EXPECT_GE(held.size(), 3u);
            EXPECT_EQ(all.use_count(), static_cast<long>(2 + held.size())) << "held once a frame, by the receiver alone";
            held.clear();
        }
        EXPECT_EQ(frames, CopiedBatches(messages, times, limits.batchThreshold));
        EXPECT_TRUE(batcher.Empty());
        EXPECT_EQ(all.use_count(), 2) << "the flush lets the runs go";
    }
}

// A batch still open when runs of other bytes come copies in the runs it held, and lets their
// bytes go, so that their owner may fill them again.
TEST(Batch, ABatchLeftOpenCopiesInWhatItHeld) {
    const TransportLimits limits{1000, 300};
    Batcher batcher(limits);
    std::vector<std::vector<uint8_t>> messages;
    auto first = std::make_shared<LaidOut>(), second = std::make_shared<LaidOut>();
    for (int k = 0; k < 3; ++k) messages.emplace_back(90, static_cast<uint8_t>(k + 1)), first->Add(messages.back());
    for (int k = 0; k < 2; ++k) messages.emplace_back(70, static_cast<uint8_t>(k + 8)), second->Add(messages.back());
    batcher.ShareEntries(first->block.data(), first->ends.data(), first->ends.size(), [] { return 1.0; },
                         std::shared_ptr<const void>(first));
    EXPECT_EQ(first.use_count(), 2);
    batcher.ShareEntries(second->block.data(), second->ends.data(), second->ends.size(), [] { return 2.0; },
                         std::shared_ptr<const void>(second));
    EXPECT_EQ(first.use_count(), 1);
    std::fill(first->block.begin(), first->block.end(), 0xEE);
    std::vector<std::vector<uint8_t>> frames;
    batcher.Flush([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(frames, CopiedBatches(messages, {1.0, 1.0, 1.0, 2.0, 2.0}, limits.batchThreshold));
    EXPECT_EQ(second.use_count(), 1);
}

TEST(Batch, BadBatchesAreRefused) {
    auto shortBatch = Bytes({1, 2, 3, 4, 5, 6, 7});
    double t;
    auto none = [](std::span<const uint8_t>) {};
    EXPECT_THROW(ReadBatch(shortBatch, t, none), WireReadError);
    auto pastEnd = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 2});
    EXPECT_THROW(ReadBatch(pastEnd, t, none), WireReadError);
    auto cutHeader = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xF9, 0});
    EXPECT_THROW(ReadBatch(cutHeader, t, none), WireReadError);
    auto timeOnly = Bytes({0, 0, 0, 0, 0, 0, 0, 0});
    int entries = 0;
    ReadBatch(timeOnly, t, [&](std::span<const uint8_t>) { ++entries; });
    EXPECT_EQ(entries, 0);
}

}  // namespace
