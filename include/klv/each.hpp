// klv/each.hpp - lists of any length: a range over repeated matches of one
// template, each starting where the last one ended (klv::each).
//
//   const std::string line = "12, 34, 56";
//   auto first = klv::scan<" %d |">(line);
//   auto list = klv::each<" , %d |">(first.rest());
//   for (const auto &m : list) use(std::get<0>(m.values()));
//   if (!list.rest().empty()) report(list.error());
//
// An element's template ends with "|", so that it does not ask for the
// end of the input.  The range ends at the first input that does not match (error() says why,
// its column counted from rest()), or at a match that takes nothing (which
// would repeat for ever; it is not given).  A list is whole when rest() is
// empty after the loop.  Nothing is allocated: a C string or a std::string
// is walked where it lies; a std::string_view of any length is copied, a
// window at a time with a NUL after it, into a buffer held by the range
// (96 KB), so that each element sees as much of the view as a match may
// read; a view that holds a NUL is refused, as a match's view is.  A
// temporary std::string is refused at compile time: the range would walk
// freed memory.
#ifndef KLV_EACH_HPP
#define KLV_EACH_HPP

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "klv/detail/input.hpp"
#include "klv/error.hpp"
#include "klv/fixed.hpp"
#include "klv/match.hpp"

namespace klv {

namespace detail {

// The characters of a view that a range holds at a time: as many as one
// match may read (kMatchReach), and kMaxInput more, so that the window
// moves on only after that many characters were taken.
inline constexpr std::size_t kEachWindow = kMatchReach + kMaxInput + 1;

// Where a view's window lives: in the range, for a view; nowhere for a
// string that ends in a NUL of its own.
template <bool Copied>
struct EachStore {
    std::size_t base = 0;  // the view's index of copy[0]
    std::size_t held = 0;  // the view's characters in copy, a NUL after them
    std::array<char, kEachWindow + 1> copy;
};
template <>
struct EachStore<false> {};

struct EachAccess;

}  // namespace detail

// Where a range of matches ends.  (The range's own, so that <iterator>
// and what it brings stay out of the headers.)
struct EachEnd {};

// The matches of template F one after another over an input.  An input
// range: iterate it once.  Made by klv::each.  An element's rest() ends
// where the range's copy of a view does; the range's rest() is the
// caller's input.
template <class F, bool Copied>
class Each {
  public:
    using Match = typename F::Match;

    class iterator {
      public:
        using value_type = Match;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        const Match &operator*() const noexcept { return range_->current_; }
        const Match *operator->() const noexcept { return &range_->current_; }
        iterator &operator++() noexcept {
            range_->Advance();
            return *this;
        }
        void operator++(int) noexcept { ++*this; }
        friend bool operator==(const iterator &i, EachEnd) noexcept { return i.Done(); }

      private:
        friend class Each;
        bool Done() const noexcept { return range_ == nullptr || !range_->live_; }
        explicit iterator(Each *r) noexcept : range_(r) {}
        Each *range_ = nullptr;
    };

    // Matches the first element.
    iterator begin() noexcept {
        if (!started_) {
            started_ = true;
            Step();
        }
        return iterator(this);
    }
    EachEnd end() const noexcept { return {}; }

    // After the loop: what no element took, a view into the caller's input.
    std::string_view rest() const noexcept {
        return std::string_view(origin_ + taken_, size_ == detail::InputRef::kUnsized
                                                      ? std::strlen(origin_ + taken_)
                                                      : size_ - taken_);
    }
    // The characters the elements took, from the input's start.
    std::size_t consumed() const noexcept { return taken_; }
    // Why the range ended: the error of the match that failed, its column
    // counted from rest(); Errc::none when it ended at a match of nothing
    // or has not ended.  An input that was refused (one that holds a NUL)
    // gives no element and says why here.
    Error error() const noexcept { return error_; }
    // What would have been taken where the element that ended the range
    // went wrong, its column counted from rest(), and the keyword a
    // misspelt word may mean (klv/explain.hpp): the element's template
    // walked once more there; only when asked.  Empty when error() is
    // Errc::none or the input was refused.
    Explanation explain() const noexcept {
        if (!detail::Explainable(error_.code)) return {};
        return current_.explain(case_);
    }

    Each(const Each &) = delete;
    Each &operator=(const Each &) = delete;

  private:
    friend struct detail::EachAccess;

    // The range over a C string, a string ending in a NUL, or a view.
    Each(const char *in, std::size_t size, Error refused, Case c) noexcept
        : origin_(in), size_(size), error_(refused), case_(c) {
        if (refused.code != Errc::none)
            started_ = true;  // no element
        else if constexpr (Copied)
            Copy();
    }
    // Copies the view from the cursor on into the window, as much as it
    // holds, with a NUL after it.
    void Copy() noexcept
        requires Copied
    {
        const std::size_t left = size_ - taken_;
        store_.base = taken_;
        store_.held = left < detail::kEachWindow ? left : detail::kEachWindow;
        if (store_.held > 0) std::memcpy(store_.copy.data(), origin_ + taken_, store_.held);
        store_.copy[store_.held] = '\0';
    }
    // Where the next element is matched: in the window, when it holds as
    // much of the view as a match may read from the cursor (the window is
    // moved on when it does not).
    const char *Cursor() noexcept {
        if constexpr (Copied) {
            const std::size_t left = size_ - taken_;
            const std::size_t reads = left < detail::kMatchReach ? left : detail::kMatchReach;
            if (taken_ + reads > store_.base + store_.held) Copy();
            return store_.copy.data() + (taken_ - store_.base);
        } else {
            return origin_ + taken_;
        }
    }
    void Step() noexcept {
        current_ = F::match(Cursor(), case_);
        live_ = current_.length() > 0;
        error_ = current_ ? Error{} : current_.error();
    }
    void Advance() noexcept {
        taken_ += static_cast<std::size_t>(current_.length());
        Step();
    }

    const char *origin_;
    std::size_t size_;
    std::size_t taken_ = 0;
    Error error_{};
    Case case_;
    bool started_ = false;
    bool live_ = false;
    Match current_ = detail::MatchAccess::New<F>();
    [[no_unique_address]] detail::EachStore<Copied> store_;
};

namespace detail {

// Builds the ranges: only klv::each does.
struct EachAccess {
    template <class F, bool Copied>
    static Each<F, Copied> Make(const char *in, std::size_t size, Error refused, Case c) noexcept {
        return {in, size, refused, c};
    }
};

}  // namespace detail

// The matches of a template literal one after another over `in`:
//   for (const auto &m : klv::each<" , %d |">(rest)) ...
template <Literal Text, Rules R = Rules::checked>
Each<Fixed<Text, R>, false> each(const char *in, Case c = Case::any) noexcept {
    if (in == nullptr) in = "";
    return detail::EachAccess::Make<Fixed<Text, R>, false>(in, detail::InputRef::kUnsized, Error{},
                                                           c);
}
template <Literal Text, Rules R = Rules::checked, detail::TerminatedString S>
Each<Fixed<Text, R>, false> each(const S &in, Case c = Case::any) noexcept {
    const int32_t nul = detail::NulAt(in.c_str(), in.size());
    return detail::EachAccess::Make<Fixed<Text, R>, false>(
        in.c_str(), in.size(), nul >= 0 ? detail::NulError(nul) : Error{}, c);
}
// A temporary string would be freed while the range walks it.
template <Literal Text, Rules R = Rules::checked, detail::TerminatedString S>
    requires detail::Temporary<S>
Each<Fixed<Text, R>, false> each(S &&in, Case c = Case::any) = delete;  // the string dies first
template <Literal Text, Rules R = Rules::checked>
Each<Fixed<Text, R>, true> each(std::string_view in, Case c = Case::any) noexcept {
    const int32_t nul = detail::NulAt(in.data(), in.size());
    return detail::EachAccess::Make<Fixed<Text, R>, true>(
        in.data(), in.size(), nul >= 0 ? detail::NulError(nul) : Error{}, c);
}

}  // namespace klv

#endif  // KLV_EACH_HPP
