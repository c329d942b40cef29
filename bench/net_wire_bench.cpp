// Encoding and decoding a batch of typical messages, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "net/batcher.h"
#include "net/game_types.h"
#include "net/messages.h"
#include "net/wire_batch.h"

namespace {

std::vector<ObjectStateMessage> TypicalMessages() {
    // The messages view their payloads, which live as long as the program.
    static const std::vector<std::vector<uint8_t>> payloads = [] {
        std::vector<std::vector<uint8_t>> all;
        for (uint32_t i = 0; i < 64; ++i) {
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
    for (uint32_t i = 0; i < 64; ++i) out.push_back({i + 1, payloads[i]});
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

std::vector<uint8_t> EncodeBatch(const std::vector<ObjectStateMessage>& messages) {
    Batcher batcher;
    std::vector<uint8_t> frame;
    EncodeBatch(batcher, messages, [&](std::span<const uint8_t> f) { frame.assign(f.begin(), f.end()); });
    return frame;
}

void BM_EncodeBatch(benchmark::State& state) {
    auto messages = TypicalMessages();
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
BENCHMARK(BM_EncodeBatch);

void BM_DecodeBatch(benchmark::State& state) {
    auto frame = EncodeBatch(TypicalMessages());
    for (auto _ : state) {
        double remote = 0;
        uint32_t sum = 0;
        ReadBatch(frame, remote, [&](std::span<const uint8_t> entry) {
            NetworkReader r(entry);
            r.ReadUShort();
            auto m = ObjectStateMessage::Deserialize(r);
            sum += m.netId + static_cast<uint32_t>(m.payload.size());
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeBatch);

// The floor: copying the same bytes once.
void BM_PlainCopy(benchmark::State& state) {
    auto frame = EncodeBatch(TypicalMessages());
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
