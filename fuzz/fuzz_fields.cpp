// fuzz_fields: the C++ layer's view of a layout.  A template made at run
// time (the C rules, so that every template the C compiler takes is
// taken) gives its fields; each lies inside the layout and stands in a
// group field before it.  A match gives the bytes the C matcher writes,
// and every field the match took decodes as an independent reading of
// those bytes gives it; every such field of a fixed size was written by
// the match (it reads the same after runs on buffers of two sentinels), so
// that taken() never says yes on a guess.  It says unknown only under a
// group word that is not trusted, and only a template with a "%n-" has one.
// The same template made under the checked rules, when they take it, is
// held to the text walker's checked mode the same way: its result (a
// refused value as its reason), its column, its bytes and its fields.
//
// Input: the template (to a NUL, cut to 255 characters), a byte, then the
// input (the rest, cut to 300 characters).  Bit 0 of the byte is the
// exact-case flag; bits 4-6 pick a length the input is repeated to (none,
// or 128 to 32767 characters), for long runs of digits that checked
// values refuse.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "fuzz_engines.h"
#include "fuzz_input.h"
#include "klvlib.h"
#include "klvlib.hpp"
#include "template/walker.h"

namespace {

using klvfuzz::Expect;

using Tem = klv::BasicTemplate<256, 4096>;

int16_t Word(const unsigned char *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The value of a field read from the bytes by its kind and code alone.
klv::Value Independent(const klv::Field &f, const unsigned char *p) {
    if (f.kind == klv::Kind::abbreviation) return std::monostate{};
    if (f.kind == klv::Kind::set) return static_cast<uint16_t>(Word(p));
    if (f.kind != klv::Kind::value) return Word(p);
    const auto s = static_cast<std::size_t>(f.size);
    const auto *c = reinterpret_cast<const char *>(p);
    switch (f.code) {
        case 'A':
            return p[0] != 0;
        case 'H':
        case 'O':
            return static_cast<uint16_t>(Word(p));
        case 'L': {
            const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16 |
                               static_cast<uint32_t>(p[3]) << 24;
            return static_cast<int32_t>(u);
        }
        case 'F': {
            float v = 0;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 'C':
        case 'N':
            return std::string_view(c, s);
        case 'Q':
        case 'S':
        case 'T':
            return std::string_view(c, strnlen(c, s));
        case 'P': {
            KLV_Path_Str r{};
            std::memcpy(&r, p, sizeof r);  // the record's layout is the byte format's
            return r;
        }
        default:
            return Word(p);
    }
}

bool SameValue(const klv::Value &a, const klv::Value &b) {
    if (a.index() != b.index()) return false;
    if (const auto *x = std::get_if<float>(&a)) {
        const float y = std::get<float>(b);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    if (const auto *x = std::get_if<KLV_Path_Str>(&a)) {
        const auto &y = std::get<KLV_Path_Str>(b);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return std::visit(
        [&b](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, KLV_Path_Str> || std::is_same_v<T, float>)
                return false;  // compared above
            else
                return x == std::get<T>(b);
        },
        a);
}

// A field whose whole slot is written when its item runs: a group's word,
// and the conversions of a size fixed by their code or filled to their
// width (not a path, whose text keeps the bytes after its NUL).  Inside an
// abbreviation part, an item that fails ends the part, so the items after
// it may not run.
bool WrittenWhole(std::span<const klv::Field> all, std::size_t i) {
    for (int16_t p = all[i].parent; p >= 0; p = all[static_cast<std::size_t>(p)].parent)
        if (all[static_cast<std::size_t>(p)].kind == klv::Kind::abbreviation) return false;
    const klv::Field &f = all[i];
    if (f.kind == klv::Kind::abbreviation) return false;
    if (f.kind != klv::Kind::value) return true;
    return std::string_view("ADIHOLF=CN").find(f.code) != std::string_view::npos;
}

// Lengths the input is repeated to (0: as it is).
constexpr std::array<std::size_t, 8> kRepeatTo = {0, 128, 255, 1000, 4000, 16133, 32766, 32767};

std::string Repeated(std::string_view in, std::size_t length) {
    if (length == 0 || in.empty()) return std::string(in);
    std::string s;
    s.reserve(length);
    while (s.size() < length) s += in;
    s.resize(length);
    return s;
}

// The match of `t` on `in` against the C matcher's walk under the same
// rules: KLVScanBuf for the C rules, the text walker's checked mode for
// the checked ones.
void CheckMatch(const Tem &t, const std::string &tem, const std::string &in, klv::Case exact) {
    const bool checked = t.rules() == klv::Rules::checked;
    // A failed check says under which rules the template was made.
    const auto check = [checked](bool ok, const char *what) {
        if (!ok)
            std::fprintf(stderr, "fuzz_fields: under the %s rules\n", checked ? "checked" : "C");
        klvfuzz::Expect(ok, what);
    };
    const int16_t layout = t.size();
    static std::array<klv::Field, 2048> fields;
    const std::size_t n = t.fields(fields);
    if (n > fields.size()) return;
    const std::span<const klv::Field> all(fields.data(), n);
    bool stepsBack = false;
    for (const char *pos = tem.c_str();;) {
        KLV_Item_Str item{};
        KLVTemItem(&pos, &item);
        if (item.Kind == '\0') break;
        if (item.Kind == '%' && item.Code == '-' && item.Count != 0) stepsBack = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const klv::Field &f = all[i];
        check(f.size >= 0 && (f.size == 0 || (f.offset >= 0 && f.offset + f.size <= layout)),
              "a field lies inside the layout");
        check(f.parent < static_cast<int16_t>(i), "a field's group comes before it");
        if (f.parent >= 0)
            check(all[static_cast<std::size_t>(f.parent)].kind != klv::Kind::value,
                  "a field stands in a group");
        check(f.trusted || stepsBack, "a word is not trusted only where the layout steps back");
    }

    const auto m = t.match(std::string_view(in), exact);
    const std::size_t room = layout > 0 ? static_cast<std::size_t>(layout) : 1;
    klvfuzz::Guarded zero(room, 0x00), ones(room, 0xFF);
    const klvfuzz::CString line(in);
    const int16_t e = exact == klv::Case::exact ? 1 : 0;
    const auto walk = [&](unsigned char *buf, int16_t *col) {
        return checked ? klv::ScanTextBuf(tem.c_str(), e, buf, layout, col, line.c_str(), true)
                       : KLVScanBuf(tem.c_str(), e, buf, layout, col, line.c_str());
    };
    int16_t col0 = 0, col1 = 0;
    const int16_t r0 = walk(zero.data(), &col0);
    const int16_t r1 = walk(ones.data(), &col1);
    check(r0 == r1 && col0 == col1, "the C matcher does not depend on the buffer");
    if (in.find('\0') != std::string::npos) {
        check(m.error().code == klv::Errc::input_nul, "an input with a NUL is refused");
        return;
    }
    check(klvfuzz::ResultOf(m.length(), m.error().code) == r0 && m.column() == col0,
          checked ? "the checked match is the checked walk's" : "the match is the C matcher's");
    check(m.column() == m.error().column, "one column");
    if (!m) return;
    check(std::memcmp(m.buffer().data(), zero.data(), static_cast<std::size_t>(layout)) == 0,
          "the match's bytes are those the C matcher writes on a zeroed buffer");
    for (std::size_t i = 0; i < n; ++i) {
        const klv::Field &f = all[i];
        if (m.taken(all, i) == klv::Taken::unknown) {
            bool doubt = false;
            for (int16_t p = f.parent; p >= 0; p = all[static_cast<std::size_t>(p)].parent)
                doubt = doubt || !all[static_cast<std::size_t>(p)].trusted;
            check(doubt, "taken() is unknown only under a word that is not trusted");
        }
        if (!m.taken(all, i) || f.size == 0) continue;
        const auto at = static_cast<std::size_t>(f.offset);
        check(SameValue(m.get(f), Independent(f, zero.data() + at)),
              "a field decodes as its bytes read");
        if (WrittenWhole(all, i))
            check(std::memcmp(zero.data() + at, ones.data() + at,
                              static_cast<std::size_t>(f.size)) == 0,
                  "a field the match took was written by it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    klvfuzz::Reader r(data, size);
    const std::string tem(r.Field(255));
    const uint8_t how = r.Byte();
    const klv::Case exact = (how & 1) != 0 ? klv::Case::exact : klv::Case::any;
    const std::string in = Repeated(r.Rest().substr(0, 300), kRepeatTo[(how >> 4) & 7]);

    const auto t = Tem::Make(tem, klv::Rules::c);
    const int16_t layout = KLVTemSize(tem.c_str());
    if (!t) {
        Expect(layout < 0 || layout > 4096, "a template the C compiler lays out is refused");
        return 0;
    }
    Expect(t->size() == layout, "the layout size is KLVTemSize's");
    CheckMatch(*t, tem, in, exact);
    if (const auto checked = Tem::Make(tem, klv::Rules::checked)) {
        Expect(checked->size() == layout, "the checked rules lay a template out alike");
        CheckMatch(*checked, tem, in, exact);
    }
    return 0;
}
