// The walk helper against what each composite writes: the stream reader
// counts and binds links by children(), the writer follows the record's
// links, so the two lists must agree node by node.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/mix.h"
#include "composite/children.h"
#include "composite/factories.h"
#include "shapes/gaussian.h"

using namespace vandrel;

namespace {

std::vector<const AbstractEnvelope*> listed(const AbstractEnvelope& n) {
    std::vector<const AbstractEnvelope*> out;
    for (const EnvPtr& c : children(n)) out.push_back(c.get());
    return out;
}

std::string class_of(const AbstractEnvelope& n) {
    return visit_node(
        n, Overload{
               [](const EnvMix&) { return std::string("EnvMix"); },
               [](const EnvShift&) { return std::string("EnvShift"); },
               [](const RealEnvProd&) { return std::string("RealEnvProd"); },
               [](const ComplexEnvProd&) { return std::string("ComplexEnvProd"); },
               [](const EnvSum&) { return std::string("EnvSum"); },
               [](Primitive<const AbstractEnvelope>) { return std::string("primitive"); },
           });
}

}  // namespace

TEST(Children, ListTheRecordLinksOfEveryClass) {
    const EnvPtr g = make_node<Gaussian>(0.0, 20.0, 1.0f);
    const EnvPtr mixed = mix(g, 0.1, 0.2, true);
    auto sum = make_sum();
    sum->append(g);
    sum->append(make_shift(g, 5.0));
    sum->append(g);  // a shared child is listed once per link
    const std::vector<std::pair<EnvPtr, std::string>> cases = {
        {g, "primitive"},
        {mixed, "EnvMix"},
        {make_shift(mixed, 1.0), "EnvShift"},
        // A real factor over a complex child is still the real class.
        {make_real_prod(mixed, 2.0f), "RealEnvProd"},
        {make_complex_prod(g, Complex(0.0f, 1.0f)), "ComplexEnvProd"},
        {sum, "EnvSum"},
        {make_node<EnvSum>(), "EnvSum"},
    };
    for (const auto& [node, name] : cases) {
        SCOPED_TRACE(name + " " + node->repr());
        EXPECT_EQ(class_of(*node), name);
        EXPECT_EQ(listed(*node), node->serialize().children);
        EXPECT_EQ(class_of(*node->copy()), name);
        // The writable view names the same handles.
        const auto writable = children(*node);
        const auto readable = children(std::as_const(*node));
        ASSERT_EQ(writable.size(), readable.size());
        for (std::size_t k = 0; k < writable.size(); ++k) EXPECT_EQ(&writable[k], &readable[k]);
    }
}

// A code names its class only with the kind its records carry: the product
// code has two classes, every other code with an entry one, kind 0.
TEST(Children, TypeCodesDispatchByCodeAndKind) {
    const auto name_of = [](std::uint8_t code, std::uint8_t kind) {
        return std::string(visit_type(
            EnvelopeTypes{}, code, kind, [](auto entry) { return decltype(entry)::name; },
            [] { return "none"; }));
    };
    // The first code that names no class, as the names by code see it.
    std::uint8_t free_code = 0;
    while (*type_name(static_cast<EnvelopeType>(free_code)) != '\0') ++free_code;
    const std::vector<std::tuple<std::uint8_t, std::uint8_t, std::string>> cases = {
        {0, 0, "Gaussian"},     {10, 0, "MixExp"},          {11, 0, "EnvMix"},
        {13, 0, "RealEnvProd"}, {13, 1, "COMPLEXEnvProd"}, {14, 0, "EnvSum"},
        {12, 1, "none"},        {free_code, 0, "none"},     {255, 0, "none"},
    };
    for (const auto& [code, kind, name] : cases)
        EXPECT_EQ(name_of(code, kind), name) << int(code) << " " << int(kind);
}
