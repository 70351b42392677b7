// test_tem.h - what the template tests share: running a match on a
// sentinel-filled value buffer and describing the bytes it must hold.
#ifndef KLV_TEST_TEM_H
#define KLV_TEST_TEM_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "klvlib.h"

namespace temtest {

// Bytes a match must leave at one offset of the value buffer.
struct Put {
    int at;
    std::vector<unsigned char> bytes;
};

inline Put Word(int at, int v) {
    const auto u = static_cast<uint16_t>(v);
    return {at, {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)}};
}
inline Put Long(int at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    Put p{at, {}};
    for (int i = 0; i < 4; ++i) p.bytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
    return p;
}
inline Put Single(int at, float f) {
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return Long(at, bits);
}
inline Put Byte(int at, int v) { return {at, {static_cast<unsigned char>(v)}}; }
inline Put Zeros(int at, int len) { return {at, std::vector<unsigned char>(len, 0)}; }
// Text, its NUL included when written as "...\0" with the size given.
inline Put Text(int at, const std::string &s) { return {at, {s.begin(), s.end()}}; }

// The buffer holds the puts and the sentinel everywhere else.
template <std::size_t N>
::testing::AssertionResult BufferIs(const klvtest::Sentinel<N> &buf, const std::vector<Put> &puts) {
    std::vector<int> want(N, klvtest::Sentinel<N>::kFill);
    for (const Put &p : puts)
        for (std::size_t i = 0; i < p.bytes.size(); ++i) want.at(p.at + i) = p.bytes[i];
    std::ostringstream diff;
    for (std::size_t i = 0; i < N; ++i)
        if (buf.bytes[i] != want[i])
            diff << " [" << i << "] " << int(buf.bytes[i]) << " want " << want[i] << ";";
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "value buffer differs:" << diff.str();
}

struct Outcome {
    int16_t result;
    int16_t col;
};

template <std::size_t N>
Outcome Scan(const char *tem, const char *in, klvtest::Sentinel<N> &buf, bool exact = false) {
    int16_t col = -99;
    const int16_t r = KLVScan(tem, exact ? 1 : 0, buf.data(), &col, in);
    return {r, col};
}

// A match with its expected outcome and bytes; col -99 is not checked.
struct Case {
    const char *tem;
    const char *in;
    int16_t result;
    int16_t col;
    std::vector<Put> puts;
};

inline void Check(const Case &c) {
    SCOPED_TRACE(::testing::Message() << "template \"" << c.tem << "\" input \"" << c.in << "\"");
    klvtest::Sentinel<300> buf;
    const Outcome o = Scan(c.tem, c.in, buf);
    EXPECT_EQ(o.result, c.result);
    if (c.col != -99) {
        EXPECT_EQ(o.col, c.col);
    }
    EXPECT_TRUE(BufferIs(buf, c.puts));
}

// The engines that match a template's text: KLVScan and KLVScanBuf (which
// run the compiled program or the text, as their chooser decides), the
// compiled program run by KLVScanProg, and the text walker through
// KLVScanTem, whose column is the one it reached.
enum class Engine { kScan, kScanBuf, kProgram, kWalker };
inline constexpr Engine kEngines[] = {Engine::kScan, Engine::kScanBuf, Engine::kProgram,
                                      Engine::kWalker};
inline const char *NameOf(Engine e) {
    static constexpr const char *kNames[] = {"KLVScan", "KLVScanBuf", "KLVScanProg", "KLVScanTem"};
    return kNames[static_cast<int>(e)];
}

// Matches `tem` on `in` through `e` into `buf`, which has room for the
// template's layout (KLVScanBuf and KLVScanProg are given exactly that).
inline Outcome ScanWith(Engine e, const std::string &tem, const char *in, unsigned char *buf) {
    const int16_t size = KLVTemSize(tem.c_str());
    Outcome o{-99, -99};
    switch (e) {
        case Engine::kScan:
            o.result = KLVScan(tem.c_str(), 0, buf, &o.col, in);
            break;
        case Engine::kScanBuf:
            o.result = KLVScanBuf(tem.c_str(), 0, buf, size, &o.col, in);
            break;
        case Engine::kProgram: {
            int32_t need = 0, at = 0;
            EXPECT_EQ(KLVCompTem(tem.c_str(), nullptr, 0, &need, &at), KLV_NOROOM);
            std::vector<unsigned char> prog(static_cast<std::size_t>(need));
            EXPECT_GE(KLVCompTem(tem.c_str(), prog.data(), need, &need, &at), 0);
            o.result = KLVScanProg(prog.data(), 0, buf, size, &o.col, in);
            break;
        }
        case Engine::kWalker: {
            KLV_Scan_Str s{tem.c_str(), buf, 0, 0, '\0', 0};
            o.result = KLVScanTem(&s, in);
            o.col = s.MaxCol;
            break;
        }
    }
    return o;
}

}  // namespace temtest

#endif  // KLV_TEST_TEM_H
