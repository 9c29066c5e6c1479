// libFuzzer target for the saved game's reader (built by scripts/test-fuzz.sh, not part of the
// unit tests): any input gives a graph or an error, never a crash, a hang or a runaway
// allocation; a graph that is read writes out and reads back; a record that decodes encodes
// and decodes to the same record.
#include <cstdint>
#include <cstdlib>

#include "platform/storage/nrbf.h"
#include "save/save_codec.h"

namespace nrbf = platform::nrbf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nrbf::ReadResult r = nrbf::Read(std::span(data, size));
    if (!r.document) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    if (r.end > size) std::abort();
    nrbf::WriteResult w = nrbf::Write(*r.document->root);
    if (w.error.empty() && !nrbf::Read(w.bytes).document) std::abort();

    if (auto g = save::DecodeGameData(*r.document->root); g.record) {
        auto again = save::DecodeGameData(save::Encode(*g.record).bytes);
        if (!again.record || !(*again.record == *g.record)) std::abort();
    }
    if (auto a = save::DecodeAdsData(*r.document->root); a.record) {
        auto again = save::DecodeAdsData(save::Encode(*a.record).bytes);
        if (!again.record || !(*again.record == *a.record)) std::abort();
    }
    return 0;
}
