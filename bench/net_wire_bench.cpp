// Encoding and decoding a batch of typical messages, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>

#include "net/batcher.h"
#include "net/game_types.h"
#include "net/messages.h"
#include "net/wire_batch.h"

namespace {

// A frame of 64 messages, and one as full as the batcher lets a frame grow (its threshold).
constexpr int64_t TypicalCount = 64;
constexpr int64_t FullBatchCount = 430;

std::vector<ObjectStateMessage> TypicalMessages(int64_t count) {
    // The messages view their payloads, which live as long as the program.
    static const std::vector<std::vector<uint8_t>> payloads = [] {
        std::vector<std::vector<uint8_t>> all;
        for (uint32_t i = 0; i < FullBatchCount; ++i) {
            NetworkWriter payload;
            payload.WriteCompact(3);
            payload.WriteByte(20);
            payload.WriteULong(0);
            payload.WriteULong(0x3);
            payload.WriteInt(1);
            payload.WriteInt(static_cast<int32_t>(i));
            payload.WriteByte(0);
            all.push_back(payload.ToVector());
        }
        return all;
    }();
    std::vector<ObjectStateMessage> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({i + 1, payloads[i]});
    return out;
}

// As a connection sends: each message written into the open batch of the connection's own
// batcher, which keeps its buffer from frame to frame; the frame goes to the socket from there.
template <class SendFrame>
void EncodeBatch(Batcher& batcher, const std::vector<ObjectStateMessage>& messages, SendFrame&& sendFrame) {
    size_t size = 0;
    for (const auto& m : messages) AppendMessage(batcher, m, 1.0, size);
    batcher.Flush(sendFrame);
}

std::vector<uint8_t> EncodeFrame(int64_t count) {
    Batcher batcher;
    std::vector<uint8_t> frame;
    int frames = 0;
    EncodeBatch(batcher, TypicalMessages(count), [&](std::span<const uint8_t> f) {
        frame.assign(f.begin(), f.end());
        ++frames;
    });
    if (frames != 1) throw std::logic_error("the messages took more than one frame");
    return frame;
}

void BM_EncodeBatch(benchmark::State& state) {
    auto messages = TypicalMessages(state.range(0));
    Batcher batcher;
    size_t bytes = 0;
    for (auto _ : state) {
        EncodeBatch(batcher, messages, [&](std::span<const uint8_t> frame) {
            bytes = frame.size();
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeBatch)->Arg(TypicalCount)->Arg(FullBatchCount);

void BM_DecodeBatch(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    for (auto _ : state) {
        double remote = 0;
        uint32_t sum = 0;
        ReadBatch(frame, remote, [&](std::span<const uint8_t> entry) {
            NetworkReader r(entry);
            // A receiver looks at the id before it reads the fields.
            if (r.ReadUShort() != ObjectStateMessage::Id) throw WireReadError("unexpected message id");
            auto m = ObjectStateMessage::Deserialize(r);
            sum += m.netId + static_cast<uint32_t>(m.payload.size());
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeBatch)->Arg(TypicalCount)->Arg(FullBatchCount);

// The floor of any decode of this layout: each entry's place depends on the size byte of the one
// before, so walking the sizes alone is one load and one add after another.
void BM_WalkEntrySizes(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    for (auto _ : state) {
        const uint8_t* data = frame.data();
        benchmark::DoNotOptimize(data);
        uint32_t sum = 0;
        for (size_t at = 8; at < frame.size(); at += 1 + size_t{data[at]}) sum += data[at];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_WalkEntrySizes)->Arg(TypicalCount)->Arg(FullBatchCount);

// The yardstick: copying the same bytes once.
void BM_PlainCopy(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PlainCopy)->Arg(TypicalCount)->Arg(FullBatchCount);

}  // namespace

BENCHMARK_MAIN();
