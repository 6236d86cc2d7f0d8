#pragma once
#include <array>
#include <cstdint>

#include "core/sample_math.h"
#include "core/type_table.h"

namespace vandrel {

template <class T>
class EnvProd;

// Every envelope class: its type code, its name and the class. The code is
// the first byte of the class's record in a stream, so codes never change; a
// code without an entry is an unknown type. The name is the class's Python
// name, and for a shape also its repr and the first level of its cache key
// (Custom overrides both). The two products share their code; the kind byte
// that follows it in their records (0 REAL, 1 COMPLEX) tells them apart. The
// module registers the classes in this order, which is the order of its
// names. The classes are declared here and defined in their own files; a new
// shape is those files, one entry in PrimitiveTypes, and its include in
// composite/envelope_classes.h. The primitives (shapes, Custom and the
// carrier) hold no children; the composites do.
// clang-format off
using PrimitiveTypes = TypeTable<
    TypeEntry<0,  "Gaussian",        class Gaussian>,
    TypeEntry<1,  "GaussianDRAG",    class GaussianDRAG>,
    TypeEntry<2,  "CosineDRAG",      class CosineDRAG>,
    TypeEntry<3,  "Triangle",        class Triangle>,
    TypeEntry<4,  "Rect",            class Rect>,
    TypeEntry<5,  "Flattop",         class Flattop>,
    TypeEntry<6,  "RippleRect",      class RippleRect>,
    TypeEntry<7,  "PowerSineCosine", class PowerSineCosine>,
    TypeEntry<8,  "GaussianXPower",  class GaussianXPower>,
    TypeEntry<9,  "Custom",          class Custom>,
    TypeEntry<10, "MixExp",          class MixExp>>;
using CompositeTypes = TypeTable<
    TypeEntry<11, "EnvMix",          class EnvMix>,
    TypeEntry<12, "EnvShift",        class EnvShift>,
    TypeEntry<13, "RealEnvProd",     EnvProd<float>, 0>,
    TypeEntry<13, "COMPLEXEnvProd",  EnvProd<Complex>, 1>,
    TypeEntry<14, "EnvSum",          class EnvSum>>;
// clang-format on
using EnvelopeTypes = join_tables<PrimitiveTypes, CompositeTypes>;

static_assert(distinct_codes(EnvelopeTypes{}), "two classes share a type code and kind");

template <class C>
inline constexpr std::uint8_t kTypeCode = code_in<C>(EnvelopeTypes{});

// The codes of the table by name, for code that branches on a class.
enum class EnvelopeType : std::uint8_t {
    Gaussian = kTypeCode<vandrel::Gaussian>,
    GaussianDRAG = kTypeCode<vandrel::GaussianDRAG>,
    CosineDRAG = kTypeCode<vandrel::CosineDRAG>,
    Triangle = kTypeCode<vandrel::Triangle>,
    Rect = kTypeCode<vandrel::Rect>,
    Flattop = kTypeCode<vandrel::Flattop>,
    RippleRect = kTypeCode<vandrel::RippleRect>,
    PowerSineCosine = kTypeCode<vandrel::PowerSineCosine>,
    GaussianXPower = kTypeCode<vandrel::GaussianXPower>,
    Custom = kTypeCode<vandrel::Custom>,
    MixExp = kTypeCode<vandrel::MixExp>,
    EnvMix = kTypeCode<vandrel::EnvMix>,
    EnvShift = kTypeCode<vandrel::EnvShift>,
    EnvProd = kTypeCode<vandrel::EnvProd<float>>,
    EnvSum = kTypeCode<vandrel::EnvSum>,
};

inline constexpr std::uint8_t code(EnvelopeType t) { return static_cast<std::uint8_t>(t); }

// The type code of class C.
template <class C>
constexpr EnvelopeType type_of() {
    return static_cast<EnvelopeType>(kTypeCode<C>);
}

// Whether a type code names a composite, a class that holds children.
inline constexpr std::array<bool, 256> kCompositeCodes = codes_in(CompositeTypes{});
inline constexpr bool is_composite_code(std::uint8_t c) { return kCompositeCodes[c]; }

// The name of the class of a type code ("" for a code without a class). A
// shared code names its first class.
inline constexpr const char* type_name(EnvelopeType t) {
    constexpr auto names = names_by_code(EnvelopeTypes{});
    return names[code(t)];
}

}  // namespace vandrel
