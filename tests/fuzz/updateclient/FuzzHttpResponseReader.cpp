// The update client's reply reader fed arbitrary bytes in arbitrary pieces. The first input byte
// seeds the piece sizes; the rest is the reply. Whatever the cuts, the reader must end the same
// way as when it gets the reply in one piece, and never hold more than its bounds.
#include <updateclient/HttpResponseReader.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using Ondrix::UpdateClient::HttpResponse;
using Ondrix::UpdateClient::HttpResponseReader;

namespace {

constexpr size_t kHeaderLimit = 1024;
constexpr size_t kBodyLimit = 4096;

struct Ending {
    bool complete = false;
    std::string failure;
    HttpResponse response;
};

Ending read(const uint8_t* data, size_t size, uint32_t seed) {
    Ending ending;
    HttpResponseReader reader(kHeaderLimit, kBodyLimit);
    try {
        size_t at = 0;
        while (at < size && !reader.complete()) {
            size_t piece = size - at;
            if (seed != 0) {
                seed = seed * 1103515245u + 12345u;
                piece = std::min<size_t>(piece, 1 + (seed >> 16) % 64);
            }
            reader.feed(data + at, piece);
            at += piece;
        }
        if (!reader.complete())
            reader.close();
    } catch (const std::exception& error) {
        ending.failure = error.what();
    }
    ending.complete = reader.complete();
    ending.response = reader.response();
    return ending;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint32_t seed = data[0] | 1u;
    const Ending whole = read(data + 1, size - 1, 0);
    const Ending pieces = read(data + 1, size - 1, seed);
    if (whole.complete != pieces.complete || whole.failure != pieces.failure ||
        whole.response.status != pieces.response.status ||
        whole.response.headerLines != pieces.response.headerLines ||
        (whole.complete && whole.response.body != pieces.response.body))
        std::abort();
    if (whole.response.body.size() > kBodyLimit)
        std::abort();
    size_t headerBytes = 0;
    for (const std::string& line : whole.response.headerLines)
        headerBytes += line.size() + 2;
    if (headerBytes > kHeaderLimit)
        std::abort();
    return 0;
}
