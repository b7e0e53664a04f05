// DecodeReplay on arbitrary bytes. A read gives either a replay or a named error; a replay that
// decodes encodes to exactly the bytes it came from (the decoder accepts only what the encoder
// writes), and its events are in step order with no event after its step count.
#include "fuzz/fuzz_common.h"
#include "replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const replay::ReplayDecodeResult r = replay::DecodeReplay(bytes);
    fuzz::Check(r.ok() == r.message.empty(), "a read has either a replay or a message");
    fuzz::Check(r.ok() == (r.error == replay::ReplayError::None), "an error kind with a message");
    if (!r) return 0;
    std::uint64_t step = 0;
    for (const replay::Event& e : r.replay->events) {
        fuzz::Check(e.step >= step, "events in step order");
        step = e.step;
    }
    fuzz::Check(r.replay->stepCount >= step, "no event after the step count");
    std::string why;
    const std::vector<std::uint8_t> again = replay::EncodeReplay(*r.replay, &why);
    fuzz::Check(why.empty(), "a decoded replay encodes");
    fuzz::Check(again.size() == size && std::equal(again.begin(), again.end(), data),
                "EncodeReplay(DecodeReplay(b)) == b");
    return 0;
}
