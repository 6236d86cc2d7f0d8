// What one input and one decode may cost the fuzz target: budget.cpp holds
// each decode to these against what the cost model predicts.
#pragma once

namespace vandrel::fuzz {

// Heap growth allowed while one input is processed.
inline constexpr double kHeapCap = 1024.0 * 1024 * 1024;
// Peak heap growth of a decode over what the analysis predicts it holds at
// once (see Prediction): kMemSlack times the samples and bookkeeping of the
// walk, plus the cache entries it adds.
inline constexpr double kMemSlack = 2;
// Transient bookkeeping per input byte (a sum keeps one small record per
// child while it measures them; every child costs at least a 4-byte link).
inline constexpr double kMemPerInputByte = 64;
inline constexpr double kMemFixed = 1 << 20;
// Heap a cache entry may hold besides its samples (map nodes, keys).
inline constexpr double kMemPerEntry = 512;
// A decode may take kTimeFixed plus kTimeSlack times its predicted cost.
inline constexpr double kTimeFixed = 0.05;
inline constexpr double kTimeSlack = 10;
// Decodes predicted to cost more than this are not run at all, and the
// decodes of one input stop once their predictions add up to kInputCost.
inline constexpr double kDecodeCost = 1.0;
inline constexpr double kInputCost = 2.0;
// The other walks (copy, repr, the operators) visit every node with sharing
// unfolded; trees beyond this many unfolded nodes skip them.
inline constexpr double kMaxWalk = 2e5;

}  // namespace vandrel::fuzz
