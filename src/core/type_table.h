#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vandrel {

// A class name given as a template argument.
template <std::size_t N>
struct TypeName {
    char text[N];
    constexpr TypeName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// One class of a type table: its one-byte code, its name and the class. Where
// several classes share a code, `kind` tells them apart (0 otherwise). The
// class may be incomplete where the table is declared; it must be complete
// where a visitor uses it.
template <std::uint8_t Code, TypeName Name, class Class, std::uint8_t Kind = 0>
struct TypeEntry {
    using type = Class;
    static constexpr std::uint8_t code = Code;
    static constexpr std::uint8_t kind = Kind;
    static constexpr const char* name = Name.text;
};

// A list of entries, in an order that callers may rely on.
template <class... Entry>
struct TypeTable {};

// The table of A's entries followed by B's.
template <class A, class B>
struct JoinedTables;
template <class... A, class... B>
struct JoinedTables<TypeTable<A...>, TypeTable<B...>> {
    using type = TypeTable<A..., B...>;
};
template <class A, class B>
using join_tables = typename JoinedTables<A, B>::type;

// For each of the 256 codes, whether the table has an entry of that code.
template <class... Entry>
constexpr std::array<bool, 256> codes_in(TypeTable<Entry...>) {
    std::array<bool, 256> in{};
    ((in[Entry::code] = true), ...);
    return in;
}

// Calls f(Entry{}) for every entry, in table order.
template <class... Entry, class F>
constexpr void for_each_type(TypeTable<Entry...>, F&& f) {
    (f(Entry{}), ...);
}

// The code of class C in the table; fails to compile unless C has exactly
// one entry.
template <class C, class... Entry>
constexpr std::uint8_t code_in(TypeTable<Entry...>) {
    static_assert((std::size_t{std::is_same_v<C, typename Entry::type>} + ... + 0) == 1,
                  "the class has no entry of its own in the type table");
    constexpr std::array<bool, sizeof...(Entry)> match{std::is_same_v<C, typename Entry::type>...};
    constexpr std::array<std::uint8_t, sizeof...(Entry)> codes{Entry::code...};
    return codes[std::find(match.begin(), match.end(), true) - match.begin()];
}

// For each of the 256 codes, the name of its first entry, or "" for a code
// without one. (Whether a code is named is kept apart from the names: a
// sanitizing compiler does not take a test of such a pointer as a constant.)
template <class... Entry>
constexpr std::array<const char*, 256> names_by_code(TypeTable<Entry...>) {
    std::array<const char*, 256> names{};
    std::array<bool, 256> named{};
    for (auto& n : names) n = "";
    const auto name_once = [&](std::uint8_t code, const char* name) {
        if (named[code]) return;
        names[code] = name;
        named[code] = true;
    };
    (name_once(Entry::code, Entry::name), ...);
    return names;
}

// True when no two entries have the same code and kind.
template <class... Entry>
constexpr bool distinct_codes(TypeTable<Entry...>) {
    constexpr std::array<unsigned, sizeof...(Entry)> keys{Entry::code * 256u + Entry::kind...};
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (keys[i] == keys[j]) return false;
    return true;
}

namespace detail {

template <class Visit, class Otherwise>
decltype(auto) visit_entry(std::uint8_t, std::uint8_t, Visit&, Otherwise& otherwise) {
    return otherwise();
}

template <class Entry, class... Rest, class Visit, class Otherwise>
decltype(auto) visit_entry(std::uint8_t code, std::uint8_t kind, Visit& visit,
                           Otherwise& otherwise) {
    if (code == Entry::code && kind == Entry::kind) return visit(Entry{});
    return visit_entry<Rest...>(code, kind, visit, otherwise);
}

}  // namespace detail

// Calls visit(Entry{}) for the entry of `code` and `kind`, or otherwise()
// when the table has none. Every call must return the same type.
template <class... Entry, class Visit, class Otherwise>
decltype(auto) visit_type(TypeTable<Entry...>, std::uint8_t code, std::uint8_t kind, Visit&& visit,
                          Otherwise&& otherwise) {
    return detail::visit_entry<Entry...>(code, kind, visit, otherwise);
}

}  // namespace vandrel
