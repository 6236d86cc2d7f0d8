#include "split.h"

#include <stdexcept>

#include "../composite/env_sum.h"
#include "../composite/factories.h"
#include "../shapes/rect.h"

namespace vandrel {

namespace {

// Places one piece in every block that holds it whole; a block edge strictly
// inside the piece is an error.
void place(const EnvPtr& piece, const std::vector<double>& starts, const std::vector<double>& ends,
           std::vector<std::shared_ptr<EnvSum>>& blocks) {
    if (blocks.empty()) throw std::runtime_error("There is env not in any block!");
    const double ps = piece->start();
    const double pe = piece->end();
    bool placed = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (ps >= starts[i] && pe <= ends[i]) {
            blocks[i]->add_inplace(piece);
            placed = true;
        } else if ((starts[i] > ps && pe > starts[i]) || (ends[i] > ps && pe > ends[i])) {
            throw std::runtime_error(
                "Block can not cover the envelope! Block edge falls in env duration.");
        }
    }
    if (!placed) throw std::runtime_error("There is env not in any block!");
}

}  // namespace

std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends) {
    if (starts.size() != ends.size())
        throw std::runtime_error("starts and ends must have the same size.");
    const std::size_t n = starts.size();
    if (n == 1) {
        if (starts[0] > env->start() || env->end() > ends[0])
            throw std::runtime_error("Block can not cover the envelope!");
        return {env};
    }

    std::vector<std::shared_ptr<EnvSum>> blocks;
    blocks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(make_sum());
    if (env->type() == EnvelopeType::EnvSum) {
        for (const auto& piece : static_cast<const EnvSum&>(*env).children)
            place(piece, starts, ends, blocks);
    } else {
        place(env, starts, ends, blocks);
    }

    const bool complex = env->is_complex();
    std::vector<EnvPtr> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // An empty block still decodes: a zero-length, zero-amplitude pulse
        // at the block's start.
        if (blocks[i]->children.empty())
            blocks[i]->add_inplace(std::make_shared<Rect>(starts[i], 0.0, 0.0f));
        EnvPtr block = blocks[i];
        if (complex && !block->is_complex()) block = block->mul(Complex(1.0f, 0.0f));
        result.push_back(std::move(block));
    }
    return result;
}

}  // namespace vandrel
