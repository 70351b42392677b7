// A user's file that includes every public header and calls the whole C++
// interface, so that every template of the headers is instantiated in it;
// run.cmake builds it with the strict warnings of a careful user's
// project as errors.  Nothing here is run.
#include <klvlib.h>

#include <array>
#include <cstdio>
#include <klv/cmdline.hpp>
#include <klv/each.hpp>
#include <klv/error.hpp>
#include <klv/fixed.hpp>
#include <klv/match.hpp>
#include <klv/template.hpp>
#include <klv/value.hpp>
#include <klvlib.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace {

// std::visit compiles the visitor for each alternative of the variant it is given, so a value type
// that a match can return but that has no overload here stops the build. An overload is therefore
// needed for every type a field can decode to.
struct Show {
    void operator()(std::monostate) const {}
    void operator()(bool b) const { std::printf("%d", b ? 1 : 0); }
    void operator()(int16_t i) const { std::printf("%d", i); }
    void operator()(uint16_t u) const { std::printf("%u", unsigned{u}); }
    // int32_t may be int or long depending on the platform, so the cast makes the argument fit
    // "%ld" on both and keeps format warnings away.
    void operator()(int32_t l) const { std::printf("%ld", static_cast<long>(l)); }
    // The written cast replaces the silent promotion of float to double in a variadic call, which
    // a strict warning set can report.
    void operator()(float f) const { std::printf("%g", static_cast<double>(f)); }
    void operator()(std::string_view t) const {
        // A string_view need not end in a NUL, so its length goes in as the precision, which
        // printf takes as an int.
        std::printf("%.*s", static_cast<int>(t.size()), t.data());
    }
    void operator()(const KLV_Path_Str &p) const { std::printf("%s", p.Text); }
};

// Works for run-time and compile-time matches alike, because it reads values through the field
// list rather than as a tuple. Each call adds what it reads to a sum, so that no result goes
// unused. With an empty list the loop body is still compiled but reads no field.
template <class M>
int Read(const M &m, std::span<const klv::Field> fields) {
    int n = m.length() + m.column() + static_cast<int>(m.rest().size() + m.buffer().size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fields of alternatives or members that the input did not take are passed over before
        // get() is asked for them.
        if (!m.taken(fields, i)) continue;
        std::visit(Show{}, m.get(fields[i]));
        ++n;
    }
    return n + static_cast<int>(m.error().code) + (m.matched() ? 1 : 0);
}

// Compile-time templates: flat, with every kind of group, each rule, each
// form of input.
int Fixed(const char *c, const std::string &s, std::string_view v) {
    int n = 0;
    const auto flat = klv::scan<" %d , %L %F %8S %A %H %O %I %= %5C %N %8T %8Q %P |">(v);
    if (flat) {
        // A structured binding must name as many variables as the tuple has values: 14
        // conversions, 14 names. Adding a conversion to the template means adding a name here.
        const auto [d, l, f, text, a, h, o, i, eq, chars, name, word, quoted, path] = flat.values();
        n += d + static_cast<int>(l) + static_cast<int>(f) + static_cast<int>(text.size()) +
             (a ? 1 : 0) + h + o + i + eq +
             static_cast<int>(chars.size() + name.size() + word.size() + quoted.size()) +
             path.Length;
    }
    using Groups = klv::Fixed<" {+ A %d | B %L } {*x} {2* , %i } {#P|Q} W{/IDTH} |">;
    const auto g = Groups::match(s, klv::Case::exact);
    n += Read(g, Groups::fields) + g.get<0>() + (g.taken(1) ? 1 : 0);
    // An index known only at run time gives a variant, hence the visit, while get<0>() above gives
    // the value in its own type.
    std::visit(Show{}, g.get(std::size_t{2}));
    n += Read(klv::scan<" %d ", klv::Rules::c>(c), {});
    // What a temporary match gives: its numbers.
    n += std::get<0>(klv::scan<" %d |">(v).values()) + klv::scan<" %d %8S |">(s).get<0>();
    std::visit(Show{}, klv::scan<" %d , %L |">(c).get(std::size_t{1}));
    // The C rules are needed for this to build: under the strict ones "%x" is refused as an
    // unknown conversion and "%s" as a text with no room.
    n += Read(klv::scan<" %x %s ", klv::Rules::c>(s), {});
    n += static_cast<int>(Groups::size + Groups::field_count + Groups::text().size()) +
         (Groups::flat ? 1 : 0) + static_cast<int>(Groups::program.size());
    return n;
}

// Run-time templates, of both sizes.
int Runtime(const char *c, const std::string &s, std::string_view v) {
    const auto t = klv::Template::Make(" {+ %d | %8S } %P |", klv::Rules::checked);
    // Everything below goes through t, so a refused template must return here; error() is read on
    // this path alone.
    if (!t) return t.error().column + static_cast<int>(t.error().message().size());
    std::array<klv::Field, 8> fields{};
    const std::size_t count = t->fields(fields);
    int n = static_cast<int>(count) + t->size() + static_cast<int>(t->program().size()) +
            static_cast<int>(t->text().size()) + (t->rules() == klv::Rules::c ? 1 : 0);
    t->for_each_field([&](const klv::Field &f) { n += f.offset + f.size + f.width; });
    // The count that fields() returned is cut to the 8 elements of the array, so the span stays
    // inside it even for a template with more fields.
    const std::span<const klv::Field> got(fields.data(), count < fields.size() ? count : 8);
    n += Read(t->match(c), got) + Read(t->match(s), got) + Read(t->match(v, klv::Case::exact), got);
    const auto small = klv::BasicTemplate<32, 16>::Make("%D");
    if (small) n += Read(small->match(v), {});
    // t has already been tested, so value() is not expected to throw; the handler is there to get
    // error() and what() of the exception compiled.
    try {
        n += t.value().size();
    } catch (const klv::BadAccess &e) {
        n += e.error().column + static_cast<int>(std::string_view(e.what()).size());
    }
    const auto whole = t->match(v);
    // Decodes from the field's description and the raw buffer, without asking taken() first as
    // Read does.
    std::visit(Show{}, klv::Decode(fields[0], whole.buffer()));
    return n;
}

// Lists over every form of input.
int Lists(const char *c, const std::string &s, std::string_view v) {
    int n = 0;
    auto a = klv::each<" , %d |">(c);
    for (const auto &m : a) n += std::get<0>(m.values());
    auto b = klv::each<" , %L |", klv::Rules::c>(s, klv::Case::exact);
    // Written out by hand to use the iterator's own operators, "->" among them, which a range-for
    // does not touch.
    for (auto it = b.begin(); it != b.end(); ++it) n += static_cast<int>(std::get<0>(it->values()));
    auto d = klv::each<" , %d |">(v);
    for (const auto &m : d) n += m.length();
    // The lists are named variables because rest(), consumed() and error() are asked of them after
    // their loops have ended.
    return n + static_cast<int>(a.rest().size() + b.consumed() + d.rest().size()) +
           d.error().column;
}

// The command line: tables, a parse, its result, the views and a usage.
int CommandLine(int argc, char **argv) {
    // The value table is declared before the switches because the first switch's entry names it.
    // One entry of each table has the extra initializer and one does not, so both forms are built.
    klv::Values width{{{" %d |", {72}}, {" {+L|R} |"}}};
    klv::Files files{{{"In [%s]: ", ".INP", KLV_OLDFILE | KLV_SETDEF},
                      {"Out [%s]: ", ".OUT", KLV_NEWFILE | KLV_USEDEF | KLV_OPTIONAL}}};
    klv::Switches switches{{{" W{/IDTH} |", width}, {" N{/UMBER} |"}}};
    const klv::CommandText line(argc, argv);
    int n = line.cut() ? 1 : 0;
    const klv::ParseResult r = klv::Parse(line.view(), files, switches);
    n += static_cast<int>(r.text().size() + r.message().size() + r.line().size() +
                          r.file_name().size()) +
         r.file() + r.system_error() + r.column() + static_cast<int>(r.code()) + (r.ok() ? 1 : 0) +
         r.error().column + r.record().Length;
    std::printf("%s %s\n", line.c_str(), r.message().data());
    // The form without switches goes over the same file table a second time, so the loop below
    // reads the table after two parses.
    n += klv::Parse(line.view(), files).column();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const klv::FileRef f = files[i];
        n += (f.given() ? 1 : 0) + static_cast<int>(f.path().size()) + f.path_record().Length +
             f.record().Flag;
        if (const auto host = f.host_path()) n += static_cast<int>(host->view().size());
    }
    for (std::size_t i = 0; i < switches.size(); ++i) {
        const klv::SwitchRef sw = switches[i];
        n += sw.seen() ? 1 : 0;
        // The second switch was declared without a value table, so this loop does its work for the
        // first.
        for (std::size_t j = 0; j < sw.value_count(); ++j) {
            const klv::ValueRef v = sw.value(j);
            n += v.word(0) + (v.seen() ? 1 : 0) + v.bytes()[0] + v.layout_error().column +
                 v.record().Seen;
            std::visit(Show{}, v.field(0));
        }
    }
    n += width[0].word(1) + static_cast<int>(width.size());
    // Both reference types can also be made straight from a raw record of a table; record 1 is the
    // "N{/UMBER}" switch.
    n += klv::ValueRef(width.records()[0]).word(0) + klv::SwitchRef(switches.records()[1]).seen();
    klv::WriteUsage(files, switches,
                    [&](std::string_view piece) { n += static_cast<int>(piece.size()); });
    klv::WriteUsage(files, [&](std::string_view piece) { n += static_cast<int>(piece.size()); });
    // Usage() gives a result that can be empty, so it is tested before its text is used.
    if (const auto usage = klv::Usage(files, switches)) std::printf("%s", usage->c_str());
    if (const auto usage = klv::Usage(files)) n += static_cast<int>(usage->view().size());
    return n + (switches.programs() != nullptr ? 1 : 0);
}

}  // namespace

// The same text is passed as a C string, a std::string and a string_view, the three forms of
// input. v points into s, so s has to live until the last call returns.
int main(int argc, char **argv) {
    const char *c = argc > 1 ? argv[1] : "";
    const std::string s = c;
    const std::string_view v = s;
    return Fixed(c, s, v) + Runtime(c, s, v) + Lists(c, s, v) + CommandLine(argc, argv);
}
