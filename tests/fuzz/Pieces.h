#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace fuzzsupport {

// Bytes that arrive from a socket come in pieces of any size, and a parser
// must not care where they were cut. An input of the stream targets is one
// byte that says how to cut, then the stream: 0 keeps the stream whole;
// otherwise the pieces alternate between the low and the high half of that
// byte in length (a half of 0 meaning 16), so 0x11 cuts at every byte.
struct CutInput {
    uint8_t pattern = 0;
    std::span<const uint8_t> stream;

    static CutInput From(const uint8_t* data, size_t size) {
        if (size == 0) return {};
        return {data[0], std::span<const uint8_t>(data + 1, size - 1)};
    }

    std::vector<std::span<const uint8_t>> Pieces() const {
        std::vector<std::span<const uint8_t>> pieces;
        if (pattern == 0) {
            if (!stream.empty()) pieces.push_back(stream);
            return pieces;
        }
        const size_t lengths[2] = {(pattern & 0x0fu) != 0 ? pattern & 0x0fu : 16u,
                                   (pattern >> 4) != 0 ? pattern >> 4 : 16u};
        for (size_t offset = 0, turn = 0; offset < stream.size(); turn ^= 1) {
            const size_t length = std::min(lengths[turn], stream.size() - offset);
            pieces.push_back(stream.subspan(offset, length));
            offset += length;
        }
        return pieces;
    }
};

// Where the bytes were cut must not matter: follow() (pieces in, a comparable
// outcome out) must come out the same for the input's pieces as for the
// stream fed whole.
template <typename Follow>
void RequireSameWhenCut(const CutInput& input, Follow follow) {
    const CutInput whole{0, input.stream};
    if (!(follow(input.Pieces()) == follow(whole.Pieces()))) std::abort();
}

// Reads every byte, so that the address sanitizer sees a span that reaches
// past its buffer.
inline volatile uint8_t g_touched;
inline void Touch(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (const uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
    g_touched = sum;
}

}  // namespace fuzzsupport
